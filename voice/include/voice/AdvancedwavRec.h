#pragma once
// The segmented recorder: records the learner take by take into the recording
// file and its segment index. Armed for a segment it listens to the shared
// microphone, starts the take on the buffer in which the voice energy of any window
// ending there first rises above the threshold (keeping the buffer before as
// pre-roll), and ends it after a stretch of
// silence or when it has grown far beyond the expected length. Every captured
// buffer also steers the microphone level and an automatic gain. Takes play back
// through a wave-out device of the recorder's own.
//
// Threads: buffers are processed on the capture thread, which calls MM_WIM_DATA,
// MM_REC_START and MM_REC_WAIT there; MM_REC_DONE, MM_REC_SILENCE and the end of a
// take's playback are posted to the recorder's window (main thread). Everything
// else runs on the main thread. The file, the index and the take's bounds are
// shared between them under one lock.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "audio/Wave.h"
#include "rtl/Services.h"
#include "rtl/Streams.h"
#include "rtl/Timer.h"
#include "voice/SegFile.h"
#include "voice/VoiceMessages.h"

namespace vizu {

class TRecordingLocks;

// Where a pane's recorder differs from the program's: each difference a field,
// the program's by default.
struct TRecorderProfile {
  // The voice measure: the largest block value over this divisor.
  int32_t MeasureDivisor = 10;
  // The measure's rise/fall state runs on through the buffer's blocks (the
  // pane's) instead of starting anew in each window.
  bool TurnsCarryOver = false;
  // A take starts on windows that end anywhere in the buffer, reaching into the
  // one before (the program's), or on the buffer's own blocks.
  bool StartOnOnset = true;
  // Steps the microphone and the automatic gain, raises the threshold as a take
  // grows and reports the silence before its end (MM_REC_SILENCE).
  bool LevelSteps = true;
  // Every captured buffer is reported (MM_WIM_DATA), the first one and a take's last too.
  bool ReportEveryBuffer = false;
  // A new recording file's rate; 0 keeps the capture settings' format.
  int32_t NewFileRate = 0;
  // A wave-in of the recorder's own, held capturing from Open to Close (four
  // buffers), at the rate of the recording file's header, instead of the shared
  // microphone opened for each take.
  bool OwnWaveIn = false;
  // The take's end (MM_REC_DONE) is raised by a 10 ms timer on the main thread,
  // again for each buffer that comes before the owner handles it (RecState 3),
  // instead of being posted once.
  bool EndOnTimer = false;

  static TRecorderProfile Pane()
  {
    TRecorderProfile p;
    p.MeasureDivisor = 20;
    p.TurnsCarryOver = true;
    p.StartOnOnset = false;
    p.LevelSteps = false;
    p.ReportEveryBuffer = true;
    p.NewFileRate = 11025;
    p.OwnWaveIn = true;
    p.EndOnTimer = true;
    return p;
  }
};

class TAdvancedwavRec {
 public:
  explicit TAdvancedwavRec(const TRecorderProfile& profile = {});
  ~TAdvancedwavRec();
  TAdvancedwavRec(const TAdvancedwavRec&) = delete;
  TAdvancedwavRec& operator=(const TAdvancedwavRec&) = delete;

  rtl::HWND Handle() const { return handle_; }

  // ---- recording file and segment index ----
  bool OpenFiles();
  void WriteHeader();
  void Open();
  void Close();
  bool IsOpen() const { return opened_; }
  int32_t AddSegment();
  // False (and nothing changed) when the index has no segment N.
  bool SetCurSegNo(int32_t n);
  int32_t CurSegNo();
  void ClearSegment(int32_t n);
  void SetSegment(int32_t n, int32_t start, int32_t end);
  bool IsSegment(int32_t n);
  bool Compact();
  TSegFile* SegFile() const { return segFile_.get(); }
  int32_t DataLength();
  // The current segment's bounds as loaded (file offsets).
  int32_t SegStart();
  int32_t SegEnd();
  // Reads or overwrites bytes of the recording file; false when short.
  bool ReadRecording(int64_t offset, void* data, int32_t count);
  bool WriteRecording(int64_t offset, const void* data, int32_t count);

  // ---- recording ----
  // False when nothing will be recorded: no input, or another recorder of the same
  // file has a take under way (one take at a time appends to a shared file).
  bool Arm();
  // The last Arm was refused because another recorder's take holds the file, and no
  // Disarm came since: the learner is told so, as nothing here will record until that
  // take ends. The refusal is posted to the owner too (MM_REC_HELD_ELSEWHERE).
  bool TakeHeldElsewhere() const { return heldElsewhere_; }
  // No take follows: a wait ends at once and a take under way is dropped, its
  // segment keeping the take it had before.
  void Disarm();
  void StoreSegmentSoFar();
  int32_t RecordedBytes();
  bool Armed() const { return armed_ != 0; }
  int32_t ArmedFileEnd();
  bool IsInputOpen();
  // The recorder's own input (OwnWaveIn): opened and capturing until ReleaseInput.
  bool HoldInput();
  void ReleaseInput();
  bool StartInput();
  void StopInput();
  bool StartChatInput();
  void StopChatInput();

  // ---- playback of a take ----
  void PlaySegment();
  // Hands MM_PLAY_DONE to the owner at once: a take that is not there has ended.
  void ReportPlayDone() { Notify(MM_PLAY_DONE, 0, 0); }
  void StopPlayback();
  int32_t PlayedBytes();
  bool Playing() const { return playing_ != 0; }
  bool OpenOutput();
  void CloseOutput();

