// Received datagrams: the input is a run of datagrams, each behind a 16-bit
// little-endian length, handed in turn to a fresh joiner.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Datagrams.h"
#include "FuzzTarget.h"
#include "transport/MsgCompressor.h"

namespace {

// Puts each datagram's length in front of it, low byte first, as the target's loop reads it back:
// 300 bytes give 0x2C 0x01. Two bytes hold the length, so a datagram must stay below 65536 bytes.
std::string Framed(const std::vector<std::string>& datagrams) {
  std::string out;
  for (const std::string& d : datagrams) {
    out.push_back(static_cast<char>(d.size() & 0xFF));
    out.push_back(static_cast<char>(d.size() >> 8));
    out += d;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in = vizu::fuzz::Bytes(data, size);
  vizu::TMsg_DeCompressor joiner;
  size_t delivered = 0;
  joiner.OnMsgReady = [&](vizu::TIMPacket& p) { delivered += p.Data.size(); };
  while (in.size() >= 2) {
    // The casts through uint8_t keep a byte of 0x80 or more from being sign-extended into a huge
    // length.
    size_t n = static_cast<uint8_t>(in[0]) | static_cast<size_t>(static_cast<uint8_t>(in[1])) << 8;
    in.remove_prefix(2);
    // A length past the end is cut to the bytes left; a length of 0 hands over an empty datagram,
    // and the loop still moves on by the prefix.
    n = std::min(n, in.size());
    joiner.AddDatagram(in.data(), n, 0x0100007F, 4000);
    // Checked after each datagram, so a limit passed only for a moment also stops the run.
    if (joiner.PendingGroups() > vizu::TMsg_DeCompressor::kMaxGroups ||
        joiner.PendingBytes() > vizu::TMsg_DeCompressor::kMaxPendingBytes)
      std::abort();
    in.remove_prefix(n);
  }
  return 0;
}

void VizuFuzzWriteSeeds(const std::filesystem::path& dir) {
  vizu::fuzz::WriteSeed(dir, "empty", Framed(vizu::fuzz::SplitPacket(0, 1)));
  vizu::fuzz::WriteSeed(dir, "whole", Framed(vizu::fuzz::SplitPacket(986, 2)));
  auto three = vizu::fuzz::SplitPacket(2000, 0x80000001u);
  // Out of order, with piece 0 given twice.
  vizu::fuzz::WriteSeed(dir, "joined", Framed({three[2], three[0], three[0], three[1]}));
  auto a = vizu::fuzz::SplitPacket(1500, 9), b = vizu::fuzz::SplitPacket(1200, 10);
  // The pieces of two packets alternate, the first packet's in reverse order.
  vizu::fuzz::WriteSeed(dir, "interleaved", Framed({a[1], b[0], a[0], b[1]}));
}
