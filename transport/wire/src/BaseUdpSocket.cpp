/*
 * Sends and receives packets over UDP: SendPacket cuts a packet into datagrams with a splitter
 * made for that call, while arriving datagrams go through Receive into the shared joiner_, whose
 * OnMsgReady passes packets to the owner's handler.
 */
#include "transport/BaseUdpSocket.h"

namespace vizu {

TIM_Mivo_Base_UDP_Socket::TIM_Mivo_Base_UDP_Socket(int localPort, TPacketEvent onPacket, TSenderCheck accepts,
                                                   int bufferBytes)
    : onPacket_(std::move(onPacket)),
      accepts_(std::move(accepts)),
      socket_(localPort, [this](std::string_view data, uint32_t ip, int port) { Receive(data, ip, port); }, {},
              bufferBytes) {
  joiner_.OnMsgReady = [this](TIMPacket& packet) {
    if (onPacket_) onPacket_(*this, packet);
  };
}

void TIM_Mivo_Base_UDP_Socket::Receive(std::string_view data, uint32_t ip, int port) {
  // The sender check comes before the joiner, so a refused datagram never enters a packet. Without
  // a check, each sender is let through.
  if (accepts_ && !accepts_(ip, port)) return;
  joiner_.AddDatagram(data.data(), data.size(), ip, port);
}

void TIM_Mivo_Base_UDP_Socket::SendPacket(const TIMPacket& packet) {
  TMsg_Compressor splitter;
  splitter.OnDatagram = [&](const char* data, size_t count) {
    socket_.SendTo(packet.IP, packet.Port, std::string(data, count));
  };
  splitter.SplitPacket(packet);
}

// The address comes from the arguments; the packet's own IP and Port are not read here.
void TIM_Mivo_Base_UDP_Socket::SendPacket(const TIMPacket& packet, const std::string& host, int port) {
  TMsg_Compressor splitter;
  splitter.OnDatagram = [&](const char* data, size_t count) { socket_.SendTo(host, port, std::string(data, count)); };
  splitter.SplitPacket(packet);
}

}  // namespace vizu
