/*
 * Plays and records on devices that exist only in memory, so audio code can run without a sound
 * card. Opening a device copies the hub's current settings into a shared state, gives that state
 * to an engine inside a device queue, and then registers it with the hub. Settings such as
 * stepping, speed and tape must therefore be made before the open, while input sources and capture
 * level are looked up again for each block. The engine fills input blocks from a source, keeps
 * output bytes if asked, copies both to a tape file, and sleeps to hold real time unless the
 * device is stepped. Test handles look at the same shared state.
 */
#include "audio/VirtualAudio.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <thread>

#include "Backends.h"
#include "audio/Resampler.h"
#include "audio/WavFile.h"

namespace audio {

namespace detail {

// The card's tape (TVirtualAudio::SetTapeFile): frames are mixed in memory while a
// device may still add to them, and written once they lie half a second in the past.
class TCardTape {
 public:
  // Counted in frames, not seconds, so that it can be subtracted directly from Now().
  static constexpr int64_t kSettled = TVirtualAudio::kTapeRate / 2;

  explicit TCardTape(const std::string& path)
      : file_(std::fopen(path.c_str(), "wb")), start_(std::chrono::steady_clock::now()) {
    // With no file the header stays empty, Write does nothing, and SetTapeFile drops the tape when
    // Ok says no.
    if (!file_) return;
    // When the timeline starts, as ICRD's text: 2026-12-16T03:05:01.123456Z.
    const auto wall = std::chrono::system_clock::now();
    // Seconds and microseconds come from one reading of the clock, so a second that turns in
    // between cannot split them.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(wall);
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(wall.time_since_epoch()).count() % 1000000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(micros));
    std::string created(stamp);
    // The text carries its closing zero, and RIFF chunks are aligned to two bytes. The 27
    // characters of a stamp and the zero make 28, which needs no pad.
    created.push_back('\0');
    if (created.size() % 2) created.push_back('\0');
    const std::string canonical = MakeWavHeader(MakePcmFormat(TVirtualAudio::kTapeRate, 2), 0);
    // With a 28 byte stamp the list holds 4 + 4 + 4 + 28 = 40 bytes, so the whole header is 36 + 8
    // + 40 + 8 = 92 bytes.
    std::string list = "INFO" + std::string("ICRD") + Le32(created.size()) + created;
    // The canonical header's "RIFF", "WAVE" and format chunk, the LIST chunk, then "data".
    header_ = canonical.substr(0, 36) + "LIST" + Le32(list.size()) + list + "data" + Le32(0);
    std::fwrite(header_.data(), 1, header_.size(), file_);
    std::fflush(file_);
  }
  // No lock is needed: the last owner is gone, so nobody can still be adding. Frames younger than
  // half a second are written here too.
  ~TCardTape() {
    if (!file_) return;
    Write(written_ + static_cast<int64_t>(pending_.size()));
    std::fclose(file_);
  }
  TCardTape(const TCardTape&) = delete;
  TCardTape& operator=(const TCardTape&) = delete;

  bool Ok() const { return file_ != nullptr; }
  // The frame of the timeline that is playing now.
  int64_t Now() const {
    const auto since = std::chrono::steady_clock::now() - start_;
    // Multiplies before it divides, because whole-number division first would lose everything
    // below a second.
    return std::chrono::duration_cast<std::chrono::microseconds>(since).count() * TVirtualAudio::kTapeRate / 1000000;
  }
  // Mono samples at kTapeRate into a channel (0 played, 1 heard) from frame At on;
  // what lies before the frames written is too late and left out.
  void Add(int channel, const int16_t* samples, size_t count, int64_t at) {
    // Devices that share the tape add from their own threads; the lock covers both the mixing and
    // the write that follows.
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < count; ++i, ++at) {
      // With written_ at 1000, a block that starts at 998 loses its first two samples, and its
      // third lands in pending_[0].
      if (at < written_) continue;
      const auto k = static_cast<size_t>(at - written_);
      // Growing fills the gap with silence, so a block may start well after the last pending
      // frame.
      if (k >= pending_.size()) pending_.resize(k + 1, {0, 0});
      // Sums are kept in 32 bits and clamped only on writing, so devices that play at once mix
      // correctly whatever order they add in.
      pending_[k][channel] += samples[i];
    }
    // During the first half second this end is negative or zero, and Write returns at once.
    Write(Now() - kSettled);
  }
  // Everything added so far, written: the device that added last has closed.
  void Settle() {
    std::lock_guard<std::mutex> lock(mutex_);
    Write(written_ + static_cast<int64_t>(pending_.size()));
  }

