// The stand-in room server on the wire, as a client's socket sees it.
#include <gtest/gtest.h>

#include <string>

#include "net/TcpSocket.h"
#include "testing/HangBound.h"
#include "transporttesting/RoomStandIn.h"

// A teacher who only speaks receives nothing from the room for as long as the others
// listen: the server answers the client's keep-alives, so the client's rule for a
// silent link never cuts it off.
TEST(RoomStandIn, AKeepAliveIsAnsweredWithOne) {
  standin::TRoomStandIn room;
  net::TTcpSocket socket;
  ASSERT_TRUE(socket.Connect("127.0.0.1", room.Port(), 10000));
  const std::string zero(4, '\0');
  ASSERT_TRUE(socket.Write(zero.data(), zero.size()));
  ASSERT_TRUE(standin::Eventually([&] { return socket.WaitForData(10) && socket.InputBuffered() >= 4; }));
  std::string back(4, 'x');
  ASSERT_TRUE(socket.Read(back.data(), back.size()));
  EXPECT_EQ(back, zero);
}
