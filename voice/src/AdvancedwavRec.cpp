#include "voice/AdvancedwavRec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "book/ClientSettings.h"
#include "foundation/AudioEndpoint.h"
#include "rtl/ByteRecord.h"
#include "RecordingLocks.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/ThreadCheck.h"
#include "transport/AudioSettings.h"
#include "transport/WaveInClass.h"

namespace vizu {

namespace {

constexpr int64_t kHeaderBytes = 44;

// The 44-byte head of the recording file: 20 reserved bytes, the capture format,
// the data length and "DATA".
std::string RecordingHeader(const audio::TWaveFormatEx& format, int32_t dataLength) {
  rtl::TByteWriter h;
  h.Zeros(20).Bytes(format.Pack().substr(0, 16)).I32(dataLength).Bytes("DATA");
  return h.Data();
}

// The high byte of a sample as a signed value.
inline int HighByte(int16_t s) { return s >> 8; }

// The recorder whose handler the shared microphone calls: a recorder that has been
// replaced leaves the microphone and its handler to its successor.
std::atomic<TAdvancedwavRec*> gInputOwner{nullptr};

}  // namespace

namespace {

audio::TWaveFormatEx RecorderFormat(const TRecorderProfile& profile) {
  audio::TWaveFormatEx f = AudioSettings().CaptureFormat();
  if (profile.NewFileRate > 0) {
    f.nChannels = 1;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 2;
    f.nSamplesPerSec = static_cast<uint32_t>(profile.NewFileRate);
    f.nAvgBytesPerSec = f.nSamplesPerSec * 2;
  }
  return f;
}

}  // namespace

TAdvancedwavRec::TAdvancedwavRec(const TRecorderProfile& profile)
    : profile_(profile), format_(RecorderFormat(profile)), locks_(std::make_unique<TRecordingLocks>()) {
  ONLY_MAIN_THREAD();
  handle_ = rtl::AllocateHWnd([this](rtl::TMessage& m) { Notify(m.Msg, m.WParam, m.LParam); });
  MicrophoneLevelStep = [](int32_t step) { return vizu::StepMicrophoneLevel(step); };
  if (!profile_.OwnWaveIn) {
    if (!SharedWaveIn) SharedWaveIn = new TWaveInClass(0);
    // The microphone is echo-cancelled only with the Chinese interface.
    SharedWaveIn->Language = ClientSettings().ClientLanguage;
    SharedWaveIn->SetOnBuffer([this](rtl::TMsg& msg, bool& handled) { InputBuffer(msg, handled); });
    gInputOwner = this;
  }
  for (size_t i = 0; i < outHeaders_.size(); ++i) outHeaders_[i].lpData = outBuffers_[i].data();
  endTimer_.SetEnabled(false);
  endTimer_.SetInterval(10);
  endTimer_.SetOnTimer([this](rtl::TTimer*) { EndTimerTick(); });
  endTimer_.SetEnabled(profile_.EndOnTimer);
}

TAdvancedwavRec::~TAdvancedwavRec() {
  endTimer_.SetEnabled(false);
  Close();
  if (!profile_.OwnWaveIn) {
    StopChatInput();
    // The capture object outlives its handler.
    TAdvancedwavRec* self = this;
    if (gInputOwner.compare_exchange_strong(self, nullptr) && SharedWaveIn) SharedWaveIn->SetOnBuffer(nullptr);
  }
  rtl::DeallocateHWnd(handle_);
}

// ---- properties ----

int32_t TAdvancedwavRec::MsToBuffers(int32_t ms) const {
  return static_cast<int32_t>(static_cast<int64_t>(ms) * format_.nAvgBytesPerSec / 4096000);
}

int32_t TAdvancedwavRec::BuffersToMs(int32_t buffers) const {
  if (format_.nAvgBytesPerSec == 0) return 0;
  return static_cast<int32_t>(static_cast<int64_t>(buffers) * 4096000 / format_.nAvgBytesPerSec);
}

void TAdvancedwavRec::SetRecEnergy(int32_t value) { recEnergy_ = (value < 1 || value > 10000) ? 1000 : value; }
int32_t TAdvancedwavRec::RecLast() const { return BuffersToMs(recLastBuffers_); }
void TAdvancedwavRec::SetRecLast(int32_t ms) { recLastBuffers_ = MsToBuffers((ms < 1 || ms > 10000) ? 3000 : ms); }
int32_t TAdvancedwavRec::RecWaitTime() const { return BuffersToMs(recWaitBuffers_); }
void TAdvancedwavRec::SetRecWaitTime(int32_t ms) { recWaitBuffers_ = MsToBuffers(ms); }

// ---- recording file and index ----

bool TAdvancedwavRec::OpenFiles() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  TIndexLock indexLock(*locks_, Filename);
  auto seg = std::make_unique<TSegFile>(SegName);
  if (!seg->Active) return false;
  auto f = rtl::TFileStream::TryOpen(Filename, rtl::TFileMode::OpenReadWrite);
  if (!f) {
    f = rtl::TFileStream::TryOpen(Filename, rtl::TFileMode::CreatePrivate);  // the learner's voice
    if (!f) return false;
    seg->Clear();
    dataLength_ = 0;
    char zeros[kHeaderBytes] = {};
    f->Write(zeros, kHeaderBytes);
  } else {
    int32_t len = 0;
    f->SetPosition(36);
    if (f->Read(&len, 4) != 4) len = 0;
    dataLength_ = len;
    if (profile_.OwnWaveIn) {
      // One rate per file: a recorder with an input of its own records at the rate
      // of the file it joins (another program's file may be 22050 Hz).
      int32_t rate = 0;
      int16_t tag = 0, channels = 0, bits = 0;
      f->SetPosition(20);
      f->Read(&tag, 2);
      f->Read(&channels, 2);
      f->Read(&rate, 4);
      f->SetPosition(34);
      f->Read(&bits, 2);
      if (tag == 1 && channels == 1 && bits == 16 && rate >= 8000 && rate <= 48000) {
        format_.nSamplesPerSec = static_cast<uint32_t>(rate);
        format_.nAvgBytesPerSec = format_.nSamplesPerSec * 2;
      }
    }
    f->SetPosition(kHeaderBytes);
  }
  // A recorder that cannot share the file (another compacts it) records nothing.
  if (!locks_->Open(Filename)) {
    rtl::Log("recorder: " + Filename + " is being compacted elsewhere: not opened");
    return false;
  }
  fileSize_ = f->Size();
  segFile_ = std::move(seg);
  file_ = std::move(f);
  SetCurSegNo(1);
  opened_ = true;
  return true;
}

