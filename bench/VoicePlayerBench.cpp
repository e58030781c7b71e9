// The variable-speed player's CPU time per second of audio at each of its 13
// speeds, beside its honest reference, a streamed copy of the same bytes (the same
// file read 64 KiB at a time, as a reader streams a file, and handed on in the player's
// block size, as many bytes written as the player gave; the player takes the audio
// from a mapping of the file instead, without the kernel's copy the reads pay),
// and beside soundstretch (SoundTouch) changing the tempo of the same audio by the
// same factor: most of soundstretch's work is a period search and a rate transposer
// the player never runs (its marks are searched when the book is made), so that
// ratio flatters the player; the copy's is the one to hold it to. Beside it, the same
// copy handed block by block to the same sound card shows how much of the rest is the
// device path, which any player pays.
//
// The audio is real speech: a text spoken by espeak-ng in three voices, several
// minutes at 22050 Hz mono 16-bit, made when the bench starts. Its speed marks come
// from the pitch search the default book is made with, as a book maker would make
// them. The player's CPU is the whole process's (the device thread refills and
// hands back the blocks), soundstretch's is the child's; soundstretch's start-up
// is taken out by running it as often on a one-second cut of the same speech and
// subtracting. Every ratio reads "player / reference, lower is better".
//
// One play of the speech costs a few milliseconds, too short for the CPU clock and
// for a machine whose other work comes and goes: a timed sample plays it as often as
// makes the copy's sample 120 ms or more (the player's is longer). A sample is timed
// play by play, the player and the two copies in turns (the order turning), so that
// a slower stretch of a busy machine falls on all three alike. The copy runs on a
// thread woken for each play, as the player's fill runs on the device thread the
// step wakes, and each part plays once before the timing; a speed's figures are
// medians over several such samples, a ratio the median of the samples' own ratios.
// "spread" is half the ratios' interquartile range over their median.
//
// Before the timings it prints a sum of the bytes the player gives at each speed for
// the default book and the speech, over the whole audio and over a range that starts
// and ends off the player's pieces: a faster player must give the same sums.
// The default book is rebuilt with the program and its accompaniment differs from
// build to build: --book= names a kept copy to compare two builds of the player on.
// For a profile or an instruction count, --plays=N fixes the plays of a sample,
// --turns=N the turns, and --only=player|copy|device runs that part alone (no
// soundstretch then).
// Run: VoicePlayerBench [--no-sums] [--book=PATH] [--turns=N] [--plays=N]
//                       [--only=player|copy|device] [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchClocks.h"
#include "BenchSpeech.h"
#include "audio/VirtualAudio.h"
#include "audio/WavFile.h"
#include "authoring/PitchMarks.h"
#include "book/BookFile.h"
#include "book/LessonData.h"
#include "rtl/Paths.h"
#include "rtl/Services.h"
#include "rtl/Streams.h"
#include "testing/ManualServices.h"
#include "voice/AdvancedwavPlayer.h"

extern char** environ;

using namespace vizu;

