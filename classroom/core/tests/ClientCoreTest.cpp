#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "classcore/ClientClass.h"
#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"
#include "rtl/Installed.h"
#include "testing/ManualServices.h"
#include "testing/StandInServer.h"
#include "transporttesting/LoginStandIn.h"
#include "transport/TcpClientBase.h"
#include "transporttesting/ManualWaits.h"

using namespace vizu;

namespace {

std::string Binary(uint32_t type, int32_t sender, int32_t target, const std::string& data) {
  TIMPacketHeader h;
  h.Type = type;
  h.TotalLength = static_cast<int32_t>(data.size());
  h.Sender = sender;
  h.Target = target;
  return PackHeader(h) + data;
}

IM_Mivo_Message_Class PeerMessageOf(const std::string& binary) {
  IM_Mivo_Message_Class m;
  m.SetBinary(binary.data(), static_cast<int32_t>(binary.size()));
  return m;
}

TUserRecord User(int32_t id, const std::string& name, int32_t room = 0) {
  TUserRecord r;
  r.UserId = id;
  r.UserName = name;
  r.GroupId = room;
  r.MachineId = id * 10;
  r.SessionId = id * 100;
  return r;
}

TRoomRecord Room(int32_t id) {
  TRoomRecord r;
  r.RoomId = id;
  r.Name = "room" + std::to_string(id);
  return r;
}

// A client on the stand-in web services, with what it tells its frame.
class ClientCore : public ::testing::Test {
 protected:
  ClientCore() {
    client.Endpoints.UserServiceUrl = web.Url("");
    client.Endpoints.ChatServiceUrl = client.Endpoints.UserServiceUrl;
    client.Endpoints.LoginServerHost = "127.0.0.1";
    client.ResetSession();
    client.OnStatusText = [this](TClientClass*, const std::string& t) { statusTexts.push_back(t); };
    client.OnLoginFailed = [this](TClientClass*, TLogoutReason& r) { failures.push_back(r.Reason); };
    client.OnLoggedOut = [this](TClientClass*, TLogoutReason& r) { logouts.push_back(r.Reason); };
    client.OnRoomData = [this](TClientClass*, TIMPacket& p) { roomData.push_back(p); };
    client.OnUserEvent = [this](int32_t code, const std::string&, int32_t id) {
      userEvents.push_back(std::to_string(code) + ":" + std::to_string(id));
    };
    client.RoomSessionFactory = [this](TClientClass&, const TRoomSessionParams& p) {
      sessions.push_back(std::make_shared<TRecordingRoomSession>(p));
      return sessions.back();
    };
  }
  ~ClientCore() override {
    StopAllTCPClients();
    EXPECT_TRUE(services.RunUntil([] { return GetTCPClientCount() == 0; }));
  }

  void Peer(const std::string& binary) {
    auto m = PeerMessageOf(binary);
    client.PeerMessage(m);
  }
  // Logged in by a server text, as a server may do without a login reply.
  void LoggedIn(int32_t ownId = 7) {
    client.OwnUser.UserId = ownId;
    Peer(Binary(18, 0, ownId, "hello"));
    ASSERT_EQ(client.LoginState, 2);
  }
  // In room 5 with a recording session.
  void InRoom() {
    LoggedIn();
    web.On("/room", standin::TextReply("<SelfUserID>7\r\n<CurGroupID>5\r\n<GroupName>five\r\n"));
    client.EnterRoomUrl(web.Url("/room?GroupID=5"));
    ASSERT_TRUE(services.RunUntil([&] { return !sessions.empty(); }));
  }
  TRecordingRoomSession& Session() { return *sessions.back(); }

  rtl::TManualServices services;
  standin::TManualWaits pauses;
  rtl::TInstallScope<ITcpClientWaits> pausesScope{pauses};
  standin::TStandInServer web;
  TClientClass client;
  std::vector<std::shared_ptr<TRecordingRoomSession>> sessions;
  std::vector<std::string> statusTexts, userEvents;
  std::vector<int32_t> failures, logouts;
  std::vector<TIMPacket> roomData;
};

}  // namespace

// ---- binary messages