void TAdvancedwavRec::WriteHeader() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (!file_ || !segFile_) return;
  TIndexLock indexLock(*locks_, Filename);
  // Other recorders may have appended takes since this one last did: the header
  // counts the file as it is.
  const int32_t length = static_cast<int32_t>(std::max<int64_t>(file_->Size() - kHeaderBytes, dataLength_));
  std::string h = RecordingHeader(format_, length);
  file_->SetPosition(0);
  file_->Write(h);
  segFile_->Flush();
}

void TAdvancedwavRec::Open() {
  ONLY_MAIN_THREAD();
  if (opened_) Close();
  closing_ = false;
  if (!OpenFiles()) return;
  WriteHeader();
  if (profile_.OwnWaveIn) HoldInput();
}

void TAdvancedwavRec::Close() {
  ONLY_MAIN_THREAD();
  if (!opened_) return;
  closing_ = true;
  StopPlayback();
  StopInput();
  ReleaseInput();
  CloseOutput();
  std::lock_guard<std::recursive_mutex> lock(lock_);
  Unarm();
  WriteHeader();
  {
    TIndexLock indexLock(*locks_, Filename);
    segFile_.reset();
  }
  file_.reset();
  locks_->Close();
  opened_ = false;
}

void TAdvancedwavRec::AppendBuffer(const char* data, uint32_t bytes) {
  if (!file_) return;
  file_->SetPosition(fileSize_);
  int64_t written = file_->Write(data, bytes);
  if (written > 0) fileSize_ += written;
  segEnd_ = static_cast<int32_t>(fileSize_);
  dataLength_ = static_cast<int32_t>(fileSize_ - kHeaderBytes);
}

