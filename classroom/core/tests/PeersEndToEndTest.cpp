#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "classcore/ClientClass.h"
#include "net/UdpSocket.h"
#include "rtl/Gbk.h"
#include "rtl/Installed.h"
#include "testing/ManualServices.h"
#include "testing/StandInServer.h"
#include "transport/TcpClientBase.h"
#include "transporttesting/LoginStandIn.h"
#include "transporttesting/ManualWaits.h"

using namespace vizu;

namespace {

// Signed, because the records compare addresses as int32_t and the friend list below prints them
// in that same form.
const int32_t kLoopbackValue = static_cast<int32_t>(net::TextToIp("127.0.0.1"));

// A client that counts the chat text its UDP port brought.
class TWatchedClient : public TClientClass {
 public:
  void MessageReady(TIMPacket& Packet) override {
    if (Packet.Header.Type == 289) ++UdpChats;
    TClientClass::MessageReady(Packet);
  }
  int UdpChats = 0;
  std::vector<std::string> Chats;  // caption and body
};

// Three users on the stand-in servers, each the others' friend: the friend list
// service gives each of them the others' addresses, as the real one knows them.
class PeersEndToEnd : public ::testing::Test {
 protected:
  static constexpr int32_t kIds[3] = {11, 12, 13};

  PeersEndToEnd() {
    for (int i = 0; i < 3; ++i) {
      clients[i] = std::make_unique<TWatchedClient>();
      TWatchedClient& c = *clients[i];
      c.Endpoints.UserServiceUrl = web.Url("");
      c.Endpoints.ChatServiceUrl = web.Url("");
      c.Endpoints.UdpEchoHost = "127.0.0.1";
      c.Endpoints.UdpEchoPort = servers.RelayUdp.Port();
      // Holds a reference to the client, which stays good because the unique_ptr keeps it at one
      // address. The body may be null, and then the caption stands alone.
      c.OnMessage = [&c](TClientClass*, const std::string& caption, const std::string* body, const TUserRecord&,
                         const TUserRecord&, int32_t) { c.Chats.push_back(caption + (body ? *body : "")); };
      standin::TAccount account;
      account.Record.UserId = kIds[i];
      account.Record.UserName = "user" + std::to_string(kIds[i]);
      account.Password = "pw";
      account.FriendUrl = web.Url("/friends" + std::to_string(kIds[i]));
      account.TeacherUrl = web.Url("/teachers");
      servers.Login.AddAccount(account);
    }
    web.On("/ls_server_info/", standin::TextReply("<LSserverIP>127.0.0.1\r\n<LSserverPort>" +
                                                  std::to_string(servers.Login.Port()) + "\r\n"));
    web.On("/teachers", standin::TextReply("<TeacherCount>0\r\n"));
    // A second loop, because each reply names the UDP ports of the other two clients, and those
    // are known only once all three have been built.
    for (int i = 0; i < 3; ++i) {
      std::string reply = "<FriendCount>2\r\n";
      for (int j = 0; j < 3; ++j) {
        if (j == i) continue;
        const std::string port = std::to_string(clients[j]->Peers.LocalPort());
        reply += "<User_ID>" + std::to_string(j + 1) + "\r\n<UserID>" + std::to_string(kIds[j]) +
                 "\r\n<UserName>user" + std::to_string(kIds[j]) + "\r\n<UserInIP>" + std::to_string(kLoopbackValue) +
                 "\r\n<UserInPort>" + port + "\r\n<UserOutIP>" + std::to_string(kLoopbackValue) +
                 "\r\n<UserOutPort>" + port + "\r\n";
      }
      web.On("/friends" + std::to_string(kIds[i]), standin::TextReply(reply));
    }
  }
  ~PeersEndToEnd() override {
    for (auto& c : clients) c.reset();
    StopAllTCPClients();
    EXPECT_TRUE(services.RunUntil([] { return GetTCPClientCount() == 0; }));
  }

  // One after another, each with its friends and its outside address in hand.
  void LogInAll() {
    for (int i = 0; i < 3; ++i) {
      TWatchedClient& c = *clients[i];
      c.OwnUser.UserId = kIds[i];
      c.UserName = "user" + std::to_string(kIds[i]);
      c.Password = "pw";
      c.LogIn();
      // The next client starts only when this one has both friends and the echo server's answer,
      // which fills in PublicPort.
      ASSERT_TRUE(services.RunUntil([&] { return c.FriendCount() == 2 && c.OwnUser.PublicPort != 0; }));
      EXPECT_EQ(c.OwnUser.PublicIP, kLoopbackValue);
      EXPECT_EQ(c.OwnUser.PublicPort, c.Peers.LocalPort());
    }
  }
  bool HoleOpen(int from, int to) {
    const THoleList& holes = clients[from]->Peers.Holes();
    // The first entry with the user's id decides: it must have State 0 and the port the other
    // client really listens on.
    for (int k = 0; k < holes.Count(); ++k)
      if (holes[k].UserId == kIds[to]) return holes[k].State == 0 && holes[k].Port == clients[to]->Peers.LocalPort();
    return false;
  }

  rtl::TManualServices services;
  standin::TManualWaits pauses;
  rtl::TInstallScope<ITcpClientWaits> pausesScope{pauses};
  standin::TStandInServer web;
  standin::TMessagingStandIns servers;
  std::unique_ptr<TWatchedClient> clients[3];
};

}  // namespace

// The first words between two users go over their peer link; once the probes went
// through (768, 770, 771), the next go straight over UDP, both ways.
TEST_F(PeersEndToEnd, ProbesOpenTheHolesAndChatMovesToUdp) {
  LogInAll();
  TWatchedClient &a = *clients[0], &b = *clients[1];
  // The third argument is the text's length: 5 for hello and again, 4 for back.
  a.SendChatText(12, "hello", 5, 0);
  ASSERT_TRUE(services.RunUntil([&] { return !b.Chats.empty(); }));
  EXPECT_EQ(b.Chats[0], "user11" + rtl::Gbk(" 说：") + "hello");
  EXPECT_EQ(b.UdpChats, 0);
  EXPECT_GE(servers.Login.Count("MAC=GetRS"), 1);

  // Three probes cover the three pairs 11-12, 11-13 and 12-13. Each exchange opens the hole at
  // both ends, so the wait below asks for all six directions.
  a.Peers.SendProbe(12, kProbeWithRecord);
  a.Peers.SendProbe(13, kProbeWithRecord);
  clients[1]->Peers.SendProbe(13, kProbeWithRecord);
  ASSERT_TRUE(services.RunUntil([&] {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        if (i != j && !HoleOpen(i, j)) return false;
    return true;
  }));

  a.SendChatText(12, "again", 5, 0);
  b.SendChatText(11, "back", 4, 0);
  // Exactly 1 on each side: hello went over the peer link and left the count at 0.
  ASSERT_TRUE(services.RunUntil([&] { return b.UdpChats == 1 && a.UdpChats == 1; }));
  EXPECT_EQ(b.Chats.back(), "user11" + rtl::Gbk(" 说：") + "again");
  EXPECT_EQ(a.Chats.back(), "user12" + rtl::Gbk(" 说：") + "back");
}
