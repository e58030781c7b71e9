/*
 * Drives book playback, the recording and replay of takes, and the mixing of both, through the
 * player and recorder held by the current form. The form must exist before InitVoiceEngine, which
 * creates and opens the two and derives the rate factors used to convert lengths and positions.
 * Book playback is prepared at once but started by Timer1. Callers poll for progress, and the
 * results are left in the shared TVoiceState.
 */
#include "voice/VizuVoiceControl.h"

#include <algorithm>
#include <cmath>

#include "audio/Resampler.h"
#include "foundation/AppGlobals.h"
#include "rtl/Gbk.h"
#include "rtl/Installed.h"
#include "rtl/Streams.h"
#include "rtl/ThreadCheck.h"
#include "transport/AudioSettings.h"
#include "transport/WaveInClass.h"
#include "transport/WavePlayClass.h"

namespace vizu {

TVoiceState& TVoiceState::Default() {
  static TVoiceState state;
  return state;
}

// Set by the form's constructor and cleared by its destructor; it does not own the form.
TForm3* Form3 = nullptr;

namespace {

// The thresholds are kept here as well as in the recorder, so values set before a recorder exists
// reach it in InitVoiceEngine.
int32_t gThresholdEnergy = 400;
int32_t gThresholdSilenceMs = 500;
int32_t gLastPlayPosition = 0;
int32_t gPlayRepeat = 0;
int32_t gLastRecorded = 0;
int32_t gRecordRepeat = 0;

TAdvancedwavPlayer* Player() { return Form3 ? Form3->Player.get() : nullptr; }
TAdvancedwavRec* Recorder() { return Form3 ? Form3->Recorder.get() : nullptr; }
void StopTimer1() {
  if (Form3) Form3->Timer1.SetEnabled(false);
}

// Bytes of the recorder's 16-bit mono format for a length in 1/11025 s (the
// program's), or in book-audio bytes (a pane's).
int32_t RecorderBytes(int32_t length) {
  if (Form3 && Form3->Profile.BookByteLengths) return length / std::max(VoiceState().RateFactor, 1);
  // With a recorder at 22050 Hz the factor is 2, so a length of 11025 (one second) gives 11025 * 2
  // * 2 = 44100 bytes.
  return length * AudioSettings().RecorderRateFactor * 2;
}

// A take's bytes as the owner counts positions.
int32_t TakePosition(int32_t recorderBytes) {
  // With a 22050 Hz player and an 11025 Hz recorder, 1000 recorder bytes become 2000 here and 8000
  // in the other unit.
  if (Form3 && Form3->Profile.BookByteLengths) return recorderBytes * std::max(VoiceState().RateFactor, 1);
  return recorderBytes * VoiceState().PositionScale;
}

}  // namespace

namespace {
// The room's desktop sharing starts and stops the form's loopback capture.
class TFormLoopback : public IDesktopSoundCapture {
 public:
  void StartLoopbackCapture() override {
    if (Form3) Form3->StartLoopbackCapture();
  }
  void StopLoopbackCapture() override {
    if (Form3) Form3->StopLoopbackCapture();
  }
};
TFormLoopback formLoopback;
}  // namespace

// ---- the form ----

TForm3::TForm3(const TVoiceFormProfile& profile) : Profile(profile) {
  // Set first, because the free functions, SetRecordThreshold below included, find the recorder
  // through this pointer.
  Form3 = this;
  rtl::TInstalled<IDesktopSoundCapture>::Install(&formLoopback);
  Timer1.SetEnabled(false);
  Timer1.SetInterval(Profile.PlayStartDelay);
  Timer1.SetOnTimer([this](rtl::TTimer*) { Timer1Timer(); });
  SetRecordThreshold(UserSettings().RecordStartLevel, UserSettings().RecordEndSilence);
  FormCreate();
}

TForm3::~TForm3() {
  Timer1.SetEnabled(false);
  Player.reset();
  Recorder.reset();
  // If a newer form has taken over the pointer, its registration and loopback capture must stay as
  // they are.
  if (Form3 == this) {
    Form3 = nullptr;
    rtl::TInstalled<IDesktopSoundCapture>::Install(nullptr);
  }
}

void TForm3::Timer1Timer() {
  // The timer is switched off on its first tick, so each StartRange leads to one Play at most.
  Timer1.SetEnabled(false);
  if (!Player) return;
  Player->PositionScale = VoiceState().PositionScale;
  Player->Play();
}

void TForm3::StartLoopbackCapture() {
  if (!SharedWaveIn) return;
  // Made when the room first shares the desktop's sound: finding the levels asks the
  // sound server, which the start of the program need not wait for.
  if (!MMDeviceEnumerator1) MMDeviceEnumerator1 = audio::CreateDeviceEnumerator();
  SharedWaveIn->StartPlayBackCapture(MMDeviceEnumerator1.get());
}

void TForm3::StopLoopbackCapture() {
  if (SharedWaveIn) SharedWaveIn->StopPlayBackCapture();
}

// ---- set-up ----

void InitVoiceEngine(const std::string& recordFile, const std::string& bookAudio, const std::string& noiseFile) {
  ONLY_MAIN_THREAD();
  if (!Form3) return;
  // A delayed start still pending from the last engine would otherwise fire on the new player.
  StopTimer1();
  // A new player and recorder have had no poll: a position the last engine's polls
  // saw is no repeat for theirs.
  gLastPlayPosition = gPlayRepeat = gLastRecorded = gRecordRepeat = 0;
  Form3->Recorder = std::make_unique<TAdvancedwavRec>(Form3->Profile.Recorder);
  Form3->Player = std::make_unique<TAdvancedwavPlayer>();
  Form3->Player->DeviceAtFirstPlay = Form3->Profile.PlayerDeviceAtFirstPlay;
  Form3->Recorder->Filename = recordFile;
  Form3->Recorder->SegName = recordFile + "s";
  Form3->Player->Filename = bookAudio;
  Form3->Player->NoiseName = noiseFile;
  Form3->Player->SpeedDataFile = bookAudio + "s";
  VoiceState().CurrentPlayFile = bookAudio;
  // Opened before ReopenPlayer, which computes the rate factors from the formats of both recorder
  // and player.
  Form3->Recorder->Open();
  ReopenPlayer();
  Form3->Recorder->SetRecEnergy(gThresholdEnergy);
  Form3->Recorder->SetRecLast(gThresholdSilenceMs);
  Form3->StopLoopbackCapture();
}

void ComputeRateFactors() {
  uint32_t playerRate = 22050;
  uint32_t recorderRate = AudioSettings().CaptureFormat().nSamplesPerSec;
  if (auto* p = Player(); p && p->Format().nSamplesPerSec > 0) playerRate = p->Format().nSamplesPerSec;
  if (auto* r = Recorder(); r && r->Format().nSamplesPerSec > 0) recorderRate = r->Format().nSamplesPerSec;
  // PositionScale is four times the rate ratio, which keeps quarter steps in an integer: 22050
  // over 11025 gives 8, and RateFactor gives 2. With a 44100 Hz recorder they would be 2 and 0,
  // and the lower bound raises the latter to 1 so that later divisions stay valid.
  VoiceState().PositionScale = std::max<int32_t>(static_cast<int32_t>(playerRate * 4u / recorderRate), 1);
  VoiceState().RateFactor = std::max<int32_t>(static_cast<int32_t>(playerRate / recorderRate), 1);
  AudioSettings().PlayerRateFactor = std::max<int32_t>(static_cast<int32_t>(playerRate / 11025), 1);
  AudioSettings().RecorderRateFactor = std::max<int32_t>(static_cast<int32_t>(recorderRate / 11025), 1);
}

void ReopenPlayer() {
  if (auto* p = Player()) p->Open();
  // Another book file may have another rate, so the factors are derived anew after each open made
  // here.
  ComputeRateFactors();
}

void SetPlayFile(const std::string& bookAudio) {
  auto* p = Player();
  if (!p) return;
  StopTimer1();
  p->Close();
  VoiceState().PlayerActive = 0;
  p->Filename = bookAudio;
  p->SpeedDataFile = bookAudio + "s";
  ReopenPlayer();
  VoiceState().CurrentPlayFile = bookAudio;
}

void SetNoiseFile(const std::string& noiseFile) {
  auto* p = Player();
  if (!p) return;
  StopTimer1();
  p->Close();
  VoiceState().PlayerActive = 0;
  p->NoiseName = noiseFile;
  p->Open();
}

void SetRecordThreshold(int32_t energy, int32_t silence) {
  gThresholdEnergy = energy;
  // The silence arrives in units of 100: a setting of 5 is stored and passed on as 500.
  gThresholdSilenceMs = silence * 100;
  if (auto* r = Recorder()) {
    r->SetRecEnergy(energy);
    r->SetRecLast(silence * 100);
  }
}

// ---- recording ----

void StartRecordSegment(int32_t n, int32_t length) {
  ONLY_MAIN_THREAD();
  auto* r = Recorder();
  if (!r) return;
  r->SetCurSegNo(n);
  r->Reclenth = RecorderBytes(length);
  // The immediate start is a one-shot request: it is handed to this take and cleared, so the next
  // take waits for sound again unless it is set anew.
  r->ImmediateStart = VoiceState().ImmediateRecordStart;
  VoiceState().ImmediateRecordStart = 0;
  // Arming comes after the segment, length and start mode are in place, since the recorder works
  // from them.
  r->Arm();
  VoiceState().RecordTargetLength = length;
}

void FinishRecording() {
  ONLY_MAIN_THREAD();
  auto* r = Recorder();
  if (!r) return;
  r->Reclenth = -99;
  r->StoreSegmentSoFar();
  StopAllPlayback();
}

void CancelRecording() {
  ONLY_MAIN_THREAD();
  if (auto* r = Recorder()) r->Disarm();
}

bool IsRecording() { return Recorder() && Recorder()->Armed(); }

bool TakeHeldElsewhere() { return Recorder() && Recorder()->TakeHeldElsewhere(); }

std::string TakeHeldElsewhereText() { return rtl::Gbk("另一个窗口正在录音，本句没有录。请等它录完再点“开始”。"); }

int32_t AddRecordSegment() {
  auto* r = Recorder();
  if (!r) return 0;
  // Makes up to 11 attempts; a result of 0 means that none of them gave a segment number.
  for (int attempt = 0; attempt < 11; ++attempt) {
    int32_t n = r->AddSegment();
    if (n > 0) return n;
  }
  return 0;
}

bool IsRecordSegment(int32_t n) { return Recorder() && Recorder()->IsSegment(n); }

bool HasRecordSegment(int32_t n) {
  const TSegFile* index = Recorder() ? Recorder()->SegFile() : nullptr;
  // Segment numbers run from 1 to Count, and an entry without a take counts as present.
  return index && n > 0 && n <= index->Count;
}

bool RecordingExists(int32_t n) {
  auto* r = Recorder();
  // A segment the index does not have holds no take (the one selected before is
  // not looked at in its place).
  if (!r || !r->SetCurSegNo(n)) {
    VoiceState().ScoreSegmentDuration = 0.0;
    return false;
  }
  // Bytes over bytes per second: 44100 bytes at 22050 bytes per second last 2.0 s. The lower bound
  // of 1 avoids a division by zero when the format has no byte rate.
  VoiceState().ScoreSegmentDuration =
      static_cast<double>(r->SegEnd() - r->SegStart()) / std::max<uint32_t>(r->Format().nAvgBytesPerSec, 1);
  return r->SegEnd() > 0;
}

bool PlayRecording(int32_t n) {
  ONLY_MAIN_THREAD();
  auto* r = Recorder();
  if (!r) return false;
  if (!r->SetCurSegNo(n)) {
    // For a segment that does not exist, whatever is playing is stopped and the end is reported at
    // once, so a caller waiting for that report is not left hanging.
    r->StopPlayback();
    r->ReportPlayDone();
    return false;
  }
  bool result = r->SegEnd() > 0;
  r->PlaySegment();
  return result;
}

bool PlayRecordingPart(int32_t n, int32_t a, int32_t b) {
  auto* r = Recorder();
  if (!r) return false;
  // PlayRecording fails on the same missing segment and so stops the playback and reports the end.
  if (!r->SetCurSegNo(n)) return PlayRecording(n);
  int32_t start = r->SegStart();
  // Segment 8 serves as a scratch entry: it is overwritten with the part's bounds, counted from
  // the take's start, and played like a take. Anything it held before is lost, while the entry of
  // any other n keeps its bounds.
  r->SetSegment(8, start + RecorderBytes(a), start + RecorderBytes(b));
  return PlayRecording(8);
}

void StopRecordingPlayback() {
  if (auto* r = Recorder()) r->StopPlayback();
}

void StopAllPlayback() {
  ONLY_MAIN_THREAD();
  // The timer goes first, so that a delayed start cannot set the player going again after the
  // stop.
  StopTimer1();
  VoiceState().PlayerActive = 0;
  if (auto* r = Recorder()) r->StopPlayback();
  if (auto* p = Player()) p->Stop();
}

// ---- playing the book audio ----

namespace {

// Playing starts on Timer1, 200 ms later: a second call within that time replaces the first.
void StartRange(int32_t a, int32_t b, bool muted) {
  auto* p = Player();
  if (!p) return;
  StopTimer1();
  p->Muted = muted ? 1 : 0;
  p->Stop();
  p->SetStartPos(a);
  p->SetEndPos(b);
  Form3->Timer1.SetEnabled(true);
  // Marked active while the start is still pending, so until the player runs GetPlayPosition
  // reports 0 and not the position of a take.
  VoiceState().PlayerActive = 1;
}

}  // namespace

void PlayWavRange(int32_t a, int32_t b) { StartRange(a, b, false); }

// A silent timing run: blocks, MM_WOM_DONE and MM_PLAY_DONE as usual.
void PlayWavRangeSilent(int32_t a, int32_t b) { StartRange(a, b, true); }

void SetPlayEnd(int32_t b) {
  if (auto* p = Player()) p->ChangeEndPos(b);
}

void SetPlayMute(bool muted) {
  if (auto* p = Player()) p->Muted = muted ? 1 : 0;
}

void GetPlayPosition() {
  auto* p = Player();
  auto* r = Recorder();
  if (VoiceState().PlayerActive) {
    if (p && p->Playing()) {
      VoiceState().PlayPosition = p->PlayedPos() - p->StartPos();
      // Returns before the estimate below, so a paused position does not creep forward.
      if (p->Paused()) return;
    } else {
      VoiceState().PlayPosition = 0;
    }
  } else {
    VoiceState().PlayPosition = (r && r->Playing()) ? TakePosition(r->PlayedBytes()) : 0;
  }
  if (VoiceState().PlayPosition != 0) {
    // The device reports progress per finished block only: between blocks every
    // poll moves the position on by 1500 bytes more.
    if (VoiceState().PlayPosition == gLastPlayPosition) {
      // If the device reports 8192 on three polls, the results are 8192, 9692 and 11192. The cap
      // of 1000 repeats limits the addition to 1500000 bytes.
      gPlayRepeat = std::min(gPlayRepeat + 1, 1000);
      VoiceState().PlayPosition += gPlayRepeat * 1500;
    } else {
      gPlayRepeat = 0;
      // Keeps the reported position, not the estimate; comparing with an estimate would make the
      // next unchanged report look like progress.
      gLastPlayPosition = VoiceState().PlayPosition;
    }
  }
}

void UpdateRecordPosition() {
  auto* r = Recorder();
  if (r && r->Armed()) {
    const bool book = Form3->Profile.BookByteLengths;
    // Both forms scale by the rate ratio. With a PositionScale of 8, 1000 recorded bytes give 1000
    // * 8 / 4 = 2000; the second form also keeps ratios that are not whole.
    int32_t v = book ? TakePosition(r->RecordedBytes()) : r->RecordedBytes() * VoiceState().PositionScale / 4;
    if (v == gLastRecorded) {
      ++gRecordRepeat;
      VoiceState().RecordedLength = v + gRecordRepeat * Form3->Profile.RecordRepeatStep;
    } else {
      gRecordRepeat = 0;
      VoiceState().RecordedLength = v;
      gLastRecorded = v;
    }
  } else {
    VoiceState().RecordedLength = 0;
  }
  // Undoes the scaling to get back to recorder bytes: 2000 * 4 / 8 = 1000, counted on from the
  // file end noted by the recorder.
  VoiceState().RecordFilePos =
      VoiceState().RecordedLength * 4 / std::max(VoiceState().PositionScale, 1) + (r ? r->ArmedFileEnd() : 0);
}

// ---- dubbing ----

void MixRecordingsWithOriginal(int32_t n) {
  StopRecordingPlayback();
  StopAllPlayback();
  VoiceState().MixActive = 1;
  // The destructor clears MixActive on every way out, the early returns below included.
  struct Reset {
    ~Reset() { VoiceState().MixActive = 0; }
  } reset;
  auto* r = Recorder();
  auto* p = Player();
  if (!r || !p || n <= 0 || !p->Opened()) return;
  // Rows 1 to 800 of the table hold the takes' bounds and rows 801 to 1600 their book positions; a
  // larger n would read the one half as the other.
  n = std::min<int32_t>(n, 800);
  const uint32_t bookRate = p->Format().nSamplesPerSec;
  const uint32_t takeRate = r->Format().nSamplesPerSec;
  for (int32_t i = 1; i <= n; ++i) {
    // The book positions are offsets of the audio data, as the player plays them;
    // the table stays as the caller filled it, so each take gets the music that
    // played under it and the joins do not repeat any.
    const int32_t bookPos = VoiceState().DubMixPositions[800 + i][0];
    int32_t start = VoiceState().DubMixPositions[i][0];
    int32_t end = VoiceState().DubMixPositions[i][1];
    int32_t samples = (end - start) / 2;
    if (samples <= 0 || bookPos < 0) continue;
    // The model part, read at the book's rate and brought to the take's rate.
    size_t need = static_cast<size_t>(static_cast<double>(samples) * bookRate / std::max<uint32_t>(takeRate, 1)) + 2;
    std::vector<int16_t> model(need, 0);
    // Clearing the lowest bit keeps the offset on a 16-bit sample boundary; an odd one would pair
    // the bytes of neighbouring samples.
    const int got = p->ReadAudio(bookPos & ~1, reinterpret_cast<char*>(model.data()), static_cast<int>(need * 2));
    model.resize(static_cast<size_t>(std::max(got, 0) / 2));
    // The loop below reads o up to index samples - 1, so the count asked for here must match.
    std::vector<int16_t> o = audio::ResampleMono(model, bookRate, takeRate, static_cast<size_t>(samples));

    const int64_t takePos = start & ~1;
    std::vector<int16_t> take;
    for (int32_t done = 0; done < samples; done += 5000) {
      int32_t count = std::min(5000, samples - done);
      take.assign(static_cast<size_t>(count), 0);
      if (!r->ReadRecording(takePos + 2 * static_cast<int64_t>(done), take.data(), count * 2)) break;
      for (int32_t k = 0; k < count; ++k) {
        // The weights add up to more than 1, hence the clamp: 30000 and 30000 give 20000 + 22500 =
        // 42500, stored as 32767.
        int v = take[k] * 2 / 3 + o[static_cast<size_t>(done + k)] * 3 / 4;
        take[k] = static_cast<int16_t>(std::clamp(v, -32768, 32767));
      }
      // The mix replaces the voice in the recording itself, so a second run over the same take
      // would lay the music over it again.
      r->WriteRecording(takePos + 2 * static_cast<int64_t>(done), take.data(), count * 2);
    }
  }
}

// Estimates the value midway between s[6] and s[7], reading all 14 samples. It takes their mean
// and subtracts a correction built from weighted second differences, which vanish on a straight
// line: 100 and 110 on an even slope give 105. With 1000 in both places and 0 elsewhere, x is
// -5934000, c is -200 and the result is 1200, the rounded peak above the mean.
int16_t InterpolateHalfSample(const int16_t s[14]) {
  int d[12];
  for (int j = 0; j < 12; ++j) d[j] = 3 * (s[j] - 2 * s[j + 1] + s[j + 2]);
  int x = 780 * (d[5] + d[6]) - 209 * (d[4] + d[7]) + 56 * (d[3] + d[8]) - 15 * (d[2] + d[9]) + 4 * (d[1] + d[10]) -
          (d[0] + d[11]);
  int c = static_cast<int>(std::trunc(static_cast<float>(x) / 1845.5f / 16.0f));
  int v = (s[6] + s[7]) / 2 - c;
  // The correction can carry the value beyond the 16-bit range near full scale, where a plain cast
  // would wrap round.
  return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

// Dividing first keeps the result even, thus on a 16-bit sample: with a factor of 4, 1006 gives
// 251 * 2 = 502.
int32_t ScaleWavPosTo22050(int32_t p) { return p / std::max(AudioSettings().PlayerRateFactor.load(), 1) * 2; }

void CloseVoiceFiles() {
  ONLY_MAIN_THREAD();
  // A pending start must not call Play on a player that has just been closed.
  StopTimer1();
  if (auto* r = Recorder()) r->Close();
  if (auto* p = Player()) p->Close();
}

bool CompactRecordFile() {
  auto* r = Recorder();
  return r && r->Compact();
}

}  // namespace vizu
