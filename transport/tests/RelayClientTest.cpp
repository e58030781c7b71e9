#include "transport/RelayClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/ByteRecord.h"
#include "testing/ManualServices.h"
#include "testing/TcpStandIn.h"

using namespace vizu;

namespace {

std::string Frame(const std::string& mac) {
  IM_Mivo_Message_Class m;
  m.AddValue("MAC", mac);
  return m.Packed();
}

// The frames of a byte stream, as messages.
std::vector<IM_Mivo_Message_Class> Frames(const std::string& bytes) {
  std::vector<IM_Mivo_Message_Class> out;
  // `at` never passes the end, so the unsigned subtraction cannot wrap. A partial frame at the
  // tail ends the loop, which lets a caller poll while bytes still arrive.
  for (size_t at = 0; bytes.size() - at >= 4;) {
    const int32_t n = rtl::GetI32(bytes.data() + at);
    if (n <= 0 || bytes.size() - at - 4 < static_cast<size_t>(n)) break;
    out.emplace_back().LoadFromBody(bytes.data() + at + 4, n);
    at += 4 + static_cast<size_t>(n);
  }
  return out;
}

TEST(RelayClient, WhatWaitsForTheAcknowledgementIsBoundedAndGoesInOrder) {
  rtl::TManualServices services;
  standin::TTcpStandIn server;
  const int32_t before = GetTCPClientCount();
  std::vector<std::string> got;
  bool ended = false;
  auto* link = new TIM_Mivo_RS_Client(nullptr, "127.0.0.1", server.Port(), 7, 3);
  link->OnMessage = [&](IM_Mivo_Message_Class& m) { got.push_back(m.GetValue("MAC")); };
  link->OnDisconnected = [&](TIM_Mivo_Base_TCP_Client*) { ended = true; };
  link->Start();

  for (int i = 1; i <= 100; ++i) {
    IM_Mivo_Message_Class m;
    m.AddValue("MAC", "Chat");
    m.AddValue("N", std::to_string(i));
    link->SendMessage(m);
  }
  // Of the 100 messages the first 80 are kept and the last 20 refused, as N runs from 1 to 80
  // below.
  EXPECT_EQ(link->PendingCount(), TIM_Mivo_RS_Client::kMaxPending);

  // Before the acknowledgement nothing else counts.
  server.Send(0, Frame("Early"));
  server.Send(0, Frame("RSLogInAck"));
  server.Send(0, Frame("Late"));
  ASSERT_TRUE(services.RunUntil([&] { return got.size() == 1; }));
  EXPECT_EQ(got[0], "Late");
  // One login frame, then the 80 that waited.
  ASSERT_TRUE(services.RunUntil([&] { return Frames(server.Received(0)).size() == 1 + 80; }));
  auto frames = Frames(server.Received(0));
  EXPECT_EQ(frames[0].GetValue("MAC"), "RSLogIn");
  EXPECT_EQ(frames[0].GetValue("RSLocalID"), "3");
  EXPECT_EQ(frames[0].GetValue("RSRemoteID"), "7");
  for (int i = 1; i <= 80; ++i) EXPECT_EQ(frames[i].GetIntValue("N", 0), i);

  // The other end left: the link ends.
  server.Send(0, Frame("RSOffLineAck"));
  // The callbacks hold references to locals, so the test must not return before the client is
  // gone.
  ASSERT_TRUE(services.RunUntil([&] { return ended && GetTCPClientCount() == before; }));
  EXPECT_EQ(got.size(), 1u);
}

}  // namespace
