// Three client cores in one process, each its own object with its own tables and
// connections, on the stand-in login server, relays and room web services.
#include <gtest/gtest.h>

#include <memory>

#include "classcore/ClientClass.h"
#include "StandInLogIn.h"
#include "foundation/AppGlobals.h"
#include "net/UdpSocket.h"
#include "rtl/Gbk.h"
#include "rtl/Installed.h"
#include "testing/ManualServices.h"
#include "testing/StandInServer.h"
#include "transporttesting/LoginStandIn.h"
#include "transporttesting/ManualWaits.h"

using namespace vizu;

namespace {

// One user's client and what reached its frame.
struct TUser {
  int32_t Id = 0;
  std::unique_ptr<TClientClass> Client;
  std::vector<std::string> Chat;  // caption and text
  std::vector<std::string> Events;
  int Profiles = 0;
  std::vector<std::shared_ptr<TRecordingRoomSession>> Sessions;
};

class ThreeClients : public ::testing::Test {
 protected:
  ThreeClients() {
    web.On("/ls_server_info/", standin::TextReply("<LSserverIP>127.0.0.1\r\n<LSserverPort>" +
                                                  std::to_string(servers.Login.Port()) + "\r\n"));
    web.On("/teachers", standin::TextReply("<TeacherCount>0\r\n"));
    web.On("/friends", standin::TextReply("<FriendCount>0\r\n"));
    servers.Login.SetDefaultUrls(web.Url("/teachers"), web.Url("/friends"), web.Url("/main"), web.Url("/my"));
    int32_t id = 11;
    for (TUser* u : {&ann, &bob, &eve}) {
      const std::string name = u == &ann ? "ann" : u == &bob ? "bob" : "eve";
      standin::TAccount a;
      a.Record.UserId = id;
      a.Record.UserName = name;
      a.Record.NickName = name + "-nick";
      a.Record.Level = u == &eve ? 8 : 3;
      a.Password = name + "-pw";
      a.Profile.Age = 20 + id;
      a.Profile.EMail = name + "@mivo.example";
      servers.Login.AddAccount(a);
      Make(*u, id++, name);
    }
  }
  ~ThreeClients() override {
    for (TUser* u : {&ann, &bob, &eve}) u->Client.reset();
    StopAllTCPClients();
    EXPECT_TRUE(services.RunUntil([] { return GetTCPClientCount() == 0; }));
  }

  void Make(TUser& u, int32_t id, const std::string& name) {
    u.Id = id;
    u.Client = std::make_unique<TClientClass>();
    TClientClass& c = *u.Client;
    standin::PointAtStandIns(c, web.Url(""), id, name);
    c.OnMessage = [&u](TClientClass*, const std::string& caption, const std::string* body, const TUserRecord&,
                       const TUserRecord&, int32_t) { u.Chat.push_back(caption + (body ? *body : "")); };
    c.OnUserEvent = [&u](int32_t code, const std::string& name, int32_t id) {
      u.Events.push_back(std::to_string(code) + " " + name + " " + std::to_string(id));
    };
    c.OnProfileReceived = [&u](TClientClass*) { ++u.Profiles; };
    c.RoomSessionFactory = [&u](TClientClass&, const TRoomSessionParams& p) {
      u.Sessions.push_back(std::make_shared<TRecordingRoomSession>(p));
      return u.Sessions.back();
    };
  }
  bool Until(const std::function<bool()>& pred) { return services.RunUntil(pred); }
  // Everyone on line, the contact lists in, and each knowing the other two.
  void LogInAll() {
    for (TUser* u : {&ann, &bob, &eve}) u->Client->LogIn();
    ASSERT_TRUE(Until([&] {
      for (TUser* u : {&ann, &bob, &eve})
        if (u->Client->LoginState != 2 || u->Client->RoomListBusy || u->Client->OtherCount() < 2) return false;
      return true;
    }));
  }

  rtl::TManualServices services;
  standin::TManualWaits pauses;
  rtl::TInstallScope<ITcpClientWaits> pausesScope{pauses};
  standin::TMessagingStandIns servers;
  standin::TStandInServer web;
  TUser ann, bob, eve;
};

}  // namespace

