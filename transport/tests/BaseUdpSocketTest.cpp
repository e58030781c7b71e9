#include "transport/BaseUdpSocket.h"

#include <gtest/gtest.h>

#include <vector>

#include "rtl/ByteRecord.h"
#include "testing/ManualServices.h"
#include "testing/UdpStandIn.h"

using namespace vizu;

namespace {

TEST(BaseUdpSocket, PacketsCrossWholeAndTheRelayPortEchoesTheAddress) {
  rtl::TManualServices services;
  standin::TUdpStandIn relay;
  std::vector<TIMPacket> got;
  auto keep = [&](TIM_Mivo_Base_UDP_Socket&, TIMPacket& p) { got.push_back(p); };
  TIM_Mivo_Base_UDP_Socket a(0, keep), b(0, keep);

  TIMPacket media;
  media.Header.Type = 65664;
  media.Header.Number = 3;
  media.Data.assign(2000, 'm');
  media.IP = net::TextToIp("127.0.0.1");
  media.Port = b.LocalPort();
  a.SendPacket(media);
  ASSERT_TRUE(services.RunUntil([&] { return got.size() == 1; }));
  EXPECT_EQ(got[0].Data, media.Data);
  EXPECT_EQ(got[0].IP, media.IP);
  EXPECT_EQ(got[0].Port, a.LocalPort());

  TIMPacket query;
  query.Header.Type = kUdpAddressQuery;
  a.SendPacket(query, "localhost", relay.Port());
  ASSERT_TRUE(services.RunUntil([&] { return got.size() == 2; }));
  EXPECT_EQ(got[1].Header.Type, kUdpAddressEcho);
  rtl::TByteReader echo(got[1].Data);
  EXPECT_EQ(echo.ShortString(21), "127.0.0.1");
  // The relay reports the port it saw the query come from, which on this machine is a's own.
  EXPECT_EQ(echo.I32(), a.LocalPort());
}

}  // namespace