namespace {

constexpr int kRate = 22050;
// The copy's CPU a timed sample reaches at least.
constexpr double kSampleCpu = 0.12;
// Turns of the player and the two copies: each speed's ratios are medians over them.
constexpr int kTurns = 21;
constexpr int kStretchRuns = 3;

struct TOptions {
  int turns = kTurns;
  int plays = 0;     // plays of a sample; 0: as many as kSampleCpu asks
  std::string only;  // "player", "copy" or "device": that part alone
};
TOptions options;

// The factor each speed changes the tempo by: the resulting rates of the repeat
// and drop table.
const double kTempo[13] = {6.0 / 11, 6.0 / 10, 6.0 / 9, 6.0 / 8, 6.0 / 7, 1.0, 1.0,
                           12.0 / 11, 12.0 / 10, 12.0 / 9, 12.0 / 8, 12.0 / 7, 12.0 / 6};

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

using bench::Spawn;

// The speech, its speed marks beside it as a book maker would make them.
struct Speech : bench::TSpeech {
  Speech() : bench::TSpeech("/tmp/vizu-player-bench/", kRate) {
    if (!error.empty()) return;
    std::vector<int32_t> marks = PitchPeriodMarks(pcm, kRate);
    std::string m;
    const auto count = static_cast<int32_t>(marks.size());
    m.append(reinterpret_cast<const char*>(&count), 4);
    m.append(reinterpret_cast<const char*>(marks.data()), marks.size() * 4);
    rtl::WriteFileBytes(wav + "s", m);
  }
};

const Speech& TheSpeech() {
  static Speech s;
  return s;
}

struct Row {
  double player = 0, stretch = 0, copy = 0, deviceCopy = 0;  // CPU ms per second of audio
  double playerCopy = 0, playerDevice = 0;  // medians of the turns' ratios
  double spread = 0;                        // of player / copy over the turns, in %
  double heard = 0;                         // the player's output over its input
  int plays = 0;                            // plays of the speech in a sample
  bool done = false;
};
Row rows[13];

// The same bytes streamed from the same file (a window at a time, one positioned read
// each, as the player read it before it mapped the file) into as many output bytes as
// the player gave, in its block size (a slow tempo copies some stretches twice, a fast
// one skips some). The file stays open between runs, as the player's does.
class TStreamedCopy {
 public:
  TStreamedCopy(rtl::TFileStream& file, int32_t dataSize) : file_(file), dataSize_(dataSize) {}
  void Start(int64_t outBytes) {
    outBytes_ = outBytes;
    outPos_ = windowStart_ = windowEnd_ = 0;
  }
  // The next block into `block`; its length, 0 after the last.
  int64_t Next(char* block) {
    if (outPos_ >= outBytes_) return 0;
    const int64_t n = std::min<int64_t>(TAdvancedwavPlayer::kBlockBytes, outBytes_ - outPos_);
    int64_t from = (outPos_ * dataSize_ / outBytes_) & ~int64_t{1};
    from = std::min<int64_t>(from, dataSize_ - n);
    if (from < windowStart_ || from + n > windowEnd_) {
      windowStart_ = from;
      windowEnd_ = from + std::max<int64_t>(file_.ReadFrom(44 + from, window_.data(), kWindow), 0);
    }
    std::memcpy(block, window_.data() + (from - windowStart_), static_cast<size_t>(n));
    outPos_ += n;
    return n;
  }

 private:
  static constexpr int kWindow = 64 * 1024;  // as the player read its file
  rtl::TFileStream& file_;
  const int32_t dataSize_;
  std::vector<char> window_ = std::vector<char>(kWindow);
  int64_t outBytes_ = 0, outPos_ = 0, windowStart_ = 0, windowEnd_ = 0;  // the window's data offsets
};

// Streaming the bytes and nothing else: the streamed copy, each block handed to nothing.
void StreamedCopy(TStreamedCopy& copy, int64_t outBytes) {
  static std::vector<char> block(TAdvancedwavPlayer::kBlockBytes);
  int64_t handed = 0;
  copy.Start(outBytes);
  for (int64_t n = 0; (n = copy.Next(block.data())) > 0;) {
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
    handed += n;
  }
  benchmark::DoNotOptimize(handed);
}

// A thread of its own that runs one job at a time while the caller waits, as the
// player's device thread plays a range while the main thread waits on the step: the
// copy runs on a thread woken once a play, after the other parts ran, as the player's
// fill does. Run on the main thread, it kept that thread's core and caches and was
// never woken, and the player paid alone for its thread's wake-up and move (the copy
// through the device, on the device thread too, cost a third more interleaved than
// alone; the copy on the main thread did not).
class TWorker {
 public:
  TWorker() : thread_([this] { Loop(); }) {}
  ~TWorker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void Run(const std::function<void()>& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    job_ = &job;
    wake_.notify_all();
    done_.wait(lock, [this] { return job_ == nullptr; });
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return quit_ || job_; });
      if (quit_) return;
      lock.unlock();
      (*job_)();
      lock.lock();
      job_ = nullptr;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void()>* job_ = nullptr;
  bool quit_ = false;
  std::thread thread_;
};

// The streamed copy handed to the same (stepped) sound card as the player hands its
// blocks: six queued, each refilled in the device's callback when it comes back. What
// it costs beyond the copy is the device path (the queue, the callback, the device
// thread's wake-ups), which any player of the bytes pays.
class TDeviceCopy {
 public:
  TDeviceCopy(TStreamedCopy& copy, const audio::TWaveFormatEx& format) : copy_(copy) {
    audio::WaveOutOpen(out_, 0, format, [this](uint32_t msg, audio::TWaveHdr* h) {
      if (msg == audio::MM_WOM_DONE) Refill(h);
    });
    dev_ = audio::VirtualAudio().LastOutput();
  }
  ~TDeviceCopy() {
    if (out_) out_->Close();
  }
  bool Opened() const { return out_ && dev_; }
  void Play(int64_t outBytes) {
    copy_.Start(outBytes);
    for (size_t i = 0; i < headers_.size(); ++i) {
      headers_[i] = audio::TWaveHdr{};
      headers_[i].lpData = buffers_[i].data();
      Refill(&headers_[i]);
    }
    while (dev_->Step(1 << 20) > 0) {
    }
  }

