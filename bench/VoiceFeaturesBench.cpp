// Speech features and the learner-versus-model comparison.
//
// rtf: seconds of audio handled per CPU second. The growth runs report the
// alignment memo (pairs computed, bytes reserved) as recordings get longer.
//
// The front end against Praat's "To MFCC" with the same framing (25 ms window,
// 10 ms step) on the same speech (espeak-ng, three voices, at the front end's
// 11025 Hz): in-process, our wall time against Praat's own stopwatch around the
// command, the best of several runs each; and as whole processes, this program
// run on the file (--features-of) against praat run on it, their CPU. Ratios read
// "ours / Praat, lower is better".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "BenchClocks.h"
#include "BenchSpeech.h"
#include "PcmFixtures.h"
#include "voice/CompareWave.h"
#include "voice/SpectrumDisplay.h"

namespace {

using voice::testing::TBytesReader;

// Assumes 16-bit mono samples at the fixture's rate, two bytes each: at 11025 Hz, 22050 bytes make
// 1.0 second.
double SecondsOf(const std::string& Pcm)
{
  return static_cast<double>(Pcm.size()) / 2.0 / voice::testing::Rate;
}

// Reader and stream are made anew in each iteration, so every pass handles the whole minute from
// its first byte and no state carries over. The speech itself is made once, outside the timed
// loop.
void FeaturesOfOneMinute(benchmark::State& state)
{
  const std::string pcm = voice::testing::SpeechLike(60.0, 1);
  int frames = 0;
  for (auto _ : state) {
    TBytesReader reader{pcm};
    voice::TDataFromStream stream;
    frames = stream.Process(reader, static_cast<int64_t>(pcm.size()));
    benchmark::DoNotOptimize(frames);
  }
  // The library multiplies an iteration-invariant rate by the iterations and divides by the CPU
  // time spent: 10 iterations of 60 s in 2 s of CPU give an rtf of 300.
  state.counters["rtf"] = benchmark::Counter(SecondsOf(pcm), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["frames"] = frames;
}
BENCHMARK(FeaturesOfOneMinute)->Unit(benchmark::kMillisecond);

void DisplaySpectraOfOneMinute(benchmark::State& state)
{
  const std::string pcm = voice::testing::SpeechLike(60.0, 1);
  for (auto _ : state) {
    TBytesReader reader{pcm};
    voice::TFFTDataStream stream;
    stream.Process(reader, static_cast<int64_t>(pcm.size()));
    benchmark::DoNotOptimize(stream.FrameCount());
  }
  state.counters["rtf"] = benchmark::Counter(SecondsOf(pcm), benchmark::Counter::kIsIterationInvariantRate);
  // The size of one frame entry, not of the whole stream; the total grows with the frame count.
  state.counters["frame_bytes"] = static_cast<double>(sizeof(voice::TSpectrumFrameEntry));
}
BENCHMARK(DisplaySpectraOfOneMinute)->Unit(benchmark::kMillisecond);

// One comparison: both recordings through their features, then the score.
// The learner says the same syllables 10% slower.
void Compare(benchmark::State& state)
{
  const double seconds = static_cast<double>(state.range(0));
  const std::string model = voice::testing::SpeechLike(seconds, 7);
  // The same seed, 7, gives both recordings the same syllables. Length and tempo are stretched by
  // the same 1.1, so the learner's text ends where the model's does: for an argument of 10, 10 s
  // against 11 s.
  const std::string learner = voice::testing::SpeechLike(seconds * 1.1, 7, 1.1);
  int score = 0;
  int pairs = 0;
  size_t capacity = 0;
  int modelItems = 0;
  int learnerItems = 0;
  for (auto _ : state) {
    // A fresh comparer for each iteration starts with an empty memo, so GetScore has to do the
    // whole alignment again. The memo figures are read after it, since scoring is what fills the
    // memo.
    voice::TCompareWaveValue comparer;
    TBytesReader m{model};
    TBytesReader l{learner};
    comparer.AddWave(voice::TCompareWaveValue::ModelKind, m, static_cast<int64_t>(model.size()));
    comparer.AddWave(voice::TCompareWaveValue::LearnerKind, l, static_cast<int64_t>(learner.size()));
    score = comparer.GetScore();
    pairs = comparer.MemoCount();
    capacity = comparer.MemoCapacity();
    modelItems = comparer.Model().ItemCount();
    learnerItems = comparer.Learner().ItemCount();
  }
  state.counters["rtf"] =
      benchmark::Counter(SecondsOf(model) + SecondsOf(learner), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["score"] = score;
  state.counters["items_model"] = modelItems;
  state.counters["items_learner"] = learnerItems;
  state.counters["memo_pairs"] = pairs;
  // Counts the entries reserved, not those used, at one node plus one byte each, so it can stand
  // well above what memo_pairs suggests.
  state.counters["memo_bytes"] = static_cast<double>(capacity * (sizeof(voice::TAlignNode) + 1));
}
// The argument is the model's length in seconds. From 5 to 60 the length grows 12 times; a memo
// holding every pair of items would grow about 144 times, which is what memo_pairs can be held
// against.
BENCHMARK(Compare)->Arg(5)->Arg(10)->Arg(20)->Arg(40)->Arg(60)->Unit(benchmark::kMillisecond);

// Built on the first call and shared afterwards, so a run that filters out the Praat benchmarks,
// or a --features-of child, never prepares the speech. Callers must check its error before using
// the files.
const bench::TSpeech& TheSpeech()
{
  static bench::TSpeech s("/tmp/vizu-features-bench/", voice::testing::Rate);
  return s;
}

constexpr int kRuns = 10;

// Praat's stopwatch returns the time since its previous call, so the first call in the loop only
// resets it. Removing each MFCC keeps the object list from growing between runs. The output is one
// number, the best time in seconds; the form's 10 is a default that the command line replaces with
// kRuns.
const char* const kPraatTimed =
    "form Time To MFCC\n  sentence File speech.wav\n  positive Runs 10\nendform\n"
    "sound = Read from file: file$\nbest = 1e9\n"
    "for i to runs\n  selectObject: sound\n  stopwatch\n"
    "  mfcc = To MFCC: 12, 0.025, 0.01, 100, 100, 0\n  t = stopwatch\n  removeObject: mfcc\n"
    "  if t < best\n    best = t\n  endif\nendfor\nwriteInfoLine: fixed$(best, 6)\n";
const char* const kPraatOnce =
    "form MFCC\n  sentence File speech.wav\nendform\n"
    "sound = Read from file: file$\nmfcc = To MFCC: 12, 0.025, 0.01, 100, 100, 0\n";

// What a program printed, or empty when it did not run.
std::string OutputOf(const std::string& command)
{
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, p))
      out.append(buf, n);
    // Partial output of a failed command is dropped, so callers need only test for empty. A
    // missing program ends here too, as the shell then exits non-zero.
    if (pclose(p) != 0)
      out.clear();
  }
  return out;
}

