#include "transporttesting/RoomStandIn.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "rtl/Strings.h"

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

void TRoomStandIn::ToRoom(int32_t room, const std::string& bytes, size_t except) {
  for (auto& [j, u] : users_)
    if (j != except && u.LoggedIn && u.Room == room) tcp_.Send(j, bytes);
}

std::string TRoomStandIn::HandNotice(int32_t room) {
  std::string ids;
  for (int32_t id : hands_[room]) ids += (ids.empty() ? "" : ",") + std::to_string(id);
  return MakeMessage({{"MAC", "HandNotice"}, {"UID", ids}}).Packed();
}

void TRoomStandIn::Take(size_t i, const std::string& received) {
  std::lock_guard<std::mutex> lock(m_);
  TUser& user = users_[i];
  const size_t keepAlives = user.Reader.KeepAlives();
  std::vector<TFrameReader::TFrame> frames = user.Reader.Take(received);
  // Answered as the room server does, so that a user who only speaks is not cut off
  // by the client's rule for a silent link.
  if (user.Reader.KeepAlives() != keepAlives) tcp_.Send(i, std::string(4, '\0'));
  for (auto& frame : frames) {
    vizu::IM_Mivo_Message_Class& m = frame.Message;
    const std::string mac = m.GetValue("MAC");
    if (mac == "VRSLogIn") {
      user.LoggedIn = true;
      user.Id = m.GetIntValue("UID", 0);
      user.Room = m.GetIntValue("GID", 0);
      user.Handle = m.GetIntValue("UMH", 0);
      user.Server = m.GetIntValue("USID", 0);
      user.Right = m.GetIntValue("USRight", 0);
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
      // Everyone hears of the newcomer, the newcomer of everyone.
      ToRoom(user.Room, loginOf(user));
      for (auto& [j, other] : users_)
        if (j != i && other.LoggedIn && other.Room == user.Room) tcp_.Send(i, loginOf(other));
      continue;
    }
    if (!user.LoggedIn) continue;
    from_[user.Id].push_back(mac.empty() ? "binary" : mac);
    sent_[user.Id].push_back(m);
    if (mac == "UserSelf_Up" || mac == "Admin_UserUp") {
      const int32_t id = mac == "UserSelf_Up" ? user.Id : m.GetIntValue("UID", 0);
      ToRoom(user.Room, MakeMessage({{"MAC", "UserUp_Notice"},
                                     {"UID", std::to_string(id)},
                                     {"VID", m.GetValue("VID")}})
                            .Packed());
    } else if (mac == "HandUp" || mac == "HandDown" || mac == "HandClear") {
      std::vector<int32_t>& hands = hands_[user.Room];
      const int32_t id = m.GetIntValue("UID", 0);
      hands.erase(std::remove(hands.begin(), hands.end(), id), hands.end());
      if (mac == "HandUp") hands.push_back(id);
      if (mac == "HandClear") hands.clear();
      ToRoom(user.Room, HandNotice(user.Room));
    } else if (mac == "GetTime") {
      tcp_.Send(i, MakeMessage({{"MAC", "ReturnTime"}, {"Time", TimeText}}).Packed());
    } else {
      ToRoom(user.Room, frame.Bytes, i);
      Record(user.Id, frame.Bytes);
    }
  }
}

bool TRoomStandIn::RecordTo(const std::string& FileName) {
  std::lock_guard<std::mutex> lock(m_);
  recording_.Close();
  return recording_.Open(FileName, vizu::kBlockFileCreate) >= 0;
}

void TRoomStandIn::StopRecording() {
  std::lock_guard<std::mutex> lock(m_);
  recording_.Close();
}

void TRoomStandIn::Record(int32_t userId, const std::string& bytes) {
  if (!recording_.IsOpen() || bytes.size() < 4) return;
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
  const TUser user = std::move(it->second);
  users_.erase(it);
  ToRoom(user.Room, MakeMessage({{"MAC", "RSLogOut"},
                                 {"UID", std::to_string(user.Id)},
                                 {"UMH", std::to_string(user.Handle)},
                                 {"USID", std::to_string(user.Server)}})
                        .Packed());
}

TRecordPages::TRecordPages(TStandInServer& Web) {
  Web.Handle("/download_Video/Gettime.asp", [this](const TRequest& r) {
    std::lock_guard<std::mutex> lock(m_);
    const TRecord* record = Find(r.Query);
    if (!record) return TextReply("");
    return TextReply(rtl::DateTimeToStr(record->Start) + "\r\n" + rtl::DateTimeToStr(record->End) + "\r\n");
  });
  Web.Handle("/download_Video/", [this](const TRequest& r) {
    std::lock_guard<std::mutex> lock(m_);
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
  records_[RecordId] = TRecord{FileName, Start, End, 0};
}

int TRecordPages::Downloads(int32_t RecordId) {
  std::lock_guard<std::mutex> lock(m_);
  auto it = records_.find(RecordId);
  return it == records_.end() ? 0 : it->second.Downloads;
}

TRecordPages::TRecord* TRecordPages::Find(const std::string& Query) {
  const std::string query = rtl::LowerCase(Query);
  const size_t at = query.find("recordid=");
  if (at == std::string::npos) return nullptr;
  auto it = records_.find(std::atoi(query.c_str() + at + 9));
  return it == records_.end() ? nullptr : &it->second;
}

}  // namespace standin
