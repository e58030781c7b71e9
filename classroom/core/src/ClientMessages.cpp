// Binary IM messages: the send paths, the three receive paths and the dispatcher;
// friends, chat text, profiles and user cards.
#include <algorithm>
#include <cstring>

#include "classcore/ClientClass.h"
#include "classlogic/FrameRules.h"
#include "net/UdpSocket.h"
#include "rtl/DateTime.h"
#include "rtl/Gbk.h"
#include "rtl/ThreadCheck.h"

namespace vizu {

namespace {

// Data of a binary message stays below this with its header.
constexpr size_t kMaxSendSize = 40000;

// DispatchMessage compares these with the type after taking it modulo 65536. The span from
// kMediaFirst to kMediaLast has no cases of its own and goes to MediaMessage as a whole.
enum : int32_t {
  kLoggedIn = 2, kOwnRecord = 4, kServerText = 18, kForcedLogOut = 20, kChatHostBlock = 22, kRoomList = 34,
  kTeacherList = 66, kRefresh1 = 87, kRefresh2 = 88, kDescription = 99, kRoomData = 128, kUserOnLine = 257,
  kUserChanged = 259, kUserLeft = 261, kUserOffLine = 263, kRoomAdded = 273, kRoomRemoved = 275,
  kRoomChangedType = 277, kUserCard = 279, kChat = 289, kChatKind1 = 290, kFriendRequest = 515,
  kFriendAdded = 531, kFriendRefused = 547, kFriendRemoved = 562, kMediaFirst = 4097, kMediaControl = 4103,
  kMediaLast = 4104, kProfileRequest = 4105, kProfile = 4106, kCreateRoom = 49,
};
// SendRoomData adds this to its code and the modulo in DispatchMessage removes it: 128 travels as
// 65664 and arrives as kRoomData again.
constexpr uint32_t kRoomTypeBase = 65536;

// The size must match exactly, so a record that is cut short or has bytes after it is refused
// before it is unpacked.
bool AsUser(const std::string& data, TUserRecord& r) {
  return data.size() == kUserRecordSize && UnpackUserRecord(data, r);
}
bool AsRoom(const std::string& data, TRoomRecord& r) {
  return data.size() == kRoomRecordSize && UnpackRoomRecord(data, r);
}

// Address 0 gives an empty text and not a written-out address.
std::string AddressText(uint32_t ip) { return ip ? net::IpToText(ip) : std::string(); }

}  // namespace

// ---- sending

void TClientClass::SendMessage(const TIMPacket& Packet, int32_t Kind) {
  ONLY_MAIN_THREAD();
  // The login server connection is required even for packets that then go through the room
  // session.
  if (!LoginServer) return;
  // Header and data together must stay below 40000 bytes; a larger packet is dropped without
  // notice to the caller.
  if (Packet.Data.size() + kIMPacketHeaderSize >= kMaxSendSize) return;
  // Worked on as a copy, because TotalLength is set from the real data size whatever the caller
  // entered.
  TIMPacketHeader header = Packet.Header;
  header.TotalLength = static_cast<int32_t>(Packet.Data.size());
  const std::string binary = PackHeader(header) + Packet.Data;
  IM_Mivo_Message_Class m;
  m.SetBinary(binary.data(), static_cast<int32_t>(binary.size()));
  m.Number = header.Number;
  m.Kind = Kind & 0xFF;
  // Target 0 addresses the room, so the packet goes to the room session and needs no user record.
  // Two media types take the media relay, the others the ordinary one.
  if (header.Target == 0) {
    if (!RoomSession) return;
    const int32_t type = static_cast<int32_t>(header.Type);
    if (type == 4099 || type == 4101)
      RoomSession->SendMediaRelay(m);
    else
      RoomSession->SendRelayMessage(m);
    return;
  }
  // A receiver has to be in one of the lists, since the way over the login server needs the
  // session and machine ids besides the user id.
  const TUserRecord* user = FindUser(header.Target);
  if (!user) return;
  // Once the probes went through with the user, straight over UDP.
  if (Peers.SendDirect(header, Packet.Data)) return;
  LoginServer->SendToPeer(user->UserId, user->SessionId, user->MachineId, m);
}

void TClientClass::SendRoomData(int32_t Code, const void* Data, int32_t Length) {
  ONLY_MAIN_THREAD();
  // A negative length is refused before the cast to size_t, which would turn it into a huge
  // number.
  if (Length < 0 || static_cast<size_t>(Length) + kIMPacketHeaderSize >= kMaxSendSize) return;
  if (!RoomSession) return;
  TIMPacketHeader header;
  // Code 128 becomes 65664 in the header. Unlike SendMessage, this path needs only a room session
  // and no login server connection.
  header.Type = static_cast<uint32_t>(Code) + kRoomTypeBase;
  header.Sender = OwnUser.UserId;
  header.TotalLength = Length;
  std::string binary = PackHeader(header);
  binary.append(static_cast<const char*>(Data), static_cast<size_t>(Length));
  IM_Mivo_Message_Class m;
  m.SetBinary(binary.data(), static_cast<int32_t>(binary.size()));
  m.Number = 0;
  m.Kind = 1;
  RoomSession->SendMessage(m, 126);
}

// ---- receiving

void TClientClass::MessageReady(TIMPacket& Packet) { Peers.PacketReceived(Packet); }

void TClientClass::PeerMessage(IM_Mivo_Message_Class& Message) {
  ONLY_MAIN_THREAD();
  const std::string& binary = Message.Binary();
  TIMPacket packet;
  if (!UnpackHeader(binary, packet.Header)) return;
  // A length of 0 or less leaves Data empty, and the packet is still dispatched. If 10 bytes
  // follow the header, a TotalLength of 12 discards the packet, while 8 keeps the first 8 bytes
  // and ignores the rest.
  if (packet.Header.TotalLength > 0) {
    const size_t length = static_cast<size_t>(packet.Header.TotalLength);
    if (length > binary.size() - kIMPacketHeaderSize) return;
    packet.Data = binary.substr(kIMPacketHeaderSize, length);
  }
  DispatchMessage(packet);
}

void TClientClass::RoomChatPacket(TIMPacket& Packet) { DispatchMessage(Packet); }

// Peer messages and room chat packets meet here on the main thread. Records are unpacked into the
// two locals only by the cases that need them, and a payload of the wrong size ends its case
// without a change.
void TClientClass::DispatchMessage(TIMPacket& Packet) {
  ONLY_MAIN_THREAD();
  const std::string& data = Packet.Data;
  // The modulo strips the room offset, so 65825 is handled as 289. A type with the top bit set
  // comes out negative or 0 and matches no case.
  const int32_t type = static_cast<int32_t>(Packet.Header.Type) % 65536;
  TUserRecord user;
  TRoomRecord room;
  auto raise = [this](const TNotify& e) {
    if (e) e(this);
  };
  switch (type) {
    case kLoggedIn:
      LoggedInByServer(Packet);
      break;
    case kOwnRecord:
      if (AsUser(data, user)) {
        OwnUser = user;
        raise(OnUsersChanged);
      }
      break;
    case kServerText: {
      LoginState = 2;
      const std::string text = data;
      // The records go out as temporary copies, so a handler that resets the session doesn't alter
      // what it was given.
      if (OnMessage) OnMessage(this, text, nullptr, TUserRecord(OwnUser), TUserRecord(SystemUser), 0);
      break;
    }
    case kForcedLogOut:
      // The reset empties the own record and drops both connections before OnLoggedOut is raised.
      ResetSession();
      RaiseLoggedOut();
      break;
    case kChatHostBlock:
      // A block that can't be read leaves the present ChatHost as it is.
      if (auto host = ReadChatHost(data)) ChatHost = *host;
      break;
    case kRoomList:
      RoomListMessage(data);
      break;
    case kTeacherList:
      TeacherListMessage(data);
      break;
    case kRefresh1:
    case kRefresh2:
      raise(OnUsersChanged);
      break;
    case kDescription:
      // A description for a room other than the current one is ignored; it may come late, after a
      // change of room.
      if (TRoomDescription d; UnpackRoomDescription(data, d) && d.RoomId == CurrentRoom().RoomId) {
        RoomDescription = d;
        raise(OnUsersChanged);
      }
      break;
    case kRoomData:
      if (OnRoomData) OnRoomData(this, Packet);
      break;
    case kUserOnLine:
    case kUserOffLine:
      UserOnLine(Packet, type == kUserOffLine);
      break;
    case kUserChanged:
      if (AsUser(data, user)) UserChanged(user);
      break;
    case kUserLeft:
      if (AsUser(data, user) && LoginState == 2) UserLeft(user);
      break;
    case kRoomAdded:
      if (AsRoom(data, room)) RoomAdded(room);
      break;
    case kRoomRemoved:
      if (AsRoom(data, room)) RoomRemoved(room);
      break;
    case kRoomChangedType:
      if (AsRoom(data, room)) RoomChanged(room);
      break;
    case kUserCard:
      if (AsUser(data, user)) UpdateUserCard(user);
      break;
    case kChat:
    case kChatKind1:
      ChatMessage(Packet);
      break;
    case kFriendRequest:
    case kFriendAdded:
    case kFriendRefused:
    case kFriendRemoved:
      if (AsUser(data, user)) FriendMessage(type, user);
      break;
    case kProfileRequest:
      ProfileRequested(Packet);
      break;
    case kProfile:
      ProfileReceived(Packet);
      break;
    default:
      if (type >= kMediaFirst && type <= kMediaLast) MediaMessage(Packet);
      break;
  }
}

void TClientClass::LoggedInByServer(TIMPacket& Packet) {
  const std::string& data = Packet.Data;
  // The data holds a user record, then a room record, then perhaps a profile. It counts only
  // before log-in, so a repeated message can't wipe the tables of a running session.
  if (LoginState != 0 || data.size() < kUserRecordSize + kRoomRecordSize) return;
  TUserRecord user;
  UnpackUserRecord(data, user);
  TRoomRecord room;
  UnpackRoomRecord(std::string_view(data).substr(kUserRecordSize), room);
  const int32_t own = OwnUser.UserId;
  // With own id 17 only a record for 17 passes. With an own id of 0 or less, a record for -5
  // passes and one for 17 doesn't.
  if (own > 0 ? user.UserId != own : user.UserId > 0) return;
  ChatHost = AddressText(Packet.IP);
  LoginState = 2;
  OwnUser = user;
  CurrentRoom() = room;
  RoomUsers.Clear();
  ClassMembers.Clear();
  ClearTables();
  const size_t rest = kUserRecordSize + kRoomRecordSize;
  // Only a registered user's profile is read, and only if more than four bytes follow the two
  // records. Otherwise, or if it can't be read, ProfileTable[0] keeps its content.
  if (own > 0 && data.size() > rest + 4)
    if (auto profile = ReadSizedProfile(std::string_view(data).substr(rest))) ProfileTable[0] = *profile;
  for (TNotify* e : {&OnUsersChanged, &OnRoomsChanged, &OnFriendsChanged, &OnTeachersChanged, &OnRecentChanged})
    if (*e) (*e)(this);
  RefreshContacts();
}

// Here the id comes in the header's Target and not in a record. A registered user must find the
// own id there, while a guest takes over a negative one; 0 and positive ids are refused for a
// guest.
void TClientClass::LogInConfirmed(TIMPacket& Packet) {
  const int32_t target = Packet.Header.Target;
  if (OwnUser.UserId > 0) {
    if (target != OwnUser.UserId) return;
  } else {
    if (target >= 0) return;
    OwnUser.UserId = target;  // a guest id
  }
  ChatHost = AddressText(Packet.IP);
  LoginState = 2;
  RefreshContacts();
}

void TClientClass::UserOnLine(TIMPacket& Packet, bool OffLine) {
  // Before log-in the same message type serves as the confirmation. It is accepted only from
  // sender 0 and while ChatHost is still the configured name, which LogInConfirmed then replaces
  // with the packet's address.
  if (LoginState == 0) {
    if (Packet.Header.Sender == 0 && ChatHost == Endpoints.ChatHostName) LogInConfirmed(Packet);
    return;
  }
  TUserRecord r;
  if (LoginState != 2 || !AsUser(Packet.Data, r)) return;
  if (OffLine) {
    RoomUsers.Remove(r);
    if (OnUsersChanged) OnUsersChanged(this);
    // Id 0 is filtered out because LogIn and LogOut pass 0 when no single user is meant.
    if (r.UserId != 0) StopMediaWith(r.UserId);
    return;
  }
  // Only users of the own group enter the room list. The copies in the other lists are refreshed
  // below whatever the group.
  if (r.GroupId == OwnUser.GroupId) {
    RoomUsers.AddOrUpdate(r);
    ClassMembers.Update(r);
  }
  if (OnUsersChanged) OnUsersChanged(this);
  ChangeStoredCopies(r.UserId, [&](TUserRecord& e) { e = r; });
  ForgetHole(r.UserId);
}

void TClientClass::UserChanged(const TUserRecord& r) {
  // The event depends on the room list having changed, whereas UserOnLine raises it for each
  // record it accepts.
  if (RoomUsers.Update(r) && OnUsersChanged) OnUsersChanged(this);
  ChangeStoredCopies(r.UserId, [&](TUserRecord& e) { e = r; });
  ForgetHole(r.UserId);
}

// Runs Change on each entry with this id in the four lists and tells whether there was one. The
// event is raised inside the loop, once per matching entry, so its handler must not add to or
// remove from the list being walked. OtherList has no event.
bool TClientClass::ChangeStoredCopies(int32_t UserId, const std::function<void(TUserRecord&)>& Change) {
  struct {
    std::vector<TUserRecord>* List;
    TNotify* Event;
  } lists[] = {{&FriendList, &OnFriendsChanged}, {&TeacherList, &OnTeachersChanged},
               {&RecentList, &OnRecentChanged}, {&OtherList, nullptr}};
  bool found = false;
  for (auto& l : lists)
    for (TUserRecord& e : *l.List)
      if (e.UserId == UserId) {
        Change(e);
        found = true;
        if (l.Event && *l.Event) (*l.Event)(this);
      }
  return found;
}

void TClientClass::UserLeft(const TUserRecord& r) {
  RoomUsers.Remove(r);
  if (OnUsersChanged) OnUsersChanged(this);
  // The user stays in the stored lists, but with addresses and ports at 0, so no old address is
  // left in the record.
  ChangeStoredCopies(r.UserId, [](TUserRecord& e) { e.LocalIP = e.LocalPort = e.PublicIP = e.PublicPort = 0; });
  if (r.UserId != 0) StopMediaWith(r.UserId);
  ForgetHole(r.UserId);
}

void TClientClass::RoomListMessage(const std::string& data) {
  // Only the rooms the message holds whole: its size bounds the table.
  std::vector<TRoomRecord> rooms = ReadRoomList(data);
  // Entry 0 isn't counted as a listed room: four records give a RoomCount of 3, with the rooms at
  // 1 to 3.
  RoomCount = static_cast<int32_t>(rooms.size()) - 1;
  if (rooms.empty()) rooms.resize(1);
  RoomTable = std::move(rooms);
  if (OnRoomsChanged) OnRoomsChanged(this);
}

void TClientClass::TeacherListMessage(const std::string& data) {
  auto teachers = ReadTeacherList(data);
  // An unreadable list keeps the previous teachers and raises no event.
  if (!teachers) return;
  TeacherList = std::move(*teachers);
  if (OnTeachersChanged) OnTeachersChanged(this);
}

// 0 can stand for "not found" because the search starts at 1. The loop is bounded by both
// RoomCount and the table's real size.
int32_t TClientClass::RoomIndex(int32_t RoomId) const {
  for (int32_t i = 1; i <= RoomCount && i < static_cast<int32_t>(RoomTable.size()); ++i)
    if (RoomTable[i].RoomId == RoomId) return i;
  return 0;
}

void TClientClass::RoomAdded(const TRoomRecord& room) {
  // A room already listed is left as it is; changed data comes through RoomChanged.
  if (RoomIndex(room.RoomId) != 0) return;
  ++RoomCount;
  // With three rooms listed the count becomes 4 and the table needs five entries, so that index 4
  // exists.
  if (RoomTable.size() <= static_cast<size_t>(RoomCount)) RoomTable.resize(RoomCount + 1);
  RoomTable[RoomCount] = room;
  if (OnRoomsChanged) OnRoomsChanged(this);
}

void TClientClass::RoomRemoved(const TRoomRecord& room) {
  const int32_t i = RoomIndex(room.RoomId);
  if (i == 0) return;
  // The order is kept and later rooms move down by one, so an index taken before this call may
  // point to another room.
  RoomTable.erase(RoomTable.begin() + i);
  --RoomCount;
  if (OnRoomsChanged) OnRoomsChanged(this);
}

void TClientClass::RoomChanged(const TRoomRecord& room) {
  const int32_t i = RoomIndex(room.RoomId);
  if (i != 0) RoomTable[i] = room;
  if (OnRoomsChanged) OnRoomsChanged(this);
}

// ---- users

TUserRecord* TClientClass::FindUser(int32_t Id) {
  // The first match wins: own record, room, teachers, class, friends, recent, others. Id 0 gives
  // EveryoneUser only if none of them holds it, so while the own id is 0 it finds the own record.
  // The pointer leads into the lists themselves and may dangle once a list changes, which is why
  // callers copy the record before raising events.
  if (Id == OwnUser.UserId) return &OwnUser;
  if (TUserRecord* r = RoomUsers.Find(Id, 0)) return r;
  auto inList = [Id](std::vector<TUserRecord>& list, int32_t kind) -> TUserRecord* {
    for (TUserRecord& r : list)
      if (r.UserId == Id) {
        // The lookup also writes to the record it finds, marking which list it came from.
        r.ListKind = kind;
        return &r;
      }
    return nullptr;
  };
  if (TUserRecord* r = inList(TeacherList, 2)) return r;
  if (TUserRecord* r = ClassMembers.Find(Id, 5)) return r;
  if (TUserRecord* r = inList(FriendList, 1)) return r;
  if (TUserRecord* r = inList(RecentList, 3)) return r;
  if (TUserRecord* r = inList(OtherList, 4)) return r;
  return Id == 0 ? &EveryoneUser : nullptr;
}

std::string TClientClass::GetUserDisplayName(int32_t Id) {
  const TUserRecord* r = FindUser(Id);
  if (!r) return {};
  // Guest ids are negative and bring their own hyphen: -5 gives "Guest-5".
  if (Settings.EnglishMode && Id < 0) return "Guest" + std::to_string(Id);
  return ShortNameOf(*r);
}

// The four friend methods differ only in the command word. A user found in none of the lists can't
// be addressed, since the message needs the session and machine ids too, and the command is then
// dropped.
void TClientClass::SendFriendCommand(const char* Command, int32_t UserId) {
  ONLY_MAIN_THREAD();
  if (!LoginServer) return;
  const TUserRecord* u = FindUser(UserId);
  if (!u) return;
  IM_Mivo_Message_Class m;
  m.AddValue("MAC", Command);
  m.AddValue("UID", std::to_string(OwnUser.UserId));
  m.AddValue("UIDR", std::to_string(u->UserId));
  m.AddValue("USID", std::to_string(u->SessionId));
  // Written as unsigned, so a machine id of -1 goes out as 4294967295 and without a minus sign.
  m.AddValue("UMH", std::to_string(static_cast<uint32_t>(u->MachineId)));
  LoginServer->SendMessage(m);
}

void TClientClass::AddFriend(int32_t UserId) { SendFriendCommand("AddFriend", UserId); }
void TClientClass::AcceptFriend(int32_t UserId) { SendFriendCommand("AcceptFriend", UserId); }
void TClientClass::RefuseFriend(int32_t UserId) { SendFriendCommand("RefuseFriend", UserId); }
void TClientClass::DeleteFriend(int32_t UserId) { SendFriendCommand("DeleteFriend", UserId); }

// The friend side of a notice or a server message: code 1 request, 2 accepted,
// 3 refused, 4 deleted.
void TClientClass::FriendNotice(const TUserRecord& R) {
  ONLY_MAIN_THREAD();
  const TUserRecord* u = FindUser(R.UserId);
  if (!u) return;
  // A copy, because the record may lie in FriendList itself, where push_back or a handler could
  // move it.
  const TUserRecord found = *u;
  const std::string name = ShortNameOf(found);
  auto isFriend = [&] {
    return std::any_of(FriendList.begin(), FriendList.end(), [&](const TUserRecord& f) { return f.UserId == R.UserId; });
  };
  // In a notice ListKind carries the code of the event, not the list the record belongs to.
  switch (R.ListKind) {
    case 1:
      if (OnUserEvent) OnUserEvent(33, name, R.UserId);
      break;
    case 2:
      // A repeated acceptance adds no second entry and raises no event.
      if (isFriend()) break;
      FriendList.push_back(found);
      if (OnFriendsChanged) OnFriendsChanged(this);
      if (OnUserEvent) OnUserEvent(34, name, R.UserId);
      break;
    case 3:
      if (OnFriendsChanged) OnFriendsChanged(this);
      if (OnUserEvent) OnUserEvent(35, name, R.UserId);
      break;
    case 4: {
      auto it = std::find_if(FriendList.begin(), FriendList.end(), [&](const TUserRecord& f) { return f.UserId == R.UserId; });
      // The last friend fills the gap, so the order isn't kept: removing A from A, B, C leaves C,
      // B.
      if (it != FriendList.end()) {
        *it = FriendList.back();
        FriendList.pop_back();
      }
      if (OnFriendsChanged) OnFriendsChanged(this);
      break;
    }
  }
}

// Works with the record from the message itself, so the user needn't be in a list already;
// FriendNotice ignores users it can't find.
void TClientClass::FriendMessage(int32_t Type, const TUserRecord& R) {
  const std::string name = ShortNameOf(R);
  auto friendAt = [&] {
    return std::find_if(FriendList.begin(), FriendList.end(), [&](const TUserRecord& f) { return f.UserId == R.UserId; });
  };
  switch (Type) {
    case kFriendRequest:
      if (OnUserEvent) OnUserEvent(33, name, R.UserId);
      break;
    case kFriendAdded:
      if (friendAt() != FriendList.end()) break;
      FriendList.push_back(R);
      if (OnFriendsChanged) OnFriendsChanged(this);
      if (OnUserEvent) OnUserEvent(34, name, R.UserId);
      break;
    case kFriendRefused:
      if (OnFriendsChanged) OnFriendsChanged(this);
      if (OnUserEvent) OnUserEvent(35, name, R.UserId);
      break;
    case kFriendRemoved: {
      auto it = friendAt();
      if (it != FriendList.end()) {
        *it = FriendList.back();
        FriendList.pop_back();
      }
      if (OnFriendsChanged) OnFriendsChanged(this);
      break;
    }
  }
}

// ---- chat text

void TClientClass::SendChatText(int32_t Target, const void* Data, int32_t Length, int32_t Kind) {
  ONLY_MAIN_THREAD();
  if (Length < 0) return;
  TIMPacket p;
  // Kind 1 is sent as type 290, any other value as 289.
  p.Header.Type = Kind == 1 ? kChatKind1 : kChat;
  p.Header.TotalLength = Length;
  p.Header.Sender = OwnUser.UserId;
  p.Header.Target = Target;
  p.Data.assign(static_cast<const char*>(Data), static_cast<size_t>(Length));
  // Room text goes through the session's own text call and isn't shown from here.
  if (Target == 0) {
    if (RoomSession) RoomSession->SendTextMessage(p);
    return;
  }
  // A private line is shown to its writer at once, before it is sent. Text to the own id is left
  // out of this echo.
  if (Target != OwnUser.UserId) {
    const TUserRecord* to = FindUser(Target);
    TUserRecord target;
    if (to)
      target = *to;
    else
      target.UserId = Target;
    if (OnMessage) OnMessage(this, rtl::Gbk("你说："), &p.Data, target, TUserRecord(OwnUser), 0);
  }
  SendMessage(p, 1);
}

void TClientClass::ChatMessage(TIMPacket& Packet) {
  const TUserRecord* to = FindUser(Packet.Header.Target);
  if (!to) return;
  // Both records are copied, since the later lookups can write to the originals and the handler
  // may change the lists they lie in.
  const TUserRecord target = *to;
  const TUserRecord* from = FindUser(Packet.Header.Sender);
  if (!from) return;
  const TUserRecord sender = *from;
  const std::string caption =
      sender.UserId == OwnUser.UserId ? rtl::Gbk("你说：") : GetUserDisplayName(sender.UserId) + rtl::Gbk(" 说：");
  // Text addressed to the whole room is shown only while AcceptPub is set; private text isn't
  // affected.
  if (Packet.Header.Target == 0 && !AcceptPub) return;
  // Gives back the sender's kind: type 289 becomes 0 and 290 becomes 1.
  const int32_t kind = static_cast<int32_t>(Packet.Header.Type % 65536) - kChat;
  // A peer's line is bounded by the transport's frame only: what no send box could
  // have written is cut before anything reads or keeps it.
  if (Packet.Data.size() > kMaxChatLineBytes) Packet.Data.resize(kMaxChatLineBytes);
  if (OnMessage) OnMessage(this, caption, &Packet.Data, target, sender, kind);
}

// ---- profiles

void TClientClass::RequestProfile(int32_t UserId) {
  ONLY_MAIN_THREAD();
  // Guests and id 0 are never asked. The answer comes later through ProfileReceived, so nothing is
  // returned here.
  if (UserId < 1) return;
  TIMPacket p;
  p.Header.Type = kProfileRequest;
  p.Header.Sender = OwnUser.UserId;
  p.Header.Target = UserId;
  SendMessage(p, 1);
}

void TClientClass::ProfileRequested(TIMPacket& Packet) {
  const TUserProfile& own = ProfileTable[0];
  // Entry 0 holds the own profile. It is sent only if it belongs to the present user and that user
  // is registered, so a profile left from another log-in or a guest's gets no answer.
  if (own.UserId != OwnUser.UserId || own.UserId <= 0) return;
  // The answer is a copy, so the text and room filled in below don't change the stored profile.
  TUserProfile answer = own;
  if (ReadSelfContent) answer.UInfo = ReadSelfContent(OwnUser.UserId, OwnUser.UserName);
  // Longer text is cut to its first 198 bytes before the record is packed.
  if (answer.UInfo.size() > 198) answer.UInfo.resize(198);
  answer.RoomId = OwnUser.GroupId;
  // The name is sent only if the current room is the own group's. Otherwise the room id goes out
  // with an empty name, not with that of another room.
  answer.RoomName = OwnUser.GroupId > 0 && OwnUser.GroupId == CurrentRoom().RoomId ? CurrentRoom().Name : std::string();
  TIMPacket p;
  p.Header.Type = kProfile;
  p.Header.Sender = OwnUser.UserId;
  p.Header.Target = Packet.Header.Sender;
  p.Data = rtl::PackRecord(answer);
  SendMessage(p, 1);
}

void TClientClass::ProfileReceived(TIMPacket& Packet) {
  const int32_t sender = Packet.Header.Sender;
  const TUserProfile profile = ReadProfilePadded(Packet.Data);
  size_t at = 0;
  // The search runs down to 1 and stops before entry 0, so a received profile never overwrites the
  // own one and 0 can mean "not found". It relies on the table having at least its first entry, as
  // size() - 1 would wrap around on an empty one.
  for (size_t i = ProfileTable.size() - 1; i >= 1; --i)
    if (ProfileTable[i].UserId == sender) {
      at = i;
      break;
    }
  if (at == 0) {
    ProfileTable.push_back(profile);
  } else {
    ProfileTable[at] = profile;
  }
  if (OnProfileReceived) OnProfileReceived(this);
}

TUserProfile TClientClass::GetProfile(int32_t UserId) {
  // Entry 0 is passed over, so the own profile isn't returned from there. For an unknown id the
  // result has Size 0, which callers can test.
  for (size_t i = 1; i < ProfileTable.size(); ++i)
    if (ProfileTable[i].UserId == UserId) return ProfileTable[i];
  TUserProfile none;
  none.Size = 0;
  return none;
}

// ---- user cards and recent contacts

void TClientClass::UpdateUserCard(const TUserRecord& R) {
  ONLY_MAIN_THREAD();
  if (R.UserId == 0) return;
  for (std::vector<TUserRecord>* list : {&FriendList, &TeacherList}) {
    auto it = std::find_if(list->begin(), list->end(), [&](const TUserRecord& e) { return e.UserId == R.UserId; });
    if (it == list->end()) continue;
    // An entry without a name takes the whole card. A named one keeps its other fields and gets
    // only the new machine and group ids.
    if (it->UserName.empty()) *it = R;
    it->MachineId = R.MachineId;
    it->GroupId = R.GroupId;
  }
  ClassMembers.Update(R);
  auto it = std::find_if(RecentList.begin(), RecentList.end(), [&](const TUserRecord& e) { return e.UserId == R.UserId; });
  // The user's old entry is removed before the new one goes to the front, so nobody is listed
  // twice. Only a newcomer to a full list pushes out the last entry.
  if (it != RecentList.end()) {
    RecentList.erase(it);
  } else if (RecentList.size() >= kMaxRecent) {
    RecentList.pop_back();
  }
  // The time and the placeholder name go into a copy, so they appear only in the recent list.
  // LoginTime there is the moment the card arrived.
  TUserRecord front = R;
  front.LoginTime = rtl::Now();
  if (front.UserName.empty()) front.UserName = rtl::Gbk("未知用户");
  RecentList.insert(RecentList.begin(), front);
  if (OnRecentChanged) OnRecentChanged(this);
}

// ---- room commands

void TClientClass::SendRoomCommand(const std::string& Command, int32_t UID, int32_t VID) {
  // Without a room session the command is dropped and the caller isn't told; the two methods below
  // do the same.
  if (RoomSession) RoomSession->SendCommand(Command, UID, VID);
}

void TClientClass::SendRoomValue(const std::string& Command, const std::string& Key, const std::string& Value) {
  if (RoomSession) RoomSession->SendValue(Command, Key, Value);
}

void TClientClass::SendRoomCommandEx(const std::string& Command, int32_t UID, const std::string& Key,
                                     const std::string& Value) {
  if (RoomSession) RoomSession->SendCommandExHttp(Command, UID, Key, Value);
}

void TClientClass::CreateRoom(const TRoomRecord& Room) {
  // Guests and users not logged in can't create a room.
  if (OwnUser.UserId <= 0) return;
  TIMPacket p;
  p.Header.Type = kCreateRoom;
  p.Header.Sender = OwnUser.UserId;
  p.Data = PackRoomRecord(Room);
  SendMessage(p, 1);
}

// ---- what video conversations and the UDP peers add

void TClientClass::MediaMessage(TIMPacket& Packet) { VideoChat.MediaMessage(Packet); }

// UserId 0 comes from LogIn and LogOut, while the handlers for a single user leaving filter it out
// first.
void TClientClass::StopMediaWith(int32_t UserId) { VideoChat.StopAllWith(UserId); }

void TClientClass::ForgetHole(int32_t UserId) { Peers.RemoveHole(UserId); }

}  // namespace vizu
