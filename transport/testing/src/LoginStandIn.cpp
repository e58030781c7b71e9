/*
 * Logs messenger clients in over TCP and passes presence, friend and relay notices between their
 * connections. Take runs when data arrives and hands each message to LogIn, GetRS or
 * FriendCommand, which find the users in conns_; Closed marks a connection as logged out. One
 * mutex guards accounts, connections and counters, and the helpers called from Take rely on it
 * being held. A separate UDP socket sends chat packets to a client's port.
 */
#include "transporttesting/LoginStandIn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "transport/MsgCompressor.h"

namespace standin {

using vizu::IM_Mivo_Message_Class;
using vizu::TUserRecord;

// LogInAck and NoticeIn share these keys, so a user looks the same in his own answer and in what
// others hear.
void AddUserKeys(IM_Mivo_Message_Class& m, const TUserRecord& r) {
  m.AddValue("UID", std::to_string(r.UserId));
  m.AddValue("UName", r.UserName);
  m.AddValue("UNick", r.NickName);
  m.AddValue("UTrue", r.TrueName);
  m.AddValue("Agent", r.Agent);
  m.AddValue("UCity", r.City);
  m.AddValue("ISVIP", std::to_string(r.VIP));
  m.AddValue("UIP", r.IP);
  m.AddValue("UMH", std::to_string(r.MachineId));
  m.AddValue("USID", std::to_string(r.SessionId));
  m.AddValue("UIcon", std::to_string(r.Icon));
  m.AddValue("UIconID", std::to_string(r.IconId));
  m.AddValue("GID", std::to_string(r.GroupId));
  m.AddValue("USRight", std::to_string(r.Level));
  m.AddValue("Star", std::to_string(r.Stars));
}

TLoginStandIn::TLoginStandIn() {
  udpFd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  // The port stays zero, so the system picks a free one at bind; ChatUdpPort reads it back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(udpFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  tcp_.OnReceive = [this](size_t i, const std::string& received) { Take(i, received); };
  tcp_.OnClosed = [this](size_t i) { Closed(i); };
}

// The connections end after this, while the members their threads reach still live.
TLoginStandIn::~TLoginStandIn() { ::close(udpFd_); }

void TLoginStandIn::AddAccount(TAccount Account) {
  std::lock_guard<std::mutex> lock(m_);
  // The record's id is the key and wins over the one in the profile. Adding the same id again
  // replaces the account.
  Account.Profile.UserId = Account.Record.UserId;
  accounts_[Account.Record.UserId] = std::move(Account);
}

void TLoginStandIn::SetDefaultUrls(std::string TeacherUrl, std::string FriendUrl, std::string MainUrl,
                                   std::string MyUrl) {
  std::lock_guard<std::mutex> lock(m_);
  urls_[0] = std::move(TeacherUrl);
  urls_[1] = std::move(FriendUrl);
  urls_[2] = std::move(MainUrl);
  urls_[3] = std::move(MyUrl);
}

void TLoginStandIn::UseRelay(TRelayAddress Relay) {
  std::lock_guard<std::mutex> lock(m_);
  relay_ = std::move(Relay);
}

std::vector<std::vector<std::string>> TLoginStandIn::Messages() {
  std::lock_guard<std::mutex> lock(m_);
  return messages_;
}

std::vector<std::vector<std::string>> TLoginStandIn::Messages(size_t Connection) {
  std::lock_guard<std::mutex> lock(m_);
  auto it = conns_.find(Connection);
  return it == conns_.end() ? std::vector<std::vector<std::string>>{} : it->second.Messages;
}

int TLoginStandIn::Count(const std::string& Line) {
  int n = 0;
  // A message adds one however often it holds the line. Messages takes the lock and returns a
  // copy, so the lock must not be held here.
  for (auto& lines : Messages()) n += std::count(lines.begin(), lines.end(), Line) > 0;
  return n;
}

void TLoginStandIn::Reply(std::initializer_list<std::pair<const char*, std::string>> Values, size_t Connection) {
  Send(Connection, MakeMessage(Values));
}

void TLoginStandIn::Send(size_t Connection, const IM_Mivo_Message_Class& Message) {
  tcp_.Send(Connection, Message.Packed());
}

void TLoginStandIn::Reset(size_t Connection) { tcp_.Reset(Connection); }

void TLoginStandIn::GoAway() {
  // Listening stops first, so a client that is reset cannot connect again before ComeBack.
  tcp_.StopListening();
  for (size_t i = 0, n = tcp_.Connections(); i < n; ++i) tcp_.Reset(i);
}

void TLoginStandIn::ComeBack() { tcp_.ListenAgain(); }

std::optional<TUserRecord> TLoginStandIn::Online(int32_t UserId) {
  std::lock_guard<std::mutex> lock(m_);
  // With several log-ins of one user the last in loop order is returned; with none the result is
  // empty.
  std::optional<TUserRecord> found;
  for (auto& [i, c] : conns_)
    if (c.LoggedIn && c.Record.UserId == UserId) found = c.Record;
  return found;
}

int TLoginStandIn::LogIns() {
  std::lock_guard<std::mutex> lock(m_);
  return logIns_;
}

int TLoginStandIn::Refused() {
  std::lock_guard<std::mutex> lock(m_);
  return refused_;
}

std::vector<int32_t> TLoginStandIn::Friends(int32_t UserId) {
  std::lock_guard<std::mutex> lock(m_);
  std::vector<int32_t> ids;
  for (auto [a, b] : friends_)
    if (a == UserId) ids.push_back(b);
  return ids;
}

void TLoginStandIn::MakeFriends(int32_t A, int32_t B) {
  std::lock_guard<std::mutex> lock(m_);
  // Both directions are stored because Friends matches just the first id of a pair.
  friends_.insert({A, B});
  friends_.insert({B, A});
}

void TLoginStandIn::Take(size_t i, const std::string& received) {
  std::lock_guard<std::mutex> lock(m_);
  TConn& c = conns_[i];
  for (auto& frame : c.Reader.Take(received)) {
    IM_Mivo_Message_Class& m = frame.Message;
    // Kept before the log-in check, so refused and ignored messages appear in both lists too. The
    // entry in conns_ outlives the connection, so they can still be read after it closes.
    c.Messages.push_back(m.Lines());
    messages_.push_back(m.Lines());
    const std::string mac = m.GetValue("MAC");
    if (mac == "LogIn") LogIn(i, m);
    else if (!c.LoggedIn) continue;
    else if (mac == "GetRS") GetRS(i, m);
    else if (mac == "AddFriend" || mac == "AcceptFriend" || mac == "RefuseFriend" || mac == "DeleteFriend")
      FriendCommand(i, mac, m);
  }
}

void TLoginStandIn::LogIn(size_t i, IM_Mivo_Message_Class& m) {
  TConn& c = conns_[i];
  const int32_t id = m.GetIntValue("UID", 0);
  TAccount account;
  if (id > 0) {
    auto it = accounts_.find(id);
    // An unknown id and a wrong password are treated alike: the count goes up and the client gets
    // no answer.
    if (it == accounts_.end() || it->second.Password != m.GetValue("UPass")) {
      ++refused_;
      return;
    }
    account = it->second;
  } else {
    // Guest ids count downwards, and the guest lives in this connection's record, not in
    // accounts_.
    account.Record.UserId = nextGuest_--;
    account.Record.UserName = m.GetValue("UName");
    account.Profile.UserId = account.Record.UserId;
  }
  TUserRecord& r = account.Record;
  // r refers to the local copy, so the stored account is unchanged. Each log-in gets a new handle,
  // which lets ConnectionsOf tell two connections of one user apart.
  r.MachineId = nextHandle_++;
  r.SessionId = kServerId;
  r.GroupId = 0;
  c.LoggedIn = true;
  c.Record = r;
  ++logIns_;

  IM_Mivo_Message_Class ack;
  ack.AddValue("MAC", "LogInAck");
  AddUserKeys(ack, r);
  ack.AddValue("UAge", std::to_string(account.Profile.Age));
  ack.AddValue("USex", std::to_string(account.Profile.Sex));
  ack.AddValue("UInfo", account.Profile.UInfo);
  ack.AddValue("Uemail", account.Profile.EMail);
  ack.AddValue("Uhpage", account.Profile.HomePage);
  const std::string* own[4] = {&account.TeacherUrl, &account.FriendUrl, &account.MainUrl, &account.MyUrl};
  const char* keys[4] = {"TeacherUrl", "FriendUrl", "MainUrl", "MyUrl"};
  // An account's own address wins; an empty one falls back to the default at the same index, so
  // own, keys and urls_ must keep one order.
  for (int k = 0; k < 4; ++k) ack.AddValue(keys[k], own[k]->empty() ? urls_[k] : *own[k]);
  Send(i, ack);

  // Presence both ways: the others learn of the new user, the new user of them.
  IM_Mivo_Message_Class in;
  in.AddValue("MAC", "NoticeIn");
  AddUserKeys(in, r);
  for (auto& [j, other] : conns_) {
    if (j == i || !other.LoggedIn) continue;
    Send(j, in);
    IM_Mivo_Message_Class back;
    back.AddValue("MAC", "NoticeIn");
    AddUserKeys(back, other.Record);
    Send(i, back);
  }
}

void TLoginStandIn::Closed(size_t i) {
  std::lock_guard<std::mutex> lock(m_);
  auto it = conns_.find(i);
  // A connection that never logged in was announced to nobody, so it leaves without a notice.
  // Clearing the flag below also makes a second call do nothing.
  if (it == conns_.end() || !it->second.LoggedIn) return;
  it->second.LoggedIn = false;
  const TUserRecord& r = it->second.Record;
  IM_Mivo_Message_Class out;
  out.AddValue("MAC", "NoticeOut");
  out.AddValue("UID", std::to_string(r.UserId));
  out.AddValue("UMH", std::to_string(r.MachineId));
  out.AddValue("USID", std::to_string(r.SessionId));
  for (auto& [j, other] : conns_)
    if (j != i && other.LoggedIn) Send(j, out);
}

// A machine id of zero matches each logged-in connection of the user, another value just the
// log-in with that handle. The caller holds the lock.
std::vector<size_t> TLoginStandIn::ConnectionsOf(int32_t UserId, int32_t MachineId) {
  std::vector<size_t> found;
  for (auto& [j, c] : conns_)
    if (c.LoggedIn && c.Record.UserId == UserId && (MachineId == 0 || c.Record.MachineId == MachineId))
      found.push_back(j);
  return found;
}

// Passes the command on to the user named in UIDR. AddFriend and RefuseFriend change nothing
// stored; accept and delete take effect even when the other user is off line, and then no notice
// is sent.
void TLoginStandIn::FriendCommand(size_t i, const std::string& mac, IM_Mivo_Message_Class& m) {
  const int32_t from = conns_[i].Record.UserId;
  const int32_t to = m.GetIntValue("UIDR", 0);
  if (mac == "AcceptFriend") {
    friends_.insert({from, to});
    friends_.insert({to, from});
  } else if (mac == "DeleteFriend") {
    friends_.erase({from, to});
    friends_.erase({to, from});
  }
  IM_Mivo_Message_Class notice;
  notice.AddValue("MAC", mac);
  notice.AddValue("UID", std::to_string(from));
  for (size_t j : ConnectionsOf(to, m.GetIntValue("UMH", 0))) Send(j, notice);
}

void TLoginStandIn::SendRSBack(size_t to, const TUserRecord& self, const TUserRecord& other) {
  // A relay link's local id is its user's message handle, so the two ends of a pair
  // name each other.
  IM_Mivo_Message_Class back;
  back.AddValue("MAC", "RSBack");
  back.AddValue("SIP", relay_.Host);
  back.AddValue("SPT", std::to_string(relay_.Port));
  back.AddValue("SUPT", std::to_string(relay_.UdpPort));
  back.AddValue("SIPV", relay_.MediaHost);
  back.AddValue("SPTV", std::to_string(relay_.MediaPort));
  // With handle 5 for self and 9 for other this sends UMH 5 and UMHR 9; the second call in GetRS
  // swaps them. UID names the other user, not the receiver.
  back.AddValue("UMH", std::to_string(self.MachineId));
  back.AddValue("USID", std::to_string(self.SessionId));
  back.AddValue("USIDR", std::to_string(other.SessionId));
  back.AddValue("UMHR", std::to_string(other.MachineId));
  back.AddValue("UID", std::to_string(other.UserId));
  Send(to, back);
}

void TLoginStandIn::GetRS(size_t i, IM_Mivo_Message_Class& m) {
  const TUserRecord asker = conns_[i].Record;
  // If that user has several log-ins and no handle is given, the first one found becomes the
  // partner.
  const auto far = ConnectionsOf(m.GetIntValue("UIDR", 0), m.GetIntValue("UMH", 0));
  if (far.empty()) return;  // not on line: no relay to name
  const TUserRecord other = conns_[far.front()].Record;
  SendRSBack(i, asker, other);
  SendRSBack(far.front(), other, asker);
}

void TLoginStandIn::SendServerMessage(int ClientUdpPort, uint32_t Type, int32_t Target, const std::string& Data) {
  vizu::TIMPacket packet;
  packet.Header.Type = Type;
  packet.Header.TotalLength = static_cast<int32_t>(Data.size());
  packet.Header.Target = Target;
  packet.Data = Data;
  {
    std::lock_guard<std::mutex> lock(m_);
    // The lock covers just the number, so callers on different threads get different ones and the
    // sending goes on without it.
    packet.Header.Number = nextNumber_++;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(ClientUdpPort));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  vizu::TMsg_Compressor splitter;
  splitter.OnDatagram = [&](const char* data, size_t count) {
    ::sendto(udpFd_, data, count, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  };
  splitter.SplitPacket(packet);
}

int TLoginStandIn::ChatUdpPort() const {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  ::getsockname(udpFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

TMessagingStandIns::TMessagingStandIns() {
  TRelayAddress relay;
  relay.Port = Relay.Port();
  relay.UdpPort = RelayUdp.Port();
  relay.MediaPort = MediaRelay.Port();
  Login.UseRelay(relay);
}

}  // namespace standin
