#pragma once
// One remote picture stream decoded back to 24-bit bottom-up BGR pictures for its
// tile. H.264 for our own senders; relayed room video (kind 10) names its codec in
// the packet's format header, WMV3 with its sequence header there too. Used from the
// thread that feeds the tile.
#include <cstdint>
#include <memory>
#include <vector>

#include "media/CodecSetUp.h"
#include "media/FrameBuffer.h"

namespace vizu {

constexpr int32_t kVideoKindRelayed = 10;

class TFLVVideoDeCompress {
 public:
  TFLVVideoDeCompress();
  ~TFLVVideoDeCompress();
  TFLVVideoDeCompress(const TFLVVideoDeCompress&) = delete;
  TFLVVideoDeCompress& operator=(const TFLVVideoDeCompress&) = delete;

  // True when the decoder was (re)opened; false when these are the open values or
  // no decoder could be opened (Status 1). FourCC and CodecData count for kind 10.
  bool Open(int32_t Kind, int32_t Width, int32_t Height, int32_t FourCC = H264FourCC,
            const std::vector<uint8_t>& CodecData = {});
  void BeginDecompress();
  // Status after decoding the frame; a frame longer than the input buffer is
  // skipped and its length returned.
  int32_t Decode(const uint8_t* Data, int32_t Length);
  void Close();

  TFrameFormat DecodedFormat;
  int32_t Kind = 0, Width = 0, Height = 0;
  int32_t InCapacity = 0;
  TFrameBuffer Picture;
  // 0: fine; 1: no decoder; otherwise the codec library's last result.
  int32_t Status = 0;

 private:
  struct TDecoder;
  std::unique_ptr<TDecoder> decoder_;
  std::vector<uint8_t> input_;
};

}  // namespace vizu
