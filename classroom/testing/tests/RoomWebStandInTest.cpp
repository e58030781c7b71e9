// The room web services' stand-in, asked over HTTP as the client asks it, with users
// logged in at the login stand-in by the real login-server client.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classtesting/RoomWebStandIn.h"
#include "net/Http.h"
#include "rtl/Installed.h"
#include "testing/ManualServices.h"
#include "transport/LoginServerClient.h"
#include "transport/TagLines.h"
#include "transporttesting/LoginStandIn.h"
#include "transporttesting/ManualWaits.h"

using namespace vizu;

namespace {

struct TReplyText {
  int Status = 0;
  std::vector<std::string> Lines;
};

TReplyText Get(const std::string& url) {
  TReplyText reply;
  std::string body;
  net::THttpRequest request;
  request.Url = url;
  net::THttpCallbacks callbacks;
  callbacks.OnData = [&](const char* data, size_t size) {
    body.append(data, size);
    return true;
  };
  reply.Status = net::HttpPerform(request, callbacks).StatusCode;
  for (size_t at = 0; at < body.size();) {
    size_t end = body.find("\r\n", at);
    if (end == std::string::npos) end = body.size();
    reply.Lines.push_back(body.substr(at, end - at));
    at = end + 2;
  }
  return reply;
}

// The values of a tag, in reply order; each line must carry a tag the client knows.
std::vector<std::string> Values(const TReplyText& reply, const std::string& tag) {
  std::vector<std::string> values;
  for (const std::string& line : reply.Lines) {
    std::string value;
    EXPECT_NE(ParseTagLine(line, value), 0) << line;
    if (line.compare(0, tag.size() + 2, "<" + tag + ">") == 0) values.push_back(value);
  }
  return values;
}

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
  room.Members = {1, 2, 3};
  room.ClassTitle = "Class five";
  web.AddRoom(room);
  standin::TRoom closed;
  closed.Id = 6;
  closed.RefuseText = "passerr";
  web.AddRoom(closed);
  const TUserRecord ann = LogIn(1, "ann"), bob = LogIn(2, "bob");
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
  EXPECT_EQ(Values(entry, "UserOutIP")[1], "16777343");  // 127.0.0.1 in network order

  TReplyText members = Get(web.BaseUrl() + standin::TRoomWebStandIn::kMembersPath + "?UserID=1");
  EXPECT_EQ(Values(members, "GroupUserListName"), (std::vector<std::string>{"Class five"}));
  EXPECT_EQ(Values(members, "UserID"), (std::vector<std::string>{"1", "2", "3"}));

  EXPECT_EQ(Values(Get(web.RoomUrl(6) + "&UserID=1"), "EnterGroupErr"), (std::vector<std::string>{"passerr"}));
  EXPECT_EQ(Values(Get(web.RoomUrl(0) + "&UserID=1"), "CurGroupID"), (std::vector<std::string>{"0"}));
  EXPECT_EQ(web.RoomUsers(5), (std::vector<int32_t>{2}));

  // A page the test scripts takes the service's place.
  web.Server().On(standin::TRoomWebStandIn::kRoomPath, standin::TextReply(standin::TagLine("UsersCount", "2000000000")));
  EXPECT_EQ(Values(Get(web.RoomUrl(5) + "&UserID=1"), "UsersCount"), (std::vector<std::string>{"2000000000"}));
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
