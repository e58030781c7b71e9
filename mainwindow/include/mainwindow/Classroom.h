#pragma once
// The classroom frame as the main window reaches it: entering a room, playing a
// recorded class, the local course pages it shows, the other users' pop-up items.
// The frame itself comes with other work; until it is installed each call is logged
// once as skipped, the client never logs in, and only the local course folder and
// the docked width are kept, since the window reads them back.
#include <QPoint>
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Installed.h"

namespace vizu {

// Logs "<name> skipped" the first time a call into a part that comes later is made,
// so a learner's log shows what was left out without filling up. Any thread.
void LogSkipped(const std::string& name);

class IClassroomFrame {
 public:
  virtual ~IClassroomFrame() = default;

  // The client core's log-in state (0 not yet) and the user id it logged in with.
  virtual int LoginState() = 0;
  virtual int32_t OwnUserId() = 0;

  // The folder of the local course whose saved pages and recordings are shown.
  virtual std::string LocalCourseFolder() = 0;
  virtual void SetLocalCourseFolder(const std::string& folder) = 0;

  // Panel_Record_Client's Tag: 0 a class on the server, 1 a local course.
  virtual void SetRecordClientTag(int tag) = 0;
  virtual void EnterRoom(const std::string& link) = 0;
  virtual void PlayRecordToRoom(const std::string& link) = 0;
  virtual void PlayLocalRecord(const std::string& file) = 0;
  virtual void OpenUserChatUrl(const std::string& link) = 0;
  // A saved page in the frame's record browser; hideGroups hides the room's user panels.
  virtual void ShowRecordPage(const std::string& file, bool hideGroups) = 0;
  // The local recording's play stopped (stopTimer) and its scroll bar hidden.
  virtual void StopLocalRecord(bool stopTimer) = 0;
  // The frame's exit button: the room is left.
  virtual void ExitRoom() = 0;

  // The other users' pop-up: its captions ("-" a separator), the screen point where it
  // belongs, and the item chosen.
  virtual std::vector<std::string> OtherUsersItems() = 0;
  virtual QPoint OtherUsersPopPoint() = 0;
  virtual void ClickOtherUsersItem(int index) = 0;

  // The docked side panels follow the window; the user panels are laid out anew.
  virtual void RealignSubPanels() = 0;
  virtual void ArrangeUserPanels() = 0;

  // Docked at the left beside the main window's panels: the frame's width there, the
  // frame's own width and the strip along its right border.
  virtual int DockWidth() = 0;
  virtual void SetDockWidth(int width) = 0;
  virtual void SetFrameWidth(int width) = 0;
  virtual void SetRightStripWidth(int width) = 0;
  // The main window's panel in front (its NavigationState), which the frame follows.
  virtual void SetNavigationState(int state) = 0;
  // The lesson audio for the room, on the audio devices' threads, block by block: the
  // lesson as played (kind: the position scale of its range), the learner's take played
  // back (-1) and the microphone (0). It must neither allocate nor wait.
  virtual void MixLessonAudio(const int16_t* samples, int count, int kind) = 0;

  static IClassroomFrame& Default();
};

inline IClassroomFrame& ClassroomFrame() { return rtl::TInstalled<IClassroomFrame>::Get(); }

// What the frame does until it is built: logs, keeps the course folder and docked width.
class TAbsentClassroomFrame : public IClassroomFrame {
 public:
  int LoginState() override;
  int32_t OwnUserId() override;
  std::string LocalCourseFolder() override { return localCourseFolder_; }
  void SetLocalCourseFolder(const std::string& folder) override { localCourseFolder_ = folder; }
  void SetRecordClientTag(int tag) override;
  void EnterRoom(const std::string& link) override;
  void PlayRecordToRoom(const std::string& link) override;
  void PlayLocalRecord(const std::string& file) override;
  void OpenUserChatUrl(const std::string& link) override;
  void ShowRecordPage(const std::string& file, bool hideGroups) override;
  void StopLocalRecord(bool stopTimer) override;
  void ExitRoom() override;
  std::vector<std::string> OtherUsersItems() override;
  QPoint OtherUsersPopPoint() override;
  void ClickOtherUsersItem(int index) override;
  void RealignSubPanels() override;
  void ArrangeUserPanels() override;
  int DockWidth() override { return dockWidth_; }
  void SetDockWidth(int width) override { dockWidth_ = width; }
  void SetFrameWidth(int width) override;
  void SetRightStripWidth(int width) override;
  void SetNavigationState(int state) override;
  // No room hears it; nothing is logged from the devices' threads.
  void MixLessonAudio(const int16_t*, int, int) override {}

 private:
  std::string localCourseFolder_;
  int dockWidth_ = 210;  // the frame's width at creation
};

}  // namespace vizu