int32_t TAdvancedwavRec::AddSegment() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (!segFile_) return -1;
  int32_t n;
  {
    // Numbers are handed out from the count in the file: another recorder of the
    // file may have added segments since this one read it.
    TIndexLock indexLock(*locks_, Filename);
    segFile_->Reload();
    n = segFile_->AddSegment();
    segFile_->Flush();
  }
  if (n > 0) SetCurSegNo(n);
  return n;
}

bool TAdvancedwavRec::SetCurSegNo(int32_t n) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  int32_t s, e;
  if (!segFile_) return false;
  TIndexLock indexLock(*locks_, Filename);
  segFile_->Reload();
  if (!segFile_->GetSegment(n, s, e)) return false;
  segStart_ = s;
  segEnd_ = e;
  curSegNo_ = n;
  return true;
}

int32_t TAdvancedwavRec::CurSegNo() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return curSegNo_;
}

int32_t TAdvancedwavRec::SegStart() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return segStart_;
}

int32_t TAdvancedwavRec::SegEnd() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return segEnd_;
}

int32_t TAdvancedwavRec::DataLength() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return dataLength_;
}

int32_t TAdvancedwavRec::ArmedFileEnd() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return armedEnd_;
}

void TAdvancedwavRec::ClearSegment(int32_t n) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (!segFile_) return;
  TIndexLock indexLock(*locks_, Filename);
  segFile_->Reload();
  segFile_->ClearSegment(n);
  segFile_->Flush();
}

void TAdvancedwavRec::SetSegment(int32_t n, int32_t start, int32_t end) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (!segFile_) return;
  TIndexLock indexLock(*locks_, Filename);
  segFile_->Reload();
  segFile_->SetSegment(n, start, end);
  segFile_->Flush();
}

bool TAdvancedwavRec::IsSegment(int32_t n) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (!segFile_) return false;
  TIndexLock indexLock(*locks_, Filename);
  segFile_->Reload();
  return n > 0 && n < segFile_->Count;
}

bool TAdvancedwavRec::ReadRecording(int64_t offset, void* data, int32_t count) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (!file_ || count < 0) return false;
  file_->SetPosition(offset);
  return file_->Read(data, count) == count;
}

bool TAdvancedwavRec::WriteRecording(int64_t offset, const void* data, int32_t count) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (!file_ || count < 0 || offset + count > fileSize_) return false;
  file_->SetPosition(offset);
  return file_->Write(data, count) == count;
}

bool TAdvancedwavRec::Compact() {
  ONLY_MAIN_THREAD();
  std::unique_lock<std::recursive_mutex> lock(lock_);
  // A take appends to the file this replaces: an armed recorder is not compacted, and
  // none is armed while the copy lets the message loop run.
  if (!opened_ || !segFile_ || !file_ || armed_ || compacting_) return false;
  // The copy replaces the file under every recorder that has it open: only one
  // that has it alone compacts; the others' turn comes once they have closed.
  if (!locks_->TryExclusive()) {
    rtl::Log("recorder: compaction of " + Filename + " skipped: another recorder has it open");
    return false;
  }
  struct Share {
    TRecordingLocks& locks;
    ~Share() { locks.Shared(); }
  } share{*locks_};
  // The other recorders' last changes of the index count too.
  segFile_->Reload();
  compacting_ = true;
  struct Done {
    std::atomic<bool>& flag;
    ~Done() { flag = false; }
  } done{compacting_};
  const std::string temp = Filename + "$$$";
  if (rtl::FileExists(temp)) rtl::DeleteFile(temp);
  auto t = rtl::TFileStream::TryOpen(temp, rtl::TFileMode::Create);
  if (!t) return false;
  char zeros[kHeaderBytes] = {};
  t->Write(zeros, kHeaderBytes);

  // Long copies keep the window responsive; a recorder closed meanwhile ends them.
  TSegFile* const seg = segFile_.get();
  rtl::TFileStream* const from = file_.get();
  auto between = [&] {
    lock.unlock();
    rtl::ProcessMessages();
    lock.lock();
    return file_.get() == from && segFile_.get() == seg;
  };
  if (!CompactTakes(*seg, *from, *t, between)) return false;

  dataLength_ = static_cast<int32_t>(t->Size() - kHeaderBytes);
  std::string h = RecordingHeader(format_, dataLength_);
  t->SetPosition(0);
  t->Write(h);
  t.reset();
  file_.reset();
  rtl::DeleteFile(Filename);
  rtl::RenameFile(temp, Filename);
  file_ = rtl::TFileStream::TryOpen(Filename, rtl::TFileMode::OpenReadWrite);
  // The locks follow the file that took the old one's name.
  if (file_ && !locks_->Open(Filename)) file_.reset();
  opened_ = file_ != nullptr;
  fileSize_ = file_ ? file_->Size() : 0;
  return opened_;
}

