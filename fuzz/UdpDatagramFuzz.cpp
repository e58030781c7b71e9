// A peer link's UDP port: the input is a run of datagrams, each behind a byte that
// says who sent it (the relay's port, the peer, or one of many strangers) and how
// often it comes again with the next packet numbers, and a 16-bit little-endian
// length. They go to a fresh port that takes only the relay and the peer; nothing a
// stranger sends may come out, and what waits stays within the joiner's bounds.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Datagrams.h"
#include "FuzzTarget.h"
#include "rtl/ByteRecord.h"
#include "testing/ManualServices.h"
#include "transport/BaseUdpSocket.h"

namespace {

constexpr uint32_t kLoopback = 0x0100007F;  // 127.0.0.1 in network byte order
constexpr int kRelayPort = 7000, kPeerPort = 7001;

struct TSender {
  uint32_t Ip;
  int Port;
};

TSender SenderOf(uint8_t who) {
  switch (who % 4) {
    case 0:
      return {kLoopback, kRelayPort};
    case 1:
      return {kLoopback, kPeerPort};
    default:
      // Strangers: other ports on the same machine, and other machines.
      return {who % 8 < 4 ? kLoopback : 0x0100000A + (uint32_t(who) << 24), 7002 + who};
  }
}

bool Known(uint32_t ip, int port) { return ip == kLoopback && (port == kRelayPort || port == kPeerPort); }

std::string Framed(uint8_t who, const std::string& datagram) {
  std::string out(1, static_cast<char>(who));
  out.push_back(static_cast<char>(datagram.size() & 0xFF));
  out.push_back(static_cast<char>(datagram.size() >> 8));
  return out + datagram;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in = vizu::fuzz::Bytes(data, size);
  rtl::TManualServices services;
  vizu::TIM_Mivo_Base_UDP_Socket port(
      0,
      [](vizu::TIM_Mivo_Base_UDP_Socket&, vizu::TIMPacket& p) {
        if (!Known(p.IP, p.Port)) std::abort();  // a stranger's datagram came through
        if (p.Data.size() != static_cast<size_t>(p.Header.TotalLength)) std::abort();
      },
      Known);
  while (in.size() >= 3) {
    const auto who = static_cast<uint8_t>(in[0]);
    size_t n = static_cast<uint8_t>(in[1]) | static_cast<size_t>(static_cast<uint8_t>(in[2])) << 8;
    in.remove_prefix(3);
    n = std::min(n, in.size());
    std::string datagram(in.substr(0, n));
    in.remove_prefix(n);
    const TSender from = SenderOf(who);
    // The high bits repeat it under the next packet numbers: many groups from few bytes.
    for (int again = 0; again <= who >> 2; ++again) {
      port.Receive(datagram, from.Ip, from.Port);
      if (port.PendingGroups() > vizu::TMsg_DeCompressor::kMaxGroups) std::abort();
      if (datagram.size() >= vizu::kIMPacketHeaderSize) rtl::PutI32(datagram.data() + 14, static_cast<int32_t>(static_cast<uint32_t>(rtl::GetI32(datagram.data() + 14)) + 1u));
    }
    services.Advance(who % 16 == 15 ? 31000 : 1);
  }
  return 0;
}

void VizuFuzzWriteSeeds(const std::filesystem::path& dir) {
  auto three = vizu::fuzz::SplitPacket(2000, 7);
  vizu::fuzz::WriteSeed(dir, "joined", Framed(1, three[2]) + Framed(1, three[0]) + Framed(1, three[1]));
  vizu::fuzz::WriteSeed(dir, "stranger", Framed(2, three[0]) + Framed(6, three[1]) + Framed(1, three[2]));
  std::string flood;
  // Seventeen first pieces of as many senders, each coming 64 times: more packets
  // begun by the peer than are kept.
  vizu::TIMPacketHeader first;
  first.Type = 65664;
  first.TotalLength = 100;
  first.FragmentLength = 30;
  for (uint32_t n = 0; n < 17; ++n) {
    first.Number = n * 100;
    first.Sender = static_cast<int32_t>(n);
    flood += Framed(0xFD, vizu::PackHeader(first) + std::string(30, 'f'));
  }
  vizu::fuzz::WriteSeed(dir, "flood", flood + Framed(1, vizu::fuzz::SplitPacket(986, 3)[0]));
  vizu::TIMPacket echo;
  echo.Header.Type = vizu::kUdpAddressEcho;
  echo.Data = std::string(1, '\x09') + "127.0.0.1" + std::string(11, '\0') + std::string("\x58\x1b\0\0", 4);
  std::string one;
  vizu::TMsg_Compressor c;
  c.OnDatagram = [&](const char* d, size_t count) { one.assign(d, count); };
  c.SplitPacket(echo);
  vizu::fuzz::WriteSeed(dir, "echo", Framed(0, one) + Framed(15, one));
}
