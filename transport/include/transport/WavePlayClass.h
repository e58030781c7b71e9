#pragma once
// The classroom's shared voice player: one wave-out device in the voice format that
// up to three speakers are mixed into, on one timeline. Until a voice is queued it
// plays silence. Open, Close and Reopen run on the main thread; blocks come back on
// the device's thread; a speaker's audio arrives on its receiving thread.
#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/Wave.h"

namespace vizu {

class TWavePlayClass {
 public:
  // The wave-out device the audio settings name, followed by Reopen.
  static constexpr int32_t kChosenDevice = -2;
  // deviceId: the chosen device, or a device of its own (-1 the default device) that
  // Reopen keeps: each classroom client of a test plays on its own output.
  explicit TWavePlayClass(int32_t deviceId = kChosenDevice);
  ~TWavePlayClass();
  TWavePlayClass(const TWavePlayClass&) = delete;
  TWavePlayClass& operator=(const TWavePlayClass&) = delete;

  // Opens DeviceID and starts both blocks; nothing when already open.
  void Open();
  void Close();
  // Opens on WaveOutDeviceID when that changed or the device is not open; a player
  // with a device of its own only opens it.
  void Reopen();
  bool IsOpen() const { return device_ != nullptr; }

  // Mixes one decoded block of a speaker (Slot 1..3) into the timeline. Step is the
  // block's rate div 11025 (1, 2 or 4); returns the block's peak-to-peak, 0 when
  // nothing was mixed.
  int32_t AddSlotData(int32_t Slot, int32_t Step, int32_t Bytes, const void* Data);
  // The slot's backlog in ms, counting the block playing now.
  int32_t GetQueuedTime(int32_t Slot) const;
  // In how many ms the last sample mixed for the slot is played: its backlog, the
  // block waiting on the device and what is left of the one playing.
  int32_t GetPlayDelay(int32_t Slot) const;

  int32_t DeviceID = -1;
  // Desktop sound is being shared: what plays is halved so that it does not drown it.
  std::atomic<uint8_t> HalfLevel{0};

  static constexpr int kBlockBytes = 4096;
  static constexpr int kBlockSamples = 2048;
  static constexpr int kMixSamples = 51200;
  static constexpr int kMixLimit = 49152;  // mixing never writes at or past this sample

  // Draining a standing backlog in silence. A sample is quiet at or below kQuietLevel;
  // only a quiet stretch that has lasted kQuietLead is shortened, and never its last
  // kQuietGuard, so the ends of words and the breath before one keep their length, and
  // the stops inside a sentence (a comma's, a full stop's between two close sentences)
  // too: a sentence whose stops are shortened no longer follows its speaker's rhythm.
  // What every block found queued on arrival over two windows of kLowWindow samples
  // could have played sooner, less the slot's margin against late blocks. A slot that
  // has run out (a speaker's first block, the first after a silence or after a late
  // one) starts again its margin ahead, so it runs at that margin whatever came before:
  // started at once it would keep none until the next late block, and every word after
  // that one would be heard that much later than the words before it.
  // The margin is kKeepSamples until a block comes late inside a stream (the slot ran
  // dry no more than kLateLimit samples before it came): it then grows by what the
  // device played as silence meanwhile, up to kMostMargin, as a loaded machine late
  // once is late again. After kHoldWindows windows with no late block it shrinks by
  // kShrinkStep a window, back to kKeepSamples: the delay a quiet machine hears.
  static constexpr int kQuietLevel = 256;
  static constexpr int kQuietLead = 8820;   // 400 ms
  static constexpr int kQuietGuard = 441;   // 20 ms
  static constexpr int kLowWindow = 66150;  // 3 s
  static constexpr int kKeepSamples = 1024;
  static constexpr int32_t kNoLow = INT32_MAX;
  static constexpr int32_t kLateLimit = 4096;   // 186 ms
  static constexpr int32_t kNotLate = 1 << 20;  // ran dry longer ago than any late block
  static constexpr int32_t kMostMargin = 4096;  // 186 ms
  static constexpr int32_t kHoldWindows = 3;
  static constexpr int32_t kShrinkStep = 256;

  struct TSlot {
    std::atomic<int32_t> Queued{0};  // samples mixed ahead of the playing position
    int32_t H1 = 0, H2 = 0, H3 = 0;  // the 11025 Hz interpolator's history, newest first
    std::vector<int16_t> Work;
    int32_t WorkLen = 0;
    int32_t PeakToPeak = 0;
    std::vector<int32_t> Crossings;
    int32_t CrossCount = 0;
    int32_t TrimCounter = 0;
    // The standing backlog: the lowest backlog any block found on arrival over the
    // window now filling and the one before (kNoLow until one has filled), and how
    // far into the timeline the current window has got.
    int32_t LowNow = kNoLow, LowBefore = kNoLow;
    int32_t WindowFill = 0;
    int32_t QuietRun = 0;  // quiet samples at the end of what was mixed so far
    // The device has taken a block that the slot could not fill since its last block
    // came (or the player opened).
    std::atomic<bool> Dry{true};
    // What the device played as silence since the slot ran dry (kNotLate before its
    // first block), the margin it starts again with and keeps in the pauses, and the
    // windows filled since a block last came late.
    int32_t Missed = kNotLate;
    int32_t Margin = kKeepSamples;
    int32_t CalmWindows = 0;
    // Blocks that came after the slot ran dry inside its stream: each cut the voice.
    std::atomic<int32_t> LateBlocks{0};
  };
  const TSlot& SlotState(int32_t Slot) const { return Slots[static_cast<size_t>(Slot - 1)]; }

 private:
  void StartBuffers();
  void BufferDone(audio::TWaveHdr* header);
  static void ConvertToWork(int32_t Step, const int16_t* Data, int32_t Bytes, TSlot& slot);
  static void TrimBacklog(int32_t Step, const int16_t* Data, int32_t Bytes, TSlot& slot);
  static void ShortenWork(TSlot& slot, int32_t Factor);
  static void DrainSilence(int32_t Queued, TSlot& slot);

  std::array<TSlot, 3> Slots;
  std::vector<int16_t> MixBuffer = std::vector<int16_t>(kMixSamples, 0);
  mutable std::mutex Lock;  // MixBuffer, the slots' Queued and history

  const bool followsSetting_;
  std::unique_ptr<audio::TWaveOut> device_;
  std::atomic<audio::TWaveOut*> activeDevice_{nullptr};
  std::atomic<uint8_t> Closing{0};
  // When the device last gave a block back (steady clock, ns; 0 before the first).
  std::atomic<int64_t> blockDoneAt_{0};
  std::array<audio::TWaveHdr, 2> Headers{};
  std::array<std::array<char, kBlockBytes>, 2> buffers_{};
};

// The shared player; nullptr until OpenWavePlayer creates it.
extern TWavePlayClass* SharedWavePlayer;
// Creates the shared player on first use and opens it on the chosen wave-out device
// when that changed or it is not open.
void OpenWavePlayer();
// Closes the shared player's device, when there is a player.
void CloseWavePlayer();

// The voice form's loopback capture of what the desktop plays; the voice engine
// installs it (rtl::TInstalled<IDesktopSoundCapture>).
class IDesktopSoundCapture {
 public:
  virtual ~IDesktopSoundCapture() = default;
  virtual void StartLoopbackCapture() = 0;
  virtual void StopLoopbackCapture() = 0;
};
// While the desktop is shared its sound is captured and the room's voices play at
// half level.
void StartDesktopSoundCapture();
void StopDesktopSoundCapture();

}  // namespace vizu