// ---- recording ----

bool TAdvancedwavRec::IsInputOpen() {
  if (profile_.OwnWaveIn) return ownIn_ != nullptr;
  return SharedWaveIn && SharedWaveIn->IsOpen();
}

bool TAdvancedwavRec::StartInput() {
  if (profile_.OwnWaveIn) {
    if (!ownIn_ && !HoldInput()) return false;
  } else if (!SharedWaveIn || !SharedWaveIn->Open()) {
    return false;
  }
  recordingUser_ = 1;
  return true;
}

void TAdvancedwavRec::StopInput() {
  recordingUser_ = 0;
  if (profile_.OwnWaveIn) return;  // held until Close
  if (!chatUser_ && SharedWaveIn && gInputOwner == this) SharedWaveIn->Close();
}

bool TAdvancedwavRec::HoldInput() {
  ONLY_MAIN_THREAD();
  if (ownIn_) return true;
  std::unique_ptr<audio::TWaveIn> dev;
  const int r = audio::WaveInOpen(dev, 0, format_, [this](uint32_t message, audio::TWaveHdr* h) { OwnInputDone(message, h); });
  if (r != audio::MMSYSERR_NOERROR) return false;
  ownIn_ = std::move(dev);
  for (size_t i = 0; i < inHeaders_.size(); ++i) {
    inHeaders_[i] = audio::TWaveHdr{};
    inHeaders_[i].lpData = inBuffers_[i].data();
    inHeaders_[i].dwBufferLength = kBufferBytes;
    audio::PrepareHeader(&inHeaders_[i]);
    ownIn_->AddBuffer(&inHeaders_[i]);
  }
  ownIn_->Start();
  return true;
}

void TAdvancedwavRec::ReleaseInput() {
  ONLY_MAIN_THREAD();
  if (!ownIn_) return;
  // The buffers handed back now are not requeued (closing_ is set by Close).
  const bool wasClosing = closing_.exchange(true);
  ownIn_->Stop();
  ownIn_->Reset();
  ownIn_->Close();
  ownIn_.reset();
  closing_ = wasClosing;
}

void TAdvancedwavRec::OwnInputDone(uint32_t message, audio::TWaveHdr* h) {
  if (message != audio::MM_WIM_DATA || !h || closing_) return;
  // The owner gets a copy; the driver's buffer goes straight back to the device.
  audio::TWaveHdr copy = *h;
  copy.lpNext = nullptr;
  const uint32_t n = std::min<uint32_t>(h->dwBytesRecorded, kBufferBytes);
  std::memcpy(inCopy_.data(), h->lpData, n);
  copy.lpData = inCopy_.data();
  copy.dwBytesRecorded = n;
  h->dwBytesRecorded = 0;
  h->dwFlags = 0;
  audio::PrepareHeader(h);
  if (ownIn_) ownIn_->AddBuffer(h);
  ProcessBuffer(&copy);
}

void TAdvancedwavRec::EndTimerTick() {
  if (endPending_.exchange(false) && !closing_) Notify(MM_REC_DONE, 0, 0);
}

