// The podium voice's latency: from the moment the teacher's microphone hears the
// onset of a spoken sentence to the moment a student's output plays it, on the
// clock-driven virtual card (devices run at their real rate). The class road is the
// program's: three client cores on the stand-in servers in this process, the
// teacher's capture through the lesson-audio mixer into its room session, the
// relay connection to the stand-in room server and back out to the student's
// session, its slot player and voice mixer. The reference is the same blocks
// through the same compressor, player and mixer without sockets, each block handed
// straight from the capture thread to the student's player. Each road runs 20
// times; the mean and the largest latency of each are printed, and their ratio
// (class / reference, lower is better; the sockets' and threads' cost is the part
// above 1).
// Run: VoiceLatencyBench
#include <QGuiApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "testing/SpokenVoice.h"
#include "StandInClass.h"
#include "media/AudioComp.h"
#include "media/PlayerClass.h"
#include "testing/ManualServices.h"

using namespace vizu;
namespace spoken = standin::spoken;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRuns = 20;
constexpr double kOnsetLevel = 600;  // RMS over 10 ms
// The relay's voice stream and the sound-format byte of its frames: MP3, 11025 Hz,
// 16-bit mono.
const TFFMAudioInfo kRelayAudio{1, 11025, 2048, kCodecIdMp3, 8000};
constexpr uint8_t kRelayFormat = 0x26;

// The teacher's microphone: silence, then the sentence once a run is armed. The
// moment the device reads the sentence's onset is kept.
class TSpeaker {
 public:
  explicit TSpeaker(std::vector<int16_t> Sentence) : sentence_(std::move(Sentence)) {
    onset_ = spoken::Onset(sentence_.data(), sentence_.size(), kOnsetLevel);
  }
  std::shared_ptr<audio::TInputSource> Source() {
    return audio::MakeFunctionSource([this](int16_t* s, size_t frames, const audio::TWaveFormatEx&) {
      std::lock_guard lock(m_);
      for (size_t i = 0; i < frames; ++i) {
        if (armed_ && at_ == onset_) heardAt_ = Clock::now();
        s[i] = armed_ && at_ < sentence_.size() ? sentence_[at_++] : 0;
      }
    });
  }
  void Arm() {
    std::lock_guard lock(m_);
    armed_ = true;
    at_ = 0;
    heardAt_ = {};
  }
  bool Done() {
    std::lock_guard lock(m_);
    return at_ >= sentence_.size();
  }
  Clock::time_point HeardAt() {
    std::lock_guard lock(m_);
    return heardAt_;
  }
  double Seconds() const { return static_cast<double>(sentence_.size()) / spoken::kRate; }

 private:
  std::mutex m_;
  std::vector<int16_t> sentence_;
  size_t onset_ = 0, at_ = 0;
  bool armed_ = false;
  Clock::time_point heardAt_;
};

// Waits, keeping the main thread's calls going, until the output plays the onset;
// the moment it does, or nothing after 10 s.
std::optional<Clock::time_point> PlayedOnset(rtl::TManualServices& services, audio::TVirtualDevice& out) {
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < end) {
    services.Drain();
    const std::string played = out.Played();
    const std::vector<int16_t> s = spoken::Samples(played);
    if (spoken::Onset(s.data(), s.size(), kOnsetLevel) < s.size()) return Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::nullopt;
}