 private:
  void Refill(audio::TWaveHdr* h) {
    const int64_t n = copy_.Next(h->lpData);
    if (n == 0) return;
    h->dwBufferLength = static_cast<uint32_t>(n);
    h->dwFlags = 0;
    audio::PrepareHeader(h);
    out_->Write(h);
  }

  TStreamedCopy& copy_;
  std::unique_ptr<audio::TWaveOut> out_;
  std::shared_ptr<audio::TVirtualDevice> dev_;
  std::array<audio::TWaveHdr, 6> headers_{};
  std::array<std::array<char, TAdvancedwavPlayer::kBlockBytes>, 6> buffers_{};
};

// The value a `share` of the way up the sorted values (0.5: the median).
double Quantile(std::vector<double> v, double share) {
  if (v.empty()) return 0;
  const auto k = static_cast<std::ptrdiff_t>(share * static_cast<double>(v.size() - 1) + 0.5);
  std::nth_element(v.begin(), v.begin() + k, v.end());
  return v[static_cast<size_t>(k)];
}
double Median(std::vector<double> v) { return Quantile(std::move(v), 0.5); }

void BM_PlayerAgainstSoundstretch(benchmark::State& state) {
  const Speech& speech = TheSpeech();
  if (!speech.error.empty()) return state.SkipWithError(speech.error.c_str());
  const auto speed = static_cast<TAWPlaySpeedType>(state.range(0));
  rtl::TManualServices services;
  audio::TVirtualAudio virtualAudio;
  rtl::TInstallScope<audio::TVirtualAudio> useVirtualAudio(virtualAudio);
  audio::VirtualAudio().SetStepped(true);
  TAdvancedwavPlayer player;
  player.Filename = speech.wav;
  player.SpeedDataFile = speech.wav + "s";
  player.Open();
  player.SetPlaySpeed(speed);
  if (!player.Opened() || player.PlaySpeed() != speed) return state.SkipWithError("the player did not open the speech");
  auto dev = audio::VirtualAudio().LastOutput();
  // What was heard, to show the range was played through at the speed's tempo.
  int64_t heard = 0;
  player.SetOnNotify([&heard](rtl::TMsg& m, bool&) {
    if (m.message == MM_WOM_DONE) heard += reinterpret_cast<const audio::TWaveHdr*>(m.lParam)->dwBufferLength;
  });
  const auto play = [&] {
    player.SetStartPos(0);
    player.SetEndPos(player.DataSize());
    player.Play();
    // The device thread plays block after block, as a sound card's would.
    while (dev->Step(1 << 20) > 0) {
    }
    services.Drain();
  };

  auto copied = rtl::TFileStream::TryOpen(speech.wav, rtl::TFileMode::OpenRead);
  if (!copied) return state.SkipWithError("the speech did not open for the copy");
  const int32_t dataSize = player.DataSize();
  TStreamedCopy streamed(*copied, dataSize);
  TDeviceCopy deviceCopy(streamed, player.Format());
  if (!deviceCopy.Opened()) return state.SkipWithError("no device for the copy");

  // A first play: what every play hears (the copies copy as much), with the player's
  // buffers and the file's pages in place before anything is timed.
  play();
  const int64_t heardPerPlay = heard;
  TWorker worker;
  const std::function<void()> copyJob = [&] { StreamedCopy(streamed, heardPerPlay); };
  const auto copyOnce = [&] { worker.Run(copyJob); };
  int plays = options.plays;
  if (plays <= 0) {
    // As many plays as make the copy's sample kSampleCpu: the copy is the cheapest.
    int n = 0;
    const double c0 = CpuSeconds();
    double spent = 0;
    for (; spent < kSampleCpu / 4; spent = CpuSeconds() - c0, ++n) copyOnce();
    plays = std::max(1, static_cast<int>(std::ceil(kSampleCpu * n / spent)));
  }
  // The copies warmed as the player's first play warmed it, whatever the plays.
  copyOnce();
  deviceCopy.Play(heardPerPlay);
  // One play of `which` (0 the player, 1 the copy, 2 the copy through the sound card),
  // its CPU seconds.
  const auto once = [&](int which) {
    const double c0 = CpuSeconds();
    if (which == 0) play();
    else if (which == 1) copyOnce();
    else deviceCopy.Play(heardPerPlay);
    return CpuSeconds() - c0;
  };
  const bool all = options.only.empty();
  const auto runs = [&](int which) {
    return all || options.only == (which == 0 ? "player" : which == 1 ? "copy" : "device");
  };
  std::vector<double> cpu[3], playerCopy, playerDevice;
  int turn = 0;
  for (auto _ : state) {
    // A turn's three samples are taken play by play in turns, the order turning with
    // each, so that a slower stretch of the machine falls on all three alike.
    double t[3] = {0, 0, 0};
    for (int i = 0; i < plays; ++i)
      for (int k = 0; k < 3; ++k)
        if (const int which = (turn + i + k) % 3; runs(which)) t[which] += once(which);
    ++turn;
    for (int k = 0; k < 3; ++k) cpu[k].push_back(t[k] / plays);
    if (t[1] > 0) playerCopy.push_back(t[0] / t[1]);
    if (t[2] > 0) playerDevice.push_back(t[0] / t[2]);
  }
  player.Close();

  Row& row = rows[speed];
  row.heard = static_cast<double>(heardPerPlay) / dataSize;
  row.plays = plays;
  row.player = Median(cpu[0]) / speech.seconds * 1000;
  row.copy = Median(cpu[1]) / speech.seconds * 1000;
  row.deviceCopy = Median(cpu[2]) / speech.seconds * 1000;
  row.playerCopy = Median(playerCopy);
  row.playerDevice = Median(playerDevice);
  if (row.playerCopy > 0)
    row.spread = (Quantile(playerCopy, 0.75) - Quantile(playerCopy, 0.25)) / 2 / row.playerCopy * 100;
  if (all) {
    const double percent = (kTempo[speed] - 1.0) * 100.0;
    bool ok = true;
    const double whole = speech.StretchCpu(speech.wav, percent, kStretchRuns, ok);
    const double startUp = speech.StretchCpu(speech.cut, percent, kStretchRuns, ok);
    if (!ok) return state.SkipWithError("soundstretch did not run");
    row.stretch = (whole - startUp) / kStretchRuns / (speech.seconds - 1.0) * 1000;
  }
  row.done = true;
  state.counters["plays_per_sample"] = plays;
  state.counters["player_ms_per_s"] = row.player;
  state.counters["copy_ms_per_s"] = row.copy;
  state.counters["player/copy"] = row.playerCopy;
  state.counters["player/device_copy"] = row.playerDevice;
  state.counters["soundstretch_ms_per_s"] = row.stretch;
  state.counters["heard_over_source"] = row.heard;
  state.counters["player/soundstretch"] = row.stretch > 0 ? row.player / row.stretch : 0;
}