bool TAdvancedwavRec::StartChatInput() {
  ONLY_MAIN_THREAD();
  if (!SharedWaveIn || !SharedWaveIn->Open()) return false;
  chatUser_ = 1;
  return true;
}

void TAdvancedwavRec::StopChatInput() {
  chatUser_ = 0;
  if (!recordingUser_ && SharedWaveIn && gInputOwner == this) SharedWaveIn->Close();
}

bool TAdvancedwavRec::Arm() {
  ONLY_MAIN_THREAD();
  heldElsewhere_ = false;
  if (compacting_ || !opened_) return false;
  StopPlayback();
  if (!StartInput()) return false;
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (!locks_->TryClaimTake()) {
    rtl::Log("recorder: a take into " + Filename + " is under way elsewhere: nothing is recorded");
    heldElsewhere_ = true;
    rtl::PostMessage(handle_, MM_REC_HELD_ELSEWHERE, 0, 0);
    recordingUser_ = 0;
    if (!profile_.OwnWaveIn) StopInput();
    return false;
  }
  // Takes of the other recorders may have grown the file since this one last looked.
  if (file_) fileSize_ = file_->Size();
  dataLength_ = static_cast<int32_t>(std::max<int64_t>(fileSize_ - kHeaderBytes, 0));
  endPending_ = false;
  armed_ = 1;
  preRoll_.fill(0);
  SetCurSegNo(curSegNo_);
  armedEnd_ = static_cast<int32_t>(fileSize_);
  silenceCount_ = 0;
  RecState = 0;
  return true;
}

void TAdvancedwavRec::Unarm() {
  armed_ = 0;
  locks_->ReleaseTake();
}

void TAdvancedwavRec::Disarm() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  Unarm();
  silenceCount_ = 0;
  // Whoever disarms has stopped the run that waited: a refusal posted before is old.
  heldElsewhere_ = false;
  // Ended and handled: no notice is owed for it.
  if (RecState == 1) RecState = 3;
}

void TAdvancedwavRec::StoreSegmentSoFar() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (RecState == 1 && armed_ && segFile_) SetSegment(curSegNo_, segStart_, segEnd_ - 2048);
}

int32_t TAdvancedwavRec::RecordedBytes() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return std::max(segEnd_ - segStart_ - 4096, 0);
}

std::array<int16_t, TAdvancedwavRec::kPreRollSamples> TAdvancedwavRec::CopyPreRoll() {
  std::array<int16_t, kPreRollSamples> out;
  std::lock_guard<std::recursive_mutex> lock(lock_);
  std::memcpy(out.data(), preRoll_.data(), sizeof(out));
  return out;
}

void TAdvancedwavRec::InputBuffer(rtl::TMsg& msg, bool&) {
  ProcessBuffer(reinterpret_cast<audio::TWaveHdr*>(msg.lParam));
}

namespace {

constexpr int kWindow = 200;  // samples over which one voice level is judged

// Counts the turning points of the high bytes: the direction follows every rise
// and fall, and a change of it is a turning point. Equal neighbours change nothing.
struct TTurns {
  int prev;
  int direction = 0;  // 0 none, 1 rising, -1 falling
  int Step(int v) {
    int turn = 0;
    if (v > prev) {
      turn = direction == -1;
      direction = 1;
    } else if (v < prev) {
      turn = direction == 1;
      direction = -1;
    }
    prev = v;
    return turn;
  }
};

// The level of one window: mean square of the high bytes times the turning points.
int32_t WindowEnergy(const int16_t* p) {
  TTurns t{HighByte(p[0])};
  int32_t sum = t.prev * t.prev;
  int turns = 0;
  for (int i = 0; i < kWindow; ++i) {
    int v = HighByte(p[i]);
    sum += v * v;
    turns += t.Step(v);
  }
  return (sum / kWindow) * turns;
}

}  // namespace

