#include "transport/PeerLink.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "net/UdpSocket.h"
#include "rtl/ByteRecord.h"
#include "testing/ManualServices.h"
#include "testing/TcpStandIn.h"
#include "testing/UdpStandIn.h"
#include "transport/LoginServerClient.h"
#include "transporttesting/RelayStandIn.h"

using namespace vizu;

namespace {

using standin::TRelayStandIn;

// Builds a packet that is a single whole fragment, its total length equal to its fragment length.
// The number is stored twice: a receiving end reads it from the packed header through NumberOf,
// while the probe tests read the message's Number field.
IM_Mivo_Message_Class Media(int32_t kind, uint32_t number, size_t dataBytes = 100) {
  TIMPacketHeader h;
  h.Type = 65664;
  h.Number = number;
  h.TotalLength = static_cast<int32_t>(dataBytes);
  h.FragmentLength = static_cast<int16_t>(dataBytes);
  std::string binary = PackHeader(h) + std::string(dataBytes, 'v');
  IM_Mivo_Message_Class m;
  m.SetBinary(binary.data(), static_cast<int32_t>(binary.size()));
  m.Kind = kind;
  m.Number = number;
  return m;
}

// A header that cannot be unpacked gives 0, so tests that read received packets this way use
// numbers from 1 up.
uint32_t NumberOf(const IM_Mivo_Message_Class& m) {
  TIMPacketHeader h;
  return UnpackHeader(m.Binary(), h) ? h.Number : 0;
}

// One datagram from an address neither end announced, in the receive buffer once this returns.
void SendFromStranger(int port, const std::string& datagram) {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  ::close(fd);
}

class PeerLink : public ::testing::Test {
 protected:
  // Every relay link the test started has ended and freed itself.
  ~PeerLink() override {
    StopAllTCPClients();
    EXPECT_TRUE(services_.RunUntil([this] { return GetTCPClientCount() == before_; }));
  }
  rtl::TManualServices services_;
  // The client count is not tied to one fixture, so the end is measured against its value at
  // construction.
  const int32_t before_ = GetTCPClientCount();
  TRelayStandIn relay_, mediaRelay_;
  standin::TUdpStandIn relayUdp_;
};

// The link's OnMessage callback keeps a reference to its TEnd, so the object must stay where it is
// while the link lives.
struct TEnd {
  std::unique_ptr<TIM_Mivo_TRS_Client> Link;
  std::vector<uint32_t> Got;  // numbers of the media packets received
  std::vector<std::string> Texts;
};

TEST_F(PeerLink, TwoEndsPunchAndMoveMediaFromTheRelayToUdp) {
  TEnd a, b;
  auto make = [&](TEnd& end, int32_t remote, int32_t local) {
    end.Link = std::make_unique<TIM_Mivo_TRS_Client>(nullptr, "127.0.0.1", relay_.Port(), relayUdp_.Port(), "127.0.0.1",
                                                     mediaRelay_.Port(), remote, local);
    end.Link->OnMessage = [&end](int32_t, IM_Mivo_Message_Class& m) {
      if (m.Binary().empty()) end.Texts.push_back(m.GetValue("MAC"));
      else end.Got.push_back(NumberOf(m));
    };
  };
  make(a, 2, 1);
  make(b, 1, 2);

  // The first frame goes by relay and starts the punch on both sides.
  a.Link->SendMessage(Media(2, 1));
  ASSERT_TRUE(services_.RunUntil([&] { return a.Link->UdpWorking() && b.Link->UdpWorking(); }));
  ASSERT_TRUE(services_.RunUntil([&] { return b.Got.size() == 1; }));
  // One media packet went through the relay, the frame sent before UDP worked. The same total
  // further down shows that later media stayed off it.
  EXPECT_EQ(relay_.Count(1, "binary"), 1u);

  // Now media goes by UDP, in both directions; a packet of 7,970 data bytes is too big.
  a.Link->SendMessage(Media(2, 2));
  // With its 30-byte header this makes 8,000 bytes, and the next one 7,999. The larger is dropped
  // rather than relayed: it is missing from a.Got and the relay count does not rise.
  b.Link->SendMessage(Media(3, 7970, 7970));
  b.Link->SendMessage(Media(3, 7969, 7969));
  ASSERT_TRUE(services_.RunUntil([&] { return b.Got.size() == 2 && a.Got.size() == 1; }));
  EXPECT_EQ(b.Got, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(a.Got, (std::vector<uint32_t>{7969}));
  EXPECT_EQ(relay_.Count(1, "binary") + relay_.Count(2, "binary"), 1u);

  // A stranger's punch, punch reply and data change nothing, and the first pieces of
  // packets it begins are not even kept.
  TIMPacketHeader h;
  for (uint32_t type : {kUdpPunch, kUdpPunchReply, 65664u}) {
    h.Type = type;
    h.Number = 666;
    SendFromStranger(a.Link->LocalUdpPort(), PackHeader(h));
  }
  // Now pieces of unfinished packets, 100 bytes out of 2,000. If they were kept, forty groups
  // would be waiting when PendingUdpGroups is read.
  h.TotalLength = 2000;
  h.FragmentLength = 100;
  for (uint32_t n = 1; n <= 40; ++n) {
    h.Number = n;
    SendFromStranger(a.Link->LocalUdpPort(), PackHeader(h) + std::string(100, 's'));
  }
  b.Link->SendMessage(Media(3, 3));  // arrives after the stranger's datagrams
  ASSERT_TRUE(services_.RunUntil([&] { return a.Got.size() == 2; }));
  EXPECT_EQ(a.Got, (std::vector<uint32_t>{7969, 3}));
  EXPECT_EQ(a.Link->PendingUdpGroups(), 0u);
  // Had a stranger's punch replaced the peer address, this packet would go to the stranger and b
  // would not get it.
  a.Link->SendMessage(Media(2, 4));  // still to b, by UDP
  ASSERT_TRUE(services_.RunUntil([&] { return b.Got.size() == 3; }));
  EXPECT_EQ(b.Got.back(), 4u);
  EXPECT_EQ(relay_.Count(1, "binary"), 1u);

  // Text always goes by relay.
  IM_Mivo_Message_Class text;
  text.AddValue("MAC", "Hello");
  a.Link->SendMessage(text);
  ASSERT_TRUE(services_.RunUntil([&] { return b.Texts.size() == 1; }));
  EXPECT_EQ(b.Texts[0], "Hello");
}

// A link whose relay queue the test sets, and which keeps what it relays.
class TProbeLink : public TIM_Mivo_TRS_Client {
 public:
  using TIM_Mivo_TRS_Client::TIM_Mivo_TRS_Client;
  // Reported for whichever relay client is asked, so a test sets the queue length directly and
  // need not fill a real queue.
  int32_t Queued = 0;
  std::vector<IM_Mivo_Message_Class> Relayed;
  size_t Count(const std::string& mac) {
    return static_cast<size_t>(
        std::count_if(Relayed.begin(), Relayed.end(), [&](IM_Mivo_Message_Class& m) { return m.GetValue("MAC") == mac; }));
  }

 protected:
  int32_t RelayQueueCount(TIM_Mivo_RS_Client&) override { return Queued; }
  // Stores the message and does not pass it on. No punch request reaches another end, so UDP stays
  // stale in the tests that use this class.
  void RelaySend(TIM_Mivo_RS_Client&, const IM_Mivo_Message_Class& m) override { Relayed.push_back(m); }
};

TEST_F(PeerLink, StaleUdpRelaysMediaUnderTheDropRules) {
  struct TFrame {
    uint32_t Number;
    int32_t Queued;
  };
  struct TCase {
    const char* Name;
    std::vector<TFrame> Frames;
    std::vector<uint32_t> Relayed;
  };
  std::vector<TFrame> full;
  // Frame 18 finds five waiting and is dropped. The queue is empty again at 19, but 19 to 29 are
  // dropped as well, and relaying resumes at 30, the next multiple of 15.
  for (uint32_t n = 15; n <= 30; ++n) full.push_back({n, n == 18 ? 5 : 0});
  const TCase cases[] = {
      {"a full queue drops until a multiple of 15", full, {15, 16, 17, 30}},
      {"the first relayed frame waits for a multiple of 15", {{16, 0}, {17, 0}, {30, 0}, {31, 0}}, {30, 31}},
  };
  for (const TCase& c : cases) {
    // Dropping is a state of the link, so each case needs a new one.
    TProbeLink link(nullptr, "127.0.0.1", relay_.Port(), relayUdp_.Port(), "127.0.0.1", mediaRelay_.Port(), 2, 1);
    for (TFrame f : c.Frames) {
      link.Queued = f.Queued;
      link.SendMessage(Media(2, f.Number));
    }
    // Relayed also holds the link's own requests such as PunchHole, so it is filtered by kind.
    std::vector<uint32_t> relayed;
    for (auto& m : link.Relayed)
      if (m.Kind == 2) relayed.push_back(m.Number);
    EXPECT_EQ(relayed, c.Relayed) << c.Name;
  }

  // Audio: relayed while at most four wait.
  TProbeLink link(nullptr, "127.0.0.1", relay_.Port(), relayUdp_.Port(), "127.0.0.1", mediaRelay_.Port(), 2, 1);
  // The queue length serves as the packet number: 4 passes, 5 is dropped, 0 passes. Packet 4 is
  // the first on this link and no multiple of 15, so audio does not wait for one as frames do.
  for (int32_t queued : {4, 5, 0}) {
    link.Queued = queued;
    link.SendMessage(Media(3, static_cast<uint32_t>(queued)));
  }
  std::vector<uint32_t> audio;
  for (auto& m : link.Relayed)
    if (m.Kind == 3) audio.push_back(m.Number);
  EXPECT_EQ(audio, (std::vector<uint32_t>{4, 0}));
}

TEST_F(PeerLink, AtMostSixRepunchesFiveSecondsApart) {
  TProbeLink link(nullptr, "127.0.0.1", relay_.Port(), relayUdp_.Port(), "127.0.0.1", mediaRelay_.Port(), 2, 1);
  link.SendMessage(Media(2, 1));
  link.SendMessage(Media(2, 2));  // too soon for another
  EXPECT_EQ(link.Count("PunchHole"), 1u);
  // Each step is longer than the five seconds between punches. With the first punch the six steps
  // would make seven, so the count of 6 shows the limit. Media of either kind can set off a punch.
  for (int i = 0; i < 6; ++i) {
    services_.Advance(6000);
    link.SendMessage(Media(3, 3));
  }
  EXPECT_EQ(link.Count("PunchHole"), 6u);
  // Each punch also asked the relay's UDP port once for the own address.
  ASSERT_TRUE(services_.RunUntil([&] { return relayUdp_.Queries() == 6; }));
}

TEST_F(PeerLink, TheOwnAddressComesOnlyFromTheRelaysUdpPortCutToTwentyCharacters) {
  rtl::TByteWriter echo;
  // The length byte announces 60 characters, three times what the notice may carry; the port
  // follows them.
  echo.U8(60).Bytes(std::string(60, '7')).I32(4321);
  relayUdp_.SetEchoData(echo.Data());
  TProbeLink link(nullptr, "127.0.0.1", relay_.Port(), relayUdp_.Port(), "127.0.0.1", mediaRelay_.Port(), 2, 1);
  // An echo from elsewhere, waiting before the link even asks.
  rtl::TByteWriter stranger;
  stranger.ShortString("10.9.9.9", 21).I32(9999);
  TIMPacketHeader h;
  h.Type = kUdpAddressEcho;
  // A 21-byte address field and a four-byte port.
  h.TotalLength = h.FragmentLength = 25;
  // Sent before the link asks, so it is first in the receive buffer. If it were accepted, the
  // notice below would carry 10.9.9.9.
  SendFromStranger(link.LocalUdpPort(), PackHeader(h) + stranger.Data());
  link.SendMessage(Media(3, 1));  // stale: asks the relay's UDP port
  ASSERT_TRUE(services_.RunUntil([&] { return link.Count("PortNotice") == 1; }));
  auto notice = std::find_if(link.Relayed.begin(), link.Relayed.end(), [](auto& m) { return m.GetValue("MAC") == "PortNotice"; });
  EXPECT_EQ(notice->GetValue("OutIP"), std::string(20, '7'));
}

TEST_F(PeerLink, ALoginClientsPeerLinksCarryMessagesBetweenTwoUsersAndEndWithIt) {
  standin::TTcpStandIn login;
  struct TUser {
    TIM_Mivo_LS_Client* Client;
    std::vector<std::pair<int32_t, std::string>> Got;  // from whom, what
  };
  TUser users[2];
  for (int i = 0; i < 2; ++i) {
    users[i].Client = new TIM_Mivo_LS_Client(nullptr, "127.0.0.1", login.Port(), i + 1, "u", "", "", "");
    // The callback refers to an element of the local array, which does not move while the clients
    // run.
    users[i].Client->OnPeerMessage = [&u = users[i]](int32_t from, IM_Mivo_Message_Class& m) {
      u.Got.emplace_back(from, m.GetValue("Text"));
    };
    users[i].Client->Start();
    // Waiting for each login before starting the next client ties connection i to user i, which
    // the Send below relies on.
    ASSERT_TRUE(services_.RunUntil([&] { return !login.Received(static_cast<size_t>(i)).empty(); }));
    // The relays of the other user: relay ids 11 and 22 face each other.
    IM_Mivo_Message_Class back;
    // Each user gets the other's entry: user 1 has own relay id 11 and peer 2 at 22, user 2 the
    // reverse. Both replies name the same relays, so the two links meet there.
    for (auto [k, v] : {std::pair<const char*, std::string>{"MAC", "RSBack"},
                        {"SIP", "127.0.0.1"},
                        {"SPT", std::to_string(relay_.Port())},
                        {"SUPT", std::to_string(relayUdp_.Port())},
                        {"SIPV", "127.0.0.1"},
                        {"SPTV", std::to_string(mediaRelay_.Port())},
                        {"UMH", i == 0 ? "11" : "22"},
                        {"USIDR", "5"},
                        {"UMHR", i == 0 ? "22" : "11"},
                        {"UID", std::to_string(2 - i)}})
      back.AddValue(k, v);
    login.Send(static_cast<size_t>(i), back.Packed());
  }
  IM_Mivo_Message_Class hello;
  hello.AddValue("MAC", "Chat");
  hello.AddValue("Text", "hello");
  // User, session and machine match the reply sent to the first client. There is no wait for that
  // reply to be handled, because a message offered earlier waits in the peer entry until the link
  // exists.
  users[0].Client->SendToPeer(2, 5, 22, hello);
  ASSERT_TRUE(services_.RunUntil([&] { return users[1].Got.size() == 1; }));
  EXPECT_EQ(users[1].Got[0], (std::pair<int32_t, std::string>{1, "hello"}));

  // Stopping the login clients ends their peer links' relay links too.
  for (TUser& u : users) u.Client->Stop();
  // The count includes the login clients and the relay clients of their peer links, so it returns
  // to its start value only when both have ended.
  EXPECT_TRUE(services_.RunUntil([this] { return GetTCPClientCount() == before_; }));
}

}  // namespace
