#include "voice/AdvancedwavPlayer.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "audio/WavFile.h"
#include "rtl/Log.h"
#include "rtl/ThreadCheck.h"
#include "transport/AudioSettings.h"

namespace vizu {

namespace {

constexpr int32_t kWaveHeaderBytes = 44;
// The longest pitch period a speed mark may enclose: two copies of it must fit a block.
constexpr int32_t kMaxPeriod = TAdvancedwavPlayer::kBlockBytes / 2;

// Phases 1..6 (index 0 unused) in which a slow speed repeats its period.
constexpr bool kRepeat[6][7] = {
    {false, true, true, true, true, true, false},     // psVerySlow: 6 periods last 11
    {false, false, true, true, true, true, false},    // psSlow4: 6 last 10
    {false, false, true, true, false, true, false},   // psSlow3: 6 last 9
    {false, false, true, false, true, false, false},  // psSlow2: 6 last 8
    {false, false, false, true, false, false, false}, // psSlow1: 6 last 7
    {false, false, false, false, false, false, false} // psSlow: 6 last 6
};

// kRepeat as bits: bit k for phase k.
constexpr std::array<unsigned, 6> kRepeatBits = [] {
  std::array<unsigned, 6> bits{};
  for (int s = 0; s < 6; ++s)
    for (int k = 1; k <= 6; ++k) bits[s] |= kRepeat[s][k] ? 1u << k : 0u;
  return bits;
}();

// Phases 1..6 in which a fast speed drops the second period of its pair.
constexpr bool kDrop[6][7] = {
    {false, true, false, false, false, false, false}, // psFast: 12 periods last 11
    {false, true, false, false, true, false, false},  // psFast1: 12 last 10
    {false, true, false, true, false, true, false},   // psFast2: 12 last 9
    {false, true, true, false, true, true, false},    // psFast3: 12 last 8
    {false, true, true, true, true, true, false},     // psFast4: 12 last 7
    {false, true, true, true, true, true, true}       // psVeryFast: 12 last 6
};

// x / D, truncated as C++ divides, by the multiply the compiler uses for a constant
// divisor (exact for every int): written out, since where the loops share the two
// sides' code the compiler has divided by a register instead, at many times the cost.
template <int D>
inline int DivideBy(int x) {
  static_assert(D == 3 || D == 6);
  constexpr int64_t kMagic = D == 3 ? 0x55555556 : 0x2AAAAAAB;
  return static_cast<int>((x * kMagic) >> 32) - (x >> 31);
}

// The two samples either side of a joint, weighed towards the sample at the joint's
// side (Side 1 after the joint, 2 before it).
template <int Side>
inline void SmoothedPair(const int16_t s[2], const int16_t joint[2], int16_t v[2]) {
  constexpr int w1 = Side == 1 ? 2 : 5;
  constexpr int w2 = Side == 1 ? 5 : 2;
  v[0] = static_cast<int16_t>(DivideBy<w1 + 1>(w1 * s[0] + joint[0]));
  v[1] = static_cast<int16_t>(DivideBy<w2 + 1>(w2 * s[1] + joint[1]));
}

// SmoothJoint with its side known where it is called.
template <int Side>
inline void Smooth(int16_t* buffer, int index, const int16_t joint[2]) {
  if (index <= 0 || index >= 2048) return;
  SmoothedPair<Side>(buffer + index - 1, joint, buffer + index - 1);
}

// Smooth<2> of a period's last two samples and Smooth<1> of a period's first two, worked
// out from the file's 16-bit pairs and written as 8 bytes at `v`, the end's first: `end`
// the last two samples and `before` the joint they are weighed towards, `start` the first
// two and `after` theirs. At a repeat the two sides lie one after the other in the block
// (the first copy's end, the repeat's start, towards the samples before and after the
// period); the fast speeds write each half where its side lies.
inline void SmoothSides(char* v, uint32_t end, uint32_t before, uint32_t start, uint32_t after) {
#if defined(__SSE2__)
  // The four weighed sums at once, each times its divisor's reciprocal: a division
  // waits several times as long as a multiply, and this runs at every joint. Single
  // precision is exact enough: 1/6 and 1/3 round up, so a sum that is a multiple of its
  // divisor truncates to its whole quotient, and any other lies at least 1/6 from one,
  // far beyond a relative error of 2^-23 on a sum below 2^18 (checked for every sum).
  const __m128i samples =
      _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(end)), _mm_cvtsi32_si128(static_cast<int>(start)));
  const __m128i joints =
      _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(before)), _mm_cvtsi32_si128(static_cast<int>(after)));
  const __m128i sums = _mm_madd_epi16(_mm_unpacklo_epi16(samples, joints), _mm_setr_epi16(5, 1, 2, 1, 2, 1, 5, 1));
  const __m128 reciprocals = _mm_setr_ps(1.0f / 6, 1.0f / 3, 1.0f / 3, 1.0f / 6);
  const __m128i smoothed = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(sums), reciprocals));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(v), _mm_packs_epi32(smoothed, smoothed));
#else
  int16_t w[4], b[2], a[2];
  std::memcpy(w, &end, 4);
  std::memcpy(w + 2, &start, 4);
  std::memcpy(b, &before, 4);
  std::memcpy(a, &after, 4);
  Smooth<2>(w, 1, b);
  Smooth<1>(w, 3, a);
  std::memcpy(v, w, 8);
#endif
}

