#pragma once
// The datagrams a sender's splitter makes of a packet: seeds of the targets that
// take received datagrams.
#include <string>
#include <vector>

#include "transport/MsgCompressor.h"

namespace vizu::fuzz {

inline std::vector<std::string> SplitPacket(size_t size, uint32_t number, uint32_t type = 65664) {
  TIMPacket p;
  p.Header.Type = type;
  p.Header.Number = number;
  p.Header.Sender = 12345;
  p.Data.assign(size, 'd');
  std::vector<std::string> out;
  TMsg_Compressor c;
  c.OnDatagram = [&](const char* data, size_t count) { out.emplace_back(data, count); };
  c.SplitPacket(p);
  return out;
}

}  // namespace vizu::fuzz
