/*
 * Works out what the class window should show or do: where a notice goes, which menu items are on,
 * how the short chat moves, and the file name and link of a recording. The functions keep no state
 * and touch no window; they turn the values passed in into a result that the caller carries out. A
 * level above 7 counts as a teacher here.
 */
#include "classlogic/FrameMenus.h"

#include <algorithm>

#include "foundation/SiteCookies.h"
#include "rtl/Gbk.h"

namespace vizu {

namespace {

bool In(int32_t Type, std::initializer_list<int32_t> Types) {
  return std::find(Types.begin(), Types.end(), Type) != Types.end();
}

}  // namespace

// The lists and the switch share no type, so their order does not matter. A type found in none of
// them returns the route as it was first made.
TNoticeRoute RouteOfNotice(int32_t Type, bool OwnIsTeacher, bool AcceptChat) {
  TNoticeRoute r;
  auto call = [&r](TNoticeCall Call, int32_t Code) {
    r.Call = Call;
    r.Code = Code;
    return r;
  };
  if (In(Type, {1, 3, 4, 5, 6, 8, 9, 10, 17, 19, 20, 21})) {
    // A teacher gets these notices whether or not chat is accepted, and they end at once; for
    // others AcceptChat decides.
    if (OwnIsTeacher) {
      r.ToPane = true;
      r.EndAtOnce = true;
    } else {
      r.ToPane = AcceptChat;
    }
    return r;
  }
  if (In(Type, {2, 7, 18})) {
    r.ToPane = true;
    r.OpenChat = true;
    return r;
  }
  if (In(Type, {11, 12, 13, 14, 27, 28, 33, 34, 35})) {
    r.ToPane = true;
    return r;
  }
  switch (Type) {
    case 257: return call(TNoticeCall::StartVideoReceive, 3);
    case 258: return call(TNoticeCall::StopVideoReceive, 2);
    case 259: return call(TNoticeCall::StopVideoSend, 48);
    case 260: return call(TNoticeCall::StartAudioReceive, 7);
    case 261: return call(TNoticeCall::StopAudioReceive, 6);
    case 262: return call(TNoticeCall::StopAudioSend, 49);
    case 273: return call(TNoticeCall::AnswerVideoChat, 20);
    case 274: return call(TNoticeCall::EndVideoChat, 19);
    case 275: return call(TNoticeCall::EndVideoChat, 50);
    case 289: return call(TNoticeCall::AcceptFriend, 0);
    case 290: return call(TNoticeCall::RefuseFriend, 0);
    default: return r;
  }
}

TRoomMenu RoomAdminMenu(const TRoomMenuInput& In) {
  TRoomMenu m;
  if (!In.InRoom) return m;
  const bool teacher = In.OwnLevel > 7;
  m.ClearUsersCaption = rtl::Gbk(In.RoomKind == 7 ? "清理非本群成员的用户" : "清理非本班级的学生");
  m.ClearUsers = In.OwnLevel >= 8 && In.RoomKind >= 3 && In.RoomValue12 > 0;
  m.RoomState = m.AllowTalk = m.HandClear = teacher;
  m.AllowRec = teacher && In.RoomKind == 3;
  m.RoomStateSelect = m.MemberItems = In.RoomKind > 2;
  m.CheckedState = In.RoomState;
  m.CheckedTalk = In.AllowSpeak;
  m.RecOpenChecked = In.Recording == 1;
  m.RecCloseChecked = In.Recording == 0;
  m.HandUp = !In.OwnHandUp;
  // One of the two is on at this point; the replay rule below may still clear both.
  m.HandDown = !m.HandUp;
  // A teacher alone in a replay of his own room has nobody to administer.
  if (In.ReplaysOwnRecord && In.OwnLevel == 8)
    m.ClearUsers = m.RoomState = m.AllowTalk = m.HandUp = m.HandDown = m.HandClear = false;
  return m;
}

// Goes in stages: the lock caption is set in any case, the camera and friend items need a client,
// and the lesson items need a room as well.
TOwnMenu OwnMenu(const TOwnMenuInput& In) {
  TOwnMenu m;
  m.LockCaption = rtl::Gbk(In.ChatLocked ? "家长解锁" : "家长加锁");
  if (!In.HasClient) return m;
  m.OpenVideoCap = !In.CameraOpen;
  m.CloseVideoCap = In.CameraOpen;
  m.AddFriend = In.OwnId > 0;
  if (!In.InRoom) return m;
  m.OpenLessonSync = !In.LessonSyncOn && In.OwnLevel >= 8;
  m.CloseLessonSync = In.LessonSyncOn && In.OwnLevel > 7;
  m.PlayVideoRecord = In.OwnLevel > 7;
  if (In.ReplaysOwnRecord && In.OwnLevel == 8) m.OpenLessonSync = m.CloseLessonSync = m.PlayVideoRecord = false;
  return m;
}

// The id must be above 0, so two unset ids of 0 do not count as a match.
bool ShowsRecordStrip(int32_t ReplayRecordId, int32_t RequestedRecordId, int32_t OwnLevel) {
  return ReplayRecordId > 0 && ReplayRecordId == RequestedRecordId && OwnLevel > 7;
}

// At a height of 200 the limit is 150. The first message grows alone up to there, then both grow,
// and once the second has reached 150 too the first is dropped. A single message past the limit
// brings no step.
TShortChatStep ShortChatStep(size_t Count, int32_t FirstOffset, int32_t SecondOffset, int32_t Height) {
  TShortChatStep s;
  const int32_t limit = Height * 3 / 4;
  if (Count == 0) return s;
  if (FirstOffset < limit) {
    s.GrowFirst = true;
  } else if (Count >= 2) {
    if (SecondOffset < limit)
      s.GrowFirst = s.GrowSecond = true;
    else
      s.DropFirst = true;
  }
  return s;
}

// One file for each day and room; AppRootPath must end in a separator.
std::string DayRecordingFile(const std::string& AppRootPath, rtl::TDateTime Day, int32_t RoomId) {
  return AppRootPath + "Temp/Data" + rtl::DateToStr(Day) + "_" + std::to_string(RoomId) + ".dat";
}

// The file name and times are escaped so that an '&' in them cannot start a new parameter.
// HomePage and VideoService go in as they are.
std::string RecordingUploadLink(const std::string& HomePage, const std::string& VideoService,
                                const std::string& FileName, int32_t RoomId, const std::string& Start,
                                const std::string& End) {
  return HomePage + "?PanelID=5&w=750&h=400&url=" + VideoService + "FileUpLoad.aspx?path=" + UrlEscape(FileName) +
         "&roomid=" + std::to_string(RoomId) + "&stime=" + UrlEscape(Start) + "&etime=" + UrlEscape(End);
}

}  // namespace vizu
