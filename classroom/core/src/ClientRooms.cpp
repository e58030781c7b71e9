// Rooms over the room web services: entering and leaving, the contact and member
// lists, the room session's creation and its events, class-record replay.
#include <algorithm>
#include <utility>

#include "classcore/ClientClass.h"
#include "classlogic/TagReply.h"
#include "foundation/AppGlobals.h"
#include "foundation/UiText.h"
#include "rtl/Gbk.h"
#include "rtl/StringList.h"
#include "rtl/ThreadCheck.h"
#include "transport/TcpClientBase.h"

namespace vizu {

namespace {

std::string BusyText() { return rtl::Gbk("正在刷新教室列表，请稍候。"); }

// The cast is unchecked: the thread's stream must be a TMemoryStream. Both callers test the status
// for hsOK first.
std::vector<std::string> ReplyLines(THttpThread* Thread) {
  rtl::TStringList lines;
  lines.SetText(static_cast<rtl::TMemoryStream*>(Thread->Stream)->Data());
  return lines.Lines();
}

}  // namespace

// RoomListBusy lets one room request run at a time: it is set here and cleared in TagReplyDone. A
// call made meanwhile gets the busy text and changes nothing.
void TClientClass::EnterRoomUrl(const std::string& Url) {
  ONLY_MAIN_THREAD();
  if (LoginState <= 0) return;
  if (RoomListBusy) {
    if (OnStatusText) OnStatusText(this, BusyText());
    return;
  }
  // The old session ends before the new request goes out, but after the checks above, so a refused
  // call leaves the current room alone.
  CloseRoomSession();
  const std::string& version = Settings.ClientVersion;
  // The parameters are joined on with "&", so Url must already hold a "?" part, as in
  // "?GroupID=0&UserID=42&CurVersion=...".
  LastEnterUrl = Url + "&UserID=" + std::to_string(OwnUser.UserId) + "&CurVersion=" + version +
                 "&clientAgent=MivoClient/" + version;
  RoomListBusy = 1;
  IsRecord = 0;
  Download(LastEnterUrl, &TClientClass::TagReplyDone);
  RecordRequested = 0;
}

// Leaving is a request for group 0 and passes the same checks as entering. A reply with CurRoom 0
// then takes the short way out of ApplyRoomReply.
void TClientClass::LeaveRoom() { EnterRoomUrl(RoomListBase + "?GroupID=0"); }

// Two downloads, teachers and friends, run under one busy flag. Both end in TagReplyDone, where
// the mode inside the reply, not the request, decides which list it fills.
void TClientClass::RefreshContacts() {
  ONLY_MAIN_THREAD();
  if (LoginState <= 0) return;
  if (RoomListBusy) {
    if (OnStatusText) OnStatusText(this, BusyText());
    return;
  }
  RoomListBusy = 1;
  if (OnStatusText) OnStatusText(this, rtl::Gbk("正在进入教室，请稍候"));
  RefreshTeachers();
  Download(FriendUrl + "?UserID=" + std::to_string(OwnUser.UserId), &TClientClass::TagReplyDone);
}

// Neither tests nor sets the busy flag, so RefreshContacts can call it after setting the flag
// itself.
void TClientClass::RefreshTeachers() {
  if (OwnUser.UserId == 0) return;
  std::string url = TeacherUrl + "?UserID=" + std::to_string(OwnUser.UserId);
  if (Settings.ClientType == 11) url += "&SchoolID=" + std::to_string(Settings.SchoolID);
  Download(url, &TClientClass::TagReplyDone);
}

void TClientClass::RefreshClassMembers() {
  ONLY_MAIN_THREAD();
  if (CurrentRoom().Kind != 7) return;
  RoomListBusy = 1;
  Download(Endpoints.ChatServiceUrl + "/Mivo_ForIMClient/Chat_IM_GetGroupUsers.asp?UserID=" +
               std::to_string(OwnUser.UserId),
           &TClientClass::TagReplyDone);
}

void TClientClass::TagReplyDone(THttpThread* Thread) {
  ONLY_MAIN_THREAD();
  if (Thread->Status != hsOK) {
    if (OnStatusText) OnStatusText(this, rtl::Gbk("连接错误 ") + std::to_string(Thread->Status));
    if (OnRoomsChanged) OnRoomsChanged(this);
    RoomListBusy = 0;
    return;
  }
  const std::vector<std::string> lines = ReplyLines(Thread);
  // Cleared before the reply is applied, because ApplyRoomReply may set the flag again for the
  // member download it starts.
  RoomListBusy = 0;
  // The user may have logged out while the download ran; the reply is then dropped, with the flag
  // already free for the next login.
  if (LoginState == 0) return;
  ApplyRoomReply(ParseTagReply(lines));
}

// Applies a reply in three stages: the optional fields that are present, then an end text that
// stops the work, then the list chosen by the mode. A mode without its own case is handled as a
// room reply.
void TClientClass::ApplyRoomReply(const TTagReply& r) {
  auto raise = [this](const TNotify& e) {
    if (e) e(this);
  };
  if (r.ClassTitle)
    ClassMembers.Title = Settings.ClientLanguage != 0 ? GetUiText(102, rtl::Gbk("本班成员")) : *r.ClassTitle;
  if (r.Description) RoomDescription = *r.Description;
  if (r.ServerTime) SetServerTimeOffset(*r.ServerTime);
  if (r.IsRecord) IsRecord = *r.IsRecord;
  // An ending reply leaves the lists and the current room as they are, though the optional fields
  // above have already been taken over.
  if (r.End != TReplyEnd::None) {
    if (OnStatusText) OnStatusText(this, r.EndText);
    raise(OnRoomsChanged);
    if (r.End == TReplyEnd::EnterError && OnEnterRoomError) OnEnterRoomError(this, r.EndText);
    return;
  }
  // Friends and teachers are taken without the first entry. The iterator is formed before the mode
  // is known, so a reply that gets here needs at least one entry in every mode.
  const auto entries = r.Entries.begin() + 1;
  switch (r.Mode) {
    case rmFriends:
      FriendList.assign(entries, r.Entries.end());
      raise(OnFriendsChanged);
      return;
    case rmTeachers:
      TeacherList.assign(entries, r.Entries.end());
      raise(OnTeachersChanged);
      return;
    case rmClassMembers:
      ClassMembers.Assign(r.Entries, OwnUser.UserId);
      return;
    default:
      break;
  }
  RoomUsers.Assign(r.Entries, r.SelfId);
  if (const TUserRecord* self = RoomUsers.Find(r.SelfId)) OwnUser = *self;
  // Set after the copy above, which would otherwise overwrite it with the group in the list entry.
  // CreateRoomSession later reads the room id from here.
  OwnUser.GroupId = r.CurRoom;
  if (r.CurRoom == 0) {
    CurrentRoom().RoomId = 0;
    raise(OnRoomsChanged);
    return;
  }
  // The assignment replaces the whole room record, so the two counts have to be filled in after
  // it.
  CurrentRoom() = r.Room;
  CurrentRoom().UserCount = RoomUsers.Count();
  CurrentRoom().SubRoomCount = static_cast<int16_t>(RoomCount);
  raise(OnRoomEntered);
  raise(OnUsersChanged);
  raise(OnRoomsChanged);
  if (OnStatusText) OnStatusText(this, "");
  // A reply that arrives while a session is open refreshes the lists and the room record but keeps
  // that session.
  if (!RoomSession) {
    RoomListBusy = 1;
    Download(Endpoints.ChatServiceUrl + "/Mivo_ForIMClient/Chat_IM_GetGroupUsers.asp?UserID=" +
                 std::to_string(OwnUser.UserId) + "&GroupID=" + std::to_string(OwnUser.GroupId),
             &TClientClass::TagReplyDone);
    if (OnStatusText) OnStatusText(this, "EnterRoom " + r.GroupIP + ":" + std::to_string(r.GroupPort));
    ReplayPaused = 0;
    CreateRoomSession(r);
    // Set directly, because SetLessonId would treat it as a change of lesson and clear the stars.
    LessonId = r.LessonId;
  }
}

// Takes the connection data from the reply and the user's ids from OwnUser, which must therefore
// already hold the new group. The handlers are set before the session becomes the current one, so
// its events find them in place.
void TClientClass::CreateRoomSession(const TTagReply& r) {
  TRoomSessionParams p;
  if (r.CustomHost) p.CustomHost = GetCurrentRoomServerHost();
  p.GroupHost = r.GroupHost;
  p.GroupFLV3 = r.GroupFLV3;
  p.GroupFLV2 = r.GroupFLV2;
  p.GroupFLV1 = r.GroupFLV1;
  p.IsStudent = r.IsStudent;
  p.RightLevel = r.RightLevel;
  // The names differ on the two sides: the record's MachineId goes in as MessageHandle and its
  // SessionId as ServerId.
  p.MessageHandle = OwnUser.MachineId;
  p.ServerId = OwnUser.SessionId;
  p.UserId = OwnUser.UserId;
  p.RoomId = OwnUser.GroupId;
  p.Password = Password;
  p.GroupPort_A = r.GroupPort_A;
  p.GroupIP_A = r.GroupIP_A;
  p.GroupPort_V = r.GroupPort_V;
  p.GroupIP_V = r.GroupIP_V;
  p.GroupPort = r.GroupPort;
  p.GroupIP = r.GroupIP;
  std::shared_ptr<IRoomSession> s = RoomSessionFactory(*this, p);
  // Without a session the room stays entered, and the queries further down give their defaults.
  if (!s) return;
  RoomHeard = false;
  s->OnUserLogIn = [this](const TUserRecord& u) {
    RoomHeard = true;
    // Runs before UserNoticeIn, so an outdated hand is already off the list when that method
    // raises OnUsersChanged.
    UserBackInRoom(u);
    UserNoticeIn(u);
  };
  s->OnUserLogOut = [this](const TUserRecord& u) { UserLeftRoom(u); };
  s->OnRoomCommand = [this](IM_Mivo_Message_Class& m) {
    RoomHeard = true;
    RoomCommand(m);
  };
  s->OnChatPacket = [this](TIMPacket& p) { RoomChatPacket(p); };
  s->OnUserUp = [this](const TUserRecord& u) { UserUp(u); };
  s->OnRoomNotice = [this](const TUserRecord& u) { RoomNotice(u); };
  s->OnQuerySlotValue = [](int32_t) { return -1; };
  s->OnClosed = [this](IRoomSession* session) { RoomSessionClosed(session); };
  s->OnTime = [this](int32_t kind, int64_t value) {
    if (OnRoomTime) OnRoomTime(kind, value);
  };
  s->OnLog = [this](const std::string& text) { Log(text); };
  s->OnScreenDraw = [this](int32_t slot, int32_t code) {
    if (OnScreenDraw) OnScreenDraw(slot, code);
  };
  s->OnScreenShareClosed = [this] {
    if (OnScreenShareClosed) OnScreenShareClosed();
  };
  SetRoomSession(s);
  TPanelRect slot1 = PreviewRect1, slot2 = PreviewRect2;
  s->SetSlotPanel(1, slot1);
  s->SetSlotPanel(2, slot2);
  s->SetScreenPanel(ScreenPanels[1]);
}

// ---- login-server and room-session notices

void TClientClass::UserNoticeIn(const TUserRecord& R) {
  ONLY_MAIN_THREAD();
  Log("LogINNotice :" + std::to_string(LoginState.load()) + ", UserID=" + std::to_string(R.UserId));
  if (LoginState != 2) return;
  // Tells whether some list has taken the record; only a user found nowhere is added to OtherList
  // at the end.
  bool found = false;
  // Group 0 means no room. Without the first test, two users who are both in no room would count
  // as being in the same one.
  if (R.GroupId != 0 && R.GroupId == OwnUser.GroupId) {
    RoomUsers.AddOrUpdate(R);
    found = true;
  }
  if (OnUsersChanged) OnUsersChanged(this);
  if (ChangeStoredCopies(R.UserId, [&](TUserRecord& e) {
        // An entry without a name is replaced by the whole record. A named entry keeps its data
        // and takes over only the two ids.
        if (e.UserName.empty()) e = R;
        e.SessionId = R.SessionId;
        e.MachineId = R.MachineId;
      }))
    found = true;
  if (ClassMembers.Update(R)) found = true;
  if (!found) OtherList.push_back(R);
  ForgetHole(R.UserId);
}

void TClientClass::UserBackInRoom(const TUserRecord& R) {
  if (LoginState != 2 || !RoomSession || R.UserId == OwnUser.UserId || R.MachineId == 0) return;
  int32_t& handle = roomHandles_[R.UserId];
  // Stores the new handle and yields the old one, which is 0 for a user seen for the first time.
  // With 0 then 501, or 501 then 501, nothing more happens; with 501 then 730 the hand of the old
  // program is removed.
  const int32_t before = std::exchange(handle, R.MachineId);
  if (before == 0 || before == R.MachineId) return;
  // He is here on another program (his own came back from an end the room has not
  // seen yet, or one on another computer), which raised no hand: the hand of the old
  // one would stay on every list with nobody behind it.
  RoomSession->RemoveHandUp(R.UserId);
  RoomUsers.SetHandUps(RoomSession->CopyHandUpList());
}

// Compares the handle in a notice with the last one seen in the room. A user with no stored
// handle, or a notice with MachineId 0, gives false and is handled as a plain departure.
bool TClientClass::BackOnAnotherProgram(const TUserRecord& R) const {
  const auto handle = roomHandles_.find(R.UserId);
  return handle != roomHandles_.end() && R.MachineId != 0 && handle->second != R.MachineId;
}

void TClientClass::UserLeftRoom(const TUserRecord& Record) {
  ONLY_MAIN_THREAD();
  if (LoginState != 2) return;
  // A copy, because its group is cleared further down before it is passed on.
  TUserRecord R = Record;
  // The end of a user's old program, when he is already back on another, leaves him here.
  const bool stillHere = BackOnAnotherProgram(R);
  if (!stillHere) roomHandles_.erase(R.UserId);
  if (R.UserId != OwnUser.UserId && !stillHere) RoomUsers.Remove(R);
  // The session dropped the leaving user's hand: the lists drop it with him, or it
  // would come back with him.
  RoomUsers.SetHandUps(RoomSession ? RoomSession->CopyHandUpList() : std::vector<int32_t>{});
  if (OnUsersChanged) OnUsersChanged(this);
  if (stillHere) return;
  ForgetHole(R.UserId);
  // Both ids must match, so the end of another program under the same account does not take this
  // client out of the room.
  if (R.MachineId == OwnUser.MachineId && R.SessionId == OwnUser.SessionId) LeaveRoom();
  R.GroupId = 0;
  // With group 0 the call skips the room list and only refreshes the copies elsewhere, or files
  // the user in OtherList.
  UserNoticeIn(R);
  Log("LSOutGroupNotice LogINNotice , UserID=" + std::to_string(R.UserId));
  for (std::vector<TUserRecord>* list : {&FriendList, &TeacherList, &RecentList, &OtherList}) {
    auto it = std::find_if(list->begin(), list->end(), [&](const TUserRecord& e) { return e.UserId == R.UserId; });
    // UserNoticeIn leaves the group of a named entry untouched, so it is cleared here.
    if (it != list->end()) it->GroupId = 0;
  }
}

void TClientClass::UserNoticeOut(const TUserRecord& R) {
  ONLY_MAIN_THREAD();
  if (LoginState != 2) return;
  if (!BackOnAnotherProgram(R)) RoomUsers.Remove(R);
  // The user stays in the list but loses his address and ids, and SendProbe sends nothing to a
  // PublicIP of 0. With byHandle set, an entry that already carries the handle of a newer program
  // is left alone.
  auto clear = [&](std::vector<TUserRecord>& list, bool byHandle, TNotify* event) {
    auto it = std::find_if(list.begin(), list.end(), [&](const TUserRecord& e) {
      return e.UserId == R.UserId && (!byHandle || e.MachineId == R.MachineId);
    });
    if (it == list.end()) return;
    it->PublicIP = it->PublicPort = 0;
    it->MachineId = 0;
    it->SessionId = 0;
    if (event && *event) (*event)(this);
  };
  clear(FriendList, true, &OnFriendsChanged);
  clear(TeacherList, false, &OnTeachersChanged);
  clear(RecentList, true, &OnRecentChanged);
  clear(OtherList, true, nullptr);
  ClassMembers.Update(R);
  if (R.UserId != 0) StopMediaWith(R.UserId);
  ForgetHole(R.UserId);
}

void TClientClass::RoomCommand(IM_Mivo_Message_Class& Message) {
  ONLY_MAIN_THREAD();
  // "ConBook" has its own event and "VideoSendClose", which ToggleSlotVideo sends, is dropped; the
  // other commands are handled like messages from a peer.
  const std::string mac = Message.GetValue("MAC");
  if (mac == "ConBook") {
    if (OnConBookMessage) OnConBookMessage(Message);
  } else if (mac != "VideoSendClose") {
    PeerMessage(Message);
  }
}

void TClientClass::UserUp(const TUserRecord& R) {
  // Only the user's own step up opens devices; for others just the displays are refreshed.
  if (R.UserId == OwnUser.UserId) OpenVideoCaptureQuiet();
  Video.ResetLocalVideo();
  if (OnUsersChanged) OnUsersChanged(this);
  if (OnVideoPeerChanged) OnVideoPeerChanged(1);
}

void TClientClass::OpenVideoCaptureQuiet() {
  if (!Video.CameraRunning()) Video.OpenVideoCapture(true);
  Video.OpenMicrophone(true);
}

void TClientClass::RoomNotice(const TUserRecord& N) {
  ONLY_MAIN_THREAD();
  const int32_t value = NoticeValue(N);
  switch (NoticeCode(N)) {
    case rnLesson:
      SetLessonId(value);
      break;
    case rnHandUps:
      // The notice tells only that the hands changed; the list itself is read from the session, or
      // emptied when there is none.
      RoomUsers.SetHandUps(RoomSession ? RoomSession->CopyHandUpList() : std::vector<int32_t>{});
      break;
    case rnReplayPause:
      ReplayPaused = value;
      break;
    case rnReplayPosition:
      ReplayPosition = value;
      break;
    case rnRoomField:
      // Only the low eight bits are kept, so 300 would be stored as 44.
      CurrentRoom().NoticeValue = static_cast<uint8_t>(value);
      break;
    case rnRoomState:
      // The notice's value is not used here: the record id is asked from the session.
      CurrentRoom().ReplayRecordId = GetRoomRecordId();
      break;
    default:
      break;
  }
  if (OnVideoPeerChanged) OnVideoPeerChanged(0);
  if (OnUsersChanged) OnUsersChanged(this);
}

void TClientClass::SetLessonId(int32_t Id) {
  // A repeated notice of the same lesson must not clear the stars given in it.
  if (Id == LessonId) return;
  LessonId = Id;
  RoomUsers.ClearStars();
  Video.ResetLocalVideo();
}

void TClientClass::RoomSessionClosed(IRoomSession* Session) {
  ONLY_MAIN_THREAD();
  // A late close from a session that has since been replaced is ignored; otherwise it would throw
  // the user out of the new room.
  if (!RoomSession || RoomSession.get() != Session) return;
  // Read first, because dropping the client's reference below may destroy the session.
  const bool sentOut = Session->SentOut;
  SetRoomSession(nullptr);
  OwnUser.GroupId = 0;
  LeaveRoom();
  if (OnRoomsChanged) OnRoomsChanged(this);
  if (sentOut) {
    if (OnSentOut) OnSentOut(this);
  } else if (OnRoomLost) {
    OnRoomLost(this);
  }
}

// ---- room queries

int32_t TClientClass::GetRoomState() { return RoomSession ? RoomSession->RoomState() : 0; }
// Without a session these queries answer 0 or false, so callers need no check of their own.
int32_t TClientClass::GetAllowSpeak() { return RoomSession ? RoomSession->AllowSpeak() : 0; }
int32_t TClientClass::GetRoomRecordId() { return RoomSession ? RoomSession->RecordID() : 0; }
bool TClientClass::IsOwnHandUp() { return RoomSession && RoomSession->IsOwnHandUp(); }
int32_t TClientClass::GetHandUpCount() { return static_cast<int32_t>(RoomUsers.HandsCount()); }
bool TClientClass::IsSlotLocked(int32_t Slot) { return Video.IsSlotLocked(Slot); }

// Gives the user at Index among the raised hands, or 0. Ids no longer in the room are removed on
// the way: with hands 7 and 9, Index 0 and 7 gone, 7 is dropped and the next turn finds 9.
int32_t TClientClass::GetHandUpUser(int32_t Index, TUserRecord& Record) {
  Record.UserId = 0;
  // Each turn either ends or removes one id from the session's list.
  while (RoomSession) {
    const int32_t id = RoomSession->GetHandUpUser(Index);
    if (id == 0) break;
    if (const TUserRecord* u = RoomUsers.Find(id)) {
      Record = *u;
      break;
    }
    RoomSession->RemoveHandUp(id);
  }
  return Record.UserId;
}

void TClientClass::SetReplayPosition(int32_t Position) {
  ONLY_MAIN_THREAD();
  const int32_t p = std::clamp(Position, 0, 1000);
  // RoomNotice writes ReplayPosition directly, so a control that follows a position from the room
  // and reports it back sends nothing. A Position of 1200 is first cut to 1000.
  if (p == ReplayPosition) return;
  ReplayPosition = p;
  SendRoomValue("Scroll_Pos", "Scroll_Step", std::to_string(p));
}

// ---- class records

void TClientClass::PlayRecord(const std::string& Url) {
  ONLY_MAIN_THREAD();
  // Starting a record takes a level of at least 8 and a user whose own group is the room shown.
  if (LoginState <= 0 || OwnUser.GroupId <= 0 || OwnUser.Level <= 7 || OwnUser.GroupId != CurrentRoom().RoomId)
    return;
  Download(Url + "&UserID=" + std::to_string(OwnUser.UserId), &TClientClass::PlayRecordDone);
  RecordRightLevel = 0;
  RecordRequested = 1;
}

void TClientClass::PlayRecordDone(THttpThread* Thread) {
  ONLY_MAIN_THREAD();
  if (Thread->Status != hsOK) {
    if (OnRoomsChanged) OnRoomsChanged(this);
    return;
  }
  if (LoginState == 0) return;
  const TTagReply reply = ParseTagReply(ReplyLines(Thread));
  // Without a record id nothing is sent to the room, but the position, pause and right level are
  // still set anew below.
  if (reply.RecordID != 0) {
    if (RoomSession) RoomSession->SendValue("PlayRecord", "RecordID", std::to_string(reply.RecordID));
    CurrentRoom().RequestedRecordId = reply.RecordID;
  }
  ReplayPosition = 0;
  ReplayPaused = 0;
  RecordRightLevel = reply.RecordRightLevel;
  if (OnRoomsChanged) OnRoomsChanged(this);
}

}  // namespace vizu
