// How late the take starts after the learner starts speaking: the voice engine armed
// for a sentence on the stepped virtual sound card, an espeak-ng voice as the
// microphone behind a stretch of silence whose length moves the onset across every
// part of a capture buffer. The figure is in capture buffers (2048 samples, 92.9 ms
// at 22050 Hz) from the voice's onset to the end of the buffer on which the recorder
// reports the take under way; the goal is at most 1, printed beside the figures with
// whether the worst run meets it. The recorder cannot know of a voice before the
// buffer holding it arrives, and this voice needs about 40 ms to grow from the
// onset's -40 dB to the default start threshold: an onset late in a buffer is
// judged on the next one, whatever the windows inside a buffer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "audio/VirtualAudio.h"
#include "audio/Wave.h"
#include "rtl/Services.h"
#include "testing/ManualServices.h"
#include "voice/AdvancedwavRec.h"
#include "voice/VizuVoiceControl.h"

using namespace vizu;

namespace {

constexpr size_t kBufferSamples = TAdvancedwavRec::kBufferBytes / 2;
const std::string kFolder = "/tmp/vizu-record-start-bench";

// "Good morning." by espeak-ng at the recorder's rate; empty when the tools are missing.
std::vector<int16_t> SpokenVoice() {
  const std::string raw = kFolder + "/raw.wav", wav = kFolder + "/voice.wav";
  const std::string cmd = "espeak-ng -w '" + raw + "' 'Good morning.' >/dev/null 2>&1 && sox '" + raw +
                          "' -r 22050 -c 1 -b 16 '" + wav + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream in(wav, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() <= 44) return {};
  std::vector<int16_t> samples((bytes.size() - 44) / 2);
  std::copy_n(bytes.data() + 44, samples.size() * 2, reinterpret_cast<char*>(samples.data()));
  return samples;
}

// The voice's onset: the first 5 ms whose RMS level passes -40 dB of full scale.
size_t Onset(const std::vector<int16_t>& voice) {
  constexpr size_t kWindow = 110;
  for (size_t at = 0; at + kWindow <= voice.size(); at += kWindow / 2) {
    double sum = 0;
    for (size_t i = at; i < at + kWindow; ++i) sum += double(voice[i]) * voice[i];
    if (std::sqrt(sum / kWindow) > 328) return at;
  }
  return voice.size();
}

void BM_RecordStartAfterSpeechOnset(benchmark::State& state) {
  std::filesystem::remove_all(kFolder);
  std::filesystem::create_directories(kFolder);
  const std::vector<int16_t> voice = SpokenVoice();
  if (voice.empty()) {
    state.SkipWithError("espeak-ng and sox make the voice (scripts/install-deps)");
    return;
  }
  const size_t voiceOnset = Onset(voice);
  double worst = 0, total = 0;
  int64_t takes = 0, missed = 0;
  size_t phase = 0;
  for (auto _ : state) {
    rtl::TManualServices services;
    audio::TVirtualAudio virtualAudio;
    rtl::TInstallScope<audio::TVirtualAudio> useVirtualAudio(virtualAudio);
    virtualAudio.SetStepped(true);
    // Eight buffers of room noise first, then the voice from a point inside a buffer.
    const size_t lead = 8 * kBufferSamples + phase;
    phase = (phase + 97) % kBufferSamples;
    std::vector<int16_t> mic(lead, 0);
    mic.insert(mic.end(), voice.begin(), voice.end());
    mic.resize(mic.size() + 8 * kBufferSamples, 0);
    virtualAudio.SetInputSource(audio::MakeSampleSource(mic, 22050));
    const size_t onset = lead + voiceOnset;

    TForm3 form3;
    InitVoiceEngine(kFolder + "/rec.mivo", "", "");
    StartRecordSegment(AddRecordSegment(), 22050);
    services.Drain();
    auto device = virtualAudio.LastInput();
    size_t heard = 0;
    bool started = false;
    while (device && heard < mic.size()) {
      device->Step(1);
      services.Drain();
      services.Advance(93);
      heard += kBufferSamples;
      if (form3.Recorder->RecState != 0) {
        started = true;
        break;
      }
    }
    if (started && heard > onset) {
      const double late = double(heard - onset) / kBufferSamples;
      worst = std::max(worst, late);
      total += late;
      ++takes;
    } else if (!started) {
      ++missed;
    }
    form3.Recorder->Close();
  }
  state.counters["late_buffers_max"] = worst;
  state.counters["late_buffers_mean"] = takes ? total / takes : 0;
  state.counters["takes_never_started"] = static_cast<double>(missed);
  constexpr double kGoalBuffers = 1.0;
  state.counters["goal_late_buffers_max"] = kGoalBuffers;
  state.counters["goal_met"] = (takes > 0 && missed == 0 && worst <= kGoalBuffers) ? 1 : 0;
}

}  // namespace

BENCHMARK(BM_RecordStartAfterSpeechOnset)->Iterations(22)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