 private:
  // Lowest byte first, as RIFF sizes are stored: 92 becomes 5C 00 00 00.
  static std::string Le32(size_t v) {
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
  }
  // The frames before End written out (silence where nothing played), the sizes in
  // the header made to hold them.
  void Write(int64_t end) {
    // The caller holds mutex_, or is the destructor; locking here would deadlock, since the mutex
    // is not recursive.
    if (!file_ || end <= written_) return;
    std::string bytes;
    bytes.reserve(static_cast<size_t>(end - written_) * 4);
    for (; written_ < end; ++written_) {
      std::array<int32_t, 2> frame{0, 0};
      // The end may lie beyond what was added, since the clock runs on while no device plays;
      // those frames stay zero and keep the file in step with time.
      if (!pending_.empty()) {
        frame = pending_.front();
        pending_.pop_front();
      }
      for (int32_t v : frame) {
        // A sum of 40000 is held at 32767 and goes out as FF 7F. The unsigned type makes the shift
        // below bring down plain bits without a sign.
        const auto s = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(v, -32768, 32767)));
        bytes.push_back(static_cast<char>(s & 0xFF));
        bytes.push_back(static_cast<char>(s >> 8));
      }
    }
    // The previous call left the position inside the header, so the end must be sought before
    // samples are appended.
    std::fseek(file_, 0, SEEK_END);
    std::fwrite(bytes.data(), 1, bytes.size(), file_);
    // Four bytes a frame: two channels of 16 bits.
    const size_t data = static_cast<size_t>(written_) * 4;
    std::fseek(file_, 4, SEEK_SET);
    // The RIFF size leaves out its own first eight bytes. With a 92 byte header and one frame
    // written it is 92 - 8 + 4 = 88.
    std::fwrite(Le32(header_.size() - 8 + data).data(), 1, 4, file_);
    // The data size is the last field of the header, so its place follows from the header's
    // length.
    std::fseek(file_, static_cast<long>(header_.size()) - 4, SEEK_SET);
    std::fwrite(Le32(data).data(), 1, 4, file_);
    // Flushed each time, so that the sizes and samples reach the file together even if the program
    // ends without closing the tape.
    std::fflush(file_);
  }

  std::mutex mutex_;
  std::FILE* file_;
  std::string header_;
  const std::chrono::steady_clock::time_point start_;
  // Frames already in the file, and so also the timeline position of pending_[0]; the two must
  // move together, as they do in Write.
  int64_t written_ = 0;
  std::deque<std::array<int32_t, 2>> pending_;
};

// What the engine, the hub and the test handles share about one opened device. Everything but the
// queue and the played bytes is set before the queue opens and only read afterwards, so it needs
// no lock.
struct TVirtualState {
  bool input = false;
  int deviceId = 0;
  int number = 0;
  TWaveFormatEx format;
  bool stepped = false;
  bool keepPlayed = false;
  double speed = 1.0;
  // Weak, because the queue owns the engine and the engine owns this state: a strong pointer would
  // close a circle and keep all three alive.
  std::weak_ptr<TDeviceQueue> queue;
  // Guards played alone.
  std::mutex mutex;
  std::string played;
  std::shared_ptr<TCardTape> tape;
};

namespace {

// Moves the blocks of one device. Transfer does the work in a fixed order: fill or keep the data,
// copy it to the tape, then wait out its length.
class TVirtualEngine : public TStreamEngine {
 public:
  // The state's direction, stepping and keeping are set before the device opens and
  // stay: a stepped output block that nobody keeps is known by one flag, once a block.
  explicit TVirtualEngine(std::shared_ptr<TVirtualState> state)
      : state_(std::move(state)), idle_(!state_->input && state_->stepped && !state_->keepPlayed) {
    const TWaveFormatEx& f = state_->format;
    // A tape follows the clock: stepped devices have none.
    if (state_->tape && !state_->stepped && f.wBitsPerSample == 16 && f.nChannels > 0)
      toTape_ = std::make_unique<TResampler>(f.nSamplesPerSec, TVirtualAudio::kTapeRate, 3);
  }
  ~TVirtualEngine() override {
    // The device's last half second would otherwise stay in memory until another device adds or
    // the tape goes. toTape_ is only made when there is a tape, so the pointer is good here.
    if (toTape_) state_->tape->Settle();
  }

