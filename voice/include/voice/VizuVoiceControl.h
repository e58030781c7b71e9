#pragma once
// The voice functions the study modes call. They act on the one player and the one
// recorder of the hidden voice form and run on the main thread; the player's and
// the recorder's notifications reach the owner's handler (the main window's hub).
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/Levels.h"
#include "rtl/Timer.h"
#include "voice/AdvancedwavPlayer.h"
#include "voice/AdvancedwavRec.h"

namespace vizu {

// The hidden voice form: created at start-up as the second form, never shown.
class TForm3 {
 public:
  TForm3();
  ~TForm3();
  TForm3(const TForm3&) = delete;
  TForm3& operator=(const TForm3&) = delete;

  rtl::TTimer Timer1;  // 200 ms: starts the player after PlayWavRange
  std::unique_ptr<TAdvancedwavPlayer> Player;
  std::unique_ptr<TAdvancedwavRec> Recorder;
  std::unique_ptr<audio::TDeviceEnumerator> MMDeviceEnumerator1;

  void Timer1Timer();
  void StartLoopbackCapture();
  void StopLoopbackCapture();
};

extern TForm3* Form3;

extern int32_t PositionScale;         // book-audio rate * 4 div recorder rate
extern uint8_t PlayerActive;          // the book player owns the play position
extern uint8_t MixActive;             // MixRecordingsWithOriginal runs
extern int32_t PlayPosition;          // bytes since the start of the range (see GetPlayPosition)
extern int32_t RecordedLength;        // in player units
extern int32_t RecordFilePos;         // the recorder's offset in the recording file
extern uint8_t ImmediateRecordStart;  // the next StartRecordSegment starts without waiting for voice
extern int32_t RecordTargetLength;    // length argument of the last StartRecordSegment (1/11025 s)
extern double ScoreSegmentDuration;   // seconds of the segment RecordingExists looked at last
extern std::string CurrentPlayFile;

// The dubbing table: entry i (1..N) the (start, end) of the take of sentence i;
// entry 800 + i, first value, the book-audio file offset of the model sentence.
extern std::array<std::array<int32_t, 2>, 1601> DubMixPositions;

void InitVoiceEngine(const std::string& recordFile, const std::string& bookAudio, const std::string& noiseFile);
void ComputeRateFactors();
void ReopenPlayer();
void SetPlayFile(const std::string& bookAudio);
void SetNoiseFile(const std::string& noiseFile);
void SetRecordThreshold(int32_t energy, int32_t silence);
void StartRecordSegment(int32_t n, int32_t length);
void FinishRecording();
bool IsRecording();
int32_t AddRecordSegment();
bool IsRecordSegment(int32_t n);
bool RecordingExists(int32_t n);
bool PlayRecording(int32_t n);
bool PlayRecordingPart(int32_t n, int32_t a, int32_t b);
void StopRecordingPlayback();
void StopAllPlayback();
void PlayWavRange(int32_t a, int32_t b);
void PlayWavRangeSilent(int32_t a, int32_t b);
void SetPlayEnd(int32_t b);
void SetPlayMute(bool muted);
void GetPlayPosition();
void UpdateRecordPosition();
void MixRecordingsWithOriginal(int32_t n);
int16_t InterpolateHalfSample(const int16_t s[14]);
int32_t ScaleWavPosTo22050(int32_t p);
void CloseVoiceFiles();
bool CompactRecordFile();

}  // namespace vizu
