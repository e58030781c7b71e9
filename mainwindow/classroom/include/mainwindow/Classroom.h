#pragma once
// The classroom frame as the main window reaches it: the client's log-in, entering a
// room, the lesson the teacher shares and the book pane that shows it, playing a
// recorded class, the local course pages it shows, the other users' pop-up items.
// The window installs one over its own frame; without it (a test's default) each
// call is logged once as skipped, the client never logs in, and only the local
// course folder and the docked width are kept, since the window reads them back.
#include <QPoint>
#include <cstdint>
#include <string>
#include <vector>

#include "classlogic/Records.h"
#include "rtl/Installed.h"

class QPainter;
class QWidget;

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

  // ---- the client core
  // The core exists: it is made at the first log-in or log-out.
  virtual bool HasClient() = 0;
  // The core is in the middle of a send, which a close must wait for.
  virtual bool ClientSending() = 0;
  // The site's account logged in (userId above 0) or out (0): the client follows.
  virtual void LogIn(int32_t userId, const std::string& userName, const std::string& password,
                     const std::string& tokenId, const std::string& tokenStr) = 0;
  virtual void LogOut() = 0;
  // At shutdown: the core goes and is never made again.
  virtual void DestroyClient() = 0;
  // The connection is tried again (the site came back on line).
  virtual void Reconnect() = 0;
  // Connections being made again; the title bar counts dots while there are any.
  virtual int ReconnectingCount() = 0;
  // The room the client is in, for the title bar: name, id ("" outside a room) and
  // the latency probe's value in ms.
  virtual std::string RoomName() = 0;
  virtual std::string RoomId() = 0;
  virtual int32_t RoomLatency() = 0;
  // The room server the client connects through (the user pop-up's server choice).
  virtual std::string GetCustomHost() = 0;
  virtual void SetCustomHost(const std::string& host) = 0;
  // The book list open in the window, which a teacher's lessons are chosen from:
  // its id and name and its lessons' names.
  virtual void SetBookList(int32_t id, const std::string& name, const std::vector<std::string>& lessonNames) = 0;

  // ---- the lesson the class shares
  // The learner's place in the open lesson, told to the room when the own user
  // teaches on podium 1.
  virtual void SendBookState(const TBookState& state) = 0;
  virtual void ShowBookPanel() = 0;
  // The layer the class reads: 1 English, 2 Chinese, 3 a test page, 0 hidden.
  virtual int32_t LanguageId() = 0;
  // The book pane takes the learner's clicks with a lesson entered: in a room, as the
  // teacher who shares it or while nobody else's lesson is followed.
  virtual bool BookPaneEnabled() = 0;
  // The panel the window's book pane lives in; null without a frame.
  virtual QWidget* BookPaneParent() = 0;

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
  // The own avatar (or a waiting partner's, blinking) at x, y; false when there is none
  // to draw (no client, nobody logged in, no avatar).
  virtual bool DrawOwnUserIcon(QPainter& canvas, int x, int y) = 0;
  // The lesson audio for the room, on the audio devices' threads, block by block: the
  // lesson as played (kind: the position scale of its range), the learner's take played
  // back (-1) and the microphone (0). It must neither allocate nor wait.
  virtual void MixLessonAudio(const int16_t* samples, int count, int kind) = 0;

  static IClassroomFrame& Default();
};

inline IClassroomFrame& ClassroomFrame() { return rtl::TInstalled<IClassroomFrame>::Get(); }

// The learner's place in the open lesson, to the class; nothing with no lesson open.
void SyncClassroomBook();

// What the frame does until it is built: logs, keeps the course folder and docked width.
class TAbsentClassroomFrame : public IClassroomFrame {
 public:
  int LoginState() override;
  int32_t OwnUserId() override;
  bool HasClient() override { return false; }
  bool ClientSending() override { return false; }
  bool DrawOwnUserIcon(QPainter&, int, int) override { return false; }
  void LogIn(int32_t, const std::string&, const std::string&, const std::string&, const std::string&) override;
  void LogOut() override;
  void DestroyClient() override {}
  void Reconnect() override;
  int ReconnectingCount() override { return 0; }
  std::string RoomName() override { return {}; }
  std::string RoomId() override { return {}; }
  int32_t RoomLatency() override { return 0; }
  std::string GetCustomHost() override { return {}; }
  void SetCustomHost(const std::string&) override;
  void SetBookList(int32_t, const std::string&, const std::vector<std::string>&) override {}
  void SendBookState(const TBookState&) override {}
  void ShowBookPanel() override;
  int32_t LanguageId() override { return 1; }
  bool BookPaneEnabled() override { return false; }
  QWidget* BookPaneParent() override { return nullptr; }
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
