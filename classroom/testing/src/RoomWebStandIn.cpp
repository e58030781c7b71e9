/*
 * Answers the room service's HTTP queries with tag lines built from tables in memory, which a test
 * fills through the setters. The constructor ties each path to a handler, and handlers and setters
 * take the same mutex, because requests arrive on the server's threads while the test changes the
 * tables. Room entry is the one request that moves users between rooms; the member page and
 * RoomUsers read the result. Replies that list users all go through Cards, which looks up each id
 * with Card.
 */
#include "classtesting/RoomWebStandIn.h"

#include <arpa/inet.h>

#include <algorithm>

#include "transporttesting/LoginStandIn.h"

namespace standin {

std::string TagLine(const std::string& Tag, const std::string& Value) { return "<" + Tag + ">" + Value + "\r\n"; }

// Walks the pairs between '&' signs and returns the first whose whole key matches, so "ID" does
// not find "UserID". In "GroupID=5&UserID=2" the key "UserID" is compared with the pair starting
// at 0, then with the one at 10, and gives "2". A pair without '=' is skipped, and the value is
// returned as it stands, without percent-decoding.
std::string QueryValue(const std::string& Query, const std::string& Key) {
  size_t at = 0;
  while (at <= Query.size()) {
    size_t end = Query.find('&', at);
    if (end == std::string::npos) end = Query.size();
    const std::string pair = Query.substr(at, end - at);
    const size_t eq = pair.find('=');
    if (eq != std::string::npos && pair.compare(0, eq, Key) == 0 && eq == Key.size()) return pair.substr(eq + 1);
    at = end + 1;
  }
  return "";
}

namespace {

std::string Num(int64_t v) { return std::to_string(v); }

TReply Text(const std::string& body) { return TextReply(body); }

}  // namespace

TRoomWebStandIn::TRoomWebStandIn(TLoginStandIn* Login) : login_(Login) {
  if (login_) {
    loginHost_ = "127.0.0.1";
    loginPort_ = login_->Port();
    login_->SetDefaultUrls(TeacherUrl(), FriendUrl(), server_.Url("/"), server_.Url("/my/"));
  }
  server_.Handle(kServerInfoPath, [this](const TRequest&) { return ServerInfo(); });
  server_.Handle(kRoomPath, [this](const TRequest& r) { return Room(r); });
  server_.Handle(kMembersPath, [this](const TRequest& r) { return Members(r); });
  server_.Handle(kTeachersPath, [this](const TRequest& r) { return List(r, "TeacherCount", false); });
  server_.Handle(kFriendsPath, [this](const TRequest& r) { return List(r, "FriendCount", true); });
}

// The handlers capture this and use the tables and the mutex, so the server is stopped before any
// member is destroyed.
TRoomWebStandIn::~TRoomWebStandIn() { server_.Stop(); }

std::string TRoomWebStandIn::RoomUrl(int32_t RoomId) const {
  return server_.Url(std::string(kRoomPath) + "?GroupID=" + Num(RoomId));
}

void TRoomWebStandIn::SetLoginServer(const std::string& Host, int32_t Port) {
  std::lock_guard<std::mutex> lock(m_);
  loginHost_ = Host;
  loginPort_ = Port;
}

void TRoomWebStandIn::FailServerInfo(bool Fail) {
  std::lock_guard<std::mutex> lock(m_);
  failServerInfo_ = Fail;
}

// Adding a room under an id already in use replaces its settings, but the users in it stay, since
// they are kept apart in inRoom_.
void TRoomWebStandIn::AddRoom(TRoom Room) {
  std::lock_guard<std::mutex> lock(m_);
  const int32_t id = Room.Id;
  rooms_[id] = std::move(Room);
}

void TRoomWebStandIn::AddUser(const vizu::TUserRecord& Card) {
  std::lock_guard<std::mutex> lock(m_);
  cards_[Card.UserId] = Card;
}

void TRoomWebStandIn::SetUserPort(int32_t UserId, int32_t Port) {
  std::lock_guard<std::mutex> lock(m_);
  ports_[UserId] = Port;
}

void TRoomWebStandIn::SetTeachers(std::vector<int32_t> UserIds) {
  std::lock_guard<std::mutex> lock(m_);
  teachers_ = std::move(UserIds);
}

void TRoomWebStandIn::SetFriends(int32_t UserId, std::vector<int32_t> Friends) {
  std::lock_guard<std::mutex> lock(m_);
  friends_[UserId] = std::move(Friends);
}

// Returns a copy made under the lock; a room nobody has entered gives an empty list.
std::vector<int32_t> TRoomWebStandIn::RoomUsers(int32_t RoomId) {
  std::lock_guard<std::mutex> lock(m_);
  return inRoom_[RoomId];
}

TReply TRoomWebStandIn::ServerInfo() {
  std::lock_guard<std::mutex> lock(m_);
  if (failServerInfo_) return TextReply("", 500);
  return Text(TagLine("LSserverIP", loginHost_) + TagLine("LSserverPort", Num(loginPort_)));
}

vizu::TUserRecord TRoomWebStandIn::Card(int32_t UserId) {
  vizu::TUserRecord card;
  card.UserId = UserId;
  if (auto c = cards_.find(UserId); c != cards_.end()) card = c->second;
  else if (login_)
    if (auto online = login_->Online(UserId)) card = *online;
  return card;
}

// The caller holds m_, as Card, ports_ and nextRow_ need. User_ID is a row number that keeps
// counting across replies, not the user's id. A RoomId other than 0 overrides the room in the
// user's record; the member, teacher and friend lists pass 0 and show the record's own.
std::string TRoomWebStandIn::Cards(const std::vector<int32_t>& UserIds, int32_t RoomId) {
  // 127.0.0.1 as the clients hold an address: its bytes in network order.
  const int32_t loopback = static_cast<int32_t>(inet_addr("127.0.0.1"));
  std::string text;
  for (int32_t id : UserIds) {
    const vizu::TUserRecord c = Card(id);
    const auto port = ports_.find(id);
    // Without a SetUserPort call both address and port are 0, inside and outside alike.
    const int32_t ip = port == ports_.end() ? 0 : loopback;
    const int32_t udp = port == ports_.end() ? 0 : port->second;
    const int32_t room = RoomId ? RoomId : c.GroupId;
    text += TagLine("User_ID", Num(nextRow_++)) + TagLine("UserID", Num(c.UserId)) + TagLine("UserName", c.UserName) +
            TagLine("UserNickName", c.NickName) + TagLine("UserTrueName", c.TrueName) + TagLine("UserAgent", c.Agent) +
            TagLine("UserStar", Num(c.Stars)) + TagLine("UserIconID", Num(c.IconId)) +
            TagLine("UserIconNo", Num(c.Icon)) + TagLine("UserCityName", c.City) + TagLine("UserInIP", Num(ip)) +
            TagLine("UserInPort", Num(udp)) + TagLine("UserOutIP", Num(ip)) + TagLine("UserOutPort", Num(udp)) +
            TagLine("UserGroupID", Num(room)) + TagLine("UserServerID", Num(c.SessionId)) +
            TagLine("UserMsgListHandle", Num(c.MachineId)) + TagLine("UserState", Num(c.Level)) +
            TagLine("IsVIP", Num(c.VIP));
  }
  return text;
}

// Enters a user into a room, or takes him out of any room when the id is 0 or absent. All refusals
// come before inRoom_ is changed, so a refused user stays in the room he was in. The order decides
// which answer is given: unknown room, RefuseText, password, then seats.
TReply TRoomWebStandIn::Room(const TRequest& Request) {
  std::lock_guard<std::mutex> lock(m_);
  const int32_t user = std::atoi(QueryValue(Request.Query, "UserID").c_str());
  const int32_t roomId = std::atoi(QueryValue(Request.Query, "GroupID").c_str());
  auto room = rooms_.find(roomId);
  // Past this line a roomId other than 0 means that room points at an entry, which the checks
  // below rely on.
  if (roomId != 0 && room == rooms_.end()) return Text(TagLine("EnterGroupErr", "noroom"));
  if (roomId != 0 && !room->second.RefuseText.empty()) return Text(TagLine("EnterGroupErr", room->second.RefuseText));
  if (roomId != 0 && !room->second.Password.empty()) {
    const std::string given = QueryValue(Request.Query, "pwd");
    if (given.empty()) return Text(TagLine("EnterGroupErr", "needpass"));
    if (given != room->second.Password) return Text(TagLine("EnterGroupErr", "passerr"));
  }
  if (roomId != 0 && room->second.Seats >= 0) {
    const std::vector<int32_t>& there = inRoom_[roomId];
    // The entering user is not counted, so someone already inside can enter again when the room is
    // full. With Seats at 1 and user 1 inside, user 1 finds 0 others and enters, while user 2
    // finds 1 and is refused. Seats at 0 refuses everybody.
    const auto others = std::count_if(there.begin(), there.end(), [user](int32_t u) { return u != user; });
    if (others >= room->second.Seats) return Text(TagLine("EnterGroupErr", "1"));
  }
  // A user is in one room at most.
  for (auto& [id, users] : inRoom_) users.erase(std::remove(users.begin(), users.end(), user), users.end());
  if (roomId == 0) return Text(TagLine("SelfUserID", Num(user)) + TagLine("CurGroupID", "0") + TagLine("UsersCount", "0"));
  std::vector<int32_t>& users = inRoom_[roomId];
  // The user was removed from every room above, so he is listed once, and entering the same room
  // again moves him to the end. The counts and cards below include him.
  users.push_back(user);
  const TRoom& r = room->second;
  const auto rights = r.Rights.find(user);
  std::string host = r.GroupHost;
  // Works on a copy, so the stored host keeps its placeholder for the next user. The 8 is the
  // length of "{UserID}"; only the first occurrence is replaced.
  if (const size_t at = host.find("{UserID}"); at != std::string::npos) host.replace(at, 8, Num(user));
  std::string text = TagLine("SelfUserID", Num(user)) + TagLine("CurGroupID", Num(r.Id)) +
                     TagLine("GroupOwnerID", Num(r.OwnerId)) + TagLine("GroupType", Num(r.Kind)) +
                     TagLine("GroupName", r.Name) + TagLine("GroupPassword", Num(r.PasswordCode)) +
                     TagLine("GroupUserCount", Num(static_cast<int64_t>(users.size()))) +
                     TagLine("GroupDescription", r.Description) + TagLine("GroupIP", r.GroupIP) +
                     TagLine("GroupPort", Num(r.GroupPort)) + TagLine("GroupIP_V", r.GroupIP_V) +
                     TagLine("GroupPort_V", Num(r.GroupPort_V)) + TagLine("GroupIP_A", r.GroupIP_A) +
                     TagLine("GroupPort_A", Num(r.GroupPort_A)) + TagLine("GroupHost", host) +
                     TagLine("GroupFLV1", r.GroupFLV1) + TagLine("GroupFLV2", r.GroupFLV2) +
                     TagLine("GroupFLV3", r.GroupFLV3) + TagLine("CustomHost", r.CustomHost) +
                     TagLine("RightLevel", Num(rights != r.Rights.end() ? rights->second : r.RightLevel)) + TagLine("IsStudent", Num(r.IsStudent)) +
                     TagLine("LessonId", Num(r.LessonId)) + TagLine("IsRecord", Num(r.IsRecord));
  text += TagLine("UsersCount", Num(static_cast<int64_t>(users.size()))) + Cards(users, r.Id);
  return Text(text);
}

TReply TRoomWebStandIn::Members(const TRequest& Request) {
  std::lock_guard<std::mutex> lock(m_);
  const int32_t user = std::atoi(QueryValue(Request.Query, "UserID").c_str());
  // An absent GroupID reads as 0, which starts the search below; the first room found ends it,
  // because roomId is then no longer 0.
  int32_t roomId = std::atoi(QueryValue(Request.Query, "GroupID").c_str());
  // Without a room named: the room the user is in.
  for (auto& [id, users] : inRoom_)
    if (roomId == 0 && std::find(users.begin(), users.end(), user) != users.end()) roomId = id;
  auto room = rooms_.find(roomId);
  // An unknown room, or a user who is in none, gives an empty title and a count of 0 instead of an
  // error.
  const std::vector<int32_t> members = room == rooms_.end() ? std::vector<int32_t>{} : room->second.Members;
  const std::string title = room == rooms_.end() ? "" : room->second.ClassTitle;
  return Text(TagLine("GroupUserListName", title) +
              TagLine("GroupUserAllCount", Num(static_cast<int64_t>(members.size()))) + Cards(members, 0));
}

TReply TRoomWebStandIn::List(const TRequest& Request, const char* CountTag, bool Friends) {
  const int32_t user = std::atoi(QueryValue(Request.Query, "UserID").c_str());
  std::vector<int32_t> ids;
  {
    std::lock_guard<std::mutex> lock(m_);
    if (!Friends) ids = teachers_;
    else if (auto f = friends_.find(user); f != friends_.end()) ids = f->second;
  }
  if (Friends && ids.empty() && login_) ids = login_->Friends(user);
  std::lock_guard<std::mutex> lock(m_);
  return Text(TagLine(CountTag, Num(static_cast<int64_t>(ids.size()))) + Cards(ids, 0));
}

}  // namespace standin