inline uint32_t Pair(const char* at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

// Smooth<Side>(out, at / 2 + 1, joint) for the two samples at byte `at` of a block
// that has just been given them from the file's bytes at `file`: worked out from those
// bytes, since loading back what a wide copy has just stored waits for the store to
// land (a stall of its own at every joint).
template <int Side>
inline void SmoothCopied(char* out, int at, const char* file, const int16_t joint[2]) {
  if (at < 0 || at >= 2 * 2047) return;
  int16_t s[2], v[2];
  std::memcpy(s, file, 4);
  SmoothedPair<Side>(s, joint, v);
  std::memcpy(out + at, v, 4);
}

// Read-window bytes a block still owes: periods heard one after the other as they lie
// in the file go into the block in one copy, made before anything reads the block
// there and before the window moves. A joint smoothed inside them is worked out from
// the file's bytes and written once they are in.
class TPendingCopy {
 public:
  explicit TPendingCopy(char* out) : out_(out) {}
  void Add(const char* from, int to, int n) {
    if (length_ > 0 && src_ + length_ == from && at_ + length_ == to) {
      length_ += n;
      return;
    }
    Flush();
    src_ = from;
    at_ = to;
    length_ = n;
  }
  // Smooth<Side>(out, index, joint) for the two samples that lie in the file at `file`.
  template <int Side>
  void Smooth(int index, const char* file, const int16_t joint[2]) {
    if (index <= 0 || index >= 2048) return;
    int16_t s[2];
    std::memcpy(s, file, 4);
    TPatch p{index, {}};
    SmoothedPair<Side>(s, joint, p.v);
    const int first = 2 * (index - 1);
    if (length_ == 0 || first < at_ || first + 4 > at_ + length_) return Write(p);
    if (patches_ == kPatches) {
      Flush();
      return Write(p);
    }
    patch_[patches_++] = p;
  }
  // Nothing owed: a stretch may go straight into the block.
  bool Empty() const { return length_ == 0; }
  void Flush() {
    if (length_ > 0) std::memcpy(out_ + at_, src_, static_cast<size_t>(length_));
    for (int i = 0; i < patches_; ++i) Write(patch_[i]);
    length_ = 0;
    patches_ = 0;
  }

 private:
  struct TPatch {
    int index;
    int16_t v[2];
  };
  void Write(const TPatch& p) { std::memcpy(out_ + 2 * (p.index - 1), p.v, 4); }
  static constexpr int kPatches = 4;
  char* out_;
  const char* src_ = nullptr;
  int at_ = 0;
  int length_ = 0;
  TPatch patch_[kPatches]{};
  int patches_ = 0;
};

}  // namespace

TAdvancedwavPlayer::TAdvancedwavPlayer() {
  ONLY_MAIN_THREAD();
  handle_ = rtl::AllocateHWnd([](rtl::TMessage&) {});
  endTimer_.SetEnabled(false);
  endTimer_.SetInterval(kEndDelayMs);
  endTimer_.SetOnTimer([this](rtl::TTimer*) { EndTimerTick(); });
}

TAdvancedwavPlayer::~TAdvancedwavPlayer() {
  Close();
  *alive_ = false;
  endTimer_.SetEnabled(false);
  rtl::DeallocateHWnd(handle_);
}

void TAdvancedwavPlayer::SetPlaySpeed(TAWPlaySpeedType speed) { playSpeed_ = marksOpen_ ? speed : psNormal; }

// ---- files and device ----

void TAdvancedwavPlayer::Open() {
  ONLY_MAIN_THREAD();
  OpenWav();
  OpenNoise();
  OpenSpeedMarks();
}

void TAdvancedwavPlayer::OpenWav() {
  Close();
  if (!OpenWavFile()) return;
  // Without a device the book is still open: its ranges end as played ones, so
  // whoever waits for the end of a sentence gets it.
  if (!DeviceAtFirstPlay && !OpenWaveOut()) rtl::LogError("Player: no wave-out device opened for " + Filename);
  std::lock_guard<rtl::TCriticalSection> lock(lock_);
  ResetRange();
  opened_ = true;
  playing_ = false;
  stopRequested_ = false;
}

bool TAdvancedwavPlayer::OpenWavFile() {
  CloseWavFile();
  auto f = rtl::TFileStream::TryOpen(Filename, rtl::TFileMode::OpenRead);
  if (!f) return false;
  const audio::TWavHeader head = audio::ReadWavHeader(*f, false, RiffIdChecked);
  // The audio is what the RIFF length covers: in a book file the book data follows.
  if (!head.Complete() || head.RiffSize < 36 || head.RiffSize > INT32_MAX) return false;
  std::lock_guard<rtl::TCriticalSection> lock(lock_);
  format_ = head.WaveFormat();
  dataSize_ = static_cast<int32_t>(head.RiffSize - 36);
  file_ = std::move(f);
  ForgetFileWindow();
  view_.Open(*file_, kWaveHeaderBytes + int64_t{dataSize_});
  return true;
}

bool TAdvancedwavPlayer::OpenWaveOut() {
  CloseWaveOut();
  if (!file_ && !OpenWavFile()) return false;
  int r =
      audio::WaveOutOpen(waveOut_, AudioSettings().WaveOutDeviceID, format_, [this](uint32_t msg, audio::TWaveHdr* h) {
        if (msg == audio::MM_WOM_DONE) BufferDone(h);
      });
  if (r != audio::MMSYSERR_NOERROR) {
    waveOut_.reset();
    return false;
  }
  return true;
}

void TAdvancedwavPlayer::CloseWaveOut() {
  if (!waveOut_) return;
  waveOut_->Close();
  waveOut_.reset();
}

void TAdvancedwavPlayer::CloseWavFile() {
  std::lock_guard<rtl::TCriticalSection> lock(lock_);
  view_.Close();
  file_.reset();
  ForgetFileWindow();
}

void TAdvancedwavPlayer::ResetRange() {
  std::lock_guard<rtl::TCriticalSection> lock(lock_);
  startPos_ = 0;
  endPos_ = dataSize_;
}

void TAdvancedwavPlayer::OpenNoise() {
  std::lock_guard<rtl::TCriticalSection> lock(lock_);
  noise_.reset();
  if (!opened_) return;
  auto f = rtl::TFileStream::TryOpen(NoiseName, rtl::TFileMode::OpenRead);
  if (!f) return;
  const audio::TWavHeader head = audio::ReadWavHeader(*f);
  if (!head.Complete() || head.RiffSize > INT32_MAX) return;
  noiseFormat_ = head.WaveFormat();
  const int32_t riff = static_cast<int32_t>(head.RiffSize);
  // Mixing walks 16-bit samples: any other noise file is left out.
  if (noiseFormat_.wBitsPerSample != 16 || noiseFormat_.nAvgBytesPerSec == 0 || riff - 32 <= 0) return;
  noiseLength_ = riff - 32;
  noisePos_ = 0;
  noise_ = std::move(f);
}