  uint32_t ChunkBytes() override {
    // Whole blocks when stepped; 10 ms pieces on the clock, so pause and reset act soon.
    if (state_->stepped) return 0xFFFFFFFFu;
    // At 44100 Hz, 16 bit mono, this is 441 frames or 882 bytes. At least one frame, so a rate
    // below 100 does not give an empty piece.
    uint32_t frames = std::max<uint32_t>(state_->format.nSamplesPerSec / 100, 1);
    return frames * state_->format.nBlockAlign;
  }

  void Transfer(char* data, uint32_t bytes) override {
    // Such a device also has no tape and no clock, so nothing below would apply to it.
    if (idle_) return;
    const TWaveFormatEx& f = state_->format;
    if (state_->input) {
      VirtualAudio().ReadInput(state_->number, reinterpret_cast<int16_t*>(data), bytes / f.nBlockAlign, f);
    } else if (state_->keepPlayed) {
      Keep(data, bytes);
    }
    // After the input was read, so the tape gets the samples the program will hear, with the
    // capture gain applied.
    if (toTape_) Tape(data, bytes);
    if (!state_->stepped) KeepTime(bytes);
  }

 private:
  // Out of line, so that a stepped device's block that nobody keeps costs no set-up.
  [[gnu::noinline]] void Keep(const char* data, uint32_t bytes) {
    // The engine appends while a test may read or take the bytes through its handle.
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->played.append(data, bytes);
  }

  [[gnu::noinline]] void KeepTime(uint32_t bytes) {
    const TWaveFormatEx& f = state_->format;
    using namespace std::chrono;
    auto now = steady_clock::now();
    // A device more than 200 ms behind starts its clock afresh instead of rushing through the
    // backlog. Smaller delays are caught up, because the sleep returns at once while next_ is in
    // the past.
    if (!clockStarted_ || now > next_ + milliseconds(200)) {
      next_ = now;
      clockStarted_ = true;
    }
    // Adding to the last deadline, not to the present time, keeps small sleep errors from piling
    // up. 882 bytes at 88200 bytes a second last 10 ms, or 5 ms at speed 2.
    next_ += duration_cast<steady_clock::duration>(duration<double>(static_cast<double>(bytes) / f.nAvgBytesPerSec / state_->speed));
    std::this_thread::sleep_until(next_);
  }

  // The block, mono at the tape's rate, where the device's stream has reached on the
  // tape's timeline: from now when it starts, or when it has drifted from now by more
  // than a fifth of a second (a device that was paused or starved).
  void Tape(const char* data, uint32_t bytes) {
    const TWaveFormatEx& f = state_->format;
    const size_t frames = bytes / f.nBlockAlign;
    std::vector<int16_t> mono(frames);
    const auto* s = reinterpret_cast<const int16_t*>(data);
    for (size_t i = 0; i < frames; ++i) {
      int sum = 0;
      for (int c = 0; c < f.nChannels; ++c) sum += s[i * f.nChannels + c];
      mono[i] = static_cast<int16_t>(sum / f.nChannels);
    }
    // Room for the block at the tape's rate, with 64 samples to spare for rounding and for what
    // the resampler held back.
    std::vector<int16_t> out(frames * TVirtualAudio::kTapeRate / std::max<uint32_t>(f.nSamplesPerSec, 1) + 64);
    // made goes in as the room in out and is read afterwards as the number of samples to add.
    size_t in = mono.size(), made = out.size();
    toTape_->Process(mono.data(), in, out.data(), made);
    const int64_t now = state_->tape->Now();
    if (tapeAt_ < 0 || std::llabs(tapeAt_ - now) > TVirtualAudio::kTapeRate / 5) tapeAt_ = now;
    state_->tape->Add(state_->input ? 1 : 0, out.data(), made, tapeAt_);
    // Moves on by the samples made and not by the clock, so blocks join without gaps or overlaps
    // although their arrival times waver.
    tapeAt_ += static_cast<int64_t>(made);
  }

