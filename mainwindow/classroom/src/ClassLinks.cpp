// The product links of the classroom: entering a class once the client has logged in,
// a recorded class played to the room or from a local course, a private conversation,
// and a local course's saved pages. A link is outside text: the files it opens are
// bare names in the course folder.
#include "book/BokInfos.h"
#include "book/SentenceText.h"
#include "foundation/AppGlobals.h"
#include "foundation/VekButton.h"
#include "mainwindow/Classroom.h"
#include "mainwindow/ClassroomHost.h"
#include "mainwindow/DiskContent.h"
#include "mainwindow/LinkActions.h"
#include "mainwindow/WebPanels.h"
#include "rtl/LinkPaths.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Services.h"
#include "rtl/Strings.h"
#include "study/StudyState.h"

namespace vizu {

namespace {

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

void TClassroomHost::InitClassLinks() {
  TimerEnterGroup.SetInterval(kEnterGroupTickMs);
  TimerEnterGroup.SetOnTimer([this](rtl::TTimer*) { TimerEnterGroupTimer(); });
}

void TClassroomHost::SetLocalCourseFolder(const std::string& folder) { ClassroomFrame().SetLocalCourseFolder(folder); }

void TClassroomHost::EnterClassLink(const std::string& Link) {
  PendingGroupLink = Link;
  ClassroomFrame().SetRecordClientTag(0);
  TimerEnterGroup.Tag = 0;
  TimerEnterGroup.SetEnabled(true);
}

void TClassroomHost::PlayRecordToRoomLink(const std::string& Link) {
  IClassroomFrame& frame = ClassroomFrame();
  frame.SetRecordClientTag(0);
  std::weak_ptr<bool> alive = alive_;
  WaitForMessagingLogin();
  if (!alive.lock()) return;
  std::string recordId;
  GetUrlQueryValue(Link, "RecordID", recordId);
  if (rtl::StrToIntDef(recordId, 0) <= 0) return;
  window_.HideDictionary();
  frame.PlayRecordToRoom(Link);
}

void TClassroomHost::OpenUserChatLink(const std::string& Link) {
  std::weak_ptr<bool> alive = alive_;
  WaitForMessagingLogin();
  if (alive.lock()) ClassroomFrame().OpenUserChatUrl(Link);
}

void TClassroomHost::WaitForMessagingLogin() {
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

void TClassroomHost::PlayLocalRecordLink(const std::string& Link) {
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
  places_.VekButton_Panel_Room.Click();
}

void TClassroomHost::OpenLocalCoursePage(const std::string& Link, const std::string& Last) {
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
    web_.NavigateBrowser(web_.WebBrowser_Home_UI, FileUrl(file), true);
    frame.StopLocalRecord(true);
    places_.VekButton_Home.Click();
    return;
  }
  if (Has(page, "quesquiz_aspx_id") || Has(page, "quesquiz_aspx_courseid")) {
    rtl::TStringList lines;
    lines.LoadFromFile(file);
    window_.ThinQuizPage(lines);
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
    places_.VekButton_Panel_Room.Click();
    return;
  }
  if (Has(page, "task_aspx") || Has(page, "default_aspx")) {
    web_.NavigateBrowser(web_.WebBrowser_Home_UI, FileUrl(file), true);
    if (Has(page, "task_aspx")) {
      const std::string video = rtl::ReplaceAll(page, "task_aspx", "taskvideo_aspx");
      if (rtl::FileExists(InFolder(folder, video))) page = video;
    }
    frame.ShowRecordPage(InFolder(folder, page), false);
    frame.StopLocalRecord(true);
    frame.ExitRoom();
    places_.VekButton_Home.Click();
    return;
  }
  frame.ShowRecordPage(file, true);
  RoomPanelAvailable = true;
  frame.StopLocalRecord(false);
  places_.VekButton_Panel_Room.Click();
}

void TClassroomHost::TimerEnterGroupTimer() {
  IClassroomFrame& frame = ClassroomFrame();
  if (frame.LoginState() < 1 && TimerEnterGroup.Tag < kEnterGroupTicks) {
    ++TimerEnterGroup.Tag;
    return;
  }
  TimerEnterGroup.SetEnabled(false);
  TimerEnterGroup.Tag = 0;
  window_.SetNavigationState(4);
  if (LessonIsOpen() && StudyState().StudyMode != 1) window_.PressModeTab1();
  frame.EnterRoom(PendingGroupLink);
  LayoutRoomPage();
  RoomPanelAvailable = true;
}

}  // namespace vizu