TEST_F(ThreeClients, LogInChatBefriendAndAskForAProfile) {
  LogInAll();
  EXPECT_EQ(servers.Login.LogIns(), 3);
  EXPECT_EQ(ann.Client->OwnUser.NickName, "ann-nick");
  EXPECT_NE(ann.Client->OwnUser.MachineId, bob.Client->OwnUser.MachineId);

  // Chat goes over the peer link; the sender sees its own line first.
  const std::string text = "hello bob";
  ann.Client->SendChatText(bob.Id, text.data(), static_cast<int32_t>(text.size()), 0);
  EXPECT_EQ(ann.Chat, std::vector<std::string>{rtl::Gbk("你说：") + text});
  ASSERT_TRUE(Until([&] { return !bob.Chat.empty(); }));
  EXPECT_EQ(bob.Chat[0], "ann-nick" + rtl::Gbk(" 说：") + text);
  EXPECT_TRUE(eve.Chat.empty());

  // A friend request and its acceptance.
  ann.Client->AddFriend(bob.Id);
  ASSERT_TRUE(Until([&] { return !bob.Events.empty(); }));
  EXPECT_EQ(bob.Events[0], "33 ann-nick 11");
  bob.Client->AcceptFriend(ann.Id);
  ASSERT_TRUE(Until([&] { return !ann.Events.empty(); }));
  EXPECT_EQ(ann.Events[0], "34 bob-nick 12");
  ASSERT_EQ(ann.Client->FriendCount(), 1);
  EXPECT_EQ(ann.Client->FriendList[0].UserId, bob.Id);

  // A profile asked of bob comes back from bob's own.
  eve.Client->RequestProfile(bob.Id);
  ASSERT_TRUE(Until([&] { return eve.Profiles == 1; }));
  const TUserProfile p = eve.Client->GetProfile(bob.Id);
  EXPECT_EQ(p.Age, 32);
  EXPECT_EQ(p.EMail, "bob@mivo.example");
  EXPECT_EQ(ann.Profiles + bob.Profiles, 0);
}

// The friend list names where each friend's UDP port is; a probe exchange opens the
// way, and chat then goes straight over UDP: no relay is asked for.
TEST_F(ThreeClients, ProbesOpenTheWayAndChatThenGoesOverUdp) {
  LogInAll();
  const std::string loopback = std::to_string(static_cast<int32_t>(net::TextToIp("127.0.0.1")));
  for (TUser* u : {&ann, &bob, &eve}) {
    std::string reply = "<FriendCount>2\r\n";
    for (TUser* f : {&ann, &bob, &eve}) {
      if (f == u) continue;
      const TUserRecord& r = f->Client->OwnUser;
      reply += "<User_ID>" + std::to_string(f->Id) + "\r\n<UserID>" + std::to_string(f->Id) + "\r\n<UserName>" +
               r.UserName + "\r\n<UserNickName>" + r.NickName + "\r\n<UserMsgListHandle>" +
               std::to_string(r.MachineId) + "\r\n<UserServerID>" + std::to_string(r.SessionId) +
               "\r\n<UserOutIP>" + loopback + "\r\n<UserOutPort>" + std::to_string(f->Client->Peers.LocalPort()) +
               "\r\n";
    }
    web.On("/friends/" + u->Client->UserName, standin::TextReply(reply));
    u->Client->FriendUrl = web.Url("/friends/" + u->Client->UserName);
  }
  // A refresh asked while another is on its way is turned away, as the user's click
  // would be, and the one on its way may still read the list from before: ask again
  // whenever a client is free and its list is not yet in.
  ASSERT_TRUE(Until([&] {
    bool in = true;
    for (TUser* u : {&ann, &bob, &eve}) {
      if (u->Client->FriendCount() == 2) continue;
      in = false;
      if (!u->Client->RoomListBusy) u->Client->RefreshContacts();
    }
    return in;
  }));

  ann.Client->Peers.SendProbe(bob.Id, 768);
  ASSERT_TRUE(Until([&] {
    return ann.Client->Peers.ReachesDirectly(bob.Id) && bob.Client->Peers.ReachesDirectly(ann.Id);
  }));
  EXPECT_FALSE(eve.Client->Peers.ReachesDirectly(ann.Id));

  const std::string text = "over udp";
  ann.Client->SendChatText(bob.Id, text.data(), static_cast<int32_t>(text.size()), 0);
  ASSERT_TRUE(Until([&] { return !bob.Chat.empty(); }));
  EXPECT_EQ(bob.Chat[0], "ann-nick" + rtl::Gbk(" 说：") + text);
  EXPECT_EQ(servers.Login.Count("MAC=GetRS"), 0);
  // Bob answers the same way.
  bob.Client->SendChatText(ann.Id, text.data(), static_cast<int32_t>(text.size()), 0);
  ASSERT_TRUE(Until([&] { return ann.Chat.size() == 2; }));
  EXPECT_EQ(servers.Login.Count("MAC=GetRS"), 0);
}