void TAdvancedwavPlayer::OpenSpeedMarks() {
  std::lock_guard<rtl::TCriticalSection> lock(lock_);
  marksOpen_ = false;
  marks_.clear();
  marksAscend_ = false;
  unfitBefore_.clear();
  if (!opened_) return;
  auto f = rtl::TFileStream::TryOpen(SpeedDataFile, rtl::TFileMode::OpenRead);
  if (!f) return;
  int32_t count = 0;
  if (f->Read(&count, 4) != 4) count = 0;
  int64_t room = (f->Size() - 4) / 4;
  count = static_cast<int32_t>(std::clamp<int64_t>(count, 0, std::max<int64_t>(room, 0)));
  marks_.resize(static_cast<size_t>(count));
  if (count > 0) f->Read(marks_.data(), 4 * static_cast<int64_t>(count));
  marksAscend_ = std::is_sorted(marks_.begin(), marks_.end());
  CountUnfitMarks();
  marksOpen_ = true;
}

void TAdvancedwavPlayer::Close() {
  ONLY_MAIN_THREAD();
  if (opened_) {
    {
      std::lock_guard<rtl::TCriticalSection> lock(lock_);
      stopRequested_ = true;
    }
    Stop();
    CloseWaveOut();
    CloseWavFile();
    opened_ = false;
  }
  std::lock_guard<rtl::TCriticalSection> lock(lock_);
  if (noise_) {
    noise_.reset();
    noiseMixVol_ = nv0;
  }
  if (marksOpen_) {
    marksOpen_ = false;
    marks_.clear();
    marksAscend_ = false;
    unfitBefore_.clear();
    playSpeed_ = psNormal;
  }
}

void TAdvancedwavPlayer::CloseDevice() {
  Stop();
  CloseWaveOut();
}

void TAdvancedwavPlayer::OpenDevice() { OpenWaveOut(); }

// ---- range ----

void TAdvancedwavPlayer::SetStartPos(int32_t p) {
  if (!opened_) return;
  std::lock_guard<rtl::TCriticalSection> lock(lock_);
  int32_t v = (p >= 0 && p <= dataSize_) ? p : 0;
  startPos_ = v - v % std::max<int32_t>(format_.nBlockAlign, 1);
}

void TAdvancedwavPlayer::SetEndPos(int32_t p) {
  if (!opened_) return;
  std::lock_guard<rtl::TCriticalSection> lock(lock_);
  int32_t v = (p >= 0 && p <= dataSize_) ? p : dataSize_;
  endPos_ = v - v % std::max<int32_t>(format_.nBlockAlign, 1);
}

void TAdvancedwavPlayer::ChangeEndPos(int32_t p) {
  if (!opened_) return;
  std::lock_guard<rtl::TCriticalSection> lock(lock_);
  SetEndPos(p);
  activeEnd_ = endPos_;
}

int32_t TAdvancedwavPlayer::StartPos() {
  std::lock_guard<rtl::TCriticalSection> lock(lock_);
  return startPos_;
}

int32_t TAdvancedwavPlayer::EndPos() {
  std::lock_guard<rtl::TCriticalSection> lock(lock_);
  return endPos_;
}

int32_t TAdvancedwavPlayer::PlayedPos() {
  std::lock_guard<rtl::TCriticalSection> lock(lock_);
  return playedPos_;
}

// ---- playing ----

void TAdvancedwavPlayer::CountUnfitMarks() {
  unfitBefore_.clear();
  if (!marksAscend_) return;
  unfitAlign_ = std::max<int32_t>(format_.nBlockAlign, 1);
  unfitBefore_.reserve(marks_.size() + 1);
  int32_t unfit = 0;
  unfitBefore_.push_back(0);
  for (size_t j = 0; j < marks_.size(); ++j) {
    const int32_t m = marks_[j];
    const bool fits = m % unfitAlign_ == 0 &&
                      (j == 0 || (m > marks_[j - 1] && m - marks_[j - 1] <= kMaxPeriod && m - marks_[j - 1] >= 2 * unfitAlign_));
    unfit += fits ? 0 : 1;
    unfitBefore_.push_back(unfit);
  }
}

bool TAdvancedwavPlayer::MarksFitRange(int32_t from, int32_t to) const {
  const int32_t align = std::max<int32_t>(format_.nBlockAlign, 1);
  size_t i = std::upper_bound(marks_.begin(), marks_.end(), from) - marks_.begin();
  if (unfitBefore_.size() == marks_.size() + 1 && unfitAlign_ == align) {
    // Ascending marks, counted when they were read: the range's first mark need only
    // be aligned, the others also a playable period after the one before; a mark past
    // the range is above them all.
    const size_t end = std::lower_bound(marks_.begin() + static_cast<std::ptrdiff_t>(i), marks_.end(), to) - marks_.begin();
    return end == i || (marks_[i] % align == 0 && unfitBefore_[end] == unfitBefore_[i + 1]);
  }
  int32_t prev = from;
  bool first = true;
  for (; i < marks_.size() && marks_[i] < to; ++i) {
    int32_t m = marks_[i];
    if (m <= prev || m % align != 0) return false;
    // The joints are smoothed over the last two samples of a period: a period needs two.
    if (!first && (m - prev > kMaxPeriod || m - prev < 2 * align)) return false;
    prev = m;
    first = false;
  }
  // A mark that comes back below the range's own marks would be read next.
  if (i < marks_.size() && marks_[i] <= prev) return false;
  return true;
}

