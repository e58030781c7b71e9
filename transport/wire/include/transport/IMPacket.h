#pragma once
// The 30-byte header that opens every datagram and every binary IM message, and the
// packet in memory around it.
#include <cstdint>
#include <string>
#include <string_view>

namespace vizu {

constexpr size_t kIMPacketHeaderSize = 30;
// A datagram never exceeds this, so it passes every link without IP fragmentation.
constexpr size_t kMaxDatagramSize = 1016;
constexpr size_t kMaxFragmentData = kMaxDatagramSize - kIMPacketHeaderSize;

// UDP control datagrams of the peer links.
constexpr uint32_t kUdpPunch = 768;
constexpr uint32_t kUdpPunchReply = 769;
constexpr uint32_t kUdpAddressEcho = 771;
constexpr uint32_t kUdpAddressQuery = 772;

struct TIMPacketHeader {
  // Type and number are int32 on the wire; held unsigned so that every comparison of
  // them treats all 32 bits alike.
  uint32_t Type = 0;
  int32_t TotalLength = 0;     // data bytes of the whole packet
  int32_t FragmentOffset = 0;  // where this datagram's data sits in the packet's data
  int16_t FragmentLength = 0;  // data bytes in this datagram
  uint32_t Number = 0;         // chosen by the sender; with Sender it names the packet
  int32_t Sender = 0;
  int32_t Target = 0;          // 0: the room or the server
  int32_t Room = 0;

  template <class Self, class P>
  static void Fields(Self& r, P& p) {
    p.process(r.Type, r.TotalLength, r.FragmentOffset, r.FragmentLength, r.Number, r.Sender, r.Target, r.Room);
  }
};

std::string PackHeader(const TIMPacketHeader& header);
// The first 30 bytes; false (header untouched) when there are fewer.
bool UnpackHeader(std::string_view bytes, TIMPacketHeader& header);

struct TIMPacket {
  TIMPacketHeader Header;
  std::string Data;  // TotalLength bytes
  uint32_t IP = 0;   // remote IPv4 address, network byte order: the sender's or the destination
  int32_t Port = 0;
};

}  // namespace vizu