  std::shared_ptr<TVirtualState> state_;
  // Worked out from state_, so it must stay declared after it: members are initialised in the
  // order of declaration.
  const bool idle_;
  std::unique_ptr<TResampler> toTape_;
  // Negative until the first block has been placed on the tape's timeline.
  int64_t tapeAt_ = -1;
  bool clockStarted_ = false;
  std::chrono::steady_clock::time_point next_;
};

}  // namespace

// Copies the hub's settings one by one into a new state, so a later change reaches only devices
// opened after it. An unknown device leaves queue untouched.
int OpenVirtual(bool input, int deviceId, const TWaveFormatEx& format, TWaveCallback callback,
                std::shared_ptr<TDeviceQueue>& queue) {
  auto& hub = VirtualAudio();
  const int number = hub.DeviceNumber(deviceId);
  if (number < 0) return MMSYSERR_BADDEVICEID;
  auto state = std::make_shared<TVirtualState>();
  state->input = input;
  state->deviceId = deviceId;
  state->number = number;
  state->format = format;
  state->stepped = hub.Stepped();
  state->keepPlayed = hub.KeepPlayed();
  state->speed = hub.Speed();
  state->tape = hub.Tape();
  queue = TDeviceQueue::Open(input, state->stepped, std::make_unique<TVirtualEngine>(state), std::move(callback));
  state->queue = queue;
  // Registered last, so that a handle from Devices() finds the queue already set; without it the
  // device would count as closed.
  hub.Register(state);
  return MMSYSERR_NOERROR;
}

}  // namespace detail

// ---- input sources ----

namespace {

class TSilenceSource : public TInputSource {
 public:
  void Read(int16_t* s, size_t frames, const TWaveFormatEx& f) override { std::fill(s, s + frames * f.nChannels, 0); }
};

class TToneSource : public TInputSource {
 public:
  TToneSource(double hz, int amplitude) : hz_(hz), amplitude_(amplitude) {}
  void Read(int16_t* s, size_t frames, const TWaveFormatEx& f) override {
    // At 44100 Hz a 441 Hz tone moves on by a hundredth of a turn each frame.
    const double step = 2.0 * M_PI * hz_ / f.nSamplesPerSec;
    for (size_t i = 0; i < frames; ++i) {
      auto v = static_cast<int16_t>(std::lround(amplitude_ * std::sin(phase_)));
      // The phase outlives the call, so the next block continues the wave without a click.
      // Wrapping it keeps the value small and therefore precise.
      phase_ = std::fmod(phase_ + step, 2.0 * M_PI);
      for (int c = 0; c < f.nChannels; ++c) *s++ = v;
    }
  }

 private:
  double hz_;
  int amplitude_;
  double phase_ = 0.0;
};

// Plays stored mono samples at the device's rate by linear interpolation. pos_ counts in stored
// samples: 22050 Hz read at 44100 Hz steps by 0.5, so every second frame lies midway between two
// samples.
class TSampleSource : public TInputSource {
 public:
  TSampleSource(std::vector<int16_t> samples, uint32_t rate, bool loop)
      : samples_(std::move(samples)), rate_(rate), loop_(loop) {}
  void Read(int16_t* s, size_t frames, const TWaveFormatEx& f) override {
    const double step = static_cast<double>(rate_) / f.nSamplesPerSec;
    const double n = static_cast<double>(samples_.size());
    for (size_t i = 0; i < frames; ++i) {
      // Keeps the fraction when it wraps, so the loop stays in time. An empty source is left out,
      // as a remainder by zero is not a number.
      if (loop_ && n > 0 && pos_ >= n) pos_ = std::fmod(pos_, n);
      int16_t v = 0;
      if (pos_ < n) {
        auto k = static_cast<size_t>(pos_);
        double frac = pos_ - static_cast<double>(k);
        double a = samples_[k];
        // The last sample leads over to the first when looping, and to silence otherwise.
        double b = k + 1 < samples_.size() ? samples_[k + 1] : (loop_ ? samples_[0] : 0);
        v = static_cast<int16_t>(std::lround(a + (b - a) * frac));
      }
      // Without a loop the position runs on past the end, and every later frame is silence.
      pos_ += step;
      for (int c = 0; c < f.nChannels; ++c) *s++ = v;
    }
  }