int32_t TAdvancedwavRec::VoiceEnergy(const int16_t* s, uint32_t bytes, const TRecorderProfile& profile) {
  if (bytes != kBufferBytes) return 0;
  int32_t best = 0;
  if (!profile.TurnsCarryOver) {
    for (int g = 0; g < 10; ++g) best = std::max(best, WindowEnergy(s + g * kWindow));
  } else {
    // One rise/fall state through all ten blocks, undecided at the start.
    TTurns t{HighByte(s[0])};
    for (int g = 0; g < 10; ++g) {
      int32_t sum = 0;
      int turns = 0;
      for (int i = g * kWindow; i < (g + 1) * kWindow; ++i) {
        const int v = HighByte(s[i]);
        sum += v * v;
        turns += t.Step(v);
      }
      best = std::max(best, (sum / kWindow) * turns);
    }
  }
  return best / profile.MeasureDivisor;
}

int32_t TAdvancedwavRec::OnsetEnergy(const int16_t* before, const int16_t* s, uint32_t bytes) {
  if (bytes != kBufferBytes) return 0;
  // The windows step by a quarter window and run up to the buffer's last sample, the
  // first ones reaching back into the buffer before: a voice that grows loud at a
  // buffer's end is judged on that buffer, not on the next.
  constexpr int kSamples = static_cast<int>(kBufferBytes / 2);
  std::array<int16_t, kSamples + kWindow> joined;
  std::copy_n(before + kSamples - kWindow, kWindow, joined.begin());
  std::copy_n(s, kSamples, joined.begin() + kWindow);
  int32_t best = 0;
  for (int at = kWindow / 4;; at = std::min(at + kWindow / 4, kSamples)) {
    best = std::max(best, WindowEnergy(joined.data() + at));
    if (at == kSamples) break;
  }
  return best / 10;
}

void TAdvancedwavRec::CheckLevel(int16_t* s) {
  bool clip = false;
  bool nearSilent = true;
  int p = 0;
  for (int g = 0; g < 10; ++g) {
    int mx = -128, mn = 127;
    for (int i = 0; i < 200; ++i) {
      int v = HighByte(s[g * 200 + i]);
      mx = std::max(mx, v);
      mn = std::min(mn, v);
    }
    if (mx > 110 || mn < -110) clip = true;
    if (mx > 2 || mn < -2) nearSilent = false;
    p = std::max(p, mx - mn);
  }

  if (clip && clipCount_ > 1) {
    clipCount_ = 0;
    if (MicrophoneLevelStep) MicrophoneLevelStep(1);
  }
  clipCount_ = clip ? clipCount_ + 1 : 0;

  if (nearSilent) {
    if (++quietCount_ > 200) {
      if (MicrophoneLevelStep) MicrophoneLevelStep(2);
      quietCount_ = 0;
    }
  } else {
    quietCount_ = 0;
  }

  int64_t a = levelSum_ / levelWeight_;
  if (a < p) {
    levelSum_ = 300 * static_cast<int64_t>(p) + 100 * a;
    levelWeight_ = 400;
  } else if (a / 2 < p) {
    levelSum_ += 20 * static_cast<int64_t>(p);
    levelWeight_ += 10;
  } else {
    levelSum_ += p;
    levelWeight_ += 1;
  }
  if (levelWeight_ > 1000) {
    levelSum_ /= 2;
    levelWeight_ /= 2;
  }

  int64_t l = levelSum_ / levelWeight_;
  float t = l < 32 ? 8.0f : 256.0f / static_cast<float>(l);
  if (inputGain_ >= t) inputGain_ = (inputGain_ + t) / 2.0f;
  else inputGain_ = (99.0f * inputGain_ + t) / 100.0f;
  inputGain_ = std::max(inputGain_, 0.9f);

  for (uint32_t i = 0; i < kBufferBytes / 2; ++i) {
    float v = std::trunc(static_cast<float>(s[i]) * inputGain_);
    s[i] = static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
  }
}

void TAdvancedwavRec::EndTake() {
  RecState = 2;
  if (segFile_) SetSegment(curSegNo_, segStart_, segEnd_ - 2048);
  if (profile_.EndOnTimer) endPending_ = true;
  else rtl::PostMessage(handle_, MM_REC_DONE, 0, 0);
  Unarm();
  silenceCount_ = 0;
}

