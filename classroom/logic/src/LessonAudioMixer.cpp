/*
 * Mixes sound being played on the machine into the microphone stream and hands the result to a
 * sink. Mix is the entry point: playback blocks are queued in one of two sample buffers, and a
 * microphone block takes its share from the front of both. The helpers AddPlayed, AddBook and
 * MixMicrophone expect Mix to hold the mutex. The sink is called after the lock is released.
 */
#include "classlogic/LessonAudioMixer.h"

#include <algorithm>
#include <cstring>

#include "media/AudioComp.h"

namespace vizu {

using audio::TWaveHdr;

namespace {

// Drops the oldest Samples, moving the rest to the front.
void DropOldest(std::array<int16_t, TLessonAudioMixer::kBufferSamples>& Buffer, int32_t& Count, int32_t Samples) {
  if (Count <= Samples) {
    Count = 0;
    return;
  }
  // The two ranges can overlap, which memmove allows. Counts are in samples of two bytes.
  std::memmove(Buffer.data(), Buffer.data() + Samples, static_cast<size_t>(Count - Samples) * 2);
  Count -= Samples;
}

}  // namespace

int32_t TLessonAudioMixer::RecorderPlayCount() const {
  std::lock_guard lock(mutex_);
  return recorderPlayCount_;
}

int32_t TLessonAudioMixer::BookPlayCount() const {
  std::lock_guard lock(mutex_);
  return bookPlayCount_;
}

void TLessonAudioMixer::AddPlayed(const TWaveHdr& Block, int32_t Size) {
  // Old sound is dropped before the new block is added, which bounds the delay when no microphone
  // block drains the queue.
  if (recorderPlayCount_ > kDropSamples) DropOldest(recorderPlay_, recorderPlayCount_, kDropSamples);
  // A block longer than the room left is cut rather than written past the buffer.
  const int32_t samples = std::min(Size / 2, kBufferSamples - recorderPlayCount_);
  if (samples <= 0 || Block.lpData == nullptr) return;
  std::memcpy(recorderPlay_.data() + recorderPlayCount_, Block.lpData, static_cast<size_t>(samples) * 2);
  recorderPlayCount_ += samples;
}

void TLessonAudioMixer::AddBook(const TWaveHdr& Block, int32_t Size, int32_t Kind) {
  if (bookPlayCount_ > kDropSamples) DropOldest(bookPlay_, bookPlayCount_, kDropSamples);
  if (Block.lpData == nullptr) return;
  // The resampler takes offset and capacity in bytes, hence the doubled sample counts, and its
  // byte result is halved below. Mix lets through positive kinds only, so the division is defined.
  const int32_t written = ResamplePCM16(Block.lpData, Size, bookPlay_.data(), bookPlayLastSample_, 16 / Kind,
                                        bookPlayCount_ * 2, kBufferSamples * 2);
  bookPlayCount_ += written / 2;
}

void TLessonAudioMixer::MixMicrophone(const TWaveHdr& Block, int32_t Size, std::array<int16_t, kMixSamples>& Work) {
  const int32_t samples = std::min(Size / 2, kMixSamples);
  // The block may be shorter than the mixed one: its tail is silence, not old samples.
  Work.fill(0);
  if (Block.lpData != nullptr) std::memcpy(Work.data(), Block.lpData, static_cast<size_t>(samples) * 2);
  for (int32_t i = 0; i < samples; ++i) {
    int32_t sum = Work[static_cast<size_t>(i)];
    if (recorderPlayCount_ > i) sum += recorderPlay_[static_cast<size_t>(i)];
    if (bookPlayCount_ > i) sum += bookPlay_[static_cast<size_t>(i)];
    // Summing in 32 bits and clamping avoids wrap-around: 30000 + 10000 becomes 32767, not a
    // negative sample.
    Work[static_cast<size_t>(i)] = static_cast<int16_t>(std::clamp(sum, -32768, 32767));
  }
  // A full mixed block is taken from both queues even if the microphone block was shorter, because
  // the output has that fixed length.
  DropOldest(recorderPlay_, recorderPlayCount_, kMixSamples);
  DropOldest(bookPlay_, bookPlayCount_, kMixSamples);
}

void TLessonAudioMixer::Mix(TWaveHdr& Block, int32_t Kind) {
  Block.dwBytesRecorded = Block.dwBufferLength;
  const int32_t size = static_cast<int32_t>(std::min<uint32_t>(Block.dwBufferLength, INT32_MAX));
  std::array<int16_t, kMixSamples> work;  // on the device thread's stack: nothing allocated there
  {
    std::unique_lock lock(mutex_);
    if (Kind == kRecorderPlayback) {
      AddPlayed(Block, size);
      return;
    }
    if (Kind != kMicrophone) {
      if (Kind > 0) AddBook(Block, size, Kind);
      return;
    }
    if (recorderPlayCount_ == 0 && bookPlayCount_ == 0) {
      // With nothing queued the block goes on untouched. Unlocking first keeps a slow sink from
      // holding up the playback callers.
      lock.unlock();
      if (sink_) sink_(Block);
      return;
    }
    if (size > kMixBytes) return;
    MixMicrophone(Block, size, work);
  }
  TWaveHdr mixed;
  // The data lives on this call's stack, so the sink must finish with it or copy it before
  // returning.
  mixed.lpData = reinterpret_cast<char*>(work.data());
  mixed.dwBufferLength = kMixBytes;
  mixed.dwBytesRecorded = Block.dwBytesRecorded;
  mixed.dwUser = Block.dwUser;
  mixed.dwFlags = Block.dwFlags;
  mixed.dwLoops = Block.dwLoops;
  mixed.reserved = Block.reserved;
  if (sink_) sink_(mixed);
}

}  // namespace vizu