TEST_F(ClientCore, RoomDataGoesAsItsTypePlusTheRoomBaseAndComesBackAsItsCode) {
  InRoom();
  const std::string points(100, 'p');
  client.SendRoomData(128, points.data(), 100);
  ASSERT_EQ(Session().SentBinaries().size(), 1u);
  const std::string sent = Session().SentBinaries()[0];
  ASSERT_EQ(sent.size(), 130u);
  EXPECT_EQ(rtl::GetI32(sent.data()), 65664);
  EXPECT_EQ(rtl::GetI32(sent.data() + 18), 7);  // the own id as sender
  EXPECT_EQ(Session().Requests().back(), "SendMessage 126 kind 1 number 0");

  // Another user's board data comes back through the room's commands.
  std::string other = sent;
  rtl::PutI32(other.data() + 18, 9);
  auto m = PeerMessageOf(other);
  Session().OnRoomCommand(m);
  ASSERT_EQ(roomData.size(), 1u);
  EXPECT_EQ(roomData[0].Header.Type % 65536, 128u);
  EXPECT_EQ(roomData[0].Data, points);

  // The size bound: 39,969 data bytes go, 39,970 not.
  const std::string big(39970, 'b');
  client.SendRoomData(128, big.data(), 39969);
  client.SendRoomData(128, big.data(), 39970);
  ASSERT_EQ(Session().SentBinaries().size(), 2u);
  EXPECT_EQ(Session().SentBinaries()[1].size(), 39999u);
}

TEST_F(ClientCore, APeerBinaryPartShorterThanAHeaderIsIgnored) {
  client.OwnUser.UserId = 7;
  const std::string text = Binary(18, 0, 7, "");
  Peer(text.substr(0, 29));
  EXPECT_EQ(client.LoginState, 0);
  // A header announcing more data than follows is dropped as well.
  std::string longer = Binary(18, 0, 7, "abc");
  Peer(longer.substr(0, 32));
  EXPECT_EQ(client.LoginState, 0);
  Peer(text);
  EXPECT_EQ(client.LoginState, 2);
}

TEST_F(ClientCore, TablesFilledByWireCountsHoldOnlyWhatTheMessageCarries) {
  LoggedIn();
  // A room list of 3 rooms and 50 extra bytes.
  std::string rooms;
  for (int32_t id : {1, 2, 3}) rooms += PackRoomRecord(Room(id));
  Peer(Binary(34, 0, 7, rooms + std::string(50, 'x')));
  EXPECT_EQ(client.RoomCount, 2);
  ASSERT_GE(client.RoomTable.size(), 3u);
  EXPECT_EQ(client.RoomTable[0].RoomId, 1);
  EXPECT_EQ(client.RoomTable[2].RoomId, 3);

  // A teacher list announcing two billion records with one aboard stores one.
  std::string teachers(4, '\0');
  rtl::PutI32(teachers.data(), 2000000000);
  teachers += rtl::PackRecord(User(40, "t"));
  Peer(Binary(66, 0, 7, teachers + std::string(100, 'y')));
  ASSERT_EQ(client.TeacherCount(), 1);
  EXPECT_EQ(client.TeacherList[0].UserId, 40);
  rtl::PutI32(teachers.data(), -5);
  Peer(Binary(66, 0, 7, teachers));
  EXPECT_EQ(client.TeacherCount(), 0);

  // A friend list announcing two billion entries with one aboard reserves nothing more.
  web.On("/friends", standin::TextReply("<FriendCount>2000000000\r\n<User_ID>1\r\n<UserID>20\r\n<UserName>f\r\n"));
  client.FriendUrl = web.Url("/friends");
  client.RefreshContacts();
  ASSERT_TRUE(services.RunUntil([&] { return client.FriendCount() == 1; }));
  EXPECT_EQ(client.FriendList[0].UserName, "f");

  // A room removal in the middle keeps the others in order.
  rooms.clear();
  for (int32_t id : {10, 1, 2, 3, 4, 5}) rooms += PackRoomRecord(Room(id));
  Peer(Binary(34, 0, 7, rooms));
  Peer(Binary(275, 0, 7, PackRoomRecord(Room(3))));
  ASSERT_EQ(client.RoomCount, 4);
  for (int32_t i = 1; i <= 4; ++i) EXPECT_EQ(client.RoomTable[i].RoomId, std::vector<int32_t>({1, 2, 4, 5})[i - 1]);
}