void TAdvancedwavRec::ProcessBuffer(audio::TWaveHdr* h) {
  ONLY_DEVICE_THREAD();
  if (!h) return;
  auto* samples = reinterpret_cast<int16_t*>(h->lpData);
  const uint32_t bytes = h->dwBytesRecorded;
  ++buffersSeen_;
  if (bytes == kBufferBytes && profile_.LevelSteps) CheckLevel(samples);
  if (buffersSeen_ == 1 && !profile_.ReportEveryBuffer) return;

  bool started = false, waited = false, ended = false;
  if (opened_ && recordingUser_) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    switch (RecState.load()) {
      case 0: {
        // A finished wait (FinishRecording) must not start a take on the next loud buffer.
        if (!armed_) break;
        const int32_t e = profile_.StartOnOnset
                              ? OnsetEnergy(reinterpret_cast<const int16_t*>(preRoll_.data()), samples, bytes)
                              : VoiceEnergy(samples, bytes, profile_);
        if (e > recEnergy_ || ImmediateStart) {
          started = true;
          silenceCount_ = 0;
          RecState = 1;
          energyFactor_ = profile_.LevelSteps ? 0.5 : 1.0;
          // A continued take keeps its segment's start when the file ends near that
          // segment's end: the new audio follows on from it. An empty segment has
          // nothing to continue (its start 0 would put the header in the take).
          const int64_t fromEnd = fileSize_ - segEnd_;
          const bool continues = ContinueSelected && segEnd_ > segStart_ && fromEnd >= -5000 && fromEnd <= 5000;
          if (!continues) segStart_ = static_cast<int32_t>(fileSize_);
          segEnd_ = static_cast<int32_t>(fileSize_);
          if (!ImmediateStart) AppendBuffer(preRoll_.data(), kBufferBytes);
          AppendBuffer(h->lpData, bytes);
        } else {
          std::memcpy(preRoll_.data(), h->lpData, std::min<uint32_t>(bytes, static_cast<uint32_t>(preRoll_.size())));
          if (++silenceCount_ > recWaitBuffers_) {
            waited = true;
            silenceCount_ = 0;
          }
          if (Reclenth == -99) Unarm();
        }
        break;
      }
      case 1: {
        AppendBuffer(h->lpData, bytes);
        const int32_t d = segEnd_ - segStart_;
        if (!profile_.LevelSteps) energyFactor_ = 1.0;
        else if (d > 220500) energyFactor_ = 2.0;
        else if (d > 110250) energyFactor_ = 1.5;
        else if (d > 50000) energyFactor_ = 1.2;
        else if (d > 11025) energyFactor_ = 1.0;
        const int32_t target = Reclenth;
        const int32_t last = recLastBuffers_;
        if (d > 2 * static_cast<int64_t>(target) && d > 100000) {
          EndTake();
          ended = true;
        } else if (VoiceEnergy(samples, bytes, profile_) <= recEnergy_ * energyFactor_) {
          ++silenceCount_;
          if (silenceCount_ >= last - 2 && profile_.LevelSteps) rtl::PostMessage(handle_, MM_REC_SILENCE, static_cast<rtl::WPARAM>(segStart_), segEnd_);
          // A take shorter than its target does not end by silence.
          if (d < target && silenceCount_ >= last - 2) --silenceCount_;
          if (silenceCount_ > last) {
            EndTake();
            ended = true;
          }
        } else {
          silenceCount_ = 0;
        }
        break;
      }
      case 2:
        // Until the owner has taken the end, each buffer raises it again.
        if (profile_.EndOnTimer) endPending_ = true;
        break;
      default:
        break;
    }
  }
  if (started) Notify(MM_REC_START, 0, 0);
  if (waited) Notify(MM_REC_WAIT, 0, 0);
  const auto source = profile_.OwnWaveIn ? rtl::WPARAM{0} : reinterpret_cast<rtl::WPARAM>(SharedWaveIn);
  if (!ended || profile_.ReportEveryBuffer) Notify(MM_WIM_DATA, source, reinterpret_cast<rtl::LPARAM>(h));
}