void TAdvancedwavPlayer::Play() {
  ONLY_MAIN_THREAD();
  if (!opened_) return;
  if (playing_) {
    {
      std::lock_guard<rtl::TCriticalSection> lock(lock_);
      stopRequested_ = true;
    }
    Stop();
  }
  if (DeviceAtFirstPlay && !waveOut_ && !OpenWaveOut())
    rtl::LogError("Player: no wave-out device opened for " + Filename);
  ++endGeneration_;
  endTimer_.SetEnabled(false);
  bool endNow = false;
  {
    std::lock_guard<rtl::TCriticalSection> lock(lock_);
    // Stop has handed back the old range's blocks: nothing of it is left to report.
    stopRequested_ = false;
    paused_ = false;
    // A range reads the book as it is now.
    ForgetFileWindow();
    if (file_ && view_.Stale(*file_)) view_.Open(*file_, kWaveHeaderBytes + int64_t{dataSize_});
    readPos_ = startPos_;
    activeEnd_ = endPos_;
    playedPos_ = startPos_;
    finished_ = false;
    playing_ = readPos_ < activeEnd_;
    speedPhase_ = 0;
    joint_[0] = joint_[1] = 0;
    queuedBlocks_ = 0;
    // Marks that could not be played period by period (they come from downloaded
    // books) play the range as it is.
    plainRange_ = playSpeed_ != psNormal && marksOpen_ && !MarksFitRange(startPos_, endPos_);
    if (!playing_) return;
    // The spare may still be with the owner of the old range's last block.
    auto buffer = buffers_.begin();
    for (size_t i = 0; waveOut_ && i < headers_.size(); ++i, ++buffer) {
      if (buffer->data() == spare_) ++buffer;
      audio::TWaveHdr& h = headers_[i];
      audio::UnprepareHeader(&h);
      h = audio::TWaveHdr{};
      h.lpData = buffer->data();
      buffer->fill(0);
      int length = 0, consumed = 0;
      ReadSpeedBlock(fill_.data(), length, consumed);
      if (consumed == 0) break;
      std::memcpy(h.lpData, fill_.data(), static_cast<size_t>(length));
      h.dwUser = static_cast<uintptr_t>(consumed);
      MixNoise(h.lpData, length);
      h.dwBufferLength = static_cast<uint32_t>(std::max(length, kBlockBytes));
      audio::PrepareHeader(&h);
      if (waveOut_->Write(&h) == audio::MMSYSERR_NOERROR) ++queuedBlocks_;
    }
    if (queuedBlocks_ == 0) {
      // Nothing of the range could be read or no device takes it: it ends as a
      // played range does.
      playing_ = false;
      endNow = true;
    }
  }
  if (endNow) StartEndTimer(rtl::Services().TickMs() + kEndDelayMs);
}

void TAdvancedwavPlayer::Stop() {
  ONLY_MAIN_THREAD();
  ++endGeneration_;
  endTimer_.SetEnabled(false);
  {
    std::lock_guard<rtl::TCriticalSection> lock(lock_);
    if (!opened_ || !playing_) return;
    playing_ = false;
    playedPos_ = dataSize_ + 1;
  }
  if (waveOut_) {
    waveOut_->Pause();
    waveOut_->Reset();  // the queued blocks come back at once and are ignored
  }
}

void TAdvancedwavPlayer::Pause() {
  paused_ = true;
  if (waveOut_) waveOut_->Pause();
}

void TAdvancedwavPlayer::Resume() {
  paused_ = false;
  if (waveOut_) waveOut_->Restart();
}

void TAdvancedwavPlayer::StartEndTimer(uint64_t dueMs) {
  ONLY_MAIN_THREAD();
  const uint64_t now = rtl::Services().TickMs();
  // The delay counts from the last block, however late the main thread comes to it.
  if (now >= dueMs) return EndTimerTick();
  endTimer_.SetInterval(static_cast<int>(dueMs - now));
  endTimer_.SetEnabled(true);
}

void TAdvancedwavPlayer::EndTimerTick() {
  endTimer_.SetEnabled(false);
  endTimer_.SetInterval(kEndDelayMs);
  notify_.Call(handle_, MM_PLAY_DONE, 0, 0);
}

void TAdvancedwavPlayer::BufferDone(audio::TWaveHdr* h) {
  ONLY_DEVICE_THREAD();
  audio::TWaveHdr played;
  bool playEnd = false, startTimer = false;
  {
    std::lock_guard<rtl::TCriticalSection> lock(lock_);
    // The owner gets the block as it was played, in its own buffer: the header is
    // refilled in the spare one, and the played buffer is the spare from now on.
    played = *h;
    h->lpData = spare_;
    spare_ = played.lpData;
    queuedBlocks_ = std::max(queuedBlocks_ - 1, 0);
    if (playing_) {
      audio::UnprepareHeader(h);
      if (opened_) {
        playedPos_ += static_cast<int32_t>(h->dwUser);
        if (playedPos_ < activeEnd_ && !finished_) {
          int length = 0, consumed = 0;
          ReadSpeedBlock(h->lpData, length, consumed);
          if (length > 0 || consumed > 0) {
            MixNoise(h->lpData, length);
            h->dwBufferLength = static_cast<uint32_t>(length);
            h->dwUser = static_cast<uintptr_t>(consumed);
            h->dwFlags = 0;
            audio::PrepareHeader(h);
            if (waveOut_ && waveOut_->Write(h) == audio::MMSYSERR_NOERROR) ++queuedBlocks_;
          }
        }
        // The audio ran out before the range did (a short file): nothing more will
        // come back, so the range is over.
        if (playedPos_ < activeEnd_ && queuedBlocks_ == 0) playedPos_ = activeEnd_;
        if (playedPos_ >= activeEnd_) {
          playing_ = false;
          if (stopRequested_) stopRequested_ = false;
          else if (playedPos_ != activeEnd_ && playedPos_ > dataSize_) playEnd = true;
          else startTimer = true;
        }
      }
    }
  }
  if (playEnd) notify_.Call(handle_, MM_PLAY_END, 0, 0);
  notify_.Call(handle_, MM_WOM_DONE, 0, reinterpret_cast<rtl::LPARAM>(&played));
  if (startTimer) {
    const uint64_t generation = endGeneration_;
    const uint64_t due = rtl::Services().TickMs() + kEndDelayMs;
    rtl::CallAfter([this, alive = alive_, generation, due] {
      if (*alive && generation == endGeneration_) StartEndTimer(due);
    });
  }
}

// ---- block filling ----

