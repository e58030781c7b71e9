// The stand-in messaging servers, driven by the real clients of the wire.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/ByteRecord.h"
#include "rtl/Installed.h"
#include "rtl/Services.h"
#include "testing/ManualServices.h"
#include "transport/BaseUdpSocket.h"
#include "transport/LoginServerClient.h"
#include "transporttesting/LoginStandIn.h"
#include "transporttesting/ServerMessages.h"
#include "transporttesting/ManualWaits.h"

using namespace vizu;

namespace {

// The age follows from the id, 10 + 1 = 11 for ann and 10 + 2 = 12 for bob, so the age in a login
// event shows whose profile the server sent.
standin::TAccount Account(int32_t id, const std::string& name, const std::string& password) {
  standin::TAccount a;
  a.Record.UserId = id;
  a.Record.UserName = name;
  a.Record.NickName = name + "-nick";
  a.Record.Level = 3;
  a.Password = password;
  a.Profile.Age = 10 + id;
  return a;
}

// One user: a login-server client and what reached its events.
struct TUser {
  TIM_Mivo_LS_Client* Client = nullptr;  // frees itself once stopped
  std::vector<TUserRecord> Acks;
  // Login answers and notices share this one list in order of arrival, so a test can check the
  // sequence as well as the content.
  std::vector<std::string> Events;
  std::vector<std::pair<int32_t, std::string>> Chat;  // from whom, what
};

// Members are destroyed in reverse order of declaration, after TearDown has run. The installed
// scope refers to pauses and therefore has to stand after it.
class MessagingStandIns : public ::testing::Test {
 protected:
  // The clients' handlers hold references to the TUser members, so the count of clients has to
  // reach zero here, before those members are destroyed. Stopping alone is not enough: RunUntil
  // keeps the services going until the clients are gone.
  void TearDown() override {
    StopAllTCPClients();
    EXPECT_TRUE(services.RunUntil([] { return GetTCPClientCount() == 0; }));
  }
  // The handlers are set before Client->Start, so no early answer can be missed. They capture u by
  // reference, which means the TUser passed in has to outlive its client.
  void Start(TUser& u, int32_t id, const std::string& name, const std::string& password) {
    u.Client = new TIM_Mivo_LS_Client(nullptr, "127.0.0.1", servers.Login.Port(), id, name, password, "", "");
    // A login leaves two traces: the record in Acks, from which tests take the ids for addressing,
    // and a text in Events. The record goes in first, so a test that sees an entry in Events can
    // read Acks[0].
    u.Client->OnLogInAck = [&u](const TUserRecord& r, const TUserProfile& p, const std::string& teacher,
                                const std::string&, const std::string&, const std::string&) {
      u.Acks.push_back(r);
      u.Events.push_back("ack age " + std::to_string(p.Age) + " " + teacher);
    };
    u.Client->OnNoticeIn = [&u](const TUserRecord& r) { u.Events.push_back("in " + std::to_string(r.UserId)); };
    u.Client->OnNoticeOut = [&u](const TUserRecord& r) { u.Events.push_back("out " + std::to_string(r.UserId)); };
    // The text holds the other user's id and then ListKind, so "friend 1 1" means user 1 with
    // ListKind 1.
    u.Client->OnFriendNotice = [&u](const TUserRecord& r) {
      u.Events.push_back("friend " + std::to_string(r.UserId) + " " + std::to_string(r.ListKind));
    };
    u.Client->OnPeerMessage = [&u](int32_t from, IM_Mivo_Message_Class& m) {
      u.Chat.emplace_back(from, m.GetValue("Text"));
    };
    u.Client->Start();
  }
  bool Until(const std::function<bool()>& pred) { return services.RunUntil(pred); }
  // Builds a friend command for one particular login of the other user. The session and machine
  // ids come from that user's login answer, so the answer has to be in before this is called.
  static IM_Mivo_Message_Class Friend(const char* mac, int32_t from, const TUserRecord& to) {
    return standin::MakeMessage({{"MAC", mac},
                                 {"UID", std::to_string(from)},
                                 {"UIDR", std::to_string(to.UserId)},
                                 {"USID", std::to_string(to.SessionId)},
                                 {"UMH", std::to_string(to.MachineId)}});
  }

