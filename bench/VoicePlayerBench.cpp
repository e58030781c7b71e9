// The variable-speed player's CPU time per second of audio at each of its 13
// speeds, beside soundstretch (SoundTouch) changing the tempo of the same audio by
// the same factor. Run: VoicePlayerBench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchClocks.h"
#include "audio/VirtualAudio.h"
#include "audio/WavFile.h"
#include "rtl/Services.h"
#include "rtl/Streams.h"
#include "testing/ManualServices.h"
#include "voice/AdvancedwavPlayer.h"

using namespace vizu;

namespace {

constexpr uint32_t kRate = 22050;
constexpr double kSeconds = 20.0;

// The factor each speed changes the tempo by: the resulting rates of the repeat
// and drop table.
const double kTempo[13] = {6.0 / 11, 6.0 / 10, 6.0 / 9, 6.0 / 8, 6.0 / 7, 1.0, 1.0,
                           12.0 / 11, 12.0 / 10, 12.0 / 9, 12.0 / 8, 12.0 / 7, 12.0 / 6};

struct Fixture {
  std::string dir, wav;
  Fixture() {
    dir = "/tmp/vizu-player-bench/";
    std::filesystem::create_directories(dir);
    wav = dir + "voice.wav";
    // A voice whose pitch wanders between 170 and 245 Hz, a speed mark per period.
    std::vector<int16_t> samples;
    std::vector<int32_t> marks;
    double t = 0;
    while (samples.size() < kRate * kSeconds) {
      int period = 90 + static_cast<int>(20 * (1 + std::sin(t)));
      for (int j = 0; j < period; ++j) {
        double x = 2 * M_PI * j / period;
        samples.push_back(static_cast<int16_t>(6000 * std::sin(x) + 2500 * std::sin(3 * x) + 800 * std::sin(7 * x)));
      }
      marks.push_back(static_cast<int32_t>(samples.size() * 2));
      t += 0.05;
    }
    audio::WriteWavFile(wav, audio::MakePcmFormat(kRate), audio::SamplesToBytes(samples));
    std::string m;
    int32_t count = static_cast<int32_t>(marks.size());
    m.append(reinterpret_cast<const char*>(&count), 4);
    m.append(reinterpret_cast<const char*>(marks.data()), marks.size() * 4);
    rtl::WriteFileBytes(wav + "s", m);
  }
};

Fixture& Files() {
  static Fixture f;
  return f;
}

void BM_PlayerAgainstSoundstretch(benchmark::State& state) {
  const auto speed = static_cast<TAWPlaySpeedType>(state.range(0));
  rtl::TManualServices services;
  audio::TVirtualAudio virtualAudio;
  rtl::TInstallScope<audio::TVirtualAudio> useVirtualAudio(virtualAudio);
  audio::VirtualAudio().SetStepped(true);
  TAdvancedwavPlayer player;
  player.Filename = Files().wav;
  player.SpeedDataFile = Files().wav + "s";
  player.Open();
  player.SetPlaySpeed(speed);
  auto dev = audio::VirtualAudio().LastOutput();

  double cpu = 0;
  int runs = 0;
  for (auto _ : state) {
    const double c0 = bench::ProcessCpuSeconds();
    player.SetStartPos(0);
    player.SetEndPos(player.DataSize());
    player.Play();
    while (dev->Step(1) == 1) {
    }
    services.Drain();
    cpu += bench::ProcessCpuSeconds() - c0;
    ++runs;
  }
  player.Close();

  double percent = (kTempo[speed] - 1.0) * 100.0;
  std::string cmd = "soundstretch " + Files().wav + " " + Files().dir + "out.wav -tempo=" + std::to_string(percent) +
                    " > /dev/null 2>&1";
  double s0 = bench::ChildCpuSeconds();
  const int stretchRuns = 3;
  for (int i = 0; i < stretchRuns; ++i)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("soundstretch did not run");
  double stretch = (bench::ChildCpuSeconds() - s0) / stretchRuns;

  double player_ms = cpu / runs / kSeconds * 1000;
  double stretch_ms = stretch / kSeconds * 1000;
  state.counters["player_ms_per_s"] = player_ms;
  state.counters["soundstretch_ms_per_s"] = stretch_ms;
  state.counters["soundstretch_over_player"] = player_ms > 0 ? stretch_ms / player_ms : 0;
}

}  // namespace

BENCHMARK(BM_PlayerAgainstSoundstretch)->DenseRange(psVerySlow, psVeryFast)->Iterations(30)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
