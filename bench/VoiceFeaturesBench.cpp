// Speech features and the learner-versus-model comparison.
//
// rtf: seconds of audio handled per CPU second. The growth runs report the
// alignment memo (pairs computed, bytes reserved) as recordings get longer.
#include <benchmark/benchmark.h>

#include <string>

#include "PcmFixtures.h"
#include "voice/CompareWave.h"
#include "voice/SpectrumDisplay.h"

namespace {

using voice::testing::TBytesReader;

double SecondsOf(const std::string& Pcm)
{
  return static_cast<double>(Pcm.size()) / 2.0 / voice::testing::Rate;
}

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
  state.counters["frame_bytes"] = static_cast<double>(sizeof(voice::TSpectrumFrameEntry));
}
BENCHMARK(DisplaySpectraOfOneMinute)->Unit(benchmark::kMillisecond);

// One comparison: both recordings through their features, then the score.
// The learner says the same syllables 10% slower.
void Compare(benchmark::State& state)
{
  const double seconds = static_cast<double>(state.range(0));
  const std::string model = voice::testing::SpeechLike(seconds, 7);
  const std::string learner = voice::testing::SpeechLike(seconds * 1.1, 7, 1.1);
  int score = 0;
  int pairs = 0;
  size_t capacity = 0;
  int modelItems = 0;
  int learnerItems = 0;
  for (auto _ : state) {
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
  state.counters["memo_bytes"] = static_cast<double>(capacity * (sizeof(voice::TAlignNode) + 1));
}
BENCHMARK(Compare)->Arg(5)->Arg(10)->Arg(20)->Arg(40)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