void TAdvancedwavPlayer::ReadSpeedBlock(char* out, int& length, int& consumed) {
  length = 0;
  consumed = 0;
  TAWPlaySpeedType speed = playSpeed_;
  bool byPeriods = speed != psNormal && marksOpen_ && !plainRange_;
  bool done = false;
  if (byPeriods) done = speed < psNormal ? FillSlow(out, length, consumed) : FillFast(out, length, consumed);
  if (!done) {
    plainRange_ = plainRange_ || byPeriods;
    FillPlain(out, length, consumed);
  }
  readPos_ += consumed;
}

void TAdvancedwavPlayer::FillPlain(char* out, int& length, int& consumed) {
  if (readPos_ < activeEnd_) {
    int n = std::min(activeEnd_ - readPos_, kBlockBytes);
    int got = ReadPeriod(readPos_, out, n);
    length = consumed = got;
    if (got < kBlockBytes) finished_ = true;
  } else {
    finished_ = true;
    length = 0;
  }
}

inline const char* TAdvancedwavPlayer::InWindow(int32_t dataOffset, int length) const {
  return WindowView().At(dataOffset, length);
}

inline size_t TAdvancedwavPlayer::FirstMarkAfter(int32_t pos) const {
  // A block mostly goes on where the block before it stopped: no search then.
  const size_t n = nextMark_;
  if (marksAscend_ && n <= marks_.size() && (n == 0 || marks_[n - 1] <= pos) && (n == marks_.size() || marks_[n] > pos))
    return n;
  return std::upper_bound(marks_.begin(), marks_.end(), pos) - marks_.begin();
}

inline TAdvancedwavPlayer::TMarkCursor TAdvancedwavPlayer::MarkCursor() const {
  return TMarkCursor{marks_.data(), marks_.size(), FirstMarkAfter(readPos_), activeEnd_};
}

inline TAdvancedwavPlayer::TWindowView TAdvancedwavPlayer::WindowView() const {
  if (const char* data = view_.Data()) return TWindowView{data, 0, view_.Size(), dataSize_};
  return TWindowView{window_.data(), windowStart_, windowStart_ + static_cast<int64_t>(window_.size()), dataSize_};
}

inline const char* TAdvancedwavPlayer::TWindowView::At(int32_t dataOffset, int length) const {
  // A block takes dozens of periods, or a whole block's bytes when played as it is:
  // bytes that lie whole in the read window, clear of the audio's last piece, are what
  // reading them piece by piece would give, without taking the lock again and walking
  // the pieces for every period.
  const int64_t filePos = static_cast<int64_t>(dataOffset) + kWaveHeaderBytes;
  if (dataOffset < 0 || length <= 0 || filePos + length > audioEnd || filePos < start || filePos + length > end)
    return nullptr;
  return data + (filePos - start);
}

inline int32_t TAdvancedwavPlayer::TMarkCursor::Next() {
  int32_t v = next < count ? marks[next] : end;
  ++next;
  return std::min(v, end);
}

inline TAdvancedwavPlayer::TFillWalk TAdvancedwavPlayer::StartWalk(int length, int consumed) const {
  return TFillWalk{MarkCursor(), WindowView(), speedPhase_, {joint_[0], joint_[1]}, length, consumed, false, false};
}

inline bool TAdvancedwavPlayer::EndWalk(const TFillWalk& w, int& length, int& consumed) {
  nextMark_ = w.marks.next;
  speedPhase_ = w.phase;
  joint_[0] = w.joint[0];
  joint_[1] = w.joint[1];
  if (w.finished) finished_ = true;
  if (w.plain) plainRange_ = true;
  length = w.length;
  consumed = w.consumed;
  return true;
}

