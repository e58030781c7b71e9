#pragma once
// The variable-speed player: plays a byte range of the book audio through a
// wave-out device, slower or faster without changing the pitch by repeating or
// dropping whole pitch periods (whose boundaries the speed-mark file lists), with
// an optional looped background noise mixed in, or muted to time a learner's turn.
//
// Threads: Play, Stop, Pause, Resume, the setters and the end timer run on the main
// thread; refilling, noise mixing and the MM_WOM_DONE and MM_PLAY_END notifications
// run on the device's thread. MM_PLAY_DONE comes from the end timer on the main
// thread, 400 ms after the device returned the range's last block. The fill state
// is shared between the threads under one lock.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/Wave.h"
#include "rtl/Services.h"
#include "rtl/Streams.h"
#include "rtl/Threads.h"
#include "rtl/Timer.h"
#include "voice/VoiceMessages.h"

namespace vizu {

enum TAWPlaySpeedType : uint8_t {
  psVerySlow, psSlow4, psSlow3, psSlow2, psSlow1, psSlow, psNormal,
  psFast, psFast1, psFast2, psFast3, psFast4, psVeryFast
};

enum TAWNoiseVolType : uint8_t { nv0, nv1, nv2, nv3, nv4, nv5, nv6, nv7, nv8, nv9 };

class TAdvancedwavPlayer {
 public:
  TAdvancedwavPlayer();
  ~TAdvancedwavPlayer();
  TAdvancedwavPlayer(const TAdvancedwavPlayer&) = delete;
  TAdvancedwavPlayer& operator=(const TAdvancedwavPlayer&) = delete;

  rtl::HWND Handle() const { return handle_; }

  std::string Filename;
  // An item's file keeps its kind where a book's RIFF id stands: the owner of one
  // turns the check off before it opens the file.
  bool RiffIdChecked = true;
  // The wave-out device opens with the first range played instead of with the file:
  // opening one starts the sound system (its device scan loads plug-ins by the dozen),
  // which a program's start need not wait for.
  bool DeviceAtFirstPlay = false;
  std::string NoiseName;
  std::string SpeedDataFile;
  TAWPlaySpeedType PlaySpeed() const { return playSpeed_; }
  void SetPlaySpeed(TAWPlaySpeedType speed);
  TAWNoiseVolType NoiseMixVol() const { return noiseMixVol_; }
  void SetNoiseMixVol(TAWNoiseVolType vol) { noiseMixVol_ = vol; }
  void SetOnNotify(TAdvancedwavNotifyEvent handler) { notify_.Set(std::move(handler)); }
  // Blocks are read and timed as usual but delivered as silence.
  std::atomic<uint8_t> Muted{0};
  // The position scale of the range being played, copied when it starts: whoever hears
  // its blocks on the device's thread reads this, never the main thread's value.
  std::atomic<int32_t> PositionScale{4};

  void Open();
  void OpenWav();
  bool OpenWavFile();
  bool OpenWaveOut();
  void CloseWaveOut();
  void CloseWavFile();
  void ResetRange();
  void OpenNoise();
  void OpenSpeedMarks();
  void Close();
  void CloseDevice();
  void OpenDevice();

  void SetStartPos(int32_t p);
  void SetEndPos(int32_t p);
  void ChangeEndPos(int32_t p);
  void Play();
  void Stop();
  void Pause();
  void Resume();

  bool Opened() const { return opened_; }
  bool Playing() const { return playing_; }
  bool Paused() const { return paused_; }
  int32_t StartPos();
  int32_t EndPos();
  int32_t PlayedPos();
  int32_t DataSize() const { return dataSize_; }
  // Bytes of the audio data at dataOffset as playing reads them (what lies behind
  // the audio reads as silence), never muted; the encoders read the book here.
  int ReadAudio(int32_t dataOffset, char* buffer, int length);
  const audio::TWaveFormatEx& Format() const { return format_; }

  // Smooths the two samples at Index - 1 and Index towards the joint samples:
  // side 1 is the start of a piece, side 2 its end.
  static void SmoothJoint(int16_t* buffer, int index, int side, const int16_t joint[2]);

  static constexpr int kBlockBytes = 4096;
  static constexpr int kEndDelayMs = 400;

