#pragma once
// The messaging servers' side of the TCP wire: length-prefixed IM messages, taken
// from what a connection has sent so far.
#include <cstddef>
#include <string>
#include <vector>

#include "transport/ImMessage.h"

namespace standin {

// One connection's stream: each call takes the frames that are complete in what has
// arrived so far (keep-alive frames of length 0 are skipped), with the bytes of each
// frame as they came (length first), for a server that forwards them unchanged.
class TFrameReader {
 public:
  struct TFrame {
    std::string Bytes;
    vizu::IM_Mivo_Message_Class Message;
  };
  std::vector<TFrame> Take(const std::string& received);
  // The keep-alive frames taken so far.
  size_t KeepAlives() const { return keepAlives_; }

 private:
  size_t consumed_ = 0;
  size_t keepAlives_ = 0;
};

// A message of these key=value lines, in this order.
vizu::IM_Mivo_Message_Class MakeMessage(std::initializer_list<std::pair<const char*, std::string>> values);

}  // namespace standin
