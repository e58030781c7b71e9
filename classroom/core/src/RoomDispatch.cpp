// What the room sends the session: media packets are played, room commands update
// the session and become the core's events.
#include <cmath>
#include <sstream>

#include "classcore/RoomTrsClient.h"
#include "classlogic/Records.h"
#include "media/FLVStreamClient.h"
#include "foundation/AppGlobals.h"
#include "rtl/DateTime.h"
#include "rtl/Strings.h"
#include "transport/LoginServerClient.h"

namespace vizu {

// Sorts what arrives from the room: a media packet goes to playback, and anything else is handled
// by its MAC value. Commands change session state such as the slots, the raised hands and the room
// state, then reach the core through callbacks, which may be unset. Seat changes pass through
// ChangePodium, which also decides whether the own user takes or releases speaking. The recordId_
// stored by RoomState switches podium changes and logouts to recorded-class handling, so it has to
// be set before they arrive.
void TIM_Mivo_Room_TRS_Client::Notice(int32_t Code, int32_t Value) {
  TRoomNoticeRecord r = MakeRoomNotice(Code, Value);
  if (OnRoomNotice) OnRoomNotice(r);
}

// Seats or removes a speaker, then compares the slot's user before and after to decide about the
// own voice and camera. With user 7 seated, an Up for 9 clears the tile and stores 9, while a
// repeated Up for 7 keeps the picture.
void TIM_Mivo_Room_TRS_Client::ChangePodium(int32_t Slot, int32_t UserId, bool Up) {
  if (!ValidSlot(Slot)) return;
  TSlot& slot = slots_[Slot];
  const int32_t previous = slot.User;
  // A new speaker, or none: the old one's last picture goes.
  if (!Up || UserId < 0 || UserId != previous) ClearSlotTile(Slot);
  // Neither value is a person: -1 locks the slot, -2 unlocks it, and both empty it. An ordinary Up
  // leaves Locked as it was.
  if (Up && (UserId == -1 || UserId == -2)) {
    slot.Locked = UserId == -1;
    slot.User = 0;
  } else if (Up) {
    slot.User = UserId;
  } else if (UserId >= 0) {
    // A down with a negative id clears the tile but leaves the slot's user in place.
    slot.User = 0;
  }
  if (recordId_ >= 1) {
    // The recording's reader follows who speaks where, to seek to their pictures.
    if (TIM_FLV_HTTP_Client* reader = readers_[1]) reader->SetSlotUser(Slot, slot.User);
    return;
  }
  // Must stay below the recording's return, or a replayed seat change would start or stop live
  // sending. A repeated Up for the own user takes the slot again only when no publisher exists.
  if (previous == ownId_ && slot.User != ownId_) {
    ReleaseSpeak();
  } else if (slot.User == ownId_ && (previous != ownId_ || !publisher_)) {
    TakeSpeak(Slot);
  }
}

void TIM_Mivo_Room_TRS_Client::DoTextMessage(int32_t UID, int32_t GID, int32_t Size, const std::string& Text) {
  // A Size of zero or less has to stop here: cast to size_t below, a negative one would become
  // huge and no longer limit anything. Ten hex digits give 5 bytes with Size 1000, but 3 with Size
  // 3.
  if (Size <= 0 || Text.size() < 2) return;
  // The buffer holds what the text can give, never what the wire claims.
  const int32_t room = static_cast<int32_t>(std::min<size_t>(Text.size() / 2, static_cast<size_t>(Size)));
  std::string bytes(static_cast<size_t>(room), '\0');
  const int32_t n = HexToBytes(Text, bytes.data(), room);
  // A negative result counts as nothing decoded, so the chat packet still goes out, with empty
  // data.
  bytes.resize(static_cast<size_t>(std::max(n, 0)));
  TIMPacket p;
  p.Header.Type = 289;
  // Lengths are taken before the move below, which leaves bytes unspecified.
  p.Header.TotalLength = static_cast<int32_t>(bytes.size());
  p.Header.FragmentOffset = 0;
  p.Header.FragmentLength = p.Header.TotalLength;
  p.Header.Number = 0;
  p.Header.Sender = UID;
  p.Header.Target = 0;
  p.Header.Room = GID;
  p.Data = std::move(bytes);
  if (OnChatPacket) OnChatPacket(p);
}

// True means the message is used up, even if PlayMediaPacket then drops it, as it does for the own
// user's packets. False lets the caller read it as a command.
bool TIM_Mivo_Room_TRS_Client::DealIfMediaPacket(const IM_Mivo_Message_Class& m) {
  TIMPacket p;
  if (m.Binary().size() < 30 || !m.GetMediaPacket(p)) return false;
  if (p.Header.Type != 4101 && p.Header.Type != 4099 && p.Header.Type != kScreenPacket) return false;
  PlayMediaPacket(p);
  return true;
}

void TIM_Mivo_Room_TRS_Client::DispatchCommand(IM_Mivo_Message_Class& m, int32_t Source) {
  if (DealIfMediaPacket(m)) return;
  const std::string mac = m.GetValue("MAC");
  // A missing or unreadable number becomes 0, so the branches below treat 0 as no value where that
  // matters.
  auto intOf = [&m](const char* key) { return rtl::StrToIntDef(m.GetValue(key), 0); };
  // A recorded class never shows as the own user's live actions.
  auto replayUser = [this](int32_t id) { return Replaying() && id == ownId_ ? 1 : id; };

  if (mac == "Active") {
    AddActiveDelay(Source, m.GetInt64Value("Active", 0));
  } else if (mac == "VideoDelay") {
    const std::string uid = m.GetValue("UID");
    for (int32_t s = 1; s <= 3; ++s)
      if (uid == std::to_string(slots_[s].User.load())) {
        slots_[s].VideoDelay = m.GetValue("VideoDelay");
        break;
      }
  } else if (mac == "SwitchHost") {
    const std::string host = m.GetValue("SwitchHost");
    if (!host.empty()) {
      Log("SwitchCustomHost " + host);
      SwitchCustomHost(host);
    }
  } else if (mac == "RSLogIN") {
    TUserRecord r;
    ReadUserRecord(m, r);
    Log("ReciveMsg  FRS_LogIN_Notice");
    r.UserId = replayUser(r.UserId);
    if (OnUserLogIn) OnUserLogIn(r);
  } else if (mac == "Admin_UserLeave") {
    SentOut = true;
    Detach();
    // The callback is called through a local copy, so it may replace OnClosed or let the session
    // go while it runs. Keep it the last step, with no member used after it.
    if (const auto closed = OnClosed) closed(this);
  } else if (mac == "RSLogOut") {
    if (recordId_ >= 1) return;
    TUserRecord r;
    r.UserId = intOf("UID");
    r.MachineId = intOf("UMH");
    r.SessionId = intOf("USID");
    if (r.UserId == ownId_) return;
    RemoveHandUp(r.UserId);
    if (OnUserLogOut) OnUserLogOut(r);
  } else if (mac == "Speaker_FFM") {
    feedUrl_ = m.GetValue("VFFM");
    feedName_ = m.GetValue("VFFM2");
    feedSlot_ = intOf("VID");
  } else if (mac == "UserUp_Notice") {
    TUserRecord r;
    r.UserId = replayUser(intOf("UID"));
    r.ListKind = intOf("VID");
    ChangePodium(r.ListKind, r.UserId, true);
    if (OnUserUp) OnUserUp(r);
    // A lock change leaves -1 or -2 as the slot's user, as the room says.
    if (ValidSlot(r.ListKind)) {
      // Written after OnUserUp, so during that callback a locked or unlocked slot still shows user
      // 0. For an ordinary user this repeats what ChangePodium stored.
      slots_[r.ListKind].User = r.UserId;
      slots_[r.ListKind].VideoDelay.clear();
    }
  } else if (mac == "LessonState") {
    Notice(rnLesson, intOf("LessonId"));
  } else if (mac == "LessonStar") {
    TRoomNoticeRecord r = MakeRoomNotice(rnLessonStar, intOf("UID"));
    r.Stars = static_cast<int16_t>(intOf("CurStar"));
    r.IconId = intOf("adminId");
    if (OnRoomNotice) OnRoomNotice(r);
  } else if (mac == "UserDown_Notice") {
    const int32_t uid = intOf("UID"), vid = intOf("VID");
    ChangePodium(vid, uid, false);
    Notice(uid, vid);
  } else if (mac == "RoomState") {
    roomState_ = intOf("VID");
    courseId_ = intOf("CourseID");
    // An absent RecordID reads as 0, which returns later podium changes and logouts to live
    // handling.
    recordId_ = intOf("RecordID");
    if (recordId_ > 0 && readers_[1])
      readers_[1]->SetRecordInfo(m.GetValue("RecordTick"), m.GetValue("RecordKey"), m.GetInt64Value("RecordDts", 0),
                                 m.GetInt64Value("RecordSize", 0), m.GetValue("RecordBoard"));
    Notice(rnRoomState, 0);
  } else if (mac == "RoomStateNotice") {
    roomState_ = intOf("RoomState");
    allowSpeak_ = intOf("AllowSpeak");
    Notice(rnRoomState, 0);
  } else if (mac == "AllowSpeak") {
    allowSpeak_ = intOf("VID");
    Notice(rnRoomState, 0);
  } else if (mac == "Scroll_Pos") {
    Notice(rnReplayPosition, intOf("Scroll_Step"));
  } else if (mac == "Scroll_Pause") {
    Notice(rnReplayPause, intOf("Scroll_Step"));
  } else if (mac == "ReturnTime") {
    rtl::TDateTime t = 0;
    // An unreadable time falls back to the local clock, so OnTime still gets a usable value.
    if (!rtl::TryStrToDateTime(m.GetValue("Time"), t)) t = rtl::Now();
    if (OnTime) OnTime(0, RoomClockMs(t));
  } else if (mac == "VideoSendClose") {
    if (const int32_t uid = intOf("UID"); uid > 0) ClearSlotTile(SlotOf(uid));
  } else if (mac == "TextMessage") {
    DoTextMessage(intOf("UID"), intOf("GID"), intOf("Size"), m.GetValue("Text"));
  } else if (mac == "GetErrLog") {
  } else if (mac == "SendErrLog") {
    const std::string log = m.GetValue("ErrLog");
    if (!log.empty()) Log("IM_SendErrLog -------------------------- " + log);
  } else if (mac == "HandNotice") {
    {
      // The notice replaces the whole list and keeps its order: "5,x,0,7" leaves 5 and 7. The lock
      // ends with this block, before Notice, because a handler that takes the non-recursive
      // handLock_ on the same thread would otherwise hang.
      std::lock_guard<std::mutex> lock(handLock_);
      handUps_.clear();
      std::stringstream ids(m.GetValue("UID"));
      for (std::string piece; std::getline(ids, piece, ',');) {
        int32_t id = 0;
        if (rtl::TryStrToInt(piece, id) && id != 0) handUps_.push_back(id);
      }
    }
    Notice(rnHandUps, 0);
  } else if (mac == "HandUp" || mac == "HandDown") {
    const int32_t id = intOf("UID");
    if (id != 0 && mac == "HandDown") RemoveHandUp(id);
    if (id != 0 && mac == "HandUp") {
      std::lock_guard<std::mutex> lock(handLock_);
      handUps_.push_back(id);
    }
    Notice(rnHandUps, 0);
  } else if (mac == "HandClear") {
    {
      std::lock_guard<std::mutex> lock(handLock_);
      handUps_.clear();
    }
    Notice(rnHandUps, 0);
  } else if (mac == "UH") {
    uh_ = m.GetValue("UH");
  } else {
    // The id is changed in the message itself, since the handler receives that same message; this
    // is why m is not const.
    if (mac == "ConBook" && Replaying() && intOf("UID") == ownId_) m.SetValue("UID", "1");
    if (OnRoomCommand) OnRoomCommand(m);
  }
}

}  // namespace vizu
