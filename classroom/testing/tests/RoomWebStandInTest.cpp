// The room web services' stand-in, asked over HTTP as the client asks it, with users
// logged in at the login stand-in by the real login-server client.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classtesting/RoomWebStandIn.h"
#include "TagReply.h"
#include "rtl/Installed.h"
#include "testing/ManualServices.h"
#include "transport/LoginServerClient.h"
#include "transporttesting/LoginStandIn.h"
#include "transporttesting/ManualWaits.h"

using namespace vizu;

namespace {

class RoomWebStandIn : public ::testing::Test {
 protected:
  void TearDown() override {
    StopAllTCPClients();
    EXPECT_TRUE(services.RunUntil([] { return GetTCPClientCount() == 0; }));
  }
  // Logs a user in with the real client; its record as the log-in gave it.
  TUserRecord LogIn(int32_t id, const std::string& name) {
    standin::TAccount a;
    a.Record.UserId = id;
    a.Record.UserName = name;
    // The account has to be known before the client starts, or its log-in would find none.
    login.AddAccount(a);
    auto* client = new TIM_Mivo_LS_Client(nullptr, "127.0.0.1", login.Port(), id, name, "", "", "");
    client->OnLogInAck = [this](const TUserRecord&, const TUserProfile&, const std::string& teacher,
                                const std::string& friends, const std::string&, const std::string&) {
      listPages = teacher + " " + friends;
    };
    client->Start();
    EXPECT_TRUE(services.RunUntil([&] { return login.Online(id).has_value(); }));
    return *login.Online(id);
  }