// ---- playback of a take ----

bool TAdvancedwavRec::OpenOutput() {
  if (waveOut_) return true;
  int r =
      audio::WaveOutOpen(waveOut_, AudioSettings().WaveOutDeviceID, format_, [this](uint32_t msg, audio::TWaveHdr* h) {
        if (msg == audio::MM_WOM_DONE) OutputDone(h);
      });
  if (r != audio::MMSYSERR_NOERROR) waveOut_.reset();
  return waveOut_ != nullptr;
}

void TAdvancedwavRec::CloseOutput() {
  StopPlayback();
  if (waveOut_) {
    waveOut_->Close();
    waveOut_.reset();
  }
}

bool TAdvancedwavRec::RefillOutput(audio::TWaveHdr* h) {
  if (!file_ || !playing_ || nextOffset_ >= endOffset_) return false;
  int32_t n = std::min<int32_t>(static_cast<int32_t>(kBufferBytes), endOffset_ - nextOffset_);
  file_->SetPosition(nextOffset_);
  int64_t got = file_->Read(h->lpData, n);
  if (got <= 0) return false;
  nextOffset_ += static_cast<int32_t>(got);
  h->dwBufferLength = static_cast<uint32_t>(got);
  h->dwFlags = 0;
  audio::PrepareHeader(h);
  return waveOut_ && waveOut_->Write(h) == audio::MMSYSERR_NOERROR;
}

void TAdvancedwavRec::PlaySegment() {
  ONLY_MAIN_THREAD();
  if (!opened_) return;
  StopPlayback();
  bool empty = false, nothingQueued = false;
  if (!OpenOutput()) {
    // No device: the take cannot be heard, but the owner still learns it is over.
    empty = true;
  } else {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    int32_t s = 0, e = 0;
    if (!segFile_ || !segFile_->GetSegment(curSegNo_, s, e) || e == 0) {
      empty = true;
    } else {
      int32_t align = std::max<int32_t>(format_.nBlockAlign, 1);
      playStart_ = s - s % align;
      endOffset_ = std::min(e, dataLength_);
      nextOffset_ = playStart_;
      playing_ = playStart_ < endOffset_;
      queuedBlocks_ = 0;
      for (auto& h : outHeaders_) {
        if (!RefillOutput(&h)) break;
        ++queuedBlocks_;
      }
      if (queuedBlocks_ == 0) {
        playing_ = 0;
        nothingQueued = true;
      }
    }
  }
  if (empty) Notify(MM_PLAY_DONE, 0, 0);
  // A take too short to give a block ends as any other does.
  else if (nothingQueued) rtl::PostMessage(handle_, MM_PLAY_DONE, 0, 0);
}

void TAdvancedwavRec::OutputDone(audio::TWaveHdr* h) {
  ONLY_DEVICE_THREAD();
  audio::UnprepareHeader(h);
  // The owner gets the block as it was played, before the header is filled again.
  audio::TWaveHdr played = *h;
  uint32_t n = std::min<uint32_t>(h->dwBufferLength, kBufferBytes);
  std::memcpy(playedCopy_.data(), h->lpData, n);
  played.lpData = playedCopy_.data();
  bool drained;
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (!RefillOutput(h)) --queuedBlocks_;
    drained = queuedBlocks_ <= 0;
    if (drained) {
      queuedBlocks_ = 0;
      playing_ = 0;
    }
  }
  Notify(MM_WOM_DONE, 0, reinterpret_cast<rtl::LPARAM>(&played));
  if (drained) rtl::PostMessage(handle_, MM_PLAY_DONE, 0, 0);
}

void TAdvancedwavRec::StopPlayback() {
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (!playing_) return;
    playing_ = 0;
    nextOffset_ = dataLength_ + 1;
  }
  if (waveOut_) {
    waveOut_->Pause();
    waveOut_->Reset();
  }
}

int32_t TAdvancedwavRec::PlayedBytes() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return playing_ ? nextOffset_ - playStart_ : 0;
}

}  // namespace vizu
