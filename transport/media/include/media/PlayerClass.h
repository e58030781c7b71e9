#pragma once
// One remote speaker's voice: the frames of the speaker's stream decoded and mixed
// into a slot of the voice player it was given (its client core's: each core has its
// own output). Calls come from the thread that receives the room's audio, one at a time.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/Wave.h"
#include "transport/AudioLevel.h"

namespace audio {
class TMp3Decoder;
class TResampler;
}  // namespace audio

namespace vizu {

class TWavePlayClass;

class TPlayerClass {
 public:
  // Format: the sound-format byte of the stream's audio tags; Slot: 1..3. Player
  // outlives this object and is (re)opened here.
  TPlayerClass(TWavePlayClass& Player, uint8_t Format, int32_t Slot);
  ~TPlayerClass();
  TPlayerClass(const TPlayerClass&) = delete;
  TPlayerClass& operator=(const TPlayerClass&) = delete;

  // Reopens the decoder when the format byte or the output device changed.
  void SetFormat(uint8_t Format);
  void PlayData(const void* Data, int32_t Count);
  // The slot's backlog in ms: the picture waits this long for its voice.
  int32_t GetBufferedTime() const;
  // In how many ms the last sample played so far comes out of the output.
  int32_t GetPlayDelay() const;
  // For good: SetFormat does nothing afterwards.
  void Close();

  std::function<void(const std::string& Text)> OnLog;
  TAudioLevelInfo Level;
  int32_t ErrorCount = 0;
  uint8_t SoundFormat = 255;  // 255: none
  int32_t Slot;
  uint16_t FormatTag = 0;
  audio::TWaveFormatEx PcmFormat{};
  int32_t OutputDevice = -1;
  bool Closed = false;
  bool IsOpen = false;

 private:
  struct TAacDecoder;
  void Log(const std::string& text);
  void Decode(const uint8_t* data, int32_t count);
  void Mix(const int16_t* mono, size_t samples, uint32_t rate);

  TWavePlayClass& player_;
  std::unique_ptr<audio::TMp3Decoder> mp3_;
  std::unique_ptr<TAacDecoder> aac_;
  std::unique_ptr<audio::TResampler> resampler_;
  uint32_t resampleFrom_ = 0;
  std::vector<int16_t> mono_, resampled_;
};

}  // namespace vizu
