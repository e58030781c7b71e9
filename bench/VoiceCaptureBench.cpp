// The capture path's CPU time per 4096-byte buffer with echo cancellation on:
// the capture object alone (reference alignment, echo cancellation and
// preprocessing) and with the recorder behind it (level, gain, voice energy and
// the file write of a running take). One buffer lasts 92.9 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

#include "BenchClocks.h"
#include "audio/VirtualAudio.h"
#include "rtl/Services.h"
#include "testing/ManualServices.h"
#include "transport/WaveInClass.h"
#include "voice/AdvancedwavRec.h"

using namespace vizu;

namespace {

struct Signal {
  std::vector<int16_t> played;
  size_t micPos = 0;
  Signal() {
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0, 3000);
    played.resize(2048 * 64);
    for (auto& s : played) s = static_cast<int16_t>(std::clamp(noise(rng), -30000.0, 30000.0));
  }
};

void Prepare(Signal& sig) {
  audio::VirtualAudio().SetStepped(true);
  audio::VirtualAudio().SetInputSource(audio::MakeFunctionSource([&sig](int16_t* s, size_t n, const audio::TWaveFormatEx&) {
    for (size_t i = 0; i < n; ++i) {
      size_t k = (sig.micPos + i) % sig.played.size();
      s[i] = static_cast<int16_t>(sig.played[(k + sig.played.size() - 2200) % sig.played.size()] / 2);
    }
    sig.micPos += n;
  }));
}

void RunBlocks(benchmark::State& state, Signal& sig, rtl::TManualServices& services) {
  auto mic = audio::VirtualAudio().LastInput();
  double cpu = 0;
  int64_t blocks = 0;
  size_t k = 0;
  for (auto _ : state) {
    const double c0 = bench::ProcessCpuSeconds();
    FeedEchoReference(sig.played.data() + (k % 64) * 2048);
    mic->Step(1);
    cpu += bench::ProcessCpuSeconds() - c0;
    services.Advance(93);
    ++k;
    ++blocks;
  }
  state.counters["cpu_ms_per_buffer"] = cpu / blocks * 1000;
  state.counters["share_of_real_time_pct"] = cpu / blocks / (2048.0 / 22050.0) * 100;
}

void BM_CaptureWithEchoCancellation(benchmark::State& state) {
  rtl::TManualServices services;
  audio::TVirtualAudio virtualAudio;
  rtl::TInstallScope<audio::TVirtualAudio> useVirtualAudio(virtualAudio);
  Signal sig;
  Prepare(sig);
  TWaveInClass capture(0);
  SharedWaveIn = &capture;
  capture.Open();
  RunBlocks(state, sig, services);
  capture.Close();
  SharedWaveIn = nullptr;
}

void BM_CaptureIntoARunningTake(benchmark::State& state) {
  rtl::TManualServices services;
  audio::TVirtualAudio virtualAudio;
  rtl::TInstallScope<audio::TVirtualAudio> useVirtualAudio(virtualAudio);
  Signal sig;
  Prepare(sig);
  // A fresh folder: no take of an earlier run is carried on.
  std::filesystem::remove_all("/tmp/vizu-capture-bench");
  std::filesystem::create_directories("/tmp/vizu-capture-bench");
  {
    TAdvancedwavRec rec;
    rec.Filename = "/tmp/vizu-capture-bench/rec.wav";
    rec.SegName = "/tmp/vizu-capture-bench/rec.wavs";
    rec.Open();
    rec.MicrophoneLevelStep = nullptr;
    rec.ImmediateStart = 1;
    rec.Reclenth = 1 << 30;  // the take never ends by length or silence
    rec.Arm();
    RunBlocks(state, sig, services);
    rec.Close();
  }
}

}  // namespace

BENCHMARK(BM_CaptureWithEchoCancellation)->Iterations(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureIntoARunningTake)->Iterations(400)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
