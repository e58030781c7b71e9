#include <gtest/gtest.h>

#include <memory>

#include "PartsTestClient.h"
#include "classcore/PeerProbes.h"
#include "net/UdpSocket.h"
#include "testing/ManualServices.h"
#include "testing/UdpStandIn.h"

using namespace vizu;
using vizu::testing::TPartsTestClient;

namespace {

const uint32_t kLoopback = net::TextToIp("127.0.0.1");
// Another loopback address: nothing on this machine sends from it here.
const uint32_t kElsewhere = net::TextToIp("127.0.0.2");

const THoleEntry* HoleOf(const THoleList& holes, int32_t userId) {
  for (int i = 0; i < holes.Count(); ++i)
    if (holes[i].UserId == userId) return &holes[i];
  return nullptr;
}

void KnowAt(TUserRecord& user, uint32_t ip, int port) {
  user.LocalIP = user.PublicIP = static_cast<int32_t>(ip);
  user.LocalPort = user.PublicPort = port;
}

// A client core's UDP side: its user table and its port.
struct TPeer {
  explicit TPeer(int32_t id) : Client(id), Probes(Client, net::TUdpSocket::DrawPort()) {
    KnowAt(Client.Own, kLoopback, Probes.LocalPort());
    Client.Received = [this](TIMPacket& p) { Probes.PacketReceived(p); };
  }
  TPartsTestClient Client;
  TPeerProbes Probes;
};

// A bare socket that speaks for whoever it likes.
struct TRawPeer {
  TRawPeer()
      : Socket(net::TUdpSocket::DrawPort(), [this](std::string_view data, uint32_t, int) {
          TIMPacketHeader h;
          if (UnpackHeader(data, h)) Received.push_back(h);
        }) {}
  void Send(int toPort, uint32_t type, int32_t sender, std::string data = {}) {
    TIMPacketHeader h;
    h.Type = type;
    h.Sender = sender;
    h.TotalLength = h.FragmentLength = static_cast<int16_t>(data.size());
    Socket.SendTo(kLoopback, toPort, PackHeader(h) + data);
  }
  std::vector<TIMPacketHeader> Received;
  net::TUdpSocket Socket;
};

TIMPacketHeader ChatHeader(int32_t from, int32_t to, size_t length) {
  TIMPacketHeader h;
  h.Type = 289;
  h.Sender = from;
  h.Target = to;
  h.TotalLength = static_cast<int32_t>(length);
  return h;
}

}  // namespace

// 768 from one core, 770 back, 771 to close: both ends hold the other's hole with the
// port it answered from, and chat then goes straight over UDP both ways.
TEST(PeerProbes, AProbeExchangeOpensTheHolesAndChatGoesDirect) {
  rtl::TManualServices services;
  TPeer a(5), b(6);
  KnowAt(a.Client.AddUser(6), kLoopback, b.Probes.LocalPort());
  KnowAt(b.Client.AddUser(5), kLoopback, a.Probes.LocalPort());
  EXPECT_FALSE(a.Probes.SendDirect(ChatHeader(5, 6, 2), "hi"));

  a.Probes.SendProbe(6, kProbeWithRecord);
  ASSERT_TRUE(services.RunUntil([&] {
    const THoleEntry *ab = HoleOf(a.Probes.Holes(), 6), *ba = HoleOf(b.Probes.Holes(), 5);
    return ab && ab->State == 0 && ba && ba->State == 0;
  }));
  EXPECT_EQ(HoleOf(a.Probes.Holes(), 6)->Port, b.Probes.LocalPort());
  EXPECT_EQ(HoleOf(b.Probes.Holes(), 5)->Port, a.Probes.LocalPort());

  ASSERT_TRUE(a.Probes.SendDirect(ChatHeader(5, 6, 2), "hi"));
  ASSERT_TRUE(b.Probes.SendDirect(ChatHeader(6, 5, 3), "yes"));
  ASSERT_TRUE(services.RunUntil([&] { return !a.Client.Dispatched.empty() && !b.Client.Dispatched.empty(); }));
  EXPECT_EQ(b.Client.Dispatched[0].Data, "hi");
  EXPECT_EQ(b.Client.Dispatched[0].Header.Sender, 5);
  EXPECT_EQ(a.Client.Dispatched[0].Data, "yes");

  // Only what users send each other: a server's message (20, forced log-out) from a
  // punched peer neither leaves nor comes in this way.
  TIMPacketHeader logOut = ChatHeader(6, 5, 0);
  logOut.Type = 20;
  EXPECT_FALSE(b.Probes.SendDirect(logOut, ""));
  TIMPacket forged;
  forged.Header = logOut;
  forged.IP = kLoopback;
  forged.Port = a.Probes.LocalPort();
  b.Probes.SendUdp(forged);
  ASSERT_TRUE(b.Probes.SendDirect(ChatHeader(6, 5, 4), "last"));  // arrives after it
  ASSERT_TRUE(services.RunUntil([&] { return a.Client.Dispatched.size() == 2; }));
  EXPECT_EQ(a.Client.Dispatched[1].Data, "last");

  // A minute without a word from the other end: back to the login server's way.
  services.Advance(61 * 1000);
  EXPECT_FALSE(a.Probes.SendDirect(ChatHeader(5, 6, 2), "hi"));
  // The user's notice forgets the hole.
  b.Probes.RemoveHole(5);
  EXPECT_EQ(HoleOf(b.Probes.Holes(), 5), nullptr);
  EXPECT_FALSE(b.Probes.ReachesDirectly(5));
}

