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
#include "mainwindow/AccountPanel.h"
#include "mainwindow/ClassroomHost.h"
#include "mainwindow/BookLists.h"
#include "mainwindow/Form1.h"
#include "mainwindow/OperationBar.h"
#include "mainwindow/WindowChrome.h"
#include "mainwindow/HomeworkPanel.h"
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

}  // namespace

void TForm1::DispatchLinkAction(const std::string& link) {
  ONLY_MAIN_THREAD();
  if (link.empty() || PackageConverting()) return;
  if (rtl::StartsText("mivo://", link) && Lists().OpenLocalCourseLink(link)) return;
  const std::string Link = WebFormOfLink(link);
  if (Web().OpenPanelLink(Link)) return;

  const TLinkPath path = SplitLinkPath(Link);
  const TLinkRule rule = ClassifyLink(Link);
  if ((rule == TLinkRule::EnterClass || rule == TLinkRule::RecordToRoom) && AccountState().OfflineMode) {
    ChiShowMessage(G("当前为脱机模式，无法进入教室或观看录像。"));
    return;
  }
  switch (rule) {
    case TLinkRule::LogIn:
    case TLinkRule::LogOut:
      Account().LogOutAccount();
      AddDebugLine(rule == TLinkRule::LogIn ? "show_11" : "show_12");
      Account().ShowLoginPanel(true);
      break;
    case TLinkRule::LoggedInElsewhere:
      Account().StartMachineLogin();
      break;
    case TLinkRule::Homework:
      OpenHomeworkLink(Link);
      break;
    case TLinkRule::EnterClass:
      Classroom().EnterClassLink(Link);
      break;
    case TLinkRule::RecordToRoom:
      Classroom().PlayRecordToRoomLink(Link);
      break;
    case TLinkRule::LocalRecord:
      Classroom().PlayLocalRecordLink(Link);
      break;
    case TLinkRule::Firewall:
      RunFirewallCommand(Link);
      break;
    case TLinkRule::UserChat:
      Classroom().OpenUserChatLink(Link);
      break;
    case TLinkRule::LocalCoursePage:
      Classroom().OpenLocalCoursePage(Link, path.Last);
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

  Lists().Label_TypeList->hide();
  Lists().HideLibraryPanels();
  Lists().ShowBookList();
  ShowLessonListPage();
  ShowLessonSection(0);
  Homework().DisplayHomework(reply.FatherItemNumber);
  HomeworkComposing = reply.Action == 1;
  if (reply.Action == 1 && !reply.BookUrl.empty()) {
    Chrome().VekButton_Panel_Book->Click();
    rtl::ProcessMessages();
    if (alive.lock()) DispatchLinkAction(reply.BookUrl);
    return;
  }
  if (reply.Action == 1 && HomeworkState().CurrentHomeworkQuestion < 1) Chrome().VekButton_Panel_Book->Click();
  OpBar().LayoutStudyPanes();
}

}  // namespace vizu
