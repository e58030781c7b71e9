#pragma once
// One raw or decoded picture as the capture, the coders and the tiles pass it on.
#include <cstdint>
#include <vector>

namespace vizu {

struct TFrameBuffer {
  uint8_t* Data = nullptr;
  int32_t Size = 0;    // bytes of the buffer
  int32_t Length = 0;  // bytes of picture
  int32_t Count = 0;   // frames delivered through this record
  int32_t Done = 0;    // set by the consumer after use

  // Points Data at a buffer of this record's own of the given size.
  void Own(int32_t size) {
    storage_.assign(static_cast<size_t>(size), 0);
    Data = storage_.data();
    Size = size;
  }
  // Data is this record's own buffer.
  bool Owns() const { return !storage_.empty() && Data == storage_.data(); }

 private:
  std::vector<uint8_t> storage_;
};

}  // namespace vizu