TEST_F(ClientCore, ServerMessagesChangeTheListsTheirTypesName) {
  LoggedIn();
  client.OwnUser.GroupId = 5;
  // A log-in result while logged in changes nothing.
  TUserRecord other = User(7, "someone else");
  Peer(Binary(2, 0, 7, rtl::PackRecord(other) + PackRoomRecord(Room(9))));
  EXPECT_EQ(client.OwnUser.UserName, "");
  // Friends come by the friend-added message; a second one for the same user is no news.
  Peer(Binary(531, 0, 7, rtl::PackRecord(User(20, "friend", 6))));
  Peer(Binary(531, 0, 7, rtl::PackRecord(User(20, "friend", 6))));
  ASSERT_EQ(client.FriendCount(), 1);
  EXPECT_EQ(userEvents, std::vector<std::string>{"34:20"});
  // A user coming on line in another room is a friend's news, not the room's.
  TUserRecord online = User(20, "friend renamed", 6);
  Peer(Binary(257, 0, 7, rtl::PackRecord(online)));
  EXPECT_EQ(client.FriendList[0].UserName, "friend renamed");
  EXPECT_EQ(client.RoomUsers.Count(), 0);
  online.GroupId = 5;
  Peer(Binary(257, 0, 7, rtl::PackRecord(online)));
  EXPECT_EQ(client.RoomUsers.Count(), 1);
  // A record of the wrong size is dropped.
  Peer(Binary(257, 0, 7, rtl::PackRecord(User(21, "x", 5)) + "!"));
  EXPECT_EQ(client.RoomUsers.Count(), 1);
  // The server's log-out ends the session with reason 4.
  Peer(Binary(20, 0, 7, ""));
  EXPECT_EQ(logouts, std::vector<int32_t>{4});
  EXPECT_EQ(client.LoginState, 0);
  EXPECT_EQ(client.FriendCount(), 0);
  EXPECT_EQ(client.OwnUser.GroupId, -1);
}

// ---- rooms

TEST_F(ClientCore, ARoomEntryAsksWithTheVersionAndASecondQuickOneIsRefused) {
  LoggedIn();
  auto gate = web.NewGate();
  standin::TReply held = standin::TextReply("<CurGroupID>0\r\n");
  held.HoldHead = gate;
  web.On("/room", held);
  client.EnterRoomUrl(web.Url("/room?GroupID=5"));
  client.EnterRoomUrl(web.Url("/room?GroupID=6"));
  EXPECT_EQ(statusTexts.back(), rtl::Gbk("正在刷新教室列表，请稍候。"));
  gate->Open();
  ASSERT_TRUE(web.WaitForRequests(1));
  ASSERT_TRUE(services.RunUntil([&] { return client.RoomListBusy == 0; }));
  ASSERT_EQ(web.Requests().size(), 1u);
  const std::string target = web.Requests()[0].Target;
  const std::string tail = "&CurVersion=9.00094&clientAgent=MivoClient/9.00094";
  EXPECT_EQ(target, "/room?GroupID=5&UserID=7" + tail);
  EXPECT_TRUE(sessions.empty());  // CurGroupID 0 makes no session
}

TEST_F(ClientCore, TheReplayPositionIsClampedAndSentOnlyWhenItChanges) {
  InRoom();
  client.SetReplayPosition(1500);
  client.SetReplayPosition(1000);
  std::vector<std::string> sent;
  for (const auto& r : Session().Requests())
    if (r.rfind("SendValue", 0) == 0) sent.push_back(r);
  EXPECT_EQ(sent, (std::vector<std::string>{"SendValue Scroll_Pos Scroll_Step=1000"}));
  EXPECT_EQ(client.ReplayPosition, 1000);
}

// ---- user cards

TEST_F(ClientCore, TheFiftyFirstRecentContactPushesTheOldestOut) {
  LoggedIn();
  for (int32_t id = 101; id <= 151; ++id) Peer(Binary(279, 0, 7, rtl::PackRecord(User(id, "u"))));
  ASSERT_EQ(client.RecentCount(), 50);
  EXPECT_EQ(client.RecentList.front().UserId, 151);
  EXPECT_EQ(client.RecentList.back().UserId, 102);  // 101 dropped out
  // One already listed moves to the front; a nameless one is named.
  Peer(Binary(279, 0, 7, rtl::PackRecord(User(120, ""))));
  ASSERT_EQ(client.RecentCount(), 50);
  EXPECT_EQ(client.RecentList.front().UserId, 120);
  EXPECT_EQ(client.RecentList.front().UserName, rtl::Gbk("未知用户"));
  EXPECT_EQ(client.RecentList[1].UserId, 151);
}

// ---- log-in