// The sums of the bytes heard at each speed over the whole audio and over a range off
// the pieces; empty when the book does not open.
std::vector<uint64_t> OutputSums(const std::string& audio, const std::string& marks) {
  rtl::TManualServices services;
  audio::TVirtualAudio virtualAudio;
  rtl::TInstallScope<audio::TVirtualAudio> useVirtualAudio(virtualAudio);
  audio::VirtualAudio().SetStepped(true);
  audio::VirtualAudio().SetKeepPlayed(true);
  TAdvancedwavPlayer player;
  player.Filename = audio;
  player.SpeedDataFile = marks;
  player.Open();
  auto dev = audio::VirtualAudio().LastOutput();
  if (!player.Opened() || !dev) return {};
  const int32_t ranges[2][2] = {{0, player.DataSize()}, {1234, player.DataSize() - 778}};
  std::vector<uint64_t> sums;
  for (const auto& range : ranges)
    for (int s = psVerySlow; s <= psVeryFast; ++s) {
      player.SetPlaySpeed(static_cast<TAWPlaySpeedType>(s));
      dev->ClearPlayed();
      player.SetStartPos(range[0]);
      player.SetEndPos(range[1]);
      player.Play();
      while (dev->Step(1) == 1) services.Drain();
      services.Advance(TAdvancedwavPlayer::kEndDelayMs);
      uint64_t h = 1469598103934665603ull;
      for (unsigned char c : dev->Played()) h = (h ^ c) * 1099511628211ull;
      sums.push_back(h);
    }
  player.Close();
  return sums;
}

