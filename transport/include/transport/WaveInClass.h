#pragma once
// The program's one microphone. Every captured 4096-byte block is lined up with
// the voices the program plays (the echo reference), echo-cancelled, mixed with
// what the computer plays (while the loopback runs) and handed to the buffer
// handler, all on the capture device's thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/Levels.h"
#include "audio/Resampler.h"
#include "audio/Wave.h"
#include "rtl/DateTime.h"
#include "rtl/Services.h"
#include "rtl/Threads.h"
#include "transport/EchoCancellation.h"
#include "transport/EchoDelay.h"

namespace vizu {

// Captures what the computer plays, brought to 22050 Hz mono, into a ring that the
// capture callback reads block by block.
class TPlayBackAudioCaptureThread : public rtl::TThread {
 public:
  // Starts at once unless `start` is false (then the owner drives the steps).
  explicit TPlayBackAudioCaptureThread(audio::TDeviceEnumerator* enumerator, bool start = true);
  ~TPlayBackAudioCaptureThread() override;

  void StartCapture() { CaptureOn = 1; }
  void StopCapture() { CaptureOn = 0; }
  void StopThread() { StopFlag = 1; }
  // How the desktop sound slipped against its own course: samples dropped before a
  // block (the ring was full), and samples of silence at its end (too little had come).
  struct TSlip {
    int Dropped = 0;
    int Missing = 0;
  };
  // The next 2048 samples of desktop sound (silence where too little has come), and
  // how they slipped.
  void ReadBlock(int16_t* dest, TSlip* slip = nullptr);

  // The three steps of the loop: idle -> capturing -> closing -> idle.
  void OpenLoopback();
  bool CaptureStep();  // false when no packet was waiting
  void CloseLoopback();
  uint8_t GetState() const { return State; }

  static constexpr int kRingSamples = 6144;

 protected:
  void Execute() override;

 private:
  void StoreSamples(const int16_t* frames, int count);
  // Moves the ring on by one block, silence coming in at its end; Lock held.
  void DropOldestBlock();

  audio::TDeviceEnumerator* Enumerator;
  std::mutex Lock;
  std::atomic<uint8_t> StopFlag{0};
  std::atomic<uint8_t> CaptureOn{0};
  std::atomic<uint8_t> State{0};
  bool started_ = false;
  bool toldUnavailable_ = false;
  std::unique_ptr<audio::TLoopbackStream> client_;
  audio::TWaveFormatEx mixFormat_;
  std::unique_ptr<audio::TResampler> resampler_;
  std::vector<int16_t> packet_, mono_;
  std::array<int16_t, kRingSamples> Ring{};
  std::array<int16_t, 2048> Staging{};
  int Fill = 0;
  int dropped_ = 0;  // since the last ReadBlock; under Lock
};

class TWaveInClass {
 public:
  // The wave-in device the audio settings name when it is opened.
  static constexpr int32_t kChosenDevice = -2;
  // deviceId: a device of its own (-1 the default device), or the chosen one.
  explicit TWaveInClass(int32_t tag, int32_t deviceId = kChosenDevice);
  ~TWaveInClass();
  TWaveInClass(const TWaveInClass&) = delete;
  TWaveInClass& operator=(const TWaveInClass&) = delete;

  // Opens DeviceID (kChosenDevice: WaveInDeviceID) with the voice format and starts
  // capturing; true at once when already open.
  bool Open();
  // After Close returns no block reaches the handler any more.
  void Close();
  bool IsOpen() const { return device_ != nullptr; }

  void StartPlayBackCapture(audio::TDeviceEnumerator* enumerator);
  void StopPlayBackCapture();
  // A block (2048 samples) the program has just queued for playing.
  void AddPlaybackReference(const int16_t* block);
  // The block that AddPlaybackReference took last.
  std::vector<int16_t> LastPlaybackReference();

  // Called on the capture thread with message 960, wParam = this object and
  // lParam = the block's TWaveHdr; the handler may change the samples.
  void SetOnBuffer(rtl::TMessageEvent handler);

