// The podium voice's latency: from the moment the teacher's microphone hears the
// onset of a spoken sentence to the moment a student's output plays it, on the
// clock-driven virtual card (devices run at their real rate). The class road is the
// program's: three client cores on the stand-in servers in this process, the
// teacher's capture through the lesson-audio mixer into its room session, the
// relay connection to the stand-in room server and back out to the student's
// session, its slot player and voice mixer. It runs a whole class: the sentence,
// a pause, the sentence again, for the minutes given (30 when none), and prints
// every sentence's latency and whether the student heard it whole (what played
// follows the said sentence's envelope, correlation 0.8 or more: a voice chopped by
// late blocks does not), the mean and the largest, and, for a run of ten minutes or
// more, the drift (the last five minutes' mean less the first five minutes'). Where a
// chopped voice comes from shows beside it: the blocks that reached the student's slot
// after it had run dry inside the voice, each sentence's and each road's.
// Every figure is also given against the format's floor, the least any road of this
// format can do: one frame of the voice stream (a word leaves the compressor with the
// frame that completes it), the codec's own delay (the encoder's look-ahead and
// frame, the decoder's delay: measured on the program's compressor and decoder with
// 16-sample frames, so that no chunking adds to it) and one playback block. The goal
// is at most 1.5 x the floor.
// The teacher's camera runs through the class: its pictures carry their number, and
// for each sentence the picture taken when the microphone heard the onset (or the
// first one drawn after it) is looked for on the student's tile. How much later it is
// drawn than the onset plays is the sentence's audio-to-video offset (video later
// when positive); its median, 10th and 90th percentile are printed.
// Before the class: the reference, the same blocks through the same compressor,
// player and mixer without sockets, each block handed straight from the capture
// thread to the student's player (20 sentences; class / reference shows what the
// sockets and threads add). After it: vizu's own road, two classroom frames, as the
// window holds one, on the same stand-ins, the teacher's microphone blocks handed to
// her frame's lesson mixer as the window's recorder hands them (20 sentences; vizu /
// class shows what the frames add).
// Run: VoiceLatencyBench [minutes]
#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "transport/WavePlayClass.h"
#include "transportui/VideoDraw.h"
#include "video/Camera.h"

#include "audio/Mp3Decoder.h"
#include "testing/SpokenVoice.h"
#include "StandInClass.h"
#include "classframe/ChatFrame.h"
#include "media/AudioComp.h"
#include "media/PlayerClass.h"
#include "rtl/Log.h"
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
  const std::vector<int16_t>& Sentence() const { return sentence_; }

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
  struct TSentence {
    double at = 0;  // seconds since the road started
    double ms = 0;
    Clock::time_point heard, played;
  };
  std::vector<TSentence> sentences;
  // Each sentence said, in order, and how alike what the student played is to it:
  // the envelopes' correlation, or -1 for a sentence whose onset never played.
  std::vector<double> likeness;
  std::vector<double> offsets;  // audio-to-video, ms, video later when positive
  int late = 0;                 // blocks that came after the student's slot ran dry
  void Add(double at, Clock::time_point heard, Clock::time_point played) {
    sentences.push_back({at, std::chrono::duration<double, std::milli>(played - heard).count(), heard, played});
  }
  int Runs() const { return static_cast<int>(sentences.size()); }
  // The mean over the sentences said in [from, to) seconds.
  double Mean(double from = 0, double to = 1e30) const {
    double sum = 0;
    int n = 0;
    for (const TSentence& s : sentences)
      if (s.at >= from && s.at < to) {
        sum += s.ms;
        ++n;
      }
    return n ? sum / n : 0;
  }
  double Max() const {
    double m = 0;
    for (const TSentence& s : sentences) m = std::max(m, s.ms);
    return m;
  }
  double Seconds() const { return sentences.empty() ? 0 : sentences.back().at; }
  // Sentences whose envelope the student's output did not follow: a voice chopped by
  // gaps or cut short matches less than this.
  static constexpr double kHeard = 0.8;
  int Unheard() const { return static_cast<int>(std::count_if(likeness.begin(), likeness.end(), [](double r) { return r < kHeard; })); }
  double Lowest() const { return likeness.empty() ? -1 : *std::min_element(likeness.begin(), likeness.end()); }
};