 private:
  std::vector<int16_t> samples_;
  uint32_t rate_;
  bool loop_;
  double pos_ = 0.0;
};

class TFunctionSource : public TInputSource {
 public:
  explicit TFunctionSource(std::function<void(int16_t*, size_t, const TWaveFormatEx&)> fn) : fn_(std::move(fn)) {}
  void Read(int16_t* s, size_t frames, const TWaveFormatEx& f) override {
    if (fn_) fn_(s, frames, f);
    else std::fill(s, s + frames * f.nChannels, 0);
  }

 private:
  std::function<void(int16_t*, size_t, const TWaveFormatEx&)> fn_;
};

}  // namespace

std::shared_ptr<TInputSource> MakeSilenceSource() { return std::make_shared<TSilenceSource>(); }
std::shared_ptr<TInputSource> MakeToneSource(double hz, int amplitude) { return std::make_shared<TToneSource>(hz, amplitude); }
std::shared_ptr<TInputSource> MakeSampleSource(std::vector<int16_t> samples, uint32_t rate, bool loop) {
  return std::make_shared<TSampleSource>(std::move(samples), rate, loop);
}
std::shared_ptr<TInputSource> MakeFunctionSource(std::function<void(int16_t*, size_t, const TWaveFormatEx&)> fn) {
  return std::make_shared<TFunctionSource>(std::move(fn));
}

// Gives null unless the file can be read as 16 bit PCM with at least one channel. The channels are
// averaged to mono, since the sample source copies one value to each output channel.
std::shared_ptr<TInputSource> MakeWavSource(const std::string& path, bool loop) {
  TWaveFormatEx f;
  std::string data;
  if (!ReadWavFile(path, f, data) || f.wFormatTag != 1 || f.wBitsPerSample != 16 || f.nChannels == 0) return nullptr;
  std::vector<int16_t> all = BytesToSamples(data);
  std::vector<int16_t> mono(all.size() / f.nChannels);
  for (size_t i = 0; i < mono.size(); ++i) {
    // Summed as int, because 30000 and 20000 together do not fit in 16 bits although their
    // average, 25000, does.
    int sum = 0;
    for (int c = 0; c < f.nChannels; ++c) sum += all[i * f.nChannels + c];
    mono[i] = static_cast<int16_t>(sum / f.nChannels);
  }
  return MakeSampleSource(std::move(mono), f.nSamplesPerSec, loop);
}

std::shared_ptr<TInputSource> ParseInputSource(const std::string& text) {
  if (text.empty() || text == "silence") return MakeSilenceSource();
  if (text.rfind("tone:", 0) == 0) {
    double hz = std::atof(text.c_str() + 5);
    // Text that is no number reads as 0 and gives null, like a negative pitch.
    return hz > 0 ? MakeToneSource(hz, 8000) : nullptr;
  }
  // A looped file speaks again and again, as a learner does take after take,
  // whenever the program happens to listen.
  if (text.rfind("loop:", 0) == 0) return MakeWavSource(text.substr(5), true);
  // The prefix is optional: any other text is taken as a path.
  std::string path = text.rfind("wav:", 0) == 0 ? text.substr(4) : text;
  return MakeWavSource(path);
}

// ---- devices as tests see them ----

bool TVirtualDevice::IsInput() const { return state_->input; }
int TVirtualDevice::DeviceId() const { return state_->deviceId; }
int TVirtualDevice::Number() const { return state_->number; }
TWaveFormatEx TVirtualDevice::Format() const { return state_->format; }

bool TVirtualDevice::Closed() const {
  auto q = state_->queue.lock();
  // A queue that no longer exists counts as closed; the handle itself does not keep it alive.
  return !q || q->Closed();
}

bool TVirtualDevice::Paused() const {
  auto q = state_->queue.lock();
  return q && q->Paused();
}

size_t TVirtualDevice::Queued() const {
  auto q = state_->queue.lock();
  return q ? q->Queued() : 0;
}

int TVirtualDevice::Step(int blocks) {
  // Holding the queue here keeps it alive for the whole step, even if the program lets go of it
  // meanwhile.
  auto q = state_->queue.lock();
  return q ? q->Step(blocks) : 0;
}

std::string TVirtualDevice::Played() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->played;
}

void TVirtualDevice::ClearPlayed() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->played.clear();
}

// Takes and empties under one lock. Played followed by ClearPlayed would lose bytes that arrive
// between the two calls.
std::string TVirtualDevice::TakePlayed() {
  std::string taken;
  std::lock_guard<std::mutex> lock(state_->mutex);
  taken.swap(state_->played);
  return taken;
}

