/*
 * Cuts what a connection has received into frames, each a four-byte length and a body, and builds
 * messages from pairs; Take must be given everything received so far, since consumed_ is an offset
 * into it.
 */
#include "transporttesting/Frames.h"

#include "rtl/ByteRecord.h"

namespace standin {

std::vector<TFrameReader::TFrame> TFrameReader::Take(const std::string& received) {
  std::vector<TFrame> frames;
  while (received.size() - consumed_ >= 4) {
    const int32_t n = rtl::GetI32(received.data() + consumed_);
    if (n <= 0) {
      if (n == 0) ++keepAlives_;
      consumed_ += 4;
      continue;
    }
    // A frame still arriving is left alone, and the next call reads its length again.
    if (received.size() - consumed_ - 4 < static_cast<size_t>(n)) break;
    TFrame f;
    f.Bytes = received.substr(consumed_, 4 + static_cast<size_t>(n));
    f.Message.LoadFromBody(f.Bytes.data() + 4, n);
    consumed_ += f.Bytes.size();
    frames.push_back(std::move(f));
  }
  return frames;
}

vizu::IM_Mivo_Message_Class MakeMessage(std::initializer_list<std::pair<const char*, std::string>> values) {
  vizu::IM_Mivo_Message_Class m;
  for (auto& [k, v] : values) m.AddValue(k, v);
  return m;
}

}  // namespace standin