 private:
  void BufferDone(audio::TWaveHdr* header);
  // Fills out (kBlockBytes + 8 bytes of room) with L output bytes; C source bytes consumed.
  void ReadSpeedBlock(char* out, int& length, int& consumed);
  void FillPlain(char* out, int& length, int& consumed);
  bool FillSlow(char* out, int& length, int& consumed);
  bool FillFast(char* out, int& length, int& consumed);
  // The index of the first mark past pos.
  size_t FirstMarkAfter(int32_t pos) const;
  // The marks a fill walks, from the first past the read position; a mark past the
  // range's end reads as the end.
  struct TMarkCursor {
    const int32_t* marks;
    size_t count;
    size_t next;
    int32_t end;
    int32_t Next();
  };
  TMarkCursor MarkCursor() const;
  // The read window as it is now (lock held); At is InWindow.
  struct TWindowView {
    const char* data;
    int64_t start, end, audioEnd;
    const char* At(int32_t dataOffset, int length) const;
  };
  TWindowView WindowView() const;
  // What a fill walks, in locals while it runs (EndWalk stores it back; true).
  struct TFillWalk {
    TMarkCursor marks;
    TWindowView window;
    int phase;
    int16_t joint[2];
    int length, consumed;
    bool finished, plain;
  };
  TFillWalk StartWalk(int length, int consumed) const;
  bool EndWalk(const TFillWalk& w, int& length, int& consumed);
  int ReadData(int32_t dataOffset, char* buffer, int length);
  // ReadData for a period or a plain block being filled (lock held).
  int ReadPeriod(int32_t dataOffset, char* buffer, int length);
  // The read window's bytes at dataOffset when all length of them lie in it, clear of
  // the audio's end; else nullptr (lock held).
  const char* InWindow(int32_t dataOffset, int length) const;
  // Bytes of the file at filePos, through the read window (lock held).
  int ReadFileWindow(int64_t filePos, char* buffer, int length);
  void ForgetFileWindow();
  // Most blocks have no noise to mix: they are back before the mixing's set-up.
  void MixNoise(char* buffer, int length) {
    const int v = noiseMixVol_;
    if (v != nv0 && noise_ && length > 0) MixNoiseIn(v, buffer, length);
  }
  void MixNoiseIn(int v, char* buffer, int length);
  bool MarksFitRange(int32_t from, int32_t to) const;
  // For ascending marks: how many before each index cannot follow the mark before it.
  void CountUnfitMarks();
  // Main thread: MM_PLAY_DONE at dueMs on the services' clock.
  void StartEndTimer(uint64_t dueMs);
  void EndTimerTick();

  rtl::HWND handle_ = 0;
  TNotifySlot notify_;
  // Taken again by its holder: a fill reads the file under the lock its caller took.
  rtl::TCriticalSection lock_;
  rtl::TTimer endTimer_;
  std::atomic<uint64_t> endGeneration_{0};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  std::unique_ptr<rtl::TFileStream> file_;
  // The audio in place, where the file could be mapped: every range reads it without a
  // copy through the kernel; the read window is the way when it could not.
  rtl::TFileView view_;
  static constexpr int kWindowBytes = 64 * 1024;
  std::vector<char> window_;
  int64_t windowStart_ = 0;
  audio::TWaveFormatEx format_;
  int32_t dataSize_ = 0;
  std::atomic<bool> opened_{false};
  std::unique_ptr<audio::TWaveOut> waveOut_;

  std::unique_ptr<rtl::TFileStream> noise_;
  audio::TWaveFormatEx noiseFormat_;
  int32_t noiseLength_ = 0;
  int32_t noisePos_ = 0;
  std::atomic<TAWNoiseVolType> noiseMixVol_{nv0};

  bool marksOpen_ = false;
  std::vector<int32_t> marks_;
  // Ascending marks let a block go on from the mark the block before stopped at.
  bool marksAscend_ = false;
  std::vector<int32_t> unfitBefore_;
  int32_t unfitAlign_ = 1;
  std::atomic<TAWPlaySpeedType> playSpeed_{psNormal};

  int32_t startPos_ = 0;
  int32_t endPos_ = 0;
  int32_t activeEnd_ = 0;
  int32_t readPos_ = 0;
  int32_t playedPos_ = 0;
  size_t nextMark_ = 0;
  bool plainRange_ = false;
  int speedPhase_ = 0;
  int16_t joint_[2] = {0, 0};
  std::atomic<bool> playing_{false};
  std::atomic<bool> paused_{false};
  bool stopRequested_ = false;
  bool finished_ = false;
  int queuedBlocks_ = 0;

  std::array<audio::TWaveHdr, 6> headers_{};
  // Each with the room a fill reads past its last period. One more than there are
  // headers: a returned block goes to the owner in its own buffer while its header
  // is refilled in the spare one, which the block's buffer then becomes. The spare
  // is only ever written on the device thread, after the owner's call has returned.
  std::array<std::array<char, kBlockBytes + 8>, 7> buffers_{};
  char* spare_ = buffers_.back().data();
  std::array<char, kBlockBytes + 8> fill_{};
  std::array<char, kBlockBytes> noiseChunk_{};
};

}  // namespace vizu
