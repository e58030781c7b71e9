#include "mainwindow/Classroom.h"

#include <mutex>
#include <set>

#include "rtl/Log.h"

namespace vizu {

void LogSkipped(const std::string& name) {
  static std::mutex mutex;
  static std::set<std::string> logged;
  std::lock_guard<std::mutex> lock(mutex);
  if (logged.insert(name).second) rtl::Log(name + " skipped");
}

namespace {

void Skipped(const std::string& name) { LogSkipped("Classroom " + name); }

}  // namespace

IClassroomFrame& IClassroomFrame::Default() {
  static TAbsentClassroomFrame frame;
  return frame;
}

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

}  // namespace vizu