  int32_t Tag;
  int32_t DeviceID;
  // The interface language (0 = Chinese: the microphone is echo-cancelled). A copy
  // of the client settings' value, given when the voice engine is up: the capture
  // thread reads it, so it never reads through to the main thread's settings.
  std::atomic<int32_t> Language{0};

  // For tests of the alignment.
  int RefPos() const { return refPos_; }
  int Drift() const { return drift_; }
  int QueuedCount() const { return queuedCount_; }
  // How far (in samples) the desktop canceller's reference is held back behind the
  // microphone's; changes on the capture thread.
  int LoopRefDelay() const { return loopRefDelay_; }

  static constexpr int kBlockBytes = 4096;
  static constexpr int kBlockSamples = 2048;

 private:
  void BufferDone(audio::TWaveHdr* header);
  void QueueBuffer(audio::TWaveHdr* header);
  void ProcessBuffer(audio::TWaveHdr* header);
  void MixPlayBack(int16_t* block);
  void AlignLoopReference();
  // Lock held: the desktop canceller's reference for this block.
  void TakeLoopReference(const TPlayBackAudioCaptureThread::TSlip& slip);

  std::atomic<int> queuedCount_{0};
  std::unique_ptr<audio::TWaveIn> device_;
  std::atomic<audio::TWaveIn*> activeDevice_{nullptr};
  audio::TWaveFormatEx Format;
  std::atomic<uint8_t> Stopping{0};
  std::array<audio::TWaveHdr, 4> Headers{};
  std::array<std::array<char, kBlockBytes>, 4> buffers_{};
  std::mutex handlerLock_;
  rtl::TMessageEvent onBuffer_;

  std::array<int16_t, 6144> RefBuffer{};
  rtl::TDateTime RefTime;
  int refPos_ = 0;
  int drift_ = 0;
  std::mutex Lock;  // RefBuffer, RefTime, refPos_, drift_, the desktop's references

  TEcho_Cancellation MicCanceller{3072};
  TEcho_Cancellation LoopCanceller{6144, true};
  std::array<int16_t, kBlockSamples> AlignedRef{};
  std::array<int16_t, kBlockSamples> LoopBlock{};

  // What the program played reaches the desktop sound much later than the
  // microphone: through the sound server's output and monitor, and the loop's ring.
  // The references are kept that long, and the desktop canceller gets them held back
  // by the measured lag, less a lead inside its taps.
  static constexpr int kLoopMaxDelay = 32768;
  static constexpr int kLoopLead = 1024;
  static constexpr int kLoopHistory = kLoopMaxDelay + 8 * kBlockSamples;
  std::vector<int16_t> LoopRefHistory = std::vector<int16_t>(kLoopHistory, 0);  // by samples fed, modulo its size
  int64_t refFed_ = 0;   // under Lock
  int64_t loopAt_ = -1;  // where the next block's desktop reference starts; under Lock
  int64_t loopAlignedAt_ = 0;  // where the microphone's reference of this block starts; under Lock
  int64_t loopSlips_ = 0;      // how far the loop's ring has moved the desktop's reference; under Lock

  std::array<int16_t, kBlockSamples> LoopRefNow{};  // not held back: what the lag is measured against
  std::array<int16_t, kBlockSamples> LoopRef{};
  TEchoDelayEstimator LoopDelay{kLoopMaxDelay, kLoopMaxDelay};
  std::atomic<int> loopRefDelay_{0};

  audio::TDeviceEnumerator* enumerator_ = nullptr;
  std::unique_ptr<TPlayBackAudioCaptureThread> playBackThread_;
  std::atomic<TPlayBackAudioCaptureThread*> activeThread_{nullptr};
  // Loopback threads told to stop at Close; freed when the object goes.
  std::vector<std::unique_ptr<TPlayBackAudioCaptureThread>> retired_;
};

// The program's single capture object; created by the voice engine's recorder.
extern TWaveInClass* SharedWaveIn;
// Hands a 4096-byte block the program plays to SharedWaveIn as echo reference.
void FeedEchoReference(const void* block);

}  // namespace vizu
