/*
 * Lets the program call the classroom whether or not a frame is installed, and tells the class
 * which lesson is open here. The default frame answers as if nobody were logged in: state 0, user
 * 0, no other users. Its actions do no work, and those that report themselves go through a log
 * that writes a name once per run. The lesson's state is gathered from the shared study, lesson
 * and list states and handed to whatever frame ClassroomFrame() returns.
 */
#include "mainwindow/Classroom.h"

#include <mutex>
#include <set>

#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/LessonState.h"
#include "rtl/Log.h"
#include "study/StudyState.h"

namespace vizu {

// The set and its mutex live as long as the program, so calls from several threads are kept apart.
// insert() reports true only for a new name: two calls with "Classroom LogIn" write one line.
void LogSkipped(const std::string& name) {
  static std::mutex mutex;
  static std::set<std::string> logged;
  std::lock_guard<std::mutex> lock(mutex);
  if (logged.insert(name).second) rtl::Log(name + " skipped");
}

namespace {

void Skipped(const std::string& name) { LogSkipped("Classroom " + name); }

}  // namespace

// Built at the first call and the same object afterwards, so a reference to it stays good until
// the program ends.
IClassroomFrame& IClassroomFrame::Default() {
  static TAbsentClassroomFrame frame;
  return frame;
}

// Because 0 is below 1, a class link waits out its 90 ticks before entering; OwnUserId's 0
// likewise makes WaitForMessagingLogin run through its 61 steps.
int TAbsentClassroomFrame::LoginState() { return 0; }
int32_t TAbsentClassroomFrame::OwnUserId() { return 0; }
void TAbsentClassroomFrame::LogIn(int32_t, const std::string&, const std::string&, const std::string&,
                                  const std::string&) {
  Skipped("LogIn");
}
void TAbsentClassroomFrame::LogOut() { Skipped("LogOut"); }
void TAbsentClassroomFrame::Reconnect() { Skipped("Reconnect"); }
void TAbsentClassroomFrame::SetCustomHost(const std::string&) { Skipped("SetCustomHost"); }
void TAbsentClassroomFrame::ShowBookPanel() { Skipped("ShowBookPanel"); }
void TAbsentClassroomFrame::SetRecordClientTag(int) { Skipped("SetRecordClientTag"); }
void TAbsentClassroomFrame::EnterRoom(const std::string&) { Skipped("EnterRoom"); }
void TAbsentClassroomFrame::PlayRecordToRoom(const std::string&) { Skipped("PlayRecordToRoom"); }
void TAbsentClassroomFrame::PlayLocalRecord(const std::string&) { Skipped("PlayLocalRecord"); }
void TAbsentClassroomFrame::OpenUserChatUrl(const std::string&) { Skipped("OpenUserChatUrl"); }
void TAbsentClassroomFrame::ShowRecordPage(const std::string&, bool) { Skipped("ShowRecordPage"); }
void TAbsentClassroomFrame::StopLocalRecord(bool) { Skipped("StopLocalRecord"); }
void TAbsentClassroomFrame::ExitRoom() { Skipped("ExitRoom"); }
std::vector<std::string> TAbsentClassroomFrame::OtherUsersItems() { return {}; }
QPoint TAbsentClassroomFrame::OtherUsersPopPoint() { return {}; }
void TAbsentClassroomFrame::ClickOtherUsersItem(int) { Skipped("ClickOtherUsersItem"); }
void TAbsentClassroomFrame::RealignSubPanels() {}
void TAbsentClassroomFrame::ArrangeUserPanels() { Skipped("ArrangeUserPanels"); }
void TAbsentClassroomFrame::SetFrameWidth(int) { Skipped("SetFrameWidth"); }
void TAbsentClassroomFrame::SetRightStripWidth(int) { Skipped("SetRightStripWidth"); }
void TAbsentClassroomFrame::SetNavigationState(int) { Skipped("SetNavigationState"); }

// Sends nothing when no lesson is open.
void SyncClassroomBook() {
  if (!LessonIsOpen()) return;
  const TStudyState& s = StudyState();
  TBookState state;
  const TLessonRecord& lesson = LessonState().BokInfos->GetLesson(s.CurLessonIndex);
  state.BookID = lesson.LessonId;
  state.BookFileName = LessonState().CurrentBookFileName;
  state.BookWavStart = static_cast<int32_t>(s.CurSentencePos);
  // The first layer wins: both shown gives 1, only the second gives 2, and neither falls back to
  // 1.
  state.LanguageID = s.ShowLayers[0] ? 1 : s.ShowLayers[1] ? 2 : 1;
  state.ListFileID = BookListState().OpenBookList.Header.ListId;
  state.ListFileName = BookListState().LastOpenedListPath;
  state.PanelID = s.ShownSection;
  ClassroomFrame().SendBookState(state);
}

}  // namespace vizu