// User and system time together: 1 s + 0 s and 250000 + 50000 microseconds give 1.3.
double CpuOf(const rusage& u)
{
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int FeaturesOf(const std::string& Pcm)
{
  TBytesReader reader{Pcm};
  voice::TDataFromStream stream;
  return stream.Process(reader, static_cast<int64_t>(Pcm.size()));
}

// Carries the results from the benchmarks to the summary main prints. Each flag is set only once
// both sides have figures, so a skipped or filtered benchmark leaves its line out.
struct {
  double ours = 0, oursCpu = 0, praat = 0;       // in-process seconds, best run
  double oursProcess = 0, praatProcess = 0;      // whole processes, CPU seconds
  bool inProcess = false, wholeProcess = false;
} against;

void FeaturesAgainstPraatInProcess(benchmark::State& state)
{
  const bench::TSpeech& speech = TheSpeech();
  if (!speech.error.empty())
    return state.SkipWithError(speech.error.c_str());
  const std::string script = speech.dir + "timed.praat";
  rtl::WriteFileBytes(script, kPraatTimed);
  double best = 1e9, bestCpu = 1e9;
  for (auto _ : state) {
    for (int r = 0; r < kRuns; ++r) {
      const double w0 = bench::WallSeconds(), c0 = bench::ProcessCpuSeconds();
      benchmark::DoNotOptimize(FeaturesOf(speech.pcm));
      // Wall and CPU minima are kept separately and may come from different runs.
      best = std::min(best, bench::WallSeconds() - w0);
      bestCpu = std::min(bestCpu, bench::ProcessCpuSeconds() - c0);
    }
  }
  // Runs outside the benchmark loop, so Praat's time does not enter the library's own timing. The
  // arguments follow the order of the script's form: file, then runs.
  const std::string praat = OutputOf("praat --run " + script + " " + speech.wav + " " + std::to_string(kRuns));
  if (praat.empty())
    return state.SkipWithError("praat is needed (scripts/install-deps installs it)");
  against.ours = best;
  against.oursCpu = bestCpu;
  against.praat = std::atof(praat.c_str());
  // atof gives 0 for text that is no number; the flag then stays false and nothing is divided by
  // it.
  against.inProcess = against.praat > 0;
  state.counters["ours_ms"] = best * 1000;
  state.counters["praat_ms"] = against.praat * 1000;
  state.counters["ours/praat"] = against.praat > 0 ? best / against.praat : 0;
}
// One iteration, because the body already repeats kRuns times and keeps the best.
BENCHMARK(FeaturesAgainstPraatInProcess)->Iterations(1)->Unit(benchmark::kMillisecond);

// This program's own path, set in main before any benchmark runs, so that it can be started again
// as a child.
std::string self;

void FeaturesAgainstPraatWholeProcess(benchmark::State& state)
{
  const bench::TSpeech& speech = TheSpeech();
  if (!speech.error.empty())
    return state.SkipWithError(speech.error.c_str());
  const std::string script = speech.dir + "once.praat";
  rtl::WriteFileBytes(script, kPraatOnce);
  double ours = 1e9, praat = 1e9;
  bool ok = true;
  for (auto _ : state) {
    for (int r = 0; r < kRuns; ++r) {
      rusage u{};
      // The call stands before "&& ok" so that it still runs after an earlier failure, while that
      // failure stays recorded.
      ok = bench::Spawn({self, "--features-of", speech.wav}, &u) && ok;
      ours = std::min(ours, CpuOf(u));
      ok = bench::Spawn({"praat", "--run", script, speech.wav}, &u) && ok;
      praat = std::min(praat, CpuOf(u));
    }
  }
  if (!ok)
    return state.SkipWithError("praat or this program on the speech failed");
  against.oursProcess = ours;
  against.praatProcess = praat;
  against.wholeProcess = true;
  state.counters["ours_ms"] = ours * 1000;
  state.counters["praat_ms"] = praat * 1000;
  state.counters["ours/praat"] = ours / praat;
}
BENCHMARK(FeaturesAgainstPraatWholeProcess)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
  self = argv[0];
  // Handled before the benchmark library sees the arguments, so the child does this one job and
  // its CPU time holds no benchmark work.
  if (argc == 3 && std::strcmp(argv[1], "--features-of") == 0) {
    // One whole process's job: the file's features, its audio streamed from the
    // file as the program reads a recording.
    auto file = rtl::TFileStream::TryOpen(argv[2], rtl::TFileMode::OpenRead);
    if (!file)
      return 1;
    const audio::TWavHeader header = audio::ReadWavHeader(*file);
    if (!header.Complete())
      return 1;
    // Feature extraction must start at the samples, not at the header's bytes.
    file->SetPosition(header.DataStart);
    voice::TDataFromStream stream;
    // A file that yields no frames counts as a failure in the exit code.
    return stream.Process(*file, header.DataSize) > 0 ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // A set flag means a benchmark has already built the speech, so asking for its length here costs
  // nothing.
  if (against.inProcess || against.wholeProcess)
    std::printf("\n%.1f s of espeak-ng speech at %d Hz; Praat's To MFCC with a 25 ms window and a 10 ms step\n",
                TheSpeech().seconds, voice::testing::Rate);
  if (against.inProcess)
    std::printf("in process (best of %d): ours %.2f ms (CPU %.2f ms), Praat's stopwatch %.2f ms; ours / Praat %.3f  (goal <= 0.08)\n",
                kRuns, against.ours * 1000, against.oursCpu * 1000, against.praat * 1000, against.ours / against.praat);
  if (against.wholeProcess)
    std::printf("whole processes, CPU (best of %d): ours %.2f ms, praat %.2f ms; ours / Praat %.3f  (goal <= 0.15)\n", kRuns,
                against.oursProcess * 1000, against.praatProcess * 1000, against.oursProcess / against.praatProcess);
  return 0;
}
