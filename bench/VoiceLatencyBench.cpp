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
// above 1). Then vizu's own road: two classroom frames, as the window holds one, on
// the same stand-ins, the teacher's microphone blocks handed to her frame's lesson
// mixer as the window's recorder hands them; its figures against the cores' road
// (vizu / class, lower is better: the frames' cost is the part above 1).
// Run: VoiceLatencyBench
#include <QApplication>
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
#include "classframe/ChatFrame.h"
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

// The teacher and a student in two frames that log in, enter by the room's link and
// put the teacher on podium 1 with her tile's button, as in the window.
TFigures ThroughTheFrames(rtl::TManualServices& services, TSpeaker& speaker) {
  audio::VirtualAudio().SetInputSource(classtest::TStandInClass::kMicrophone, speaker.Source());
  classtest::TStandInClass room(services);
  room.MakeAnnTeacher();
  TWaveInClass microphone(0, classtest::TStandInClass::kMicrophone);
  microphone.Language = 1;
  TFrame_Chat_Client teacher, student;
  microphone.SetOnBuffer([&](rtl::TMsg& m, bool&) {
    const auto& block = *reinterpret_cast<audio::TWaveHdr*>(m.lParam);
    teacher.MixLessonAudio(reinterpret_cast<const int16_t*>(block.lpData),
                           static_cast<int32_t>(block.dwBytesRecorded / 2), 0);
  });
  teacher.OnOpenChatInput = [&](int32_t) { return microphone.Open(); };
  student.OnOpenChatInput = [](int32_t) { return true; };
  const std::pair<TFrame_Chat_Client*, classtest::TClassUser*> users[] = {{&teacher, &room.Ann}, {&student, &room.Bob}};
  for (auto [frame, user] : users) {
    frame->Endpoints.UserServiceUrl = room.Web.BaseUrl();
    frame->Endpoints.ChatServiceUrl = room.Web.BaseUrl();
    frame->VoiceOutput = user->Voice.get();
    frame->resize(900, 700);
    frame->LogIn(user->Id, user->Name, user->Name + "-pw", "", "");
  }
  auto all = [&](auto&& pred) {
    return services.RunUntil([&] {
      for (const auto& u : users)
        if (!pred(*u.first)) return false;
      return true;
    });
  };
  TFigures f;
  if (!all([](TFrame_Chat_Client& fr) { return fr.Client && fr.Client->LoginState == 2 && !fr.Client->RoomListBusy; })) {
    std::fprintf(stderr, "the frames did not log in\n");
  } else {
    for (const auto& u : users) u.first->EnterRoom(room.Web.RoomUrl(classtest::TStandInClass::kRoom));
    bool ready = services.RunUntil([&] { return room.Room.Users() == 2; });
    if (ready) {
      teacher.VideoToolStep(1);
      ready = all([&](TFrame_Chat_Client& fr) {
        return fr.Client->RoomSession && fr.Client->RoomSession->GetSlotUser(1) == room.Ann.Id;
      }) && services.RunUntil([&] { return microphone.IsOpen(); });
    }
    if (ready) f = Measure(services, speaker, *room.Output(room.Bob));
    else std::fprintf(stderr, "the frames' class did not start\n");
  }
  microphone.Close();
  for (TFrame_Chat_Client* frame : {&teacher, &student}) frame->DestroyClient();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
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
  std::fflush(stdout);
  const TFigures vizu = ThroughTheFrames(services, speaker);
  std::printf("vizu (frames, relay):      mean %.1f ms, max %.1f ms (%d runs)\n", vizu.Mean(), vizu.max, vizu.runs);
  if (road.runs > 0 && vizu.runs > 0)
    std::printf("ratio vizu/class:          mean %.2f, max %.2f\n", vizu.Mean() / road.Mean(), vizu.max / road.max);
  return 0;
}
