/*
 * Runs a client's session with the login server and sends messages to other users over relay
 * links. HandleMessage picks the action by the "MAC" key and passes log-in answers and user
 * notices to callbacks. For a peer without a link, SendToPeer queues the message and RequestRelay
 * asks the server for a relay; the "RSBack" answer reaches DealRSBack, which creates the link and
 * flushes the queue. peers_ holds this state for each peer until FreePeers drops it.
 */
#include "transport/LoginServerClient.h"

#include <algorithm>

#include "rtl/Strings.h"
#include "transport/PeerLink.h"

namespace vizu {

namespace {

// The width counts bytes, not characters.
std::string Cut(std::string s, size_t width) {
  if (s.size() > width) s.resize(width);
  return s;
}

// The zeroed record of a notice that names a user only by its keys.
TUserRecord NoticeRecord(IM_Mivo_Message_Class& m) {
  TUserRecord r;
  r.UserId = m.GetIntValue("UID", 0);
  r.MachineId = m.GetIntValue("UMH", 0);
  r.SessionId = m.GetIntValue("USID", 0);
  return r;
}

}  // namespace

void ReadUserRecord(IM_Mivo_Message_Class& m, TUserRecord& User) {
  // Starts from an empty record so that nothing the caller left in User survives, including fields
  // not read here.
  User = TUserRecord();
  User.UserId = m.GetIntValue("UID", 0);
  User.Level = m.GetIntValue("USRight", 0);
  User.MachineId = m.GetIntValue("UMH", 0);
  User.SessionId = m.GetIntValue("USID", 0);
  User.GroupId = m.GetIntValue("GID", 0);
  User.UserName = Cut(m.GetValue("UName"), 100);
  User.NickName = Cut(m.GetValue("UNick"), 60);
  User.TrueName = Cut(m.GetValue("UTrue"), 60);
  User.City = Cut(m.GetValue("UCity"), 20);
  User.Agent = Cut(m.GetValue("Agent"), 30);
  User.IP = Cut(m.GetValue("UIP"), 20);
  User.VIP = static_cast<uint8_t>(m.GetIntValue("ISVIP", 0));
  User.Icon = static_cast<int16_t>(m.GetIntValue("UIcon", 0));
  User.IconId = m.GetIntValue("UIconID", 0);
  User.Stars = static_cast<int16_t>(m.GetIntValue("Star", 0));
}

TIM_Mivo_LS_Client::TIM_Mivo_LS_Client(TSocketComponent* AOwner, const std::string& Host, int32_t Port,
                                       int32_t UserId, std::string UserName, std::string Password,
                                       std::string TokenId, std::string TokenStr)
    : TIM_Mivo_Base_TCP_Client(AOwner, Host, Port, 100),
      ownerComponent_(AOwner),
      userId_(UserId),
      userName_(std::move(UserName)),
      password_(std::move(Password)),
      tokenId_(std::move(TokenId)),
      tokenStr_(std::move(TokenStr)) {}

TIM_Mivo_LS_Client::~TIM_Mivo_LS_Client() { FreePeers(); }

// Links are freed before the base connection is stopped.
void TIM_Mivo_LS_Client::Stop() {
  FreePeers();
  TIM_Mivo_Base_TCP_Client::Stop();
}

// AddValue skips empty values, so an unset name, password or token is left out of the message,
// while a user id of 0 is still sent as "0".
void TIM_Mivo_LS_Client::FillLogIn(IM_Mivo_Message_Class& Message) {
  TIM_Mivo_Base_TCP_Client::FillLogIn(Message);
  Message.AddValue("MAC", "LogIn");
  Message.AddValue("UID", std::to_string(userId_));
  Message.AddValue("UName", userName_);
  Message.AddValue("UPass", password_);
  Message.AddValue("UTokenId", tokenId_);
  Message.AddValue("UTokenStr", tokenStr_);
}

void TIM_Mivo_LS_Client::HandleMessage(IM_Mivo_Message_Class& Message) {
  const std::string command = Message.GetValue("MAC");
  if (command == "LogInAck") {
    TUserRecord record;
    ReadUserRecord(Message, record);
    // The id the server returns replaces the one given at construction; RequestRelay sends it and
    // the "NoticeOut" branch compares against it.
    userId_ = record.UserId;
    TUserProfile profile;
    profile.UserId = record.UserId;
    profile.Age = Message.GetIntValue("UAge", 0);
    profile.Sex = static_cast<uint8_t>(Message.GetIntValue("USex", 0));
    profile.UInfo = Cut(Message.GetValue("UInfo"), 200);
    profile.EMail = Cut(Message.GetValue("Uemail"), 100);
    profile.HomePage = Cut(Message.GetValue("Uhpage"), 100);
    const std::string teacher = Message.GetValue("TeacherUrl"), friends = Message.GetValue("FriendUrl"),
                      main = Message.GetValue("MainUrl"), my = Message.GetValue("MyUrl");
    // Peers from before this log-in go first, so a message sent from within OnLogInAck starts with
    // a fresh entry.
    FreePeers();
    if (OnLogInAck) OnLogInAck(record, profile, teacher, friends, main, my);
  } else if (command == "RSBack") {
    DealRSBack(Message);
  } else if (command == "NoticeIn") {
    TUserRecord record;
    ReadUserRecord(Message, record);
    if (OnNoticeIn) OnNoticeIn(record);
  } else if (command == "NoticeOut") {
    TUserRecord record = NoticeRecord(Message);
    // A notice about this user's own departure is not reported.
    if (record.UserId != userId_ && OnNoticeOut) OnNoticeOut(record);
  } else {
    static const char* const kFriendNotices[] = {"AddFriend", "AcceptFriend", "RefuseFriend", "DeleteFriend"};
    // ListKind is the position in the table counted from 1, so "RefuseFriend" gives 3; the order
    // of the names must not change. A command found nowhere is ignored.
    for (int32_t kind = 1; kind <= 4; ++kind) {
      if (command != kFriendNotices[kind - 1]) continue;
      TUserRecord record;
      record.UserId = Message.GetIntValue("UID", 0);
      record.ListKind = kind;
      if (OnFriendNotice) OnFriendNotice(record);
    }
  }
}

TPeerEntry* TIM_Mivo_LS_Client::FindPeer(int32_t UserId, int32_t SessionId, int32_t MachineId) {
  // Without a session and a machine the user id does not count: users 7 and 9 with both at 0 share
  // the entry 0, 0, 0. GetPeer stores new entries by the same rule; if the two differed, it would
  // add a new entry on each call.
  if (SessionId == 0 && MachineId == 0) UserId = 0;
  for (auto& e : peers_)
    if (e->UserId == UserId && e->SessionId == SessionId && e->MachineId == MachineId) return e.get();
  return nullptr;
}

TPeerEntry* TIM_Mivo_LS_Client::GetPeer(int32_t UserId, int32_t SessionId, int32_t MachineId) {
  if (TPeerEntry* e = FindPeer(UserId, SessionId, MachineId)) return e;
  auto e = std::make_unique<TPeerEntry>();
  e->UserId = SessionId == 0 && MachineId == 0 ? 0 : UserId;
  e->SessionId = SessionId;
  e->MachineId = MachineId;
  peers_.push_back(std::move(e));
  // Entries are held through unique_ptr, so this pointer stays good when peers_ grows, until
  // FreePeers.
  return peers_.back().get();
}

// The table is emptied before any link is freed, so a PeerClosed call made meanwhile finds no
// entry and cannot disturb the loop. The entries themselves live in old until every link has been
// freed.
void TIM_Mivo_LS_Client::FreePeers() {
  auto old = std::move(peers_);
  peers_.clear();
  for (auto& e : old)
    if (e->Link) e->Link->FreeLinks();
}

void TIM_Mivo_LS_Client::RequestRelay(int32_t UserId, int32_t SessionId, int32_t MachineId) {
  // Asked lets the answer past the limit on unasked links in DealRSBack.
  GetPeer(UserId, SessionId, MachineId)->Asked = true;
  IM_Mivo_Message_Class m;
  m.AddValue("MAC", "GetRS");
  m.AddValue("USID", std::to_string(SessionId));
  m.AddValue("UMH", std::to_string(MachineId));
  m.AddValue("UID", std::to_string(userId_));
  // "UID" is this client and "UIDR" the peer it wants to reach.
  m.AddValue("UIDR", std::to_string(UserId));
  SendMessage(m);
}

// With a link the message goes out at once. Otherwise the first message to wait triggers the relay
// request and later ones only join the queue; once kMaxPending wait, new ones are dropped.
void TIM_Mivo_LS_Client::SendToPeer(int32_t UserId, int32_t SessionId, int32_t MachineId,
                                    const IM_Mivo_Message_Class& Message) {
  TPeerEntry* e = GetPeer(UserId, SessionId, MachineId);
  if (e->Link) {
    e->Link->SendMessage(Message);
    return;
  }
  if (Message.GetPackedSize() <= 0) return;
  // Everything offered while the relay is asked for waits in order (up to a bound),
  // rather than each message replacing the one before.
  if (e->Pending.empty()) RequestRelay(UserId, SessionId, MachineId);
  if (e->Pending.size() >= kMaxPending) return;
  IM_Mivo_Message_Class copy;
  // Skips the four length bytes, which LoadFromBody writes again from the count.
  copy.LoadFromBody(Message.Packed().data() + 4, Message.GetPackedSize() - 4);
  e->Pending.push_back(std::move(copy));
}

void TIM_Mivo_LS_Client::DealRSBack(IM_Mivo_Message_Class& m) {
  const std::string host = m.GetValue("SIP");
  const int32_t port = m.GetIntValue("SPT", 0);
  Log("DealRSBack " + host + ":" + std::to_string(port));
  const int32_t udpPort = m.GetIntValue("SUPT", 0);
  const std::string mediaHost = m.GetValue("SIPV");
  const int32_t mediaPort = m.GetIntValue("SPTV", 0);
  const int32_t localRelayId = m.GetIntValue("UMH", 0);
  const int32_t sessionR = m.GetIntValue("USIDR", 0);
  const int32_t machineR = m.GetIntValue("UMHR", 0);
  const int32_t user = m.GetIntValue("UID", 0);
  // Without a machine id the session is ignored too, so the lookup falls on the shared entry:
  // "USIDR" 5 with "UMHR" 0 is looked up as session 0, machine 0.
  const int32_t session = machineR != 0 ? sessionR : 0;
  TPeerEntry* e = FindPeer(user, session, machineR);
  // The server also sends the far end of another user's request; those links are
  // bounded, so that replies nobody asked for cannot start threads without end.
  if (!(e && (e->Asked || e->Link)) && LinkCount() >= kMaxUnaskedLinks) {
    Log("DealRSBack too many links");
    return;
  }
  if (!e) e = GetPeer(user, session, machineR);
  // An answer for a peer that already has a link leaves the link and its relay data alone and only
  // flushes the queue.
  if (!e->Link) {
    e->RelayHost = Cut(host, 20);
    e->RelayPort = port;
    e->RelayUdpPort = udpPort;
    e->MediaRelayHost = Cut(mediaHost, 20);
    e->MediaRelayPort = mediaPort;
    e->LocalRelayId = localRelayId;
    // A link for this entry is already being made further up the call chain or elsewhere;
    // CreatePeer clears Busy when done.
    if (e->Busy) return;
    CreatePeer(*e);
  }
  FlushPending(*e);
}

void TIM_Mivo_LS_Client::CreatePeer(TPeerEntry& Entry) {
  if (Entry.Busy) return;
  Entry.Busy = true;
  Entry.Link = NewPeerLink(Entry);
  // If no link came back, Asked stays set and the queue stays full, so a later answer can try
  // again.
  if (Entry.Link) Entry.Asked = false;
  Entry.Busy = false;
}

IPeerLink* TIM_Mivo_LS_Client::NewPeerLink(TPeerEntry& Entry) {
  return CreatePeerLink(*this, ownerComponent_, Entry);
}

size_t TIM_Mivo_LS_Client::LinkCount() const {
  return static_cast<size_t>(std::count_if(peers_.begin(), peers_.end(), [](auto& e) { return e->Link != nullptr; }));
}

void TIM_Mivo_LS_Client::FlushPending(TPeerEntry& Entry) {
  if (!Entry.Link) return;
  while (!Entry.Pending.empty()) {
    // The message is removed only after SendMessage returns, as it is passed straight from the
    // queue.
    Entry.Link->SendMessage(Entry.Pending.front());
    Entry.Pending.pop_front();
  }
}

void TIM_Mivo_LS_Client::PeerMessage(int32_t UserId, IM_Mivo_Message_Class& Message) {
  if (OnPeerMessage) OnPeerMessage(UserId, Message);
}

// Only the link is forgotten; the entry stays, and with its queue empty the next SendToPeer asks
// for a relay again. After FreePeers there is no entry and nothing happens.
void TIM_Mivo_LS_Client::PeerClosed(int32_t UserId, int32_t SessionId, int32_t RemoteId) {
  if (TPeerEntry* e = FindPeer(UserId, SessionId, RemoteId)) e->Link = nullptr;
}

}  // namespace vizu
