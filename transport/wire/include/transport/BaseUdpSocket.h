#pragma once
// The UDP port of one peer link: whole packets in and out. Received datagrams are
// joined on the main thread; a packet may be sent from any thread (the voice capture
// sends from its device thread).
#include <functional>

#include "net/UdpSocket.h"
#include "transport/MsgCompressor.h"

namespace vizu {

class TIM_Mivo_Base_UDP_Socket {
 public:
  using TPacketEvent = std::function<void(TIM_Mivo_Base_UDP_Socket& sender, TIMPacket& packet)>;
  // Whether datagrams from this address (network byte order) are taken at all.
  using TSenderCheck = std::function<bool(uint32_t ip, int port)>;

  // Bound to localPort, or to another port when that one is taken. Without a check
  // every sender's datagrams are joined. bufferBytes sizes the socket's send and
  // receive buffers.
  TIM_Mivo_Base_UDP_Socket(int localPort, TPacketEvent onPacket, TSenderCheck accepts = {},
                           int bufferBytes = net::TUdpSocket::kDefaultBufferBytes);
  TIM_Mivo_Base_UDP_Socket(const TIM_Mivo_Base_UDP_Socket&) = delete;
  TIM_Mivo_Base_UDP_Socket& operator=(const TIM_Mivo_Base_UDP_Socket&) = delete;

  // To the packet's IP and port, cut into datagrams; send errors are dropped.
  void SendPacket(const TIMPacket& packet);
  // A header-only datagram to a host given as text (an unusable host means 127.0.0.1).
  void SendPacket(const TIMPacket& packet, const std::string& host, int port);
  int LocalPort() const { return socket_.LocalPort(); }

  // One received datagram, as the port hands it over: a stranger's is dropped before
  // it costs anything.
  void Receive(std::string_view data, uint32_t ip, int port);
  size_t PendingGroups() const { return joiner_.PendingGroups(); }

 private:
  TPacketEvent onPacket_;
  TSenderCheck accepts_;
  TMsg_DeCompressor joiner_;
  net::TUdpSocket socket_;  // last: its events reach the joiner, which must exist
};

}  // namespace vizu
