#pragma once
// The podium's voice compressor: 22050 Hz mono capture blocks in, the stream's
// MP3 or AAC frames out, kept until the room session has sent them. Each compressor
// has its own encoder. Calls come from one capture thread at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/Wave.h"
#include "transport/AudioLevel.h"

namespace audio {
class TResampler;
}

namespace vizu {

// An audio stream of a feed, as its header describes it.
struct TFFMAudioInfo {
  int32_t Channels = 0;
  int32_t SampleRate = 0;
  int32_t FrameSize = 0;  // samples per channel per frame
  int32_t CodecId = 0;
  int32_t BitRate = 0;  // bits per second
};

// The feed's codec id of MP3; every other audio id is AAC.
constexpr int32_t kCodecIdMp3 = 86017;
constexpr uint16_t kFormatTagMp3 = 85;
constexpr uint16_t kFormatTagAac = 255;

struct TCompDataBuffer {
  std::vector<uint8_t> Data;
  int32_t Used = 0;
};

class TVoiceEncoder;

class TAudioCompClass {
 public:
  TAudioCompClass();
  ~TAudioCompClass();
  TAudioCompClass(const TAudioCompClass&) = delete;
  TAudioCompClass& operator=(const TAudioCompClass&) = delete;

  // True when this compressor is already open (nothing done); false after it has
  // configured itself, whether or not its encoder opened.
  bool OpenStream(const TFFMAudioInfo& Info);
  void AddPCM(const audio::TWaveHdr& Header);
  void ClearOutput() { OutIndex = -1; }

  uint16_t FormatTag = 0;
  std::string ErrorText;
  int32_t InputFill = 0;
  int16_t LastSample = 0;
  int32_t FrameSamples = 0;
  int32_t FrameBytes = 0;
  int32_t Ratio4 = 0;
  int32_t BitRate = 0;
  int32_t InputSize = 0;
  int32_t OutputSize = 0;
  std::vector<TCompDataBuffer> Items;
  int32_t OutIndex = -1;  // the last filled item
  int32_t FrameDurationUs = 0;
  TAudioLevelInfo Level;

  // The encoder's codec configuration (AAC's AudioSpecificConfig), empty for MP3.
  std::vector<uint8_t> CodecConfig() const;

 private:
  void Fail(const std::string& text);
  void SetFrameSize(int32_t samples);
  bool OpenMp3();
  bool OpenAac();
  void AllocOutput();
  void EncodeFrame();
  void StoreFrame(int32_t used);

  TFFMAudioInfo info_;
  int32_t blockAlign_ = 0;
  std::unique_ptr<TVoiceEncoder> encoder_;
  // For stream rates the quarter ratios cannot reach.
  std::unique_ptr<audio::TResampler> resampler_;
  std::vector<int16_t> resampled_;
  std::vector<uint8_t> input_;
  std::vector<uint8_t> output_;
};

// Converts 22050 Hz mono to Ratio4/4 times as many samples (halving, copying or
// interpolating), writing at Dest + DestPos and never past DestSize. Ratios other
// than 1, 2, 4, 8, 16 and 32 write nothing. Returns the bytes written.
int32_t ResamplePCM16(const void* Src, int32_t SrcBytes, void* Dest, int16_t& LastSample, int32_t Ratio4,
                      int32_t DestPos, int32_t DestSize);

}  // namespace vizu