void PrintOutputSums(const std::string& source) {
  // The book's marks are copied beside a copy of it, as a lesson's first read does.
  const std::string book = "/tmp/vizu-player-bench/Default.mivo";
  std::error_code ec;
  std::filesystem::create_directories("/tmp/vizu-player-bench/", ec);
  std::filesystem::remove(book + "s", ec);
  std::filesystem::copy_file(source, book,
                             std::filesystem::copy_options::overwrite_existing, ec);
  TBookFileReader reader;
  std::vector<uint64_t> bookSums;
  if (!ec && reader.Open(book) && EnsureSpeedMarkFile(reader, book)) bookSums = OutputSums(book, book + "s");
  const Speech& speech = TheSpeech();
  std::vector<uint64_t> speechSums;
  if (speech.error.empty()) speechSums = OutputSums(speech.wav, speech.wav + "s");
  std::printf("Sums of the bytes heard (FNV-1a), whole audio and a range off the pieces:\n");
  std::printf("%5s %16s %16s %16s %16s\n", "speed", "default book", "book range", "speech", "speech range");
  for (int s = 0; s < 13; ++s) {
    auto at = [s](const std::vector<uint64_t>& v, int r) { return v.empty() ? 0 : v[static_cast<size_t>(r * 13 + s)]; };
    std::printf("%5d %016llx %016llx %016llx %016llx\n", s, static_cast<unsigned long long>(at(bookSums, 0)),
                static_cast<unsigned long long>(at(bookSums, 1)), static_cast<unsigned long long>(at(speechSums, 0)),
                static_cast<unsigned long long>(at(speechSums, 1)));
  }
  if (bookSums.empty()) std::printf("(the book %s did not open)\n", source.c_str());
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // Without the sums, for a profile of the timed runs alone.
  bool sums = true;
  std::string book = rtl::ExecutableFolder() + "lib/Default.mivo";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--no-sums") sums = false;
    else if (a.starts_with("--book=")) book = a.substr(7);
    else if (a.starts_with("--turns=")) options.turns = std::max(1, std::atoi(a.c_str() + 8));
    else if (a.starts_with("--plays=")) options.plays = std::max(0, std::atoi(a.c_str() + 8));
    else if (a.starts_with("--only=")) options.only = a.substr(7);
    else continue;
    std::copy(argv + i + 1, argv + argc, argv + i);
    --argc;
    --i;
  }
  if (!options.only.empty() && options.only != "player" && options.only != "copy" && options.only != "device") {
    std::fprintf(stderr, "--only= takes player, copy or device\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (sums) PrintOutputSums(book);
  benchmark::RegisterBenchmark("BM_PlayerAgainstSoundstretch", BM_PlayerAgainstSoundstretch)
      ->DenseRange(psVerySlow, psVeryFast)
      ->Iterations(options.turns)
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%.1f s of espeak-ng speech at %d Hz; CPU ms per second of audio (player, copy and the copy through\n"
              "the device: medians of %d turns, each sample the speech played as often as \"plays\" says; ratios: the\n"
              "medians of the turns' own ratios), soundstretch's start-up excluded\n",
              TheSpeech().seconds, kRate, options.turns);
  std::printf("%5s %7s %8s %6s %10s %10s %12s %13s %14s %7s %16s %s\n", "speed", "tempo", "1/heard", "plays", "player",
              "copy", "device copy", "soundstretch", "player / copy", "spread", "player / device",
              "player / soundstretch (lower is better)");
  std::printf("goal: player / copy <= 1.2 at every speed\n");
  for (int s = 0; s < 13; ++s)
    if (rows[s].done)
      std::printf("%5d %7.3f %8.3f %6d %10.4f %10.4f %12.4f %13.3f %14.3f %6.1f%% %16.3f %8.3f\n", s, kTempo[s],
                  rows[s].heard > 0 ? 1 / rows[s].heard : 0, rows[s].plays, rows[s].player, rows[s].copy,
                  rows[s].deviceCopy, rows[s].stretch, rows[s].playerCopy, rows[s].spread, rows[s].playerDevice,
                  rows[s].stretch > 0 ? rows[s].player / rows[s].stretch : 0);
  return 0;
}
