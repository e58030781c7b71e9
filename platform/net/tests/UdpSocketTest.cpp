#include "net/UdpSocket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/ByteRecord.h"
#include "testing/ManualServices.h"
#include "testing/UdpStandIn.h"

namespace {

struct TReceived {
  std::string Data;
  uint32_t Ip;
  int Port;
};

class UdpSocket : public ::testing::Test {
 protected:
  net::TUdpSocket::TDatagramEvent Keep() {
    // Copies the bytes into a string of its own, so tests can compare them after the callback has
    // returned.
    return [this](std::string_view data, uint32_t ip, int port) { got_.push_back({std::string(data), ip, port}); };
  }
  rtl::TManualServices services_;
  std::vector<TReceived> got_;
};

TEST_F(UdpSocket, DatagramsArriveWholeInOrderOnTheMainThreadWithTheSender) {
  net::TUdpSocket receiver(0, Keep());
  net::TUdpSocket sender(0, {});
  ASSERT_TRUE(receiver.Bound());
  // Up to the largest datagram the 64 KB buffers hold, a one-byte one among them.
  const std::vector<size_t> sizes = {1, 1016, 60000, 30};
  // Each datagram has its own letter and length, so a swapped, merged or cut one fails the
  // comparison.
  for (size_t i = 0; i < sizes.size(); ++i)
    sender.SendTo("127.0.0.1", receiver.LocalPort(), std::string(sizes[i], static_cast<char>('a' + i)));
  ASSERT_TRUE(services_.RunUntil([&] { return got_.size() == sizes.size(); }));
  for (size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ(got_[i].Data, std::string(sizes[i], static_cast<char>('a' + i))) << i;
    EXPECT_EQ(net::IpToText(got_[i].Ip), "127.0.0.1");
    EXPECT_EQ(got_[i].Port, sender.LocalPort());
  }
}

TEST_F(UdpSocket, ATakenPortDrawsAnother) {
  // Stays alive through both cases, which keeps its port occupied.
  net::TUdpSocket first(0, {});
  const int taken = first.LocalPort();
  struct TCase {
    const char* Name;
    net::TUdpSocket::TPortPicker Picker;
  };
  const TCase cases[] = {
      {"drawn from the peer links' range", {}},
      {"the system's pick when every draw is taken", [taken] { return taken; }},
  };
  for (const TCase& c : cases) {
    net::TUdpSocket second(taken, Keep(), c.Picker);
    EXPECT_TRUE(second.Bound()) << c.Name;
    EXPECT_NE(second.LocalPort(), taken) << c.Name;
    // The port it got is a working one.
    first.SendTo(net::TextToIp("127.0.0.1"), second.LocalPort(), "x");
    ASSERT_TRUE(services_.RunUntil([&] { return got_.size() == 1; })) << c.Name;
    // The next case waits for a size of exactly 1 again.
    got_.clear();
  }
}

TEST_F(UdpSocket, NoDatagramIsHandedOnAfterTheSocketIsGone) {
  auto receiver = std::make_unique<net::TUdpSocket>(0, Keep());
  net::TUdpSocket sender(0, {});
  sender.SendTo("127.0.0.1", receiver->LocalPort(), "late");
  // Wait until the datagram sits in the main thread's queue, then drop the socket.
  services_.WaitForWork(standin::kHangBoundMs);
  // Without a queued call the empty list below would prove nothing.
  ASSERT_GT(services_.PendingCalls(), 0u);
  receiver.reset();
  services_.Drain();
  EXPECT_TRUE(got_.empty());
}

TEST_F(UdpSocket, TheStandInEchoesTheSendersAddress) {
  standin::TUdpStandIn server;
  net::TUdpSocket client(0, Keep());
  rtl::TByteWriter query;
  // 4 + 26 = 30 bytes, the same length as the all-zero datagram sent next, so only the content
  // tells them apart.
  query.I32(772).Zeros(26);
  client.SendTo("127.0.0.1", server.Port(), query.Data());
  client.SendTo("127.0.0.1", server.Port(), std::string(30, '\0'));
  ASSERT_TRUE(services_.RunUntil([&] { return got_.size() == 1 && server.Others() == 1; }));
  rtl::TByteReader r(got_[0].Data);
  EXPECT_EQ(r.I32(), 771);
  EXPECT_EQ(r.I32(), 25);  // total length
  EXPECT_EQ(r.I32(), 0);   // offset
  EXPECT_EQ(r.I16(), 25);  // fragment length
  // Ends the 30-byte header (4 + 4 + 4 + 2 + 16); the 21-byte address field and 4-byte port after
  // it make up the length of 25.
  r.Skip(16);
  EXPECT_EQ(r.ShortString(21), "127.0.0.1");
  EXPECT_EQ(r.I32(), client.LocalPort());
  EXPECT_EQ(got_[0].Port, server.Port());
  EXPECT_EQ(server.Queries(), 1);
}

}  // namespace
