// Ten minutes of a 22050 Hz mono recording through the MP3 encoder control, as the
// voice functions drive it (CBR 80000 asked, 4096-byte writes), beside the lame
// command line encoding the same WAV with the settings the control gives the
// engine (mono, 40 kbit/s CBR, quality 5, output at the input's rate, and no
// ReplayGain analysis, which the command line does by default and the control
// never). Both write the same bytes (same_bytes = 1). The encoder itself should be
// the limit: the ratios should be close to 1.
// Run: Mp3EncoderBench
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchClocks.h"
#include "audio/WavFile.h"
#include "com/Com.h"
#include "mp3encoder/QorMP3Encoder.h"
#include "rtl/Streams.h"

namespace {

constexpr uint32_t kRate = 22050;
constexpr double kSeconds = 600.0;

struct Fixture {
  std::string dir = "/tmp/vizu-mp3encoder-bench/";
  std::string wav = dir + "voice.wav";
  std::string pcm;
  Fixture() {
    std::filesystem::create_directories(dir);
    // A voice-like signal: a wandering pitch with overtones, swelling and pausing.
    std::vector<int16_t> samples(static_cast<size_t>(kRate * kSeconds));
    double phase = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      phase += 2 * M_PI * (190 + 40 * std::sin(2 * M_PI * 0.7 * t)) / kRate;
      const double swell = std::max(0.0, std::sin(2 * M_PI * 0.4 * t));
      samples[i] = static_cast<int16_t>(swell * (6000 * std::sin(phase) + 2500 * std::sin(3 * phase) +
                                                 900 * std::sin(7 * phase)));
    }
    pcm = audio::SamplesToBytes(samples);
    audio::WriteWavFile(wav, audio::MakePcmFormat(kRate), pcm);
    com::SetRegistrationFile(dir + "classes");
    if (com::FAILED(com::RegisterServer(QORMP3_LIBRARY))) std::abort();
  }
};

Fixture& Files() {
  static Fixture f;
  return f;
}

void BM_ControlAgainstLameCommandLine(benchmark::State& state) {
  const std::string& pcm = Files().pcm;
  const std::string out = Files().dir + "control.mp3";
  double cpu = 0, wall = 0;
  int runs = 0;
  for (auto _ : state) {
    const double c0 = bench::ProcessCpuSeconds(), w0 = bench::WallSeconds();
    qormp3::TQorMP3Encoder e;
    e.SetOverwritePrompt(false);
    bool ok = e.Created() && e.Open(out) && e.SetInputFormat(1, kRate, 16) && e.SetOutputFormatVBR(0.25f) &&
              e.SetOutputFormatABR(80000) && e.SetOutputFormatCBR(80000);
    for (size_t at = 0; ok && at < pcm.size(); at += 4096)
      ok = e.Write(pcm.data() + at, static_cast<int32_t>(std::min<size_t>(4096, pcm.size() - at)));
    ok = ok && e.Close();
    if (!ok) state.SkipWithError(("control: " + e.LastError()).c_str());
    cpu += bench::ProcessCpuSeconds() - c0;
    wall += bench::WallSeconds() - w0;
    ++runs;
  }

  const std::string cmd = "lame --quiet -m m -b 40 --cbr -q 5 --resample 22.05 --noreplaygain " + Files().wav + " " + Files().dir +
                          "lame.mp3 > /dev/null 2>&1";
  const int lameRuns = 3;
  const double c0 = bench::ChildCpuSeconds(), w0 = bench::WallSeconds();
  for (int i = 0; i < lameRuns; ++i)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("the lame command line did not run");
  const double lameCpu = (bench::ChildCpuSeconds() - c0) / lameRuns;
  const double lameWall = (bench::WallSeconds() - w0) / lameRuns;

  std::string ours, theirs;
  rtl::ReadFileBytes(out, ours);
  rtl::ReadFileBytes(Files().dir + "lame.mp3", theirs);
  state.counters["same_bytes"] = !ours.empty() && ours == theirs;
  state.counters["control_cpu_s"] = cpu / runs;
  state.counters["lame_cpu_s"] = lameCpu;
  state.counters["control_over_lame_cpu"] = lameCpu > 0 ? cpu / runs / lameCpu : 0;
  state.counters["control_wall_s"] = wall / runs;
  state.counters["lame_wall_s"] = lameWall;
  state.counters["control_over_lame_wall"] = lameWall > 0 ? wall / runs / lameWall : 0;
}

}  // namespace

BENCHMARK(BM_ControlAgainstLameCommandLine)->Iterations(3)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