// The fills keep what they walk (marks, window, phase, joint, lengths) in locals and
// store it back once: every write into the block goes through a char pointer, after
// which the compiler would otherwise load the player's members anew.
bool TAdvancedwavPlayer::FillSlow(char* out, int& lengthOut, int& consumedOut) {
  auto* o = reinterpret_cast<int16_t*>(out);
  const int speed = playSpeed_;
  const bool muted = Muted;
  const int32_t end = activeEnd_;
  TFillWalk w = StartWalk(lengthOut, consumedOut);
  int32_t m0 = readPos_;
  TPendingCopy pending{out};
  for (;;) {
    if (m0 >= end) {
      w.finished = true;
      break;
    }
    if (!muted && w.phase != 0 && m0 >= 0 && m0 + kWaveHeaderBytes >= w.window.start) {
      // Periods whole in the read window, none too short or odd: only the marks are
      // walked. The block is a row of stretches of the file, each going on from where a
      // repeat jumped back to the start of its period: one copy a stretch. A repeat's
      // joint (the first copy's last two samples, the repeat's first two) is worked out
      // from the file's bytes and written once the stretch before it is in, the next
      // stretch starting after it; the last period's samples are taken as the joint
      // once. A period the walk below would treat otherwise is left to it. The walk is
      // kept in locals, which no write into the block can reach.
      const int32_t first = m0;
      // The last mark whose period's following samples are still in the window, and
      // before the range's end: the range's last period is left to the walk below.
      const auto lastEnd = static_cast<int32_t>(std::clamp<int64_t>(
          std::min({w.window.end - kWaveHeaderBytes - 4, w.window.audioEnd - kWaveHeaderBytes - 4, int64_t{end} - 1}),
          INT32_MIN, INT32_MAX));
      const char* const data = w.window.data;
      const int64_t shift = kWaveHeaderBytes - w.window.start;
      auto at = [data, shift](int32_t dataOffset) { return data + (dataOffset + shift); };
      const int32_t* const marks = w.marks.marks;
      const size_t count = w.marks.count;
      size_t next = w.marks.next;
      int length = w.length;
      int phase = w.phase;
      const unsigned repeats = kRepeatBits[speed];
      uint32_t before = Pair(reinterpret_cast<const char*>(w.joint));
      // The stretch not yet copied (none yet: from `first`), and where it goes.
      const char* runFrom = nullptr;
      int runAt = length;
      bool full = false;
      for (;;) {
        if (next >= count) break;
        const int32_t m1 = marks[next];
        const int32_t p = m1 - m0;
        if (p < 8 || ((p | length) & 1) != 0 || m1 > lastEnd) break;
        if (length + 2 * p > kBlockBytes) {
          full = true;
          break;
        }
        ++next;
        if ((repeats >> phase) & 1) {
          const char* src = at(m0);
          const char* srcEnd = src + p;
          if (m0 != first) before = Pair(src - 4);
          if (!runFrom && !pending.Empty()) {
            // What the walk below left pending goes in with the first stretch.
            pending.Add(at(first), runAt, m1 - first);
            pending.Flush();
          } else if (!runFrom) {
            std::memcpy(out + runAt, at(first), static_cast<size_t>(m1 - first));
          } else {
            std::memcpy(out + runAt, runFrom, static_cast<size_t>(srcEnd - runFrom));
          }
          length += p;
          SmoothSides(out + length - 4, Pair(srcEnd - 4), before, Pair(src), Pair(srcEnd));
          runFrom = src + 4;
          runAt = length + 4;
        }
        length += p;
        m0 = m1;
        phase = phase == 6 ? 1 : phase + 1;
      }
      w.marks.next = next;
      w.length = length;
      w.phase = phase;
      if (m0 != first) {
        const char* src = at(m0);
        if (!runFrom) runFrom = at(first);
        std::memcpy(w.joint, src - 4, 4);
        w.consumed += m0 - first;
        // The period that no longer fits would end the block below just the same; a
        // block's last stretch, with nothing owed before it, goes in at once.
        if (full && pending.Empty()) {
          std::memcpy(out + runAt, runFrom, static_cast<size_t>(src - runFrom));
          break;
        }
        pending.Add(runFrom, runAt, static_cast<int>(src - runFrom));
        if (full) break;
        continue;
      }
    }
    size_t save = w.marks.next;
    int32_t m1 = w.marks.Next();
    int32_t p = m1 - m0;
    if (p <= 0 || p > (kBlockBytes - w.length) / 2) {
      // Block full; a period that fits no block at all cannot be played this way.
      w.marks.next = save;
      if (w.length == 0 && w.consumed == 0) {
        nextMark_ = save;
        return false;
      }
      if (p <= 0) w.plain = true;
      break;
    }
    // A period in the read window is taken from there: its repeat, the samples that
    // follow it and its last two are read from the file's bytes, not back from the
    // block just written, where no smoothing has reached them (a period of 8 bytes on).
    const char* src = muted ? nullptr : w.window.At(m0, p + 4);
    int got = p + 4;
    if (!src) {
      pending.Flush();
      got = ReadPeriod(m0, out + w.length, p + 4);
      w.window = WindowView();
    } else if (w.phase != 0) {
      pending.Add(src, w.length, p);
    }
    int pe = std::min(p, got);
    if (pe <= 0) {
      w.finished = true;
      break;
    }
    int16_t follow[2] = {0, 0};
    if (got >= pe + 4) std::memcpy(follow, src ? src + pe : out + w.length + pe, 4);
    if (w.phase == 0) {
      // The first period after Play is taken but not heard.
      w.consumed += pe;
      w.phase = 1;
    } else {
      if (w.phase <= 5 && kRepeat[speed][w.phase]) {
        if (src && pe >= 8 && ((w.length | pe) & 1) == 0) {
          // The repeat and the periods after it lie in the file one after the other.
          pending.Smooth<2>((w.length + pe) / 2 - 1, src + pe - 4, w.joint);
          w.joint[0] = follow[0];
          w.joint[1] = follow[1];
          pending.Add(src, w.length + pe, pe);
          pending.Smooth<1>((w.length + pe) / 2 + 1, src, w.joint);
        } else {
          pending.Flush();
          std::memcpy(out + w.length + pe, src ? src : out + w.length, static_cast<size_t>(pe));
          Smooth<2>(o, (w.length + pe) / 2 - 1, w.joint);
          w.joint[0] = follow[0];
          w.joint[1] = follow[1];
          Smooth<1>(o, (w.length + pe) / 2 + 1, w.joint);
        }
        w.length += pe;
      }
      w.length += pe;
      w.consumed += pe;
      w.phase = w.phase == 6 ? 1 : w.phase + 1;
      if (src && pe >= 8 && ((w.length | pe) & 1) == 0) {
        std::memcpy(w.joint, src + pe - 4, 4);
      } else {
        pending.Flush();
        // A one-sample tail (an end moved onto it) leaves the sample before as the first.
        w.joint[0] = w.length >= 4 ? o[w.length / 2 - 2] : w.joint[1];
        w.joint[1] = o[w.length / 2 - 1];
      }
    }
    if (pe < p) {
      w.finished = true;
      break;
    }
    m0 = m1;
  }
  pending.Flush();
  return EndWalk(w, lengthOut, consumedOut);
}