  rtl::TManualServices services;
  standin::TManualWaits waits;
  rtl::TInstallScope<ITcpClientWaits> waitsScope{waits};
  standin::TLoginStandIn login;
  // Declared after login because it takes that object's port and keeps its address; it is
  // therefore also destroyed first.
  standin::TRoomWebStandIn web{&login};
  std::string listPages;  // of the last log-in reply
};

TEST_F(RoomWebStandIn, TheServerInfoNamesTheLoginServerOrFails) {
  TReplyText info = Get(web.BaseUrl() + standin::TRoomWebStandIn::kServerInfoPath);
  EXPECT_EQ(info.Status, 200);
  EXPECT_EQ(Values(info, "LSserverIP"), (std::vector<std::string>{"127.0.0.1"}));
  EXPECT_EQ(Values(info, "LSserverPort"), (std::vector<std::string>{std::to_string(login.Port())}));
  web.FailServerInfo();
  EXPECT_EQ(Get(web.BaseUrl() + standin::TRoomWebStandIn::kServerInfoPath).Status, 500);
}

TEST_F(RoomWebStandIn, RoomEntriesListTheUsersInTheRoomWithTheirLogInsAndLeavingEmptiesIt) {
  standin::TRoom room;
  room.Id = 5;
  room.Kind = 7;
  room.Name = "Class 5";
  room.GroupPort = 9000;
  // User 3 never logs in and has no card of his own, yet the member list must still name him by
  // his id.
  room.Members = {1, 2, 3};
  room.ClassTitle = "Class five";
  web.AddRoom(room);
  standin::TRoom closed;
  closed.Id = 6;
  closed.RefuseText = "passerr";
  web.AddRoom(closed);
  const TUserRecord ann = LogIn(1, "ann"), bob = LogIn(2, "bob");
  // Only bob gets a port, so ann's card shows 0 in the same reply.
  web.SetUserPort(2, 4321);

  Get(web.RoomUrl(5) + "&UserID=1&CurVersion=9.00094");
  TReplyText entry = Get(web.RoomUrl(5) + "&UserID=2");
  EXPECT_EQ(Values(entry, "CurGroupID"), (std::vector<std::string>{"5"}));
  EXPECT_EQ(Values(entry, "GroupType"), (std::vector<std::string>{"7"}));
  EXPECT_EQ(Values(entry, "GroupPort"), (std::vector<std::string>{"9000"}));
  EXPECT_EQ(Values(entry, "UsersCount"), (std::vector<std::string>{"2"}));
  EXPECT_EQ(Values(entry, "UserID"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(Values(entry, "UserName"), (std::vector<std::string>{"ann", "bob"}));
  EXPECT_EQ(Values(entry, "UserMsgListHandle"),
            (std::vector<std::string>{std::to_string(ann.MachineId), std::to_string(bob.MachineId)}));
  EXPECT_EQ(Values(entry, "UserServerID"), (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(Values(entry, "UserOutPort"), (std::vector<std::string>{"0", "4321"}));
  // The bytes 127, 0, 0, 1 read as a little-endian number are 0x0100007F, or 16777216 + 127.
  EXPECT_EQ(Values(entry, "UserOutIP")[1], "16777343");  // 127.0.0.1 in network order

  // No GroupID is given, so the room is found through ann's presence in room 5. This has to come
  // before she leaves below.
  TReplyText members = Get(web.BaseUrl() + standin::TRoomWebStandIn::kMembersPath + "?UserID=1");
  EXPECT_EQ(Values(members, "GroupUserListName"), (std::vector<std::string>{"Class five"}));
  EXPECT_EQ(Values(members, "UserID"), (std::vector<std::string>{"1", "2", "3"}));

  // The refusal leaves ann in room 5; it is the entry to room 0 on the next line that takes her
  // out, so that only bob remains.
  EXPECT_EQ(Values(Get(web.RoomUrl(6) + "&UserID=1"), "EnterGroupErr"), (std::vector<std::string>{"passerr"}));
  EXPECT_EQ(Values(Get(web.RoomUrl(0) + "&UserID=1"), "CurGroupID"), (std::vector<std::string>{"0"}));
  EXPECT_EQ(web.RoomUsers(5), (std::vector<int32_t>{2}));

  // A page the test scripts takes the service's place.
  web.Server().On(standin::TRoomWebStandIn::kRoomPath, standin::TextReply(standin::TagLine("UsersCount", "2000000000")));
  // The scripted count stands alone, with no user cards behind it, so a test can send the client
  // figures the room tables would not produce.
  EXPECT_EQ(Values(Get(web.RoomUrl(5) + "&UserID=1"), "UsersCount"), (std::vector<std::string>{"2000000000"}));
}

TEST_F(RoomWebStandIn, ARoomWithAPasswordOrNoSeatLeftRefusesTheEntryAsTheRoomServiceSaysIt) {
  standin::TRoom locked;
  locked.Id = 6;
  locked.Password = "open6";
  web.AddRoom(locked);
  standin::TRoom small;
  small.Id = 7;
  small.Seats = 1;
  web.AddRoom(small);
  // The rows run in order against the same rooms, and each depends on those before it. User 1
  // opens room 6 on the third try, then moves to room 7 and takes its one seat, which is why user
  // 2 gets "1" and user 1 may enter again.
  const struct {
    int32_t room, user;
    std::string extra, refusal, room_now;  // what the entry reply says
  } entries[] = {
      {6, 1, "", "needpass", ""},           {6, 1, "&pwd=open", "passerr", ""}, {6, 1, "&pwd=open6", "", "6"},
      {7, 1, "", "", "7"},                  {7, 2, "", "1", ""},                // the one seat is taken
      {7, 1, "", "", "7"},                                                      // its holder comes back
  };
  for (const auto& e : entries) {
    SCOPED_TRACE("room " + std::to_string(e.room) + ", user " + std::to_string(e.user) + e.extra);
    const TReplyText reply = Get(web.RoomUrl(e.room) + "&UserID=" + std::to_string(e.user) + e.extra);
    // An empty string in the table means the tag must be missing altogether: a refusal carries no
    // CurGroupID, and an accepted entry no EnterGroupErr.
    EXPECT_EQ(Values(reply, "EnterGroupErr"),
              e.refusal.empty() ? std::vector<std::string>{} : std::vector<std::string>{e.refusal});
    EXPECT_EQ(Values(reply, "CurGroupID"),
              e.room_now.empty() ? std::vector<std::string>{} : std::vector<std::string>{e.room_now});
  }
}

TEST_F(RoomWebStandIn, TheLogInNamesTheListPagesAndFriendsAreTheLoginServersFriendships) {
  LogIn(1, "ann");
  LogIn(2, "bob");
  ASSERT_TRUE(services.RunUntil([&] { return !listPages.empty(); }));
  EXPECT_EQ(listPages, web.TeacherUrl() + " " + web.FriendUrl());
  login.MakeFriends(1, 2);
  web.SetTeachers({2});
  TReplyText friends = Get(web.FriendUrl() + "?UserID=1");
  EXPECT_EQ(Values(friends, "FriendCount"), (std::vector<std::string>{"1"}));
  EXPECT_EQ(Values(friends, "UserName"), (std::vector<std::string>{"bob"}));
  TReplyText teachers = Get(web.TeacherUrl() + "?UserID=1&SchoolID=3");
  EXPECT_EQ(Values(teachers, "TeacherCount"), (std::vector<std::string>{"1"}));
  EXPECT_EQ(Values(teachers, "UserID"), (std::vector<std::string>{"2"}));
}

}  // namespace