// The format's floor in ms, its parts printed.
double Floor() {
  // The codec's own delay: the program's compressor with 16-sample frames and the
  // student's decoder, a burst after a second of silence fed 32 captured samples at a
  // time. Each decoded sample m is there once A(m) samples have been fed; played at a
  // steady pace it can start no sooner than the largest A(m) - m after the input, and
  // it is heard E later than it was said (E: where the burst comes out less where it
  // went in).
  // Most 16-sample frames complete no MP3 frame, and the compressor says so each time.
  struct TQuiet : rtl::ILogSink {
    void Write(const std::string&) override {}
  } quiet;
  rtl::TInstallScope<rtl::ILogSink> useQuiet(quiet);
  TAudioCompClass comp;
  comp.OpenStream({kRelayAudio.Channels, kRelayAudio.SampleRate, 16, kRelayAudio.CodecId, kRelayAudio.BitRate});
  audio::TMp3Decoder decoder(0, true);
  const int rate = kRelayAudio.SampleRate, burst = rate;
  std::vector<int16_t> captured(static_cast<size_t>(rate) * 2 * 4, 0);  // 4 s at 22050 Hz
  for (int i = 0; i < rate / 2; ++i) captured[static_cast<size_t>(2 * (burst + i))] = static_cast<int16_t>(8000 * std::sin(i * 0.5));
  for (size_t i = 1; i < captured.size(); i += 2) captured[i] = captured[i - 1];
  std::vector<int64_t> ready;  // A(m)
  std::vector<int16_t> decoded;
  int64_t fed = 0;
  for (size_t at = 0; at + 32 <= captured.size(); at += 32) {
    audio::TWaveHdr h;
    h.lpData = reinterpret_cast<char*>(captured.data() + at);
    h.dwBufferLength = 64;
    comp.AddPCM(h);
    fed += 16;
    for (int i = 0; i <= comp.OutIndex; ++i) {
      const std::vector<int16_t> pcm = spoken::Samples(decoder.Feed(comp.Items[static_cast<size_t>(i)].Data.data(),
                                                                      static_cast<size_t>(comp.Items[static_cast<size_t>(i)].Used)));
      decoded.insert(decoded.end(), pcm.begin(), pcm.end());
      ready.resize(decoded.size(), fed);
    }
    comp.ClearOutput();
  }
  size_t out = 0;
  while (out < decoded.size() && std::abs(decoded[out]) < 1000) ++out;
  const int64_t e = static_cast<int64_t>(out) - burst;
  int64_t start = 0;
  for (size_t m = static_cast<size_t>(std::max<int64_t>(e, 0)); m < ready.size(); ++m)
    start = std::max(start, ready[m] - static_cast<int64_t>(m));
  const double frameMs = 1000.0 * kRelayAudio.FrameSize / rate;
  const double codecMs = out < decoded.size() ? 1000.0 * static_cast<double>(start + e) / rate : 0;
  const double blockMs = 1000.0 * TWavePlayClass::kBlockSamples / 22050;
  std::printf("floor: one %d-sample frame at %d Hz %.1f ms + the codec's own delay %.1f ms + one playback block %.1f ms"
              " = %.1f ms\n", kRelayAudio.FrameSize, rate, frameMs, codecMs, blockMs, frameMs + codecMs + blockMs);
  return frameMs + codecMs + blockMs;
}

// Runs the road's sentences, for Seconds or Count sentences, whichever ends first:
// arms the speaker and times the student's output onset. Each sentence's figure is
// printed when Print is set.
TFigures Measure(rtl::TManualServices& services, TSpeaker& speaker, audio::TVirtualDevice& out,
                 const TWavePlayClass& student, double Seconds, int Count, double Floor, bool Print) {
  TFigures f;
  const auto lateSoFar = [&] { return student.SlotState(1).LateBlocks.load(); };
  const int lateBefore = lateSoFar();
  const auto start = Clock::now();
  for (int run = 0; run < Count; ++run) {
    const double at = std::chrono::duration<double>(Clock::now() - start).count();
    if (at >= Seconds) break;
    out.ClearPlayed();
    const int late = lateSoFar();
    speaker.Arm();
    const auto played = PlayedOnset(services, out);
    const auto heard = speaker.HeardAt();
    const bool onset = played && heard != Clock::time_point{};
    if (onset) f.Add(at, heard, *played);
    else std::fprintf(stderr, "sentence %d: the onset never played\n", run + 1);
    Settle(services, speaker);
    // Judged once the sentence and its tail have played: the whole of it, not its onset.
    const double r = onset ? spoken::EnvelopeCorrelation(speaker.Sentence(), spoken::Samples(out.Played())) : -1;
    f.likeness.push_back(r);
    if (Print && onset) {
      const double ms = f.sentences.back().ms;
      const int lateNow = lateSoFar() - late;
      std::printf("  %3d:%02d  sentence %4d  %6.1f ms  %.2f x floor  heard %.2f%s%s\n", static_cast<int>(at) / 60,
                  static_cast<int>(at) % 60, run + 1, ms, ms / Floor, r, r < TFigures::kHeard ? "  NOT HEARD WHOLE" : "",
                  lateNow > 0 ? ("  " + std::to_string(lateNow) + " late block(s)").c_str() : "");
      std::fflush(stdout);
    }
  }
  f.late = lateSoFar() - lateBefore;
  return f;
}