bool TAdvancedwavPlayer::FillFast(char* out, int& lengthOut, int& consumedOut) {
  auto* o = reinterpret_cast<int16_t*>(out);
  const int speed = playSpeed_ - psFast;
  const bool muted = Muted;
  const int32_t end = activeEnd_;
  TFillWalk w = StartWalk(lengthOut, consumedOut);
  int32_t m0 = readPos_;
  TPendingCopy pending{out};
  for (;;) {
    if (m0 >= end) {
      w.finished = true;
      break;
    }
    if (!muted && w.phase != 0 && m0 >= 0 && m0 + kWaveHeaderBytes >= w.window.start && (w.length & 1) == 0) {
      // Pairs whole in the read window and before the range's end, none too short or
      // odd: only the marks are walked, straight from the table. What is kept of
      // consecutive pairs (a pair kept whole, the first period of a pair that drops its
      // second) lies in the file one after the other and goes into the block in one copy;
      // a dropped period ends that run, after the end of the period kept before it is
      // smoothed, and the next run's start is smoothed once it is in. A pair the walk
      // below would treat otherwise (the range's last among them) is left to it.
      const int64_t stop = std::min({w.window.end - kWaveHeaderBytes, w.window.audioEnd - kWaveHeaderBytes, int64_t{end} - 1});
      auto at = [&w](int32_t dataOffset) { return w.window.data + (dataOffset + kWaveHeaderBytes - w.window.start); };
      const int32_t first = m0;
      int32_t runFrom = m0;  // the kept bytes not yet copied, and where they go
      int runAt = w.length;
      bool smoothRunStart = kDrop[speed][w.phase == 1 ? 6 : w.phase - 1];
      pending.Flush();
      // Below the range's end a mark is read as it is: the cursor's clamp changes none.
      const int32_t* mark = w.marks.marks + std::min(w.marks.next, w.marks.count);
      const int32_t* const marksEnd = w.marks.marks + w.marks.count;
      // A straight pair ends inside the block with its dropped period's 4 bytes or more
      // to spare: both sides it smooths lie in the block's first 4092 bytes, where
      // Smooth's bounds (index 1 to 2047) never leave one out.
      auto straight = [&](int k, int e, int32_t m2) {
        return k >= 8 && e - k >= 4 && e <= kBlockBytes - w.length && m2 <= stop && ((k | e) & 1) == 0;
      };
      if (speed == psVeryFast - psFast) {
        // Every pair drops its second period: each kept period is a run of its own, its
        // start smoothed towards the period dropped before it.
        int pairs = 0;
        for (; marksEnd - mark >= 2 && straight(mark[0] - m0, mark[1] - m0, mark[1]); mark += 2, ++pairs) {
          const int k = mark[0] - m0, e = mark[1] - m0;
          const char* src = at(m0);
          std::memcpy(out + w.length, src, static_cast<size_t>(k));
          // Both ends of the kept period in one step: its start towards the period
          // dropped before it, its end towards the last samples of the one it drops.
          char v[8];
          SmoothSides(v, Pair(src + k - 4), Pair(src + e - 4), Pair(src), Pair(reinterpret_cast<char*>(w.joint)));
          std::memcpy(out + w.length + k - 4, v, 4);
          std::memcpy(out + w.length, v + 4, 4);
          std::memcpy(w.joint, src + k, 4);
          w.length += k;
          w.consumed += e;
          m0 = mark[1];
        }
        w.phase = (w.phase - 1 + pairs) % 6 + 1;
        runFrom = m0;
        runAt = w.length;
      } else {
        for (; marksEnd - mark >= 2; mark += 2) {
          const int32_t m1 = mark[0];
          const int32_t m2 = mark[1];
          const int k = m1 - m0, e = m2 - m0;
          if (!straight(k, e, m2)) break;
          if (kDrop[speed][w.phase]) {
            const char* src = at(m0);
            const char* run = at(runFrom);
            std::memcpy(out + runAt, run, static_cast<size_t>(m1 - runFrom));
            // The run's start and the kept period's end in one step (a run holds 8
            // bytes or more: the two never overlap).
            char v[8];
            SmoothSides(v, Pair(src + k - 4), Pair(src + e - 4), Pair(run), Pair(reinterpret_cast<char*>(w.joint)));
            std::memcpy(out + w.length + k - 4, v, 4);
            if (smoothRunStart) std::memcpy(out + runAt, v + 4, 4);
            std::memcpy(w.joint, src + k, 4);
            w.length += k;
            runFrom = m2;
            runAt = w.length;
            smoothRunStart = true;
          } else {
            w.length += e;
          }
          w.consumed += e;
          w.phase = w.phase == 6 ? 1 : w.phase + 1;
          m0 = m2;
        }
      }
      if (m0 != first) w.marks.next = static_cast<size_t>(mark - w.marks.marks);
      if (m0 != runFrom) {
        const char* run = at(runFrom);
        std::memcpy(out + runAt, run, static_cast<size_t>(m0 - runFrom));
        if (smoothRunStart) SmoothCopied<1>(out, runAt, run, w.joint);
      }
      if (m0 != first) {
        // A pair that stopped the run only for want of room would end the block below
        // just the same, after walking in here once more.
        const bool full = marksEnd - mark >= 2 && mark[0] > m0 && mark[1] >= mark[0] && mark[1] <= stop &&
                          mark[1] - m0 > kBlockBytes - w.length;
        if (full) break;
        continue;
      }
    }
    size_t save = w.marks.next;
    int32_t m1 = w.marks.Next();
    int32_t m2 = w.marks.Next();
    bool invalid = m1 <= m0 || m2 < m1;
    if (invalid || m2 - m0 > kBlockBytes - w.length) {
      w.marks.next = save;
      if (w.length == 0 && w.consumed == 0) {
        nextMark_ = save;
        return false;
      }
      if (invalid) w.plain = true;
      break;
    }
    int e = m2 - m0;
    // A pair in the read window is taken from there, and the period it drops is not
    // copied at all: the joints around it read the file's bytes, where no smoothing
    // has reached them (periods of 8 and 4 bytes on).
    const int k = m1 - m0;
    const char* src = muted ? nullptr : w.window.At(m0, e);
    const bool skipDropped =
        src && w.phase != 0 && kDrop[speed][w.phase] && k >= 8 && e - k >= 4 && ((w.length | k | e) & 1) == 0;
    int got = e;
    if (src) {
      pending.Add(src, w.length, skipDropped ? k : e);
    } else {
      pending.Flush();
      got = ReadPeriod(m0, out + w.length, e);
      w.window = WindowView();
    }
    bool shortRead = got < e;
    e = std::min(e, got);
    if (e <= 0) {
      w.finished = true;
      break;
    }
    if (w.phase == 0) {
      w.length += e;
      w.consumed += e;
      w.phase = 1;
    } else {
      int previous = w.phase == 1 ? 6 : w.phase - 1;
      if (kDrop[speed][previous]) {
        if (src && (skipDropped ? k : e) >= 4 && (w.length & 1) == 0) {
          pending.Smooth<1>(w.length / 2 + 1, src, w.joint);
        } else {
          pending.Flush();
          Smooth<1>(o, w.length / 2 + 1, w.joint);
        }
      }
      w.consumed += e;
      if (kDrop[speed][w.phase]) {
        if (skipDropped) {
          std::memcpy(w.joint, src + e - 4, 4);
        } else {
          pending.Flush();
          w.joint[0] = w.length + e >= 4 ? o[(w.length + e) / 2 - 2] : w.joint[1];
          w.joint[1] = o[(w.length + e) / 2 - 1];
        }
        if (e >= m1 - m0) e = m1 - m0;
        if (skipDropped) pending.Smooth<2>((w.length + e) / 2 - 1, src + e - 4, w.joint);
        else Smooth<2>(o, (w.length + e) / 2 - 1, w.joint);
        if (skipDropped) {
          std::memcpy(w.joint, src + k, 4);
        } else {
          w.joint[0] = o[(w.length + e) / 2];
          w.joint[1] = o[(w.length + e) / 2 + 1];
        }
      }
      w.length += e;
      w.phase = w.phase % 6 + 1;
    }
    if (shortRead) {
      w.finished = true;
      break;
    }
    m0 = m2;
  }
  pending.Flush();
  return EndWalk(w, lengthOut, consumedOut);
}