// ---- the hub ----

TVirtualAudio& TVirtualAudio::Default() {
  // Built on first use, which is when the environment variables are read, once for the process.
  static TVirtualAudio hub;
  return hub;
}

TVirtualAudio::TVirtualAudio()
    : input_(MakeSilenceSource()), loopback_(MakeSilenceSource()), loopbackFormat_(MakePcmFormat(48000, 2)) {
  // Text that gives no source leaves the silence set above in place.
  if (const char* env = std::getenv("VIZU_AUDIO_INPUT"))
    if (auto input = ParseInputSource(env)) input_ = std::move(input);
  if (const char* env = std::getenv("VIZU_AUDIO_DEVICES")) SetDeviceCount(std::atoi(env));
  if (const char* env = std::getenv("VIZU_AUDIO_SPEED")) SetSpeed(std::atof(env));
  if (const char* env = std::getenv("VIZU_AUDIO_OUTPUT")) SetTapeFile(env);
  levelDb_[0] = levelDb_[1] = kMaxDb;
}

void TVirtualAudio::SetStepped(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  stepped_ = on;
}

bool TVirtualAudio::Stepped() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stepped_;
}

void TVirtualAudio::SetKeepPlayed(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  keepPlayed_ = on;
}

bool TVirtualAudio::KeepPlayed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return keepPlayed_;
}

double TVirtualAudio::Speed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return speed_;
}

void TVirtualAudio::SetSpeed(double speed) {
  std::lock_guard<std::mutex> lock(mutex_);
  speed_ = speed > 1.0 ? std::min(speed, 64.0) : 1.0;  // NaN and nonsense run at real time
}

void TVirtualAudio::SetTapeFile(const std::string& path) {
  // The file is opened before the lock is taken, so a slow disk does not hold up the hub. A path
  // that cannot be opened leaves no tape at all, not the former one. Devices already open keep the
  // tape they were given.
  auto tape = path.empty() ? nullptr : std::make_shared<detail::TCardTape>(path);
  if (tape && !tape->Ok()) tape.reset();
  std::lock_guard<std::mutex> lock(mutex_);
  tape_ = std::move(tape);
}

std::shared_ptr<detail::TCardTape> TVirtualAudio::Tape() {
  std::lock_guard<std::mutex> lock(mutex_);
  return tape_;
}

int TVirtualAudio::DeviceCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return deviceCount_;
}

void TVirtualAudio::SetDeviceCount(int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  deviceCount_ = std::clamp(count, 1, kMaxDevices);
}

// Turns a device id into a number from 0, or -1 for none. With two devices, 0 and 1 are valid, 2
// is not, and the mapper means device 0.
int TVirtualAudio::DeviceNumber(int deviceId) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (deviceId == WAVE_MAPPER) return 0;
  return deviceId >= 0 && deviceId < deviceCount_ ? deviceId : -1;
}

std::string TVirtualAudio::DeviceName(bool input, int deviceId) {
  // DeviceNumber and DeviceCount each take mutex_ themselves, so it must not be held here. Of two
  // devices, output 1 is called "Virtual output 2"; a single one gets no number.
  const int number = DeviceNumber(deviceId);
  if (number < 0) return "";
  std::string name = input ? "Virtual input" : "Virtual output";
  return DeviceCount() == 1 ? name : name + " " + std::to_string(number + 1);
}

void TVirtualAudio::SetInputSource(std::shared_ptr<TInputSource> source) {
  std::lock_guard<std::mutex> lock(mutex_);
  input_ = source ? std::move(source) : MakeSilenceSource();
  // A source for all devices also replaces those set for single ones.
  deviceInputs_.clear();
}

void TVirtualAudio::SetInputSource(int deviceId, std::shared_ptr<TInputSource> source) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A negative id such as the mapper's goes to device 0, as it does in DeviceNumber.
  deviceInputs_[std::max(deviceId, 0)] = source ? std::move(source) : MakeSilenceSource();
}

void TVirtualAudio::SetLoopbackSource(std::shared_ptr<TInputSource> source, uint32_t rate, uint16_t channels) {
  std::lock_guard<std::mutex> lock(mutex_);
  loopback_ = source ? std::move(source) : MakeSilenceSource();
  // Changed under the same lock as the source, so ReadLoopback cannot pair a new source with the
  // old format.
  loopbackFormat_ = MakePcmFormat(rate, channels);
}

