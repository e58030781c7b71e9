// The speed marks' pitch search (what every saved book and the default book pay)
// in CPU time per second of audio, beside soundstretch (SoundTouch) changing the
// tempo of the same speech at the player's slowest and fastest tempo: its whole
// job, period search, transposer and file work, with its start-up taken out by
// running it as often on a one-second cut and subtracting. Ratios read "marks /
// soundstretch, lower is better".
// Run: PitchMarksBench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BenchClocks.h"
#include "BenchMain.h"
#include "BenchSpeech.h"
#include "authoring/PitchMarks.h"

using namespace vizu;

namespace {

constexpr int kRate = 22050;
constexpr int kStretchRuns = 3;

const bench::TSpeech& TheSpeech() {
  static bench::TSpeech s("/tmp/vizu-pitch-bench/", kRate);
  return s;
}

double marksMs = 0;
size_t markCount = 0;

void BM_PitchPeriodMarks(benchmark::State& state) {
  const bench::TSpeech& speech = TheSpeech();
  if (!speech.error.empty()) return state.SkipWithError(speech.error.c_str());
  double cpu = 0;
  int runs = 0;
  for (auto _ : state) {
    const double c0 = bench::ProcessCpuSeconds();
    std::vector<int32_t> marks = PitchPeriodMarks(speech.pcm, kRate);
    cpu += bench::ProcessCpuSeconds() - c0;
    ++runs;
    markCount = marks.size();
    benchmark::DoNotOptimize(marks.data());
  }
  marksMs = cpu / runs / speech.seconds * 1000;
  state.counters["marks_ms_per_s"] = marksMs;
  state.counters["marks"] = static_cast<double>(markCount);
}
BENCHMARK(BM_PitchPeriodMarks)->Iterations(5)->Unit(benchmark::kMillisecond);

struct Row {
  double tempo = 0, stretch = 0;  // soundstretch CPU ms per second of audio, start-up excluded
  bool done = false;
};
Row rows[2];

// 0: the player's slowest tempo (6 periods last 11), 1: its fastest (12 last 6).
void BM_Soundstretch(benchmark::State& state) {
  const bench::TSpeech& speech = TheSpeech();
  if (!speech.error.empty()) return state.SkipWithError(speech.error.c_str());
  const double tempo = state.range(0) == 0 ? 6.0 / 11 : 2.0;
  const double percent = (tempo - 1.0) * 100.0;
  bool ok = true;
  double whole = 0, startUp = 0;
  for (auto _ : state) {
    whole += speech.StretchCpu(speech.wav, percent, kStretchRuns, ok);
    startUp += speech.StretchCpu(speech.cut, percent, kStretchRuns, ok);
  }
  if (!ok) return state.SkipWithError("soundstretch did not run");
  Row& row = rows[state.range(0)];
  row.tempo = tempo;
  row.stretch = (whole - startUp) / state.iterations() / kStretchRuns / (speech.seconds - 1.0) * 1000;
  row.done = true;
  state.counters["soundstretch_ms_per_s"] = row.stretch;
}
BENCHMARK(BM_Soundstretch)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!bench::RunBenchmarks(argc, argv)) return 1;
  std::printf("\n%.1f s of espeak-ng speech at %d Hz in three voices; %zu marks; CPU ms per second of audio\n",
              TheSpeech().seconds, kRate, markCount);
  std::printf("%7s %12s %15s %s\n", "tempo", "marks", "soundstretch",
              "marks / soundstretch, lower is better (goal <= 0.25 at every tempo)");
  for (const Row& row : rows)
    if (row.done && marksMs > 0)
      std::printf("%7.3f %12.3f %15.3f %8.3f\n", row.tempo, marksMs, row.stretch,
                  row.stretch > 0 ? marksMs / row.stretch : 0);
  return 0;
}