void TAdvancedwavPlayer::SmoothJoint(int16_t* buffer, int index, int side, const int16_t joint[2]) {
  if (side == 1) Smooth<1>(buffer, index, joint);
  else Smooth<2>(buffer, index, joint);
}

int TAdvancedwavPlayer::ReadData(int32_t dataOffset, char* buffer, int length) {
  int delivered = ReadAudio(dataOffset, buffer, length);
  if (Muted) std::memset(buffer, 0, static_cast<size_t>(delivered));
  return delivered;
}

int TAdvancedwavPlayer::ReadPeriod(int32_t dataOffset, char* buffer, int length) {
  const char* src = InWindow(dataOffset, length);
  if (!src) return ReadData(dataOffset, buffer, length);
  if (Muted) std::memset(buffer, 0, static_cast<size_t>(length));
  else std::memcpy(buffer, src, static_cast<size_t>(length));
  return length;
}

int TAdvancedwavPlayer::ReadAudio(int32_t dataOffset, char* buffer, int length) {
  std::lock_guard<rtl::TCriticalSection> lock(lock_);
  int delivered = 0;
  int32_t pos = dataOffset;
  while (delivered < length) {
    int32_t chunkEnd = std::min((pos / 512 + 1) * 512, dataOffset + length);
    int n = chunkEnd - pos;
    if (chunkEnd + kWaveHeaderBytes > dataSize_) {
      // What follows the audio (the book's data) is never played.
      std::memset(buffer + delivered, 0, static_cast<size_t>(n));
      delivered += n;
    } else {
      int got = ReadFileWindow(pos + kWaveHeaderBytes, buffer + delivered, n);
      if (got <= 0) break;
      delivered += got;
      if (got < n) break;
    }
    pos = chunkEnd;
  }
  return delivered;
}

int TAdvancedwavPlayer::ReadFileWindow(int64_t filePos, char* buffer, int length) {
  if (!file_ || filePos < 0) return 0;
  if (const char* data = view_.Data()) {
    const int n = static_cast<int>(std::clamp<int64_t>(view_.Size() - filePos, 0, length));
    if (n > 0) std::memcpy(buffer, data + filePos, static_cast<size_t>(n));
    return n;
  }
  // A period is a few hundred bytes: the file is read a window at a time, and a
  // request past the window (or past what the file held then) reads it anew.
  if (filePos < windowStart_ || filePos + length > windowStart_ + static_cast<int64_t>(window_.size())) {
    window_.resize(kWindowBytes);
    int64_t got = file_->ReadFrom(filePos, window_.data(), kWindowBytes);
    window_.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
    windowStart_ = filePos;
  }
  const int64_t available = windowStart_ + static_cast<int64_t>(window_.size()) - filePos;
  const int n = static_cast<int>(std::clamp<int64_t>(available, 0, length));
  std::memcpy(buffer, window_.data() + (filePos - windowStart_), static_cast<size_t>(n));
  return n;
}

void TAdvancedwavPlayer::ForgetFileWindow() {
  window_.clear();
  windowStart_ = 0;
}

void TAdvancedwavPlayer::MixNoiseIn(int v, char* buffer, int length) {
  auto* s = reinterpret_cast<int16_t*>(buffer);
  auto* ns = reinterpret_cast<const int16_t*>(noiseChunk_.data());
  noise_->SetPosition(static_cast<int64_t>(noisePos_) + kWaveHeaderBytes);
  int64_t got = noise_->Read(noiseChunk_.data(), kBlockBytes);
  if (got < 2) {
    noise_->SetPosition(kWaveHeaderBytes);
    got = noise_->Read(noiseChunk_.data(), kBlockBytes);
    if (got < 2) return;
  }
  int64_t count = got / 2;
  const uint32_t audioRate = format_.nSamplesPerSec;
  const uint32_t noiseRate = std::max<uint32_t>(noiseFormat_.nSamplesPerSec, 1);
  const int skip = noiseRate > audioRate ? static_cast<int>(noiseRate / audioRate) : 1;
  const int repeat = (audioRate >= 2 * noiseRate && audioRate % noiseRate == 0) ? static_cast<int>(audioRate / noiseRate) : 1;
  int64_t a = 0;
  int rep = 0;
  for (int b = 0; b < length / 2; ++b) {
    s[b] = static_cast<int16_t>(((20 - v) * s[b] + v * ns[a]) / 20);
    if (++rep >= repeat) {
      rep = 0;
      a += skip;
    }
    if (a >= count) {
      // The noise loops.
      if (got < kBlockBytes) noise_->SetPosition(kWaveHeaderBytes);
      got = noise_->Read(noiseChunk_.data(), kBlockBytes);
      count = got / 2;
      a = 0;
      if (count == 0) break;
    }
  }
  const uint32_t abps = std::max<uint32_t>(format_.nAvgBytesPerSec, 1);
  const uint32_t nbps = std::max<uint32_t>(noiseFormat_.nAvgBytesPerSec, 1);
  int64_t advance = abps >= nbps ? (length / static_cast<int64_t>(abps / nbps)) & ~int64_t{1}
                                 : static_cast<int64_t>(length) * (nbps / abps);
  if (noiseLength_ > 0) noisePos_ = static_cast<int32_t>((noisePos_ + advance) % noiseLength_);
}

}  // namespace vizu
