// The one road of every product link into the program: the web panels' intercepted
// navigations, a second start's link, the classroom's link requests and the register
// button. A link is outside text, so what it names is checked before it is used: the
// files it opens are bare names in the course folder, the helper commands are the
// helper's own, and a browser is sent only to web addresses and the course's pages.
#include <QLabel>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "book/HomeworkSheet.h"
#include "book/BokInfos.h"
#include "book/LessonSections.h"
#include "book/SentenceText.h"
#include "foundation/AppGlobals.h"
#include "foundation/BlockingTransfers.h"
#include "foundation/BookWavList.h"
#include "foundation/SiteCookies.h"
#include "foundation/UiText.h"
#include "foundation/VekButton.h"
#include "foundation/WebBrowserWithUI.h"
#include "study/Account.h"
#include "study/BookRequests.h"
#include "mainwindow/BookTable.h"
#include "mainwindow/Classroom.h"
#include "mainwindow/DiskContent.h"
#include "mainwindow/Form1.h"
#include "mainwindow/WebPanels.h"
#include "mainwindow/LinkActions.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "rtl/LinkPaths.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "rtl/ThreadCheck.h"

namespace vizu {

namespace {

std::string G(const char* utf8) { return rtl::Gbk(utf8); }

// The classroom client gets 90 ticks of 10 ms to log in before the class is entered anyway.
constexpr int kEnterGroupTickMs = 10;
constexpr intptr_t kEnterGroupTicks = 90;
// The wait for the messaging log-in: 61 steps of 200 ms, then 10 of 100 ms.
constexpr int kLoginWaitSteps = 61, kLoginWaitStepMs = 200;
constexpr int kSettleSteps = 10, kSettleStepMs = 100;

std::string InFolder(std::string folder, const std::string& name) {
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder + name;
}

std::string FileUrl(const std::string& path) { return rtl::FileUrlOf(rtl::NormalizeSlashes(path)); }

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

void TForm1::InitLinks() {
  TimerEnterGroup.SetInterval(kEnterGroupTickMs);
  TimerEnterGroup.SetOnTimer([this](rtl::TTimer*) { TimerEnterGroupTimer(); });
}

void TForm1::SetLocalCourseFolder(const std::string& folder) { ClassroomFrame().SetLocalCourseFolder(folder); }

void TForm1::DispatchLinkAction(const std::string& link) {
  ONLY_MAIN_THREAD();
  if (link.empty() || PackageConverting()) return;
  if (rtl::StartsText("mivo://", link) && OpenLocalCourseLink(link)) return;
  const std::string Link = WebFormOfLink(link);
  if (Web().OpenPanelLink(Link)) return;

  IClassroomFrame& frame = ClassroomFrame();
  const TLinkPath path = SplitLinkPath(Link);
  const TLinkRule rule = ClassifyLink(Link);
  if ((rule == TLinkRule::EnterClass || rule == TLinkRule::RecordToRoom) && AccountState().OfflineMode) {
    ChiShowMessage(G("当前为脱机模式，无法进入教室或观看录像。"));
    return;
  }
  switch (rule) {
    case TLinkRule::LogIn:
    case TLinkRule::LogOut:
      LogOutAccount();
      AddDebugLine(rule == TLinkRule::LogIn ? "show_11" : "show_12");
      ShowLoginPanel(true);
      break;
    case TLinkRule::LoggedInElsewhere:
      StartMachineLogin();
      break;
    case TLinkRule::Homework:
      OpenHomeworkLink(Link);
      break;
    case TLinkRule::EnterClass:
      PendingGroupLink = Link;
      frame.SetRecordClientTag(0);
      TimerEnterGroup.Tag = 0;
      TimerEnterGroup.SetEnabled(true);
      break;
    case TLinkRule::RecordToRoom: {
      frame.SetRecordClientTag(0);
      std::weak_ptr<bool> alive = alive_;
      WaitForMessagingLogin();
      if (!alive.lock()) return;
      std::string recordId;
      GetUrlQueryValue(Link, "RecordID", recordId);
      if (rtl::StrToIntDef(recordId, 0) <= 0) break;
      Panel_Dict->hide();
      frame.PlayRecordToRoom(Link);
      break;
    }
    case TLinkRule::LocalRecord:
      PlayLocalRecordLink(Link);
      break;
    case TLinkRule::Firewall:
      RunFirewallCommand(Link);
      break;
    case TLinkRule::UserChat: {
      std::weak_ptr<bool> alive = alive_;
      WaitForMessagingLogin();
      if (alive.lock()) frame.OpenUserChatUrl(Link);
      break;
    }
    case TLinkRule::LocalCoursePage:
      OpenLocalCoursePage(Link, path.Last);
      break;
    case TLinkRule::Other:
      Web().OpenBookPageLink(path.Last);
      break;
  }
}

void TForm1::DispatchPendingLink() {
  if (PendingLink.empty()) return;
  // A start link's course placeholders were kept in web form; the course opener reads the product form.
  const std::string link = rtl::ReplaceAll(std::exchange(PendingLink, std::string()), "http://<", "mivo://<");
  // It came from outside, and is judged as things stand now: a log-in may have come since.
  if (OutsideLinkAllowed(link)) DispatchLinkAction(link);
}

void TForm1::WaitForMessagingLogin() {
  std::weak_ptr<bool> alive = alive_;
  for (int step = 0; step < kLoginWaitSteps && ClassroomFrame().OwnUserId() <= 0; ++step) {
    rtl::Services().Sleep(kLoginWaitStepMs);
    rtl::ProcessMessages();
    if (!alive.lock()) return;
  }
  for (int step = 0; step < kSettleSteps; ++step) {
    rtl::Services().Sleep(kSettleStepMs);
    rtl::ProcessMessages();
    if (!alive.lock()) return;
  }
}

void TForm1::PlayLocalRecordLink(const std::string& Link) {
  IClassroomFrame& frame = ClassroomFrame();
  const std::string name = LocalCourseFileName(LocalRecordLinkName(Link));
  const std::string folder = frame.LocalCourseFolder();
  if (name.empty() || folder.empty() || !rtl::FileExists(InFolder(folder, name))) {
    rtl::Log("Local recording link refused: " + Link);
    return;
  }
  frame.SetRecordClientTag(1);
  frame.PlayLocalRecord(InFolder(folder, name));
  RoomPanelAvailable = true;
  VekButton_Panel_Room->Click();
}

void TForm1::RunFirewallCommand(const std::string& Link) {
  const int32_t code = FirewallCommandCode(Link);
  if (code == 0) {
    rtl::Log("Firewall helper command refused: " + Link);
    return;
  }
  // The helper's window never exists here: only the branch that starts its program
  // runs, and that start is the platform's to log and skip.
  if (!rtl::FileExists(ProgramState().AppRootPath + "Firewall_Mivo.exe")) return;
  if (code == 1025) SetSiteCookie("FireWallSign", "1", 365);
  if (code != 1026) StartHelperProgram("Firewall_Mivo.exe");
}

void TForm1::OpenLocalCoursePage(const std::string& Link, const std::string& Last) {
  IClassroomFrame& frame = ClassroomFrame();
  const std::string folder = frame.LocalCourseFolder();
  std::string page = LocalCourseFileName(Last);
  if (folder.empty() || page.empty()) {
    rtl::Log("Local course link refused: " + Link);
    return;
  }
  frame.SetRecordClientTag(1);
  const std::string file = InFolder(folder, page);
  if (!rtl::FileExists(file)) return;
  // The pages the program saves for a course, and what they read, are the learner's.
  const std::string& root = ProgramState().DataRoot();

  if (page == "index.mht") {
    Web().NavigateBrowser(Web().WebBrowser_Home_UI, FileUrl(file), true);
    frame.StopLocalRecord(true);
    VekButton_Home->Click();
    return;
  }
  if (Has(page, "quesquiz_aspx_id") || Has(page, "quesquiz_aspx_courseid")) {
    rtl::TStringList lines;
    lines.LoadFromFile(file);
    ThinQuizPage(lines);
    const std::string saved = root + "lib/quesquiz_aspx" + rtl::ExtractFileExt(page);
    lines.SaveToFile(saved);
    // The saved page reads its pictures, styles and script from lib/, once for all courses.
    if (!rtl::FileExists(root + "lib/jquery.js")) {
      CopyFolder(InFolder(folder, "Image"), root + "lib/Image");
      CopyFolder(InFolder(folder, "CSS"), root + "lib/CSS");
      rtl::CopyFile(InFolder(folder, "jquery.js"), root + "lib/jquery.js", false);
    }
    frame.ShowRecordPage(saved, true);
    frame.StopLocalRecord(true);
    RoomPanelAvailable = true;
    VekButton_Panel_Room->Click();
    return;
  }
  if (Has(page, "task_aspx") || Has(page, "default_aspx")) {
    Web().NavigateBrowser(Web().WebBrowser_Home_UI, FileUrl(file), true);
    if (Has(page, "task_aspx")) {
      const std::string video = rtl::ReplaceAll(page, "task_aspx", "taskvideo_aspx");
      if (rtl::FileExists(InFolder(folder, video))) page = video;
    }
    frame.ShowRecordPage(InFolder(folder, page), false);
    frame.StopLocalRecord(true);
    frame.ExitRoom();
    VekButton_Home->Click();
    return;
  }
  frame.ShowRecordPage(file, true);
  RoomPanelAvailable = true;
  frame.StopLocalRecord(false);
  VekButton_Panel_Room->Click();
}

void TForm1::OpenHomeworkLink(const std::string& Link) {
  // A reply's BookUrl may lead back here; one such return is followed, no more.
  if (homeworkLinkDepth_ > 1) {
    rtl::Log("Homework link not followed again: " + Link);
    return;
  }
  if (!IsWebAddress(Link)) return;
  struct TDepth {
    int& depth;
    explicit TDepth(int& d) : depth(d) { ++depth; }
    ~TDepth() { --depth; }
  } depth(homeworkLinkDepth_);

  std::weak_ptr<bool> alive = alive_;
  rtl::TStringList lines;
  HttpGetToList(Link, lines);
  if (!alive.lock()) return;
  const THomeworkLinkReply reply = ReadHomeworkLinkReply(lines);
  if (!reply.PlayerUrl.empty()) HomeworkPlayerUrl = reply.PlayerUrl;
  if (reply.HasError) {
    ChiShowMessage(reply.Error);
    return;
  }
  if (!reply.Opens()) return;
  HomeworkAct = reply.Action;
  HomeworkActUrl = reply.ActUrl;
  HomeworkFileHost = reply.FileHost;
  HomeworkTitle = reply.Title;
  ParseHomeworkQuestions(reply.Content);
  ParseHomeworkAnswers(reply.AnswerContent);
  ParseHomeworkRemarks(reply.RemarkContent);
  if (reply.Action < 1 || reply.Action > 5) return;

  Label_TypeList->hide();
  HideLibraryPanels();
  ShowBookList();
  ShowLessonListPage();
  ShowLessonSection(0);
  DisplayHomework(reply.FatherItemNumber);
  HomeworkComposing = reply.Action == 1;
  if (reply.Action == 1 && !reply.BookUrl.empty()) {
    VekButton_Panel_Book->Click();
    rtl::ProcessMessages();
    if (alive.lock()) DispatchLinkAction(reply.BookUrl);
    return;
  }
  if (reply.Action == 1 && HomeworkState().CurrentHomeworkQuestion < 1) VekButton_Panel_Book->Click();
  LayoutStudyPanes();
}

void TForm1::TimerEnterGroupTimer() {
  IClassroomFrame& frame = ClassroomFrame();
  if (frame.LoginState() < 1 && TimerEnterGroup.Tag < kEnterGroupTicks) {
    ++TimerEnterGroup.Tag;
    return;
  }
  TimerEnterGroup.SetEnabled(false);
  TimerEnterGroup.Tag = 0;
  NavigationState = 4;
  if (LessonIsOpen() && StudyState().StudyMode != 1) VekButton_1_T->Click();
  frame.EnterRoom(PendingGroupLink);
  LayoutRoomPage();
  RoomPanelAvailable = true;
  PaintBox_Left->update();
}

}  // namespace vizu
