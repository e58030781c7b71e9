#include <gtest/gtest.h>

#include <algorithm>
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

// A server that sends faster than the client reads waits for room: the client holds
// no more than its limit however much is on the way, and every byte still arrives in
// order, whether taken four at a time or in reads larger than the limit.
TEST(TcpSocket, WhatArrivesIsHeldUpToTheLimitAndTheServerWaitsForRoom) {
  constexpr size_t kLimit = TTcpSocket::kInputLimit;
  std::string sent(3 * kLimit + 12345, '\0');
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 % 251);
  TTcpStandIn server;
  TTcpSocket s;
  ASSERT_TRUE(s.Connect("127.0.0.1", server.Port(), standin::kHangBoundMs));
  server.Send(0, sent);
  std::string got;
  size_t most = 0;
  const size_t pieces[] = {4, 60001, 4, kLimit + 3};
  for (size_t k = 0; got.size() < sent.size(); ++k) {
    const size_t want = std::min(pieces[k % 4], sent.size() - got.size());
    // The buffer fills as far as it will before each read.
    ASSERT_TRUE(Eventually([&] { return s.InputBuffered() >= std::min(kLimit, sent.size() - got.size()); }));
    most = std::max(most, s.InputBuffered());
    std::string piece(want, '\0');
    ASSERT_TRUE(s.Read(piece.data(), want));
    got += piece;
  }
  EXPECT_LE(most, kLimit);
  EXPECT_TRUE(got == sent);
}
