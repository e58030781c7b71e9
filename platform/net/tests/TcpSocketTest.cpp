#include <gtest/gtest.h>

#include <string>

#include "net/TcpSocket.h"
#include "testing/HangBound.h"
#include "testing/TcpStandIn.h"

using net::TTcpSocket;
using standin::Eventually;
using standin::TTcpStandIn;

namespace {

std::string ReadAll(TTcpSocket& s, size_t n) {
  std::string out(n, '\0');
  return s.Read(out.data(), n) ? out : std::string("<lost>");
}

}  // namespace

TEST(TcpSocket, WritesReachTheServerAndScriptedPiecesArriveWhenTheirGateOpens) {
  TTcpStandIn server;
  TTcpSocket s;
  ASSERT_TRUE(s.Connect("127.0.0.1", server.Port(), standin::kHangBoundMs));
  ASSERT_TRUE(s.Write("hello", 5));
  ASSERT_TRUE(Eventually([&] { return server.Received(0) == "hello"; }));

  auto gate = server.NewGate();
  server.Send(0, "abc");
  server.Send(0, "defg", gate);
  while (s.InputBuffered() < 3) ASSERT_TRUE(s.WaitForData(100));
  // The gated piece stays back: a wait times out without an error.
  EXPECT_TRUE(s.WaitForData(20));
  EXPECT_EQ(s.InputBuffered(), 3u);
  gate->Open();
  EXPECT_EQ(ReadAll(s, 7), "abcdefg");
  EXPECT_EQ(s.InputBuffered(), 0u);
}

TEST(TcpSocket, ConnectFailsWhenRefused) {
  TTcpStandIn server;
  server.StopListening();
  TTcpSocket s;
  EXPECT_FALSE(s.Connect("127.0.0.1", server.Port(), standin::kHangBoundMs));
  EXPECT_FALSE(s.Connected());
  EXPECT_FALSE(s.Write("x", 1));
}

TEST(TcpSocket, ACloseKeepsWhatArrivedReadableAndAResetIsNoticedWithoutError) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "close");
    TTcpStandIn server;
    TTcpSocket s;
    ASSERT_TRUE(s.Connect("127.0.0.1", server.Port(), standin::kHangBoundMs));
    ASSERT_TRUE(Eventually([&] { return server.Connections() == 1; }));
    if (reset) {
      server.Reset(0);
    } else {
      server.Send(0, "last");
      server.Drop(0);
      EXPECT_EQ(ReadAll(s, 4), "last");
    }
    ASSERT_TRUE(Eventually([&] { return !s.CheckForDisconnect(); }));
    EXPECT_FALSE(s.WaitForData(10));
    char c;
    EXPECT_FALSE(s.Read(&c, 1));
  }
}