// The same blocks through the compressor, the student's slot player and its voice
// mixer, straight from the capture thread.
TFigures Reference(rtl::TManualServices& services, TSpeaker& speaker, double Floor) {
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
  TFigures f = Measure(services, speaker, *audio::VirtualAudio().LastOutput(2), student, 1e30, kRuns, Floor, false);
  microphone.Close();
  return f;
}

// The teacher's camera, each frame numbered in cells large enough to come through
// the picture codec, the moment it was taken kept; and the moment each number is
// first drawn on a tile.
class TMarkedCameras : public video::ICameraSystem {
 public:
  explicit TMarkedCameras(video::ICameraSystem& Inner) : inner_(Inner) {}
  std::vector<video::TCameraInfo> Cameras() override { return inner_.Cameras(); }
  // The stream opened lives in the class, which closes it after this is gone: its
  // frames keep the marks' state alive, not this.
  std::unique_ptr<video::ICameraStream> Open(int Index, const video::TMediaType& Type, video::TFrameHandler OnFrame,
                                             video::TLostHandler OnLost) override {
    return inner_.Open(
        Index, Type,
        [marks = marks_, Type, OnFrame](const uint8_t* Data, int32_t Length) {
          marks->frame.assign(Data, Data + Length);
          const uint32_t n = marks->next++;
          Mark(marks->frame.data(), Type.Width, Type.Height, n);
          {
            std::lock_guard lock(marks->m);
            marks->taken.push_back(Clock::now());
          }
          OnFrame(marks->frame.data(), Length);
        },
        OnLost);
  }
  void Drawn(const uint8_t* Data, int32_t Width, int32_t Height, int32_t Queued) {
    const int n = Read(Data, Width, Height);
    const auto now = Clock::now();
    std::lock_guard lock(marks_->m);
    marks_->queued.push_back(Queued);
    if (n >= 0 && !marks_->drawn.count(n)) marks_->drawn[n] = now;
  }
  // How many frames the tile still had queued at each picture it drew.
  std::vector<int32_t> Queued() {
    std::lock_guard lock(marks_->m);
    return marks_->queued;
  }
  // How much later than the voice the picture taken when the sentence was heard was
  // drawn (or the first one drawn after it); nothing when none was.
  std::optional<double> Offset(const TFigures::TSentence& s) {
    std::lock_guard lock(marks_->m);
    const std::vector<Clock::time_point>& taken = marks_->taken;
    const auto first = std::lower_bound(taken.begin(), taken.end(), s.heard);
    for (auto n = static_cast<int>(first - taken.begin()); n < static_cast<int>(taken.size()); ++n) {
      const auto d = marks_->drawn.find(n);
      if (d == marks_->drawn.end()) continue;
      const double video = std::chrono::duration<double, std::milli>(d->second - taken[static_cast<size_t>(n)]).count();
      return video - s.ms;
    }
    return std::nullopt;
  }

 private:
  static constexpr int kBits = 16;
  // One row of kBits cells across the picture's middle half, white for a set bit.
  static void Mark(uint8_t* Data, int32_t W, int32_t H, uint32_t n) {
    for (int32_t y = H / 4; y < 3 * H / 4; ++y)
      for (int32_t x = 0; x < W; ++x) {
        const int bit = x * kBits / W;
        std::memset(Data + (static_cast<size_t>(y) * W + x) * 3, (n >> bit) & 1 ? 255 : 0, 3);
      }
  }
  static int Read(const uint8_t* Data, int32_t W, int32_t H) {
    int n = 0;
    for (int bit = 0; bit < kBits; ++bit) {
      const uint8_t* p = Data + (static_cast<size_t>(H / 2) * W + (2 * bit + 1) * W / (2 * kBits)) * 3;
      if ((p[0] + p[1] + p[2]) / 3 > 128) n |= 1 << bit;
    }
    return n;
  }

  struct TMarks {
    std::vector<uint8_t> frame;  // the camera's thread alone
    uint32_t next = 0;
    std::mutex m;
    std::vector<Clock::time_point> taken;
    std::map<int, Clock::time_point> drawn;
    std::vector<int32_t> queued;
  };
  video::ICameraSystem& inner_;
  std::shared_ptr<TMarks> marks_ = std::make_shared<TMarks>();
};