  rtl::TManualServices services;
  standin::TManualWaits pauses;
  // Puts the manual waits in place of ITcpClientWaits for as long as the fixture lives, before a
  // test starts its first client.
  rtl::TInstallScope<ITcpClientWaits> pausesScope{pauses};
  standin::TMessagingStandIns servers;
  // Fixture members: their events may still run while the clients stop.
  TUser ann, bob, eve, guest;
};

TEST_F(MessagingStandIns, AccountsLogInSeeEachOtherAndAWrongPasswordIsRefused) {
  servers.Login.AddAccount(Account(1, "ann", "a"));
  servers.Login.AddAccount(Account(2, "bob", "b"));
  servers.Login.SetDefaultUrls("http://t/", "http://f/", "", "");
  Start(ann, 1, "ann", "a");
  // Ann has to be on line before bob starts. This fixes the order of events checked below: she
  // gets "in 2" after her own answer, and he gets "in 1" after his.
  ASSERT_TRUE(Until([&] { return ann.Acks.size() == 1; }));
  // Eve uses bob's id with another password. She and bob are started together, so the refusal must
  // not disturb the valid login with the same id.
  Start(eve, 2, "bob", "wrong");
  Start(bob, 2, "bob", "b");
  // Waiting for the refusal count as well gives the next check its meaning: eve's empty list then
  // stands for a refused login and not for one still under way.
  ASSERT_TRUE(Until([&] { return bob.Events.size() == 2 && ann.Events.size() == 2 && servers.Login.Refused() == 1; }));
  EXPECT_TRUE(eve.Acks.empty());

  EXPECT_EQ(ann.Acks[0].UserName, "ann");
  EXPECT_EQ(ann.Acks[0].NickName, "ann-nick");
  EXPECT_EQ(ann.Acks[0].SessionId, standin::TLoginStandIn::kServerId);
  EXPECT_NE(ann.Acks[0].MachineId, bob.Acks[0].MachineId);
  // The 11 is ann's age from Account, and the address is the first one given to SetDefaultUrls,
  // which arrives as the teacher argument.
  EXPECT_EQ(ann.Events, (std::vector<std::string>{"ack age 11 http://t/", "in 2"}));
  EXPECT_EQ(bob.Events, (std::vector<std::string>{"ack age 12 http://t/", "in 1"}));
  EXPECT_EQ(servers.Login.Online(2)->MachineId, bob.Acks[0].MachineId);

  // A guest gets an id below 0.
  Start(guest, 0, "visitor", "");
  ASSERT_TRUE(Until([&] { return guest.Acks.size() == 1; }));
  EXPECT_EQ(guest.Acks[0].UserId, standin::TLoginStandIn::kFirstGuestId);

  // A user that goes away is announced to those on line.
  bob.Client->Stop();
  // Only the last event is compared, because the guest's login may have added one of its own to
  // ann's list. The list already holds two entries, so back() is valid.
  ASSERT_TRUE(Until([&] { return ann.Events.back() == "out 2"; }));
  EXPECT_FALSE(servers.Login.Online(2));
}

TEST_F(MessagingStandIns, FriendCommandsReachTheOtherUserAndRelaysCarryMessagesBothWays) {
  servers.Login.AddAccount(Account(1, "ann", "a"));
  servers.Login.AddAccount(Account(2, "bob", "b"));
  Start(ann, 1, "ann", "a");
  Start(bob, 2, "bob", "b");
  // Each login answer also adds an entry to Events, so once both Acks are filled the calls of
  // Events.back() below have something to read.
  ASSERT_TRUE(Until([&] { return ann.Acks.size() == 1 && bob.Acks.size() == 1; }));
  // These copies supply the session and machine ids that address the friend commands and the peer
  // messages.
  const TUserRecord a = ann.Acks[0], b = bob.Acks[0];

  ann.Client->SendMessage(Friend("AddFriend", 1, b));
  // The command reaches bob with ann's id and ListKind 1; his acceptance below reaches her with
  // his id and ListKind 2.
  ASSERT_TRUE(Until([&] { return bob.Events.back() == "friend 1 1"; }));
  bob.Client->SendMessage(Friend("AcceptFriend", 2, a));
  ASSERT_TRUE(Until([&] { return ann.Events.back() == "friend 2 2"; }));
  EXPECT_EQ(servers.Login.Friends(1), (std::vector<int32_t>{2}));

  // One GetRS names the relay to both; the answer goes over the link bob got from it.
  ann.Client->SendToPeer(2, b.SessionId, b.MachineId, standin::MakeMessage({{"MAC", "Chat"}, {"Text", "hi bob"}}));
  ASSERT_TRUE(Until([&] { return bob.Chat.size() == 1; }));
  EXPECT_EQ(bob.Chat[0], (std::pair<int32_t, std::string>{1, "hi bob"}));
  bob.Client->SendToPeer(1, a.SessionId, a.MachineId, standin::MakeMessage({{"MAC", "Chat"}, {"Text", "hi ann"}}));
  ASSERT_TRUE(Until([&] { return ann.Chat.size() == 1; }));
  EXPECT_EQ(ann.Chat[0], (std::pair<int32_t, std::string>{2, "hi ann"}));
  // Counted after both directions have been used: had bob asked for a relay of his own to answer,
  // the count would be 2.
  EXPECT_EQ(servers.Login.Count("MAC=GetRS"), 1);
}

TEST_F(MessagingStandIns, TheChatServersMessagesArriveWholeAtTheClientsUdpPort) {
  std::vector<TIMPacket> got;
  // Port 0 lets the system choose a free port; the sends below ask LocalPort for it.
  TIM_Mivo_Base_UDP_Socket client(0, [&](TIM_Mivo_Base_UDP_Socket&, TIMPacket& p) { got.push_back(p); });
  TUserRecord own;
  own.UserId = 7;
  own.UserName = "ann";
  TUserProfile profile;
  profile.UserId = 7;
  const std::string room(114, 'r');
  TUserRecord teacher;
  teacher.UserId = 9;
  struct TCase {
    uint32_t Type;
    std::string Data;
    // The expected sizes are sums of fixed parts. The login result is a user record of 364 bytes,
    // the room's 114 and the profile's 525, together 1003. The teacher list is a count of 4 bytes
    // and two records, 732. The room list ends in 50 bytes that make no whole room, and these have
    // to arrive too.
    size_t Size;
  } cases[] = {
      {standin::kLoginResult, standin::LoginResultData(own, room, &profile), 364 + 114 + 525},
      {standin::kServerText, "welcome", 7},
      {standin::kForcedLogOut, "", 0},
      {standin::kChatHost, standin::ChatHostData("chat.example.host", 8000, 8001), 79},
      {standin::kRoomList, room + room + room + std::string(50, 'x'), 3 * 114 + 50},
      {standin::kTeacherList, standin::TeacherListData({teacher, teacher}), 4 + 2 * 364},
      {standin::kRoomDescription, standin::RoomDescriptionData(5, "a room"), 255},
  };
  for (const TCase& c : cases) servers.Login.SendServerMessage(client.LocalPort(), c.Type, 7, c.Data);
  // The packets are matched to the cases by index, so they are expected in the order sent. The
  // equal sizes asserted here also keep cases[i] within its bounds.
  ASSERT_TRUE(services.RunUntil([&] { return got.size() == std::size(cases); }));
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].Header.Type, cases[i].Type);
    EXPECT_EQ(got[i].Header.Sender, 0);
    // The 7 is the third argument given to SendServerMessage above.
    EXPECT_EQ(got[i].Header.Target, 7);
    EXPECT_EQ(got[i].Data.size(), cases[i].Size);
    EXPECT_EQ(got[i].Port, servers.Login.ChatUdpPort());
  }
  TUserRecord back;
  ASSERT_TRUE(UnpackUserRecord(got[0].Data, back));
  EXPECT_EQ(back.UserName, "ann");
  // The host field starts 25 bytes into the data, and the two ports follow it as 32-bit numbers.
  rtl::TByteReader host(std::string_view(got[3].Data).substr(25));
  EXPECT_EQ(host.ShortString(21), "chat.example.host");
  EXPECT_EQ(host.I32(), 8000);
  EXPECT_EQ(host.I32(), 8001);
  // A number of 4 bytes and a text field of 251 bytes make up the 255 expected above.
  rtl::TByteReader description(got[6].Data);
  EXPECT_EQ(description.I32(), 5);
  EXPECT_EQ(description.ShortString(251), "a room");
}

}  // namespace
