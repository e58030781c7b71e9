/*
 * Keeps rooms of logged-in TCP users and serves recorded sessions over the web. Take reads a
 * user's frames, updates the room's podiums, hands, page and board, and tells the others there; a
 * newcomer gets the kept state from SendRoomState, and Closed takes a leaver out. One mutex guards
 * users and rooms, and helpers such as ToRoom and TakeBinary expect it to be held. Frames relayed
 * unchanged to a room also go to an open recording. TRecordPages hands out files by record id
 * under its own lock.
 */
#include "transporttesting/RoomStandIn.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "rtl/Strings.h"
#include "transport/IMPacket.h"

namespace standin {

TRoomStandIn::TRoomStandIn() {
  tcp_.OnReceive = [this](size_t i, const std::string& received) { Take(i, received); };
  tcp_.OnClosed = [this](size_t i) { Closed(i); };
}

size_t TRoomStandIn::Users() {
  std::lock_guard<std::mutex> lock(m_);
  return static_cast<size_t>(std::count_if(users_.begin(), users_.end(), [](auto& u) { return u.second.LoggedIn; }));
}

void TRoomStandIn::SetUserName(int32_t userId, std::string name) {
  std::lock_guard<std::mutex> lock(m_);
  names_[userId] = std::move(name);
}

std::vector<std::string> TRoomStandIn::From(int32_t userId) {
  std::lock_guard<std::mutex> lock(m_);
  return from_[userId];
}

std::vector<vizu::IM_Mivo_Message_Class> TRoomStandIn::Sent(int32_t userId) {
  std::lock_guard<std::mutex> lock(m_);
  return sent_[userId];
}

// Reaches the room's logged-in users but for the connection in except; SIZE_MAX matches none, so
// nobody is left out.
void TRoomStandIn::ToRoom(int32_t room, const std::string& bytes, size_t except) {
  for (auto& [j, u] : users_)
    if (j != except && u.LoggedIn && u.Room == room) tcp_.Send(j, bytes);
}

std::string TRoomStandIn::HandNotice(int32_t room) {
  std::string ids;
  // Hands 7 and 12 give 7,12 in the order they were raised; with none up the UID value is empty.
  for (int32_t id : rooms_[room].Hands) ids += (ids.empty() ? "" : ",") + std::to_string(id);
  return MakeMessage({{"MAC", "HandNotice"}, {"UID", ids}}).Packed();
}

namespace {

std::string PodiumNotice(const char* Mac, int32_t UserId, int32_t Slot) {
  return MakeMessage({{"MAC", Mac}, {"UID", std::to_string(UserId)}, {"VID", std::to_string(Slot)}}).Packed();
}

bool IsSlot(int32_t Slot) { return Slot >= 1 && Slot <= 3; }

// Binary room messages the server looks into: a chat line to the room and the board's data.
constexpr uint32_t kRoomChat = 289, kRoomChatKind1 = 290, kBoardData = 65536 + 128;

}  // namespace

void TRoomStandIn::Take(size_t i, const std::string& received) {
  std::lock_guard<std::mutex> lock(m_);
  TUser& user = users_[i];
  // The reader returns frames alone, so a keep-alive shows just as a changed count. However many
  // came in this batch, one is sent back.
  const size_t keepAlives = user.Reader.KeepAlives();
  std::vector<TFrameReader::TFrame> frames = user.Reader.Take(received);
  // Answered as the room server does, so that a user who only speaks is not cut off
  // by the client's rule for a silent link.
  if (user.Reader.KeepAlives() != keepAlives) tcp_.Send(i, std::string(4, '\0'));
  for (auto& frame : frames) {
    vizu::IM_Mivo_Message_Class& m = frame.Message;
    const std::string mac = m.GetValue("MAC");
    if (mac == "VRSLogIn") {
      // Counts each log-in message, repeats included, while Users counts those now logged in.
      ++logIns_;
      user.LoggedIn = true;
      user.Id = m.GetIntValue("UID", 0);
      user.Room = m.GetIntValue("GID", 0);
      user.Handle = m.GetIntValue("UMH", 0);
      user.Server = m.GetIntValue("USID", 0);
      user.Right = m.GetIntValue("USRight", 0);
      // Built alike for the newcomer and for users already present; one without a name from
      // SetUserName is called by his id, as in user7.
      auto loginOf = [this](const TUser& u) {
        const auto named = names_.find(u.Id);
        return MakeMessage({{"MAC", "RSLogIN"},
                            {"UID", std::to_string(u.Id)},
                            {"GID", std::to_string(u.Room)},
                            {"UMH", std::to_string(u.Handle)},
                            {"USID", std::to_string(u.Server)},
                            {"USRight", std::to_string(u.Right)},
                            {"UName", named != names_.end() ? named->second : "user" + std::to_string(u.Id)}})
            .Packed();
      };
      // Everyone hears of the newcomer, the newcomer of everyone and of the room.
      ToRoom(user.Room, loginOf(user));
      for (auto& [j, other] : users_)
        if (j != i && other.LoggedIn && other.Room == user.Room) tcp_.Send(i, loginOf(other));
      SendRoomState(i, user.Room);
      continue;
    }
    if (!user.LoggedIn) continue;
    from_[user.Id].push_back(mac.empty() ? "binary" : mac);
    sent_[user.Id].push_back(m);
    TRoomState& room = rooms_[user.Room];
    // True means the chat line has already been sent and recorded. Other binary messages fall
    // through to the last branch, which relays them.
    if (mac.empty() && TakeBinary(user, frame)) continue;
    if (mac == "UserSelf_Up" || mac == "Admin_UserUp") {
      const int32_t id = mac == "UserSelf_Up" ? user.Id : m.GetIntValue("UID", 0);
      const int32_t slot = m.GetIntValue("VID", 0);
      if (IsSlot(slot)) room.Podiums[slot] = id;
      ToRoom(user.Room, PodiumNotice("UserUp_Notice", id, slot));
    } else if (mac == "UserSelf_Down") {
      const int32_t slot = m.GetIntValue("VID", 0);
      // Only the slot's present holder can free it, so a late message cannot take down whoever
      // followed him.
      if (IsSlot(slot) && room.Podiums[slot] == user.Id) {
        room.Podiums[slot] = 0;
        ToRoom(user.Room, PodiumNotice("UserDown_Notice", user.Id, slot));
      }
    } else if (mac == "HandUp" || mac == "HandDown" || mac == "HandClear") {
      std::vector<int32_t>& hands = room.Hands;
      const int32_t id = m.GetIntValue("UID", 0);
      // The id is taken out first, so raising a hand twice leaves one entry, now at the end: 7,12
      // with 7 raised again becomes 12,7.
      hands.erase(std::remove(hands.begin(), hands.end(), id), hands.end());
      if (mac == "HandUp") hands.push_back(id);
      if (mac == "HandClear") hands.clear();
      ToRoom(user.Room, HandNotice(user.Room));
    } else if (mac == "GetTime") {
      tcp_.Send(i, MakeMessage({{"MAC", "ReturnTime"}, {"Time", TimeText}}).Packed());
    } else if (mac == "Admin_UserLeave") {
      // Only the one sent out is told.
      const int32_t id = m.GetIntValue("UID", 0);
      for (auto& [j, u] : users_)
        if (u.LoggedIn && u.Room == user.Room && u.Id == id) tcp_.Send(j, frame.Bytes);
    } else {
      if (mac == "ConBook") {
        // The board's strokes belong to the page they were drawn on.
        const std::string page = m.GetValue("WebVisible") + "|" + m.GetValue("Link_Url") + "|" + m.GetValue("Page_Url");
        // A repeated ConBook for the same page keeps the strokes. Another page drops them, so a
        // newcomer is not sent strokes from a page no longer shown.
        if (page != room.Page) room.Board.clear();
        room.Page = page;
        room.Book = frame.Bytes;
      }
      // The room's admission and chat permission are the room's to say: the teacher who
      // set them hears them back as everyone does, and its menus and icons follow.
      const bool roomWide = mac == "RoomState" || mac == "AllowSpeak";
      if (mac == "RoomState") room.Admission = frame.Bytes;
      if (mac == "AllowSpeak") room.Speaking = frame.Bytes;
      // For other messages the sender's own connection is left out, so he does not get them back.
      ToRoom(user.Room, frame.Bytes, roomWide ? SIZE_MAX : i);
      Record(user.Id, frame.Bytes);
    }
  }
}

// Returns true when nothing is left for Take to do. Board data is stored for newcomers but gives
// false, since Take still has to relay and record it, as it does a body whose header cannot be
// read.
bool TRoomStandIn::TakeBinary(const TUser& user, const TFrameReader::TFrame& frame) {
  vizu::TIMPacketHeader header;
  if (!vizu::UnpackHeader(frame.Message.Binary(), header)) return false;
  if ((header.Type == kRoomChat || header.Type == kRoomChatKind1) && header.Target == 0) {
    // A room line comes back to its sender too: that is how the sender sees it.
    ToRoom(user.Room, frame.Bytes);
    Record(user.Id, frame.Bytes);
    return true;
  }
  if (header.Type == kBoardData) rooms_[user.Room].Board.push_back(frame.Bytes);
  return false;
}

// Brings a newcomer up to date with what earlier messages left behind. The page goes before the
// board's data, which belongs to it; empty slots and frames that were never set are skipped.
void TRoomStandIn::SendRoomState(size_t i, int32_t room) {
  TRoomState& r = rooms_[room];
  for (int32_t slot = 1; slot <= 3; ++slot)
    if (r.Podiums[slot] != 0) tcp_.Send(i, PodiumNotice("UserUp_Notice", r.Podiums[slot], slot));
  if (!r.Hands.empty()) tcp_.Send(i, HandNotice(room));
  for (const std::string* kept : {&r.Admission, &r.Speaking, &r.Book})
    if (!kept->empty()) tcp_.Send(i, *kept);
  for (const std::string& data : r.Board) tcp_.Send(i, data);
}

bool TRoomStandIn::StillIn(size_t i, const TUser& user) {
  for (auto& [j, u] : users_)
    if (j != i && u.LoggedIn && u.Room == user.Room && u.Id == user.Id) return true;
  return false;
}

size_t TRoomStandIn::LogIns() {
  std::lock_guard<std::mutex> lock(m_);
  return logIns_;
}

void TRoomStandIn::ResetAll() {
  std::lock_guard<std::mutex> lock(m_);
  for (size_t i = 0, n = tcp_.Connections(); i < n; ++i) tcp_.Reset(i);
}

void TRoomStandIn::GoAway() {
  // Closing the listener first keeps reset clients from coming straight back; BreakLinks leaves it
  // open so they can. ResetAll takes the lock itself, so it must not be held here.
  tcp_.StopListening();
  ResetAll();
}

void TRoomStandIn::ComeBack() { tcp_.ListenAgain(); }

void TRoomStandIn::BreakLinks() { ResetAll(); }

bool TRoomStandIn::RecordTo(const std::string& FileName) {
  std::lock_guard<std::mutex> lock(m_);
  // Ends an earlier recording before the new file is opened. A negative result from Open gives
  // false.
  recording_.Close();
  return recording_.Open(FileName, vizu::kBlockFileCreate) >= 0;
}

void TRoomStandIn::StopRecording() {
  std::lock_guard<std::mutex> lock(m_);
  recording_.Close();
}

void TRoomStandIn::Record(int32_t userId, const std::string& bytes) {
  // Besides needing an open recording, this needs the four-byte length in front, which is cut off
  // below so that the record holds the body alone.
  if (!recording_.IsOpen() || bytes.size() < 4) return;
  // The user id is written lowest byte first: 258 puts 2 in Lead[4] and 1 in Lead[5].
  vizu::TBlockRecord record;
  // The sender in the second word: a replay drops a first record without one.
  for (int b = 0; b < 4; ++b) record.Lead[4 + b] = static_cast<uint8_t>(static_cast<uint32_t>(userId) >> (8 * b));
  record.Time = rtl::Now();
  record.Data = bytes.substr(4);
  recording_.AppendRecord(record);
}

void TRoomStandIn::Closed(size_t i) {
  std::lock_guard<std::mutex> lock(m_);
  auto it = users_.find(i);
  if (it == users_.end() || !it->second.LoggedIn) return;
  // The user is moved out and erased before the notices, so ToRoom no longer sends to him, and his
  // data is still at hand for them.
  const TUser user = std::move(it->second);
  users_.erase(it);
  ToRoom(user.Room, MakeMessage({{"MAC", "RSLogOut"},
                                 {"UID", std::to_string(user.Id)},
                                 {"UMH", std::to_string(user.Handle)},
                                 {"USID", std::to_string(user.Server)}})
                        .Packed());
  // A user who is still there on another link (logged in again) keeps his place.
  if (StillIn(i, user)) return;
  TRoomState& room = rooms_[user.Room];
  // The others drop a leaving user's hand themselves.
  room.Hands.erase(std::remove(room.Hands.begin(), room.Hands.end(), user.Id), room.Hands.end());
  for (int32_t slot = 1; slot <= 3; ++slot)
    if (room.Podiums[slot] == user.Id) {
      room.Podiums[slot] = 0;
      ToRoom(user.Room, PodiumNotice("UserDown_Notice", user.Id, slot));
    }
}

TRecordPages::TRecordPages(TStandInServer& Web) {
  Web.Handle("/download_Video/Gettime.asp", [this](const TRequest& r) {
    std::lock_guard<std::mutex> lock(m_);
    const TRecord* record = Find(r.Query);
    // An unknown record gives an empty text here, while the download below answers 404.
    if (!record) return TextReply("");
    return TextReply(rtl::DateTimeToStr(record->Start) + "\r\n" + rtl::DateTimeToStr(record->End) + "\r\n");
  });
  Web.Handle("/download_Video/", [this](const TRequest& r) {
    std::lock_guard<std::mutex> lock(m_);
    // The pointer leads into records_, so the lock is held until the reply has been built.
    TRecord* record = Find(r.Query);
    if (!record) return TextReply("", 404);
    ++record->Downloads;
    std::ifstream in(record->FileName, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return TextReply(bytes.str());
  });
}

void TRecordPages::Add(int32_t RecordId, const std::string& FileName, rtl::TDateTime Start, rtl::TDateTime End) {
  std::lock_guard<std::mutex> lock(m_);
  // Adding an id again replaces its file and times and sets the download count back to zero.
  records_[RecordId] = TRecord{FileName, Start, End, 0};
}

int TRecordPages::Downloads(int32_t RecordId) {
  std::lock_guard<std::mutex> lock(m_);
  auto it = records_.find(RecordId);
  return it == records_.end() ? 0 : it->second.Downloads;
}

// The caller holds the lock. Lowering the query makes RecordID=42&x=1 match too; the number starts
// nine characters on and atoi stops at the ampersand, giving 42. Text that is no number gives 0.
TRecordPages::TRecord* TRecordPages::Find(const std::string& Query) {
  const std::string query = rtl::LowerCase(Query);
  const size_t at = query.find("recordid=");
  if (at == std::string::npos) return nullptr;
  auto it = records_.find(std::atoi(query.c_str() + at + 9));
  return it == records_.end() ? nullptr : &it->second;
}

}  // namespace standin