TFigures ThroughTheClass(rtl::TManualServices& services, TSpeaker& speaker, double Seconds, double Floor) {
  audio::VirtualAudio().SetInputSource(classtest::TStandInClass::kMicrophone, speaker.Source());
  classtest::TStandInClass room(services);
  // The camera runs on its own clock, as a real one does.
  room.Cameras.SetStepped(false);
  TMarkedCameras cameras(room.Cameras);
  rtl::TInstallScope<video::ICameraSystem> useCameras(cameras);
  if (!room.Enter() || !room.TeacherOnPodium()) {
    std::fprintf(stderr, "the class did not start\n");
    return {};
  }
  if (TVideoDraw* tile = room.Bob.Session()->GetSlotTile(1))
    tile->OnDraw = [&cameras](TVideoDraw& t) {
      if (t.Decoder && t.Decoder->Picture.Data)
        cameras.Drawn(t.Decoder->Picture.Data, t.FormatHeader.biWidth, std::abs(t.FormatHeader.biHeight), t.Queued);
    };
  TFigures f = Measure(services, speaker, *room.Output(room.Bob), *room.Bob.Voice, Seconds, 1 << 30, Floor, true);
  if (TVideoDraw* tile = room.Bob.Session()->GetSlotTile(1)) tile->OnDraw = nullptr;
  for (const TFigures::TSentence& s : f.sentences)
    if (const auto offset = cameras.Offset(s)) f.offsets.push_back(*offset);
  std::vector<int32_t> queued = cameras.Queued();
  std::sort(queued.begin(), queued.end());
  if (!queued.empty())
    std::printf("pictures drawn on bob's tile: %zu, frames still queued behind each: median %d, most %d\n",
                queued.size(), queued[queued.size() / 2], queued.back());
  return f;
}

// The teacher and a student in two frames that log in, enter by the room's link and
// put the teacher on podium 1 with her tile's button, as in the window.
TFigures ThroughTheFrames(rtl::TManualServices& services, TSpeaker& speaker, double Floor) {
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
    if (ready) f = Measure(services, speaker, *room.Output(room.Bob), *room.Bob.Voice, 1e30, kRuns, Floor, false);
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

  const double minutes = argc > 1 ? std::atof(argv[1]) : 30;
  const double floor = Floor();
  auto line = [&](const char* road, const TFigures& f) {
    std::printf("%-26s mean %.1f ms (%.2f x floor), max %.1f ms (%.2f x floor), %d sentences; %d of %zu not heard"
                " whole (envelope correlation under %.1f), lowest %.2f; %d late block(s) (the slot ran dry inside"
                " the voice)\n",
                road, f.Mean(), f.Mean() / floor, f.Max(), f.Max() / floor, f.Runs(), f.Unheard(), f.likeness.size(),
                TFigures::kHeard, f.Lowest(), f.late);
    std::fflush(stdout);
  };
  std::printf("voice latency, input onset to output onset on the clock-driven virtual card\n");
  const TFigures reference = Reference(services, speaker, floor);
  line("reference (no sockets):", reference);
  std::printf("class (relay, sockets), %.0f minutes, sentence by sentence:\n", minutes);
  const TFigures road = ThroughTheClass(services, speaker, minutes * 60, floor);
  line("class (relay, sockets):", road);
  std::printf("goal: mean <= 1.5 x floor (%.1f ms), every sentence heard\n", 1.5 * floor);
  if (reference.Runs() > 0 && road.Runs() > 0)
    std::printf("ratio class/reference:     mean %.2f, max %.2f\n", road.Mean() / reference.Mean(),
                road.Max() / reference.Max());
  // A run of ten minutes or more says how it drifted: its last sentence starts before
  // the run's end, so the run's length is what was asked, not the last sentence's time.
  const double span = std::max(road.Seconds(), minutes * 60);
  if (minutes >= 10 && road.Runs() > 0) {
    const double first = road.Mean(0, 300), last = road.Mean(span - 300);
    std::printf("drift over %.1f minutes:    first 5 minutes %.1f ms, last 5 minutes %.1f ms, drift %+.1f ms\n",
                span / 60, first, last, last - first);
  }
  if (!road.offsets.empty()) {
    std::vector<double> o = road.offsets;
    std::sort(o.begin(), o.end());
    auto at = [&](double q) { return o[static_cast<size_t>(q * static_cast<double>(o.size() - 1) + 0.5)]; };
    const auto within = std::count_if(o.begin(), o.end(), [](double v) { return std::abs(v) <= 100; });
    std::printf("audio-to-video offset at bob's tile (video later when positive), %zu sentences: median %+.1f ms,"
                " 10th-90th percentile %+.1f to %+.1f ms, %.0f %% within 100 ms\n",
                o.size(), at(0.5), at(0.1), at(0.9), 100.0 * static_cast<double>(within) / static_cast<double>(o.size()));
  } else {
    std::printf("audio-to-video offset: no picture of the camera was drawn\n");
  }
  std::fflush(stdout);
  const TFigures vizu = ThroughTheFrames(services, speaker, floor);
  line("vizu (frames, relay):", vizu);
  if (road.Runs() > 0 && vizu.Runs() > 0)
    std::printf("ratio vizu/class:          mean %.2f, max %.2f\n", vizu.Mean() / road.Mean(), vizu.Max() / road.Max());
  return 0;
}