TEST_F(ThreeClients, ARoomReplyMakesTheSessionWithItsEighteenValues) {
  LogInAll();
  // The reply's entry of the own user carries the handle and server id of its log-in.
  const int32_t handle = eve.Client->OwnUser.MachineId, server = eve.Client->OwnUser.SessionId;
  ASSERT_NE(handle, 0);
  web.On("/room", standin::TextReply("<SelfUserID>13\r\n<CurGroupID>77\r\n<GroupName>Room 77\r\n<GroupType>7\r\n"
                                     "<GroupIP>10.1.0.1\r\n<GroupPort>7000\r\n<GroupIP_V>10.1.0.2\r\n"
                                     "<GroupPort_V>7001\r\n<GroupIP_A>10.1.0.3\r\n<GroupPort_A>7002\r\n"
                                     "<GroupHost>flv.mivo.example\r\n<GroupFLV1>/one\r\n<GroupFLV2>/two\r\n"
                                     "<GroupFLV3>/three\r\n<CustomHost>ignored\r\n<RightLevel>8\r\n"
                                     "<IsStudent>1\r\n<LessonId>4\r\n<UsersCount>1\r\n<User_ID>1\r\n"
                                     "<UserID>13\r\n<UserName>eve\r\n<UserMsgListHandle>" +
                                     std::to_string(handle) + "\r\n<UserServerID>" + std::to_string(server) + "\r\n"));
  SetCurrentRoomServerHost("rs.mivo.example");
  eve.Client->EnterRoomUrl(web.Url("/room?GroupID=77"));
  ASSERT_TRUE(Until([&] { return !eve.Sessions.empty(); }));
  TRoomSessionParams expected;
  expected.CustomHost = "rs.mivo.example";
  expected.GroupHost = "flv.mivo.example";
  expected.GroupFLV3 = "/three";
  expected.GroupFLV2 = "/two";
  expected.GroupFLV1 = "/one";
  expected.IsStudent = 1;
  expected.RightLevel = 8;
  expected.MessageHandle = handle;
  expected.ServerId = server;
  expected.UserId = 13;
  expected.RoomId = 77;
  expected.Password = "eve-pw";
  expected.GroupPort_A = 7002;
  expected.GroupIP_A = "10.1.0.3";
  expected.GroupPort_V = 7001;
  expected.GroupIP_V = "10.1.0.2";
  expected.GroupPort = 7000;
  expected.GroupIP = "10.1.0.1";
  EXPECT_EQ(eve.Sessions[0]->Params, expected);
  EXPECT_EQ(eve.Client->LessonId, 4);
  EXPECT_EQ(eve.Client->CurrentRoom().RoomId, 77);
  EXPECT_EQ(eve.Client->CurrentRoom().Kind, 7);
  EXPECT_TRUE(ann.Sessions.empty());
  EXPECT_TRUE(bob.Sessions.empty());
  SetCurrentRoomServerHost("");
}
