#pragma once
// The camera's or the desktop's pictures compressed to H.264 for the room: scaled
// to the stream's size, paced to its frame rate, one frame at a time into a block
// of a 6-byte head and the coded data. Calls come from one thread at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/CodecSetUp.h"
#include "media/FrameBuffer.h"
#include "rtl/DateTime.h"

namespace vizu {

// The codec id of H.264 in the room's video info.
constexpr int32_t kVideoCodecH264 = 28;

struct TVideoCompressInfo {
  int32_t CodecId = kVideoCodecH264;
  int32_t OutWidth = 0;
  int32_t OutHeight = 0;
  int32_t KeyInterval = 0;  // frames
  int32_t Quantizer = 0;
  int32_t Fps = 0;
  int32_t Reserved1 = 0;
  int32_t Reserved2 = 0;
  std::string Preset;
};

// The encoder options Info asks for: key frames every interval (60 when not
// positive), the quantiser (28 when 0), the preset ("fast" when empty), tuned for
// latency and cheap decoding.
std::vector<std::pair<std::string, std::string>> X264Options(const TVideoCompressInfo& Info);

class TVideoCompress {
 public:
  TVideoCompress();
  ~TVideoCompress();
  TVideoCompress(const TVideoCompress&) = delete;
  TVideoCompress& operator=(const TVideoCompress&) = delete;

  // 1 when already open for this input and output (nothing done), else reopens and
  // returns 0; Status tells how that went.
  int32_t Open(const TFrameFormat& Format, const TVideoCompressInfo& Info, bool Force);
  // Frame nullptr codes the previous picture again. LastSize 0: skipped or no output.
  void CompressFrame(const TFrameBuffer* Frame, bool KeyFrame);
  void Close();
  bool IsOpen() const;

  // Head and coded data: send LastSize + 6 bytes of it.
  const uint8_t* OutBlock() const { return outBlock_.data(); }
  int32_t OutCapacity = 0;
  int32_t LastSize = 0;
  int32_t LastKey = 0;
  int32_t FrameNo = 0;
  int32_t KeyInterval = 0;
  int32_t Fps = 10;
  int32_t FrameInterval = 100;  // ms
  rtl::TDateTime LastTime = 0;
  // 0: fine; 2: the codec could not be opened; otherwise the codec library's last result.
  int32_t Status = 0;
  bool SameSize = false;

  static constexpr uint8_t kHeadCodec = 0x1C;
  static constexpr int kHeadBytes = 6;

 private:
  struct TEncoder;
  void Reopen(const TFrameFormat& Format, const TVideoCompressInfo& Info);
  void ScaleInput(const TFrameBuffer& Frame);
  void ResampleFrame(const uint8_t* in);

  TBitmapInfoHeader inFormat_{};
  TBitmapInfoHeader scaledFormat_{};
  int32_t inWidth_ = 0, inHeight_ = 0, outWidth_ = 0, outHeight_ = 0;
  int32_t xStep_ = 0, yStep_ = 0;  // input pixels per output pixel in 1/16
  std::vector<uint8_t> scaled_;
  std::vector<uint8_t> outBlock_;
  std::unique_ptr<TEncoder> encoder_;
};

}  // namespace vizu