TEST_F(ClientCore, TheServerInfoNamesTheLoginServerElseTheDefaultOnPort80) {
  standin::TLoginStandIn ls;
  web.On("/ls_server_info/",
         std::vector<standin::TReply>{standin::TextReply("<LSserverIP>127.0.0.1\r\n<LSserverPort>" +
                                                         std::to_string(ls.Port()) + "\r\n"),
                                      standin::TextReply("nothing to see\r\n")});
  client.UserName = "learner";
  client.OwnUser.UserId = 7;
  client.LogIn();
  ASSERT_TRUE(services.RunUntil([&] { return ls.Count("MAC=LogIn") == 1; }));
  ASSERT_NE(client.LoginServer, nullptr);
  EXPECT_EQ(client.LoginServer->Port(), ls.Port());

  // Two log-ins in a row leave one connection: the first is stopped and says so.
  client.Endpoints.LoginServerHost = "login.invalid";
  client.LogIn();
  EXPECT_EQ(client.LoginServer, nullptr);
  ASSERT_TRUE(services.RunUntil([&] { return client.LoginServer != nullptr; }));
  EXPECT_EQ(client.LoginServer->Host(), "login.invalid");
  EXPECT_EQ(client.LoginServer->Port(), 80);
  EXPECT_NE(std::find(statusTexts.begin(), statusTexts.end(), "socketmsg :TClientClass.Login Disconnect"),
            statusTexts.end());
  ASSERT_TRUE(services.RunUntil([&] { return GetTCPClientCount() == 1; }));
}

// A guest takes the id its login reply gives; a reply naming a registered user is
// not its own, one of its own with a new handle updates the handle.
TEST_F(ClientCore, AGuestAcceptsOnlyAGuestsLoginReply) {
  standin::TLoginStandIn ls;
  web.On("/ls_server_info/", standin::TextReply("<LSserverPort>" + std::to_string(ls.Port()) + "\r\n"));
  client.Endpoints.LoginServerHost = "127.0.0.1";
  client.UserName = "visitor";
  client.LogIn();
  ASSERT_TRUE(services.RunUntil([&] { return client.LoginState == 2; }));
  EXPECT_EQ(client.OwnUser.UserId, standin::TLoginStandIn::kFirstGuestId);
  const int32_t handle = client.OwnUser.MachineId;
  ls.Reply({{"MAC", "LogInAck"}, {"UID", "55"}, {"UMH", "999"}});
  ls.Reply({{"MAC", "NoticeIn"}, {"UID", "60"}});  // handled after it
  ASSERT_TRUE(services.RunUntil([&] { return client.OtherCount() == 1; }));
  EXPECT_EQ(client.OwnUser.MachineId, handle);
  ls.Reply({{"MAC", "LogInAck"}, {"UID", std::to_string(client.OwnUser.UserId)}, {"UMH", "777"}, {"USID", "3"}});
  ASSERT_TRUE(services.RunUntil([&] { return client.OwnUser.MachineId != handle; }));
  EXPECT_EQ(client.OwnUser.MachineId, 777);
  EXPECT_EQ(client.OwnUser.SessionId, 3);
  EXPECT_EQ(client.OwnUser.UserName, "visitor");
}

TEST_F(ClientCore, AFailedServerInfoIsALoginFailureOfReasonFive) {
  web.On("/ls_server_info/", standin::TextReply("", 500));
  client.LogIn();
  ASSERT_TRUE(services.RunUntil([&] { return !failures.empty(); }));
  EXPECT_EQ(failures, std::vector<int32_t>{5});
  EXPECT_EQ(client.LoginServer, nullptr);
  EXPECT_EQ(client.LoginState, 0);
}

// ---- threads

// The login server's thread asks whether it may reconnect while the main thread
// leaves the room: the session it asks stays whole until it is done with it.
TEST_F(ClientCore, TheReconnectQuestionOutlivesTheRoomSessionItAsks) {
  InRoom();
  std::weak_ptr<TRecordingRoomSession> session = sessions.back();
  std::atomic<bool> inside{false}, release{false};
  Session().WhileConnectingAsked = [&] {
    inside = true;
    standin::Eventually([&] { return release.load(); });
  };
  sessions.clear();
  bool answer = false;
  std::thread loginThread([&] { answer = client.CanReconnectLoginServer(3000); });
  ASSERT_TRUE(standin::Eventually([&] { return inside.load(); }));
  client.CloseRoomSession();
  release = true;
  loginThread.join();
  EXPECT_TRUE(answer);
  EXPECT_TRUE(session.expired());
  EXPECT_TRUE(client.CanReconnectLoginServer(3000));
}
