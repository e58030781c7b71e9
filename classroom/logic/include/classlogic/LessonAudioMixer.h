#pragma once
// Adds the lesson audio the learner hears (the book player's and the recorder's
// own playback) to each microphone block before it goes to the room, so the room
// hears the learner together with the lesson.
//
// The capture and playback device threads call Mix at the same time: one mutex
// guards the buffers, and nothing is allocated on those threads (the mixed block
// is built on the caller's stack and handed to the sink after the lock is let go).
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>

#include "audio/Wave.h"

namespace vizu {

class TLessonAudioMixer {
 public:
  // Block kinds as the hub gives them; any kind above 0 is a book-player block,
  // valued player rate × 4 div recorder rate.
  static constexpr int32_t kMicrophone = 0;
  static constexpr int32_t kRecorderPlayback = -1;

  static constexpr int32_t kBufferSamples = 8192;
  static constexpr int32_t kDropSamples = 4096;    // trimmed before a played block is added
  static constexpr int32_t kMixBytes = 4096;       // every mixed block's length
  static constexpr int32_t kMixSamples = kMixBytes / 2;

  // Receives each block for the room: the captured header itself when no lesson
  // audio is buffered, else a header over the mixed samples, valid during the call.
  using TSink = std::function<void(audio::TWaveHdr&)>;

  explicit TLessonAudioMixer(TSink Sink) : sink_(std::move(Sink)) {}

  void Mix(audio::TWaveHdr& Block, int32_t Kind);

  // Samples buffered from each source, for the hub's diagnostics.
  int32_t RecorderPlayCount() const;
  int32_t BookPlayCount() const;

 private:
  using TBuffer = std::array<int16_t, kBufferSamples>;

  void AddPlayed(const audio::TWaveHdr& Block, int32_t Size);
  void AddBook(const audio::TWaveHdr& Block, int32_t Size, int32_t Kind);
  void MixMicrophone(const audio::TWaveHdr& Block, int32_t Size, std::array<int16_t, kMixSamples>& Work);

  TSink sink_;
  mutable std::mutex mutex_;
  TBuffer recorderPlay_{};
  int32_t recorderPlayCount_ = 0;
  TBuffer bookPlay_{};
  int32_t bookPlayCount_ = 0;
  int16_t bookPlayLastSample_ = 0;
};

}  // namespace vizu
