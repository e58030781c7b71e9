#pragma once
// The classroom frame's menus and notices without a window: where a user notice
// goes, which room-administration and own-menu items a user is offered, the replay
// controls' steps, the short chat bar's scrolling and the day's class recording.
#include <cstdint>
#include <string>

#include "rtl/DateTime.h"

namespace vizu {

// ---- user notices and their answer links

// The client call an answer link makes (the code is sent with it).
enum class TNoticeCall {
  None,
  StartVideoReceive,  // watch the other's video
  StopVideoReceive,
  StopVideoSend,
  StartAudioReceive,
  StopAudioReceive,
  StopAudioSend,
  AnswerVideoChat,
  EndVideoChat,
  AcceptFriend,
  RefuseFriend,
};

struct TNoticeRoute {
  bool ToPane = false;    // the user's conversation pane shows it
  bool OpenChat = false;  // the conversation is opened (own invitations)
  bool EndAtOnce = false;  // nothing is repainted or sorted afterwards
  TNoticeCall Call = TNoticeCall::None;
  int32_t Code = 0;
  bool operator==(const TNoticeRoute&) const = default;
};

// A notice of Type for another user. A teacher sees every invitation; anyone else
// only while private chat is accepted.
TNoticeRoute RouteOfNotice(int32_t Type, bool OwnIsTeacher, bool AcceptChat);

// ---- the room-administration menu (teacher's group menu)

struct TRoomMenuInput {
  bool InRoom = false;
  int32_t OwnLevel = 0;
  uint8_t RoomKind = 0;     // 3 a class, 7 a group
  int32_t RoomValue12 = 0;  // positive: the room belongs to a class or group
  int32_t RoomState = 0;    // 0 open, 1 members only, 2 closed
  int32_t AllowSpeak = 0;   // 0 everybody, 2 members, 1 teacher only
  int32_t Recording = 0;    // the room's recording field
  bool OwnHandUp = false;
  bool ReplaysOwnRecord = false;  // the room replays a recording of its own
};

struct TRoomMenu {
  bool ClearUsers = false;
  std::string ClearUsersCaption;
  bool RoomState = false, RoomStateSelect = false, AllowTalk = false, AllowRec = false;
  bool MemberItems = false;  // "members" entries of the state and chat menus
  bool HandUp = false, HandDown = false, HandClear = false;
  int32_t CheckedState = -1, CheckedTalk = -1;  // the item checked in each menu
  bool RecOpenChecked = false, RecCloseChecked = false;
  bool operator==(const TRoomMenu&) const = default;
};

TRoomMenu RoomAdminMenu(const TRoomMenuInput& In);

// ---- the frame's own menu

struct TOwnMenuInput {
  bool HasClient = false;
  bool CameraOpen = false;
  int32_t OwnId = 0;
  bool InRoom = false;
  int32_t OwnLevel = 0;
  bool LessonSyncOn = false;
  bool ReplaysOwnRecord = false;
  bool ChatLocked = false;
};

struct TOwnMenu {
  bool OpenVideoCap = false, CloseVideoCap = false, AddFriend = false;
  bool OpenLessonSync = false, CloseLessonSync = false, PlayVideoRecord = false;
  std::string LockCaption;
  bool operator==(const TOwnMenu&) const = default;
};

TOwnMenu OwnMenu(const TOwnMenuInput& In);

// ---- replay of a recorded class

// The record control strip shows for a teacher while the room replays the record
// this client asked for.
bool ShowsRecordStrip(int32_t ReplayRecordId, int32_t RequestedRecordId, int32_t OwnLevel);

// ---- the short chat bar

// One 100 ms step of the bar with its two oldest lines' offsets (Count lines queued)
// in a box Height high: the offsets to grow, or the oldest line to drop.
struct TShortChatStep {
  bool GrowFirst = false, GrowSecond = false, DropFirst = false;
  bool operator==(const TShortChatStep&) const = default;
};
TShortChatStep ShortChatStep(size_t Count, int32_t FirstOffset, int32_t SecondOffset, int32_t Height);

// ---- the day's class recording

// The file the room session records the class of RoomId into on Day.
std::string DayRecordingFile(const std::string& AppRootPath, rtl::TDateTime Day, int32_t RoomId);
// The product page that uploads that file for the room's session from Start to End.
std::string RecordingUploadLink(const std::string& HomePage, const std::string& VideoService,
                                const std::string& FileName, int32_t RoomId, const std::string& Start,
                                const std::string& End);

}  // namespace vizu