  // ---- properties ----
  std::string Filename;
  std::string SegName;
  std::atomic<int32_t> Reclenth{0};   // target length in bytes; -99 asks the take to finish
  int32_t RecEnergy() const { return recEnergy_; }
  void SetRecEnergy(int32_t value);
  int32_t RecLast() const;            // milliseconds
  void SetRecLast(int32_t ms);
  int32_t RecWaitTime() const;        // milliseconds
  void SetRecWaitTime(int32_t ms);
  std::atomic<int32_t> RecState{0};   // 0 waiting, 1 recording, 2 ended, 3 handled by the owner
  std::atomic<uint8_t> ImmediateStart{0};
  // The take continues the selected segment when the file's end lies within 5000
  // bytes of that segment's end (the pane's voice form sets it per take).
  std::atomic<uint8_t> ContinueSelected{0};
  const TRecorderProfile& Profile() const { return profile_; }
  void SetOnNotify(TAdvancedwavNotifyEvent handler) { notify_.Set(std::move(handler)); }
  // One step of the microphone level (1 down, 2 up); called on the capture thread.
  std::function<int32_t(int32_t step)> MicrophoneLevelStep;
  const audio::TWaveFormatEx& Format() const { return format_; }

  // ---- per captured buffer (capture thread) ----
  void InputBuffer(rtl::TMsg& msg, bool& handled);
  void ProcessBuffer(audio::TWaveHdr* header);
  // 0 unless the buffer holds exactly 4096 bytes.
  static int32_t VoiceEnergy(const int16_t* samples, uint32_t bytes, const TRecorderProfile& profile = {});
  // The same level judged on every window that ends inside the buffer, the first ones
  // reaching back into `before` (the buffer heard just before); 0 unless 4096 bytes.
  static int32_t OnsetEnergy(const int16_t* before, const int16_t* samples, uint32_t bytes);
  void CheckLevel(int16_t* samples);
  float InputGain() const { return inputGain_; }

  static constexpr uint32_t kBufferBytes = 4096;
  static constexpr size_t kPreRollSamples = kBufferBytes / 2;
  // The buffer heard last while waiting for voice: a take begins with it. Copied
  // under the recorder's lock, so the notify handler may take it on the capture
  // thread while the main thread arms the next take.
  std::array<int16_t, kPreRollSamples> CopyPreRoll();

 private:
  void AppendBuffer(const char* data, uint32_t bytes);  // lock held
  void EndTake();                                       // lock held
  bool RefillOutput(audio::TWaveHdr* header);           // lock held
  void OutputDone(audio::TWaveHdr* header);
  void OwnInputDone(uint32_t message, audio::TWaveHdr* header);
  void EndTimerTick();
  // No take is armed any more: the file is free for the other recorders' takes.
  void Unarm();  // lock held
  int32_t MsToBuffers(int32_t ms) const;
  int32_t BuffersToMs(int32_t buffers) const;
  void Notify(uint32_t message, rtl::WPARAM wParam, rtl::LPARAM lParam) { notify_.Call(handle_, message, wParam, lParam); }

  TRecorderProfile profile_;
  rtl::HWND handle_ = 0;
  TNotifySlot notify_;
  audio::TWaveFormatEx format_;
  std::recursive_mutex lock_;

  // File and index.
  std::unique_ptr<TRecordingLocks> locks_;
  std::unique_ptr<TSegFile> segFile_;
  std::unique_ptr<rtl::TFileStream> file_;
  std::atomic<bool> opened_{false};
  int64_t fileSize_ = 0;
  int32_t dataLength_ = 0;
  int32_t curSegNo_ = 0;
  int32_t segStart_ = 0;
  int32_t segEnd_ = 0;

  // Take.
  std::atomic<uint8_t> armed_{0};
  std::atomic<bool> compacting_{false};
  std::atomic<uint8_t> recordingUser_{0};
  std::atomic<uint8_t> chatUser_{0};
  std::atomic<int32_t> recEnergy_{1000};
  std::atomic<int32_t> recLastBuffers_{30};
  std::atomic<int32_t> recWaitBuffers_{30};
  int32_t silenceCount_ = 0;
  double energyFactor_ = 1.0;
  int32_t armedEnd_ = 0;
  bool heldElsewhere_ = false;
  alignas(int16_t) std::array<char, 16384> preRoll_{};

  // The own input and the end timer.
  std::unique_ptr<audio::TWaveIn> ownIn_;
  std::array<audio::TWaveHdr, 4> inHeaders_{};
  std::array<std::array<char, kBufferBytes>, 4> inBuffers_{};
  std::array<char, kBufferBytes> inCopy_{};
  std::atomic<bool> closing_{false};
  std::atomic<bool> endPending_{false};
  rtl::TTimer endTimer_;

  // Level (capture thread only).
  int32_t clipCount_ = 0;
  int32_t quietCount_ = 0;
  int64_t levelSum_ = 10;
  int32_t levelWeight_ = 1;
  float inputGain_ = 1.0f;
  int64_t buffersSeen_ = 0;

  // Playback of a take.
  std::unique_ptr<audio::TWaveOut> waveOut_;
  std::atomic<uint8_t> playing_{0};
  int32_t nextOffset_ = 0;
  int32_t endOffset_ = 0;
  int32_t playStart_ = 0;
  int32_t queuedBlocks_ = 0;
  std::array<audio::TWaveHdr, 6> outHeaders_{};
  std::array<std::array<char, kBufferBytes>, 6> outBuffers_{};
  std::array<char, kBufferBytes> playedCopy_{};
};

}  // namespace vizu
