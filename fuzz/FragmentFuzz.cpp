// Received datagrams: the input is a run of datagrams, each behind a 16-bit
// little-endian length, handed in turn to a fresh joiner.
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "transport/MsgCompressor.h"

namespace {

std::string Framed(const std::vector<std::string>& datagrams) {
  std::string out;
  for (const std::string& d : datagrams) {
    out.push_back(static_cast<char>(d.size() & 0xFF));
    out.push_back(static_cast<char>(d.size() >> 8));
    out += d;
  }
  return out;
}

std::vector<std::string> Split(size_t size, uint32_t number) {
  vizu::TIMPacket p;
  p.Header.Type = 65664;
  p.Header.Number = number;
  p.Header.Sender = 12345;
  p.Data.assign(size, 'd');
  std::vector<std::string> out;
  vizu::TMsg_Compressor c;
  c.OnDatagram = [&](const char* data, size_t count) { out.emplace_back(data, count); };
  c.SplitPacket(p);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in = vizu::fuzz::Bytes(data, size);
  vizu::TMsg_DeCompressor joiner;
  size_t delivered = 0;
  joiner.OnMsgReady = [&](vizu::TIMPacket& p) { delivered += p.Data.size(); };
  while (in.size() >= 2) {
    size_t n = static_cast<uint8_t>(in[0]) | static_cast<size_t>(static_cast<uint8_t>(in[1])) << 8;
    in.remove_prefix(2);
    n = std::min(n, in.size());
    joiner.AddDatagram(in.data(), n, 0x0100007F, 4000);
    in.remove_prefix(n);
  }
  return 0;
}

void VizuFuzzWriteSeeds(const std::filesystem::path& dir) {
  vizu::fuzz::WriteSeed(dir, "empty", Framed(Split(0, 1)));
  vizu::fuzz::WriteSeed(dir, "whole", Framed(Split(986, 2)));
  auto three = Split(2000, 0x80000001u);
  vizu::fuzz::WriteSeed(dir, "joined", Framed({three[2], three[0], three[0], three[1]}));
  auto a = Split(1500, 9), b = Split(1200, 10);
  vizu::fuzz::WriteSeed(dir, "interleaved", Framed({a[1], b[0], a[0], b[1]}));
}