TWaveFormatEx TVirtualAudio::LoopbackFormat() {
  std::lock_guard<std::mutex> lock(mutex_);
  return loopbackFormat_;
}

void TVirtualAudio::Register(std::shared_ptr<detail::TVirtualState> state) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Kept in the order of opening, which Newest relies on.
  devices_.push_back(std::move(state));
}

std::vector<TVirtualDevice> TVirtualAudio::Devices() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<TVirtualDevice> out;
  for (auto& d : devices_) out.emplace_back(d);
  return out;
}

// number -1: any numbered device.
static std::shared_ptr<TVirtualDevice> Newest(const std::vector<TVirtualDevice>& devices, bool input, int number) {
  // An open device wins over a newer closed one: if A and then B were opened and B has closed, the
  // answer is A. Only when all that match are closed does the newest of them count, and without a
  // match the result is null.
  std::shared_ptr<TVirtualDevice> closed;
  for (auto it = devices.rbegin(); it != devices.rend(); ++it) {
    if (it->IsInput() != input || (number >= 0 && it->Number() != number)) continue;
    if (!it->Closed()) return std::make_shared<TVirtualDevice>(*it);
    if (!closed) closed = std::make_shared<TVirtualDevice>(*it);
  }
  return closed;
}

std::shared_ptr<TVirtualDevice> TVirtualAudio::LastOutput() { return Newest(Devices(), false, -1); }
std::shared_ptr<TVirtualDevice> TVirtualAudio::LastInput() { return Newest(Devices(), true, -1); }
std::shared_ptr<TVirtualDevice> TVirtualAudio::LastOutput(int number) {
  // Negative numbers become 0, because -1 would mean any device to Newest.
  return Newest(Devices(), false, std::max(number, 0));
}
std::shared_ptr<TVirtualDevice> TVirtualAudio::LastInput(int number) { return Newest(Devices(), true, std::max(number, 0)); }

float TVirtualAudio::LevelDb(int flow) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Index 1 is capture; every other flow shares index 0, so no value can reach outside the array.
  return levelDb_[flow == 1 ? 1 : 0];
}

void TVirtualAudio::SetLevelDb(int flow, float db) {
  std::lock_guard<std::mutex> lock(mutex_);
  levelDb_[flow == 1 ? 1 : 0] = std::clamp(db, kMinDb, kMaxDb);
}

bool TVirtualAudio::Muted(int flow) {
  std::lock_guard<std::mutex> lock(mutex_);
  return muted_[flow == 1 ? 1 : 0];
}

void TVirtualAudio::SetMuted(int flow, bool muted) {
  std::lock_guard<std::mutex> lock(mutex_);
  muted_[flow == 1 ? 1 : 0] = muted;
}

float TVirtualAudio::CaptureGain() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (muted_[1]) return 0.0f;
  // Decibels to a factor for the samples: -20 dB gives 0.1.
  return std::pow(10.0f, levelDb_[1] / 20.0f);
}

void TVirtualAudio::ReadInput(int number, int16_t* samples, size_t frames, const TWaveFormatEx& format) {
  std::shared_ptr<TInputSource> source;
  {
    // The lock covers only the lookup. The source is read without it, so a function source may
    // call the hub, and the shared pointer keeps the source alive if it is replaced meanwhile.
    std::lock_guard<std::mutex> lock(mutex_);
    auto own = deviceInputs_.find(number);
    source = own != deviceInputs_.end() ? own->second : input_;
  }
  source->Read(samples, frames, format);
  // Takes mutex_ itself, so it has to come after the block above has released it.
  float gain = CaptureGain();
  if (gain == 1.0f) return;
  for (size_t i = 0; i < frames * format.nChannels; ++i)
    samples[i] = static_cast<int16_t>(std::clamp(std::lround(samples[i] * gain), -32768L, 32767L));
}

// The buffer must hold frames times the channels of the current loopback format. Capture level and
// mute do not apply here.
void TVirtualAudio::ReadLoopback(int16_t* samples, size_t frames) {
  std::shared_ptr<TInputSource> source;
  TWaveFormatEx format;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    source = loopback_;
    format = loopbackFormat_;
  }
  source->Read(samples, frames, format);
}

}  // namespace audio