TEST(PeerProbes, NoProbeGoesToAUserWithoutAPublicAddress) {
  rtl::TManualServices services;
  TPeer a(5);
  a.Client.AddUser(6);
  a.Probes.SendProbe(6, kProbeWithRecord);
  a.Probes.SendProbe(7, kProbeWithRecord);  // unknown
  EXPECT_EQ(a.Probes.Holes().Count(), 0);
}

// A stranger's 770 still gets its 771 and a hole; a 770 that names a known user but
// comes from elsewhere than that user's address opens no direct way to the user.
TEST(PeerProbes, AnswersFromStrangersOrOtherAddressesOpenNoDirectWay) {
  rtl::TManualServices services;
  TPeer a(5);
  KnowAt(a.Client.AddUser(6), kElsewhere, 4000);
  TRawPeer raw;
  raw.Send(a.Probes.LocalPort(), kProbeAnswer, 9);
  raw.Send(a.Probes.LocalPort(), kProbeAnswer, 6);
  ASSERT_TRUE(services.RunUntil([&] { return raw.Received.size() == 2; }));
  for (const TIMPacketHeader& h : raw.Received) {
    EXPECT_EQ(h.Type, kProbeAck);
    EXPECT_EQ(h.Sender, 5);
  }
  for (int32_t id : {9, 6}) {
    const THoleEntry* hole = HoleOf(a.Probes.Holes(), id);
    ASSERT_NE(hole, nullptr) << id;
    EXPECT_EQ(hole->State, 0);
    EXPECT_EQ(hole->Port, raw.Socket.LocalPort());
    EXPECT_FALSE(a.Probes.ReachesDirectly(id)) << id;
  }
  EXPECT_FALSE(a.Probes.SendDirect(ChatHeader(5, 6, 2), "hi"));

  // Nor does anyone get a message in who claims to be a user without the probes.
  raw.Send(a.Probes.LocalPort(), 289, 6, "hello");
  raw.Send(a.Probes.LocalPort(), kProbeAnswer, 9);  // answered after the chat was read
  ASSERT_TRUE(services.RunUntil([&] { return raw.Received.size() == 3; }));
  EXPECT_TRUE(a.Client.Dispatched.empty());
}

// Every 768 is answered with 770; its record is taken only when it is the sender's
// own, sent from an address the record names.
TEST(PeerProbes, AProbeRecordCountsOnlyForItsOwnSender) {
  rtl::TManualServices services;
  TPeer a(5);
  TRawPeer raw;
  struct TCase {
    int32_t sender, recordId;
    uint32_t recordIp;
    size_t bytes;
    bool taken;
  };
  const TCase cases[] = {
      {7, 7, kLoopback, kUserRecordSize, true},
      {7, 6, kLoopback, kUserRecordSize, false},  // another user's record
      {7, 7, kElsewhere, kUserRecordSize, false}, // naming an address it does not send from
      {7, 7, kLoopback, 100, false},              // too short to be a record
      {7, 5, kLoopback, kUserRecordSize, false},  // the own record
  };
  for (const TCase& c : cases) {
    TUserRecord record;
    record.UserId = c.recordId;
    record.Level = 3;
    KnowAt(record, c.recordIp, 4321);
    a.Client.ProbeRecords.clear();
    const size_t answers = raw.Received.size();
    raw.Send(a.Probes.LocalPort(), kProbeWithRecord, c.sender, rtl::PackRecord(record).substr(0, c.bytes));
    ASSERT_TRUE(services.RunUntil([&] { return raw.Received.size() == answers + 1; }));
    EXPECT_EQ(raw.Received.back().Type, kProbeAnswer);
    EXPECT_EQ(raw.Received.back().Target, c.sender);
    ASSERT_EQ(a.Client.ProbeRecords.size(), c.taken ? 1u : 0u) << c.recordId << " " << c.bytes;
    if (c.taken) {
      EXPECT_EQ(a.Client.ProbeRecords[0].PublicPort, 4321);
    }
  }
}

TEST(PeerProbes, TheRelayServersEchoGivesTheOwnOutsideAddress) {
  rtl::TManualServices services;
  standin::TUdpStandIn relay;
  TPeer a(5);
  a.Client.Own.PublicIP = a.Client.Own.PublicPort = 0;
  a.Probes.QueryOwnAddress("127.0.0.1", relay.Port());
  ASSERT_TRUE(services.RunUntil([&] { return a.Client.Own.PublicPort != 0; }));
  EXPECT_EQ(static_cast<uint32_t>(a.Client.Own.PublicIP), kLoopback);
  EXPECT_EQ(a.Client.Own.PublicPort, a.Probes.LocalPort());
  EXPECT_EQ(a.Probes.Holes().Count(), 0);
}