// Lets the sentence finish and its tail play out, so the next run starts on silence.
void Settle(rtl::TManualServices& services, TSpeaker& speaker) {
  const auto end = Clock::now() + std::chrono::milliseconds(static_cast<int>(speaker.Seconds() * 1000) + 1500);
  while (Clock::now() < end) {
    services.Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Keeps the services' clock with real time on a thread of its own: the clients'
// times (reconnection pauses, level ages) pass as they would in the program.
class TRealTimeClock {
 public:
  explicit TRealTimeClock(rtl::TManualServices& Services)
      : thread_([this, &Services] {
          auto last = Clock::now();
          while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const auto now = Clock::now();
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
            if (ms > 0) {
              Services.Sleep(static_cast<int>(ms));  // moves the manual clock only
              last += std::chrono::milliseconds(ms);
            }
          }
        }) {}
  ~TRealTimeClock() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct TFigures {
  double mean = 0, max = 0;
  int runs = 0;
  void Add(double ms) {
    mean += ms;
    max = std::max(max, ms);
    ++runs;
  }
  double Mean() const { return runs ? mean / runs : 0; }
};

// Runs Road's runs: arms the speaker and times the student's output onset.
TFigures Measure(rtl::TManualServices& services, TSpeaker& speaker, audio::TVirtualDevice& out) {
  TFigures f;
  for (int run = 0; run < kRuns; ++run) {
    out.ClearPlayed();
    speaker.Arm();
    const auto played = PlayedOnset(services, out);
    const auto heard = speaker.HeardAt();
    if (played && heard != Clock::time_point{})
      f.Add(std::chrono::duration<double, std::milli>(*played - heard).count());
    else
      std::fprintf(stderr, "run %d: the onset never played\n", run + 1);
    Settle(services, speaker);
  }
  return f;
}

// The same blocks through the compressor, the student's slot player and its voice
// mixer, straight from the capture thread.
TFigures Reference(rtl::TManualServices& services, TSpeaker& speaker) {
  audio::VirtualAudio().SetInputSource(classtest::TStandInClass::kMicrophone, speaker.Source());
  TWavePlayClass student(2);
  TPlayerClass player(student, kRelayFormat, 1);
  TAudioCompClass compressor;
  compressor.OpenStream(kRelayAudio);
  TLessonAudioMixer mixer([&](audio::TWaveHdr& h) {
    compressor.AddPCM(h);
    for (int i = 0; i <= compressor.OutIndex; ++i)
      if (compressor.Items[i].Used > 0) player.PlayData(compressor.Items[i].Data.data(), compressor.Items[i].Used);
    compressor.ClearOutput();
  });
  TWaveInClass microphone(0, classtest::TStandInClass::kMicrophone);
  microphone.Language = 1;
  microphone.SetOnBuffer([&](rtl::TMsg& m, bool&) { mixer.Mix(*reinterpret_cast<audio::TWaveHdr*>(m.lParam), 0); });
  microphone.Open();
  TFigures f = Measure(services, speaker, *audio::VirtualAudio().LastOutput(2));
  microphone.Close();
  return f;
}

TFigures ThroughTheClass(rtl::TManualServices& services, TSpeaker& speaker) {
  audio::VirtualAudio().SetInputSource(classtest::TStandInClass::kMicrophone, speaker.Source());
  classtest::TStandInClass room(services);
  if (!room.Enter() || !room.TeacherOnPodium()) {
    std::fprintf(stderr, "the class did not start\n");
    return {};
  }
  return Measure(services, speaker, *room.Output(room.Bob));
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const std::string folder = "/tmp/vizu-voice-latency-bench";
  std::filesystem::create_directories(folder);
  std::vector<int16_t> sentence = spoken::Sentence("Good morning, everyone. Open your books, please.", folder);
  if (sentence.empty()) {
    std::fprintf(stderr, "espeak-ng and sox are needed\n");
    return 1;
  }
  rtl::TManualServices services;
  TRealTimeClock realTime(services);
  audio::TVirtualAudio card;  // clock-driven
  rtl::TInstallScope<audio::TVirtualAudio> useCard(card);
  card.SetKeepPlayed(true);
  card.SetDeviceCount(4);
  TSpeaker speaker(std::move(sentence));

  std::printf("voice latency, %d runs each, input onset to output onset on the clock-driven virtual card\n", kRuns);
  const TFigures reference = Reference(services, speaker);
  std::printf("reference (no sockets):    mean %.1f ms, max %.1f ms (%d runs)\n", reference.Mean(), reference.max,
              reference.runs);
  std::fflush(stdout);
  const TFigures road = ThroughTheClass(services, speaker);
  std::printf("class (relay, sockets):    mean %.1f ms, max %.1f ms (%d runs)\n", road.Mean(), road.max, road.runs);
  if (reference.runs > 0 && road.runs > 0)
    std::printf("ratio class/reference:     mean %.2f, max %.2f\n", road.Mean() / reference.Mean(),
                road.max / reference.max);
  return 0;
}
