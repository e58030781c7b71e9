// How late the take starts after the learner starts speaking: the voice engine armed
// for a sentence on the stepped virtual sound card, an espeak-ng voice as the
// microphone behind a stretch of silence whose length moves the onset across every
// part of a capture buffer. Figures are in capture buffers (2048 samples, 92.9 ms at
// 22050 Hz) up to the end of the buffer on which the recorder reports the take under
// way, counted from two points:
//  - onset_: the voice's onset, its first 5 ms above -40 dB. This voice needs about
//    40 ms to grow from there to the start threshold, so no recorder that waits for
//    the threshold can be within one buffer of it.
//  - threshold_: the end of the first window in which the voice, as the recorder
//    heard it (the buffers it judged, its input gain applied) and measured its own way
//    (its 200-sample windows, a quarter window apart), passes the stored start
//    threshold: the earliest a recorder starting on that threshold can know of it.
// The goal, at most 1 buffer, is judged on the second, printed beside the figures with
// whether the worst run meets it.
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

// How many samples had arrived when the recorder's own level of the voice first passed
// the threshold: its windows of 200 samples, a quarter window apart from each
// buffer's start and one ending on the buffer's last sample, each judged as the only
// loud window of a buffer. -1 when the voice never gets there.
int64_t ThresholdCrossing(const std::vector<int16_t>& heard, size_t from, int32_t threshold) {
  constexpr size_t kWindow = 200;
  std::vector<int16_t> alone(kBufferSamples, 0);
  for (size_t buffer = from / kBufferSamples * kBufferSamples; buffer + kBufferSamples <= heard.size();
       buffer += kBufferSamples) {
    for (size_t end = buffer + kWindow / 4;; end = std::min(end + kWindow / 4, buffer + kBufferSamples)) {
      std::copy_n(heard.begin() + static_cast<std::ptrdiff_t>(end - kWindow), kWindow, alone.begin());
      if (TAdvancedwavRec::VoiceEnergy(alone.data(), TAdvancedwavRec::kBufferBytes) > threshold)
        return static_cast<int64_t>(end);
      if (end == buffer + kBufferSamples) break;
    }
  }
  return -1;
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
  struct TLateness {
    double worst = 0, total = 0;
    int64_t takes = 0;
    void Add(double late) {
      worst = std::max(worst, late);
      total += late;
      ++takes;
    }
    double Mean() const { return takes ? total / takes : 0; }
  } fromOnset, fromThreshold;
  int64_t missed = 0, unexplained = 0;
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
    // The buffers as the recorder judged them (after its gain and whatever the capture
    // did): each one it waited on is its pre-roll afterwards; the one it started on is
    // in the take, after the pre-roll.
    std::vector<int16_t> judged;
    size_t heard = 0;
    bool started = false;
    while (device && heard < mic.size()) {
      device->Step(1);
      services.Drain();
      services.Advance(93);
      heard += kBufferSamples;
      if (form3.Recorder->RecState != 0) {
        started = true;
        std::vector<int16_t> take(2 * kBufferSamples);
        const bool read = form3.Recorder->ReadRecording(form3.Recorder->ArmedFileEnd(), take.data(),
                                                        static_cast<int32_t>(take.size() * 2));
        // The take's pre-roll is the buffer judged before: else the take is not where we read.
        if (!read || judged.size() < kBufferSamples ||
            !std::equal(take.begin(), take.begin() + kBufferSamples, judged.end() - kBufferSamples))
          judged.clear();
        else
          judged.insert(judged.end(), take.begin() + kBufferSamples, take.end());
        break;
      }
      const auto preRoll = form3.Recorder->CopyPreRoll();
      judged.insert(judged.end(), preRoll.begin(), preRoll.end());
    }
    if (!started) {
      ++missed;
    } else {
      if (heard > onset) fromOnset.Add(double(heard - onset) / kBufferSamples);
      const int64_t known = ThresholdCrossing(judged, lead, form3.Recorder->RecEnergy());
      if (known < 0 || static_cast<size_t>(known) > heard)
        ++unexplained;
      else
        fromThreshold.Add(double(heard - static_cast<size_t>(known)) / kBufferSamples);
    }
    form3.Recorder->Close();
  }
  state.counters["onset_late_buffers_max"] = fromOnset.worst;
  state.counters["onset_late_buffers_mean"] = fromOnset.Mean();
  state.counters["threshold_late_buffers_max"] = fromThreshold.worst;
  state.counters["threshold_late_buffers_mean"] = fromThreshold.Mean();
  state.counters["takes_never_started"] = static_cast<double>(missed);
  // A take whose buffers could not be read back, or that started before the threshold
  // was passed: the measure does not hold for it.
  state.counters["takes_unmeasured"] = static_cast<double>(unexplained);
  constexpr double kGoalBuffers = 1.0;
  state.counters["goal_late_buffers_max"] = kGoalBuffers;
  state.counters["goal_met"] =
      (fromThreshold.takes > 0 && missed == 0 && unexplained == 0 && fromThreshold.worst <= kGoalBuffers) ? 1 : 0;
}

}  // namespace

BENCHMARK(BM_RecordStartAfterSpeechOnset)->Iterations(22)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
