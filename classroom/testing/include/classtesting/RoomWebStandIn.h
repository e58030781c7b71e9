#pragma once
// The room web services of the messaging system on 127.0.0.1 at a free port, for
// tests: the login server's bootstrap page, room entry and leaving, the class member,
// teacher and friend lists, each a reply of tag lines ("<Tag>value") with a user
// card per user. It keeps who is in which room. The cards of users on line come from
// the login stand-in, with the message handle and server id of their log-in, so
// that what a client reads of a user reaches that user.
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "testing/StandInServer.h"
#include "transport/UserRecords.h"

namespace standin {

class TLoginStandIn;

// A classroom as the room service tells of it.
struct TRoom {
  int32_t Id = 0;
  int32_t OwnerId = 0;
  int32_t Kind = 1;  // odd kinds have live voice on the podiums; 7 has a class member list
  std::string Name;
  int32_t PasswordCode = 0;  // 0: no password
  std::string Description;
  // The room session's values, as the entry reply names them. "{UserID}" in
  // GroupHost becomes the entering user's id: each user has his own command page.
  std::string GroupIP = "127.0.0.1", GroupIP_V = "127.0.0.1", GroupIP_A = "127.0.0.1";
  int32_t GroupPort = 0, GroupPort_V = 0, GroupPort_A = 0;
  std::string GroupHost, GroupFLV1, GroupFLV2, GroupFLV3, CustomHost;
  int32_t RightLevel = 0, IsStudent = 1, LessonId = 0, IsRecord = 0;
  std::map<int32_t, int32_t> Rights;  // a user's own rights in the room, by id; RightLevel for the others
  std::string ClassTitle;        // the member list's title
  std::vector<int32_t> Members;  // the class, by user id
  std::string RefuseText;        // when set, every entry is refused with it
  // When set, an entry that gives no password (the "pwd" key) is refused with
  // "needpass", one that gives another with "passerr".
  std::string Password;
  int32_t Seats = -1;  // when 0 or more, an entry past that many users is refused with "1" (full)
};

class TRoomWebStandIn {
 public:
  static constexpr const char* kServerInfoPath = "/ls_server_info/";
  static constexpr const char* kRoomPath = "/Mivo_ForIMClient/GetGroupInfo.asp";
  static constexpr const char* kMembersPath = "/Mivo_ForIMClient/Chat_IM_GetGroupUsers.asp";
  static constexpr const char* kTeachersPath = "/Mivo_ForIMClient/Chat_IM_GetTeachers.asp";
  static constexpr const char* kFriendsPath = "/Mivo_ForIMClient/Chat_IM_GetFriends.asp";

  // With a login stand-in, the server info names it, its log-in replies name the
  // teacher and friend pages here, and the cards of its users on line are theirs.
  explicit TRoomWebStandIn(TLoginStandIn* Login = nullptr);
  ~TRoomWebStandIn();

  // "http://127.0.0.1:<port>": the user service and the chat service both.
  std::string BaseUrl() const { return server_.Url(""); }
  std::string TeacherUrl() const { return server_.Url(kTeachersPath); }
  std::string FriendUrl() const { return server_.Url(kFriendsPath); }
  std::string RoomUrl(int32_t RoomId) const;  // the room page with "?GroupID="

  // What the server info names (the login stand-in's address by default); a failed
  // one answers with status 500.
  void SetLoginServer(const std::string& Host, int32_t Port);
  void FailServerInfo(bool Fail = true);

  void AddRoom(TRoom Room);
  // A card for a user that is not on line at the login stand-in (or shown instead).
  void AddUser(const vizu::TUserRecord& Card);
  // The UDP address a user's card names, inside and outside (127.0.0.1).
  void SetUserPort(int32_t UserId, int32_t Port);
  void SetTeachers(std::vector<int32_t> UserIds);
  // A user's friends; without a list here, the login stand-in's friendships count.
  void SetFriends(int32_t UserId, std::vector<int32_t> Friends);

  // Who is in the room now, in the order they entered.
  std::vector<int32_t> RoomUsers(int32_t RoomId);
  std::vector<TRequest> Requests() { return server_.Requests(); }
  // For pages of the test's own (class records, room passwords, ...).
  TStandInServer& Server() { return server_; }

 private:
  TReply ServerInfo();
  TReply Room(const TRequest& Request);
  TReply Members(const TRequest& Request);
  TReply List(const TRequest& Request, const char* CountTag, bool Friends);
  // Under m_.
  vizu::TUserRecord Card(int32_t UserId);
  std::string Cards(const std::vector<int32_t>& UserIds, int32_t RoomId);

  TLoginStandIn* login_;
  std::mutex m_;
  std::string loginHost_;
  int32_t loginPort_ = 0;
  bool failServerInfo_ = false;
  std::map<int32_t, TRoom> rooms_;
  std::map<int32_t, std::vector<int32_t>> inRoom_;
  std::map<int32_t, vizu::TUserRecord> cards_;
  std::map<int32_t, int32_t> ports_;
  std::vector<int32_t> teachers_;
  std::map<int32_t, std::vector<int32_t>> friends_;
  int64_t nextRow_ = 1;
  // Last: its threads call the handlers, which use the members above.
  TStandInServer server_;
};

// "<Tag>value" and CR LF: one line of a reply.
std::string TagLine(const std::string& Tag, const std::string& Value);
// The value of a query's key ("" when absent).
std::string QueryValue(const std::string& Query, const std::string& Key);

}  // namespace standin
