// A full room on one machine: how a class grows. The stand-in servers, one teacher
// core and N learner cores live in one process, as the classroom tests run three;
// each learner plays the room on an output of its own on the clock-driven virtual
// card. For each N (0, 1, 10, 30, 60 by default) the room runs in a fresh process of
// its own for the minutes given (2.5 when none), and through all of it:
//   voice   the teacher's sentence through her microphone, the lesson-audio mixer
//           and the relay, as VoiceLatencyBench plays it, once every sentence's
//           length and 3 s; its latency is taken from the moment the microphone
//           reads the onset to the moment each learner's output plays it
//   board   the teacher draws a stroke of ten segments every 333 ms, as a pen sends
//           them; each learner's core takes the records out of its packet
//   lesson  the teacher shares the next lesson of a book every 30 s (ConBook); each
//           learner loads it from the book file into a lesson of its own
//   chat    each learner writes a line every 5 s, the room's lines spread evenly
// It prints per N the voice latency (mean, 90th percentile, largest, against N = 1),
// the CPU one learner's core takes per second of class, the memory each learner
// adds, and how long the board, the lesson and a chat line took to arrive.
// CPU: the process's CPU less the stand-ins' threads (named so) and the thread that
// listens to the outputs, less the same of the room with no learner (N = 0), per
// learner and second of class. It counts everything a learner's core makes run: its
// connections' threads, its decoding and its output's mixing and device thread, and
// its share of the main thread. Memory: the resident size at the class's end less
// the empty room's, per learner (the stand-ins' side of its links included).
// The room stand-in is no bottleneck when its threads stay far from a core each and
// no user's outgoing messages pile up: both are printed (the busiest stand-in
// thread's share of a core, all its threads' together, and the most messages one
// user had waiting at once).
// Run: FullRoomBench [minutes per room] [N ...]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchBooks.h"
#include "BenchClocks.h"
#include "StandInLogIn.h"
#include "audio/VirtualAudio.h"
#include "book/BookFile.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "classcore/ClientClass.h"
#include "classlogic/BoardRecords.h"
#include "classlogic/BookSync.h"
#include "classlogic/LessonAudioMixer.h"
#include "classtesting/RoomWebStandIn.h"
#include "rtl/DateTime.h"
#include "rtl/Installed.h"
#include "rtl/Log.h"
#include "rtl/Services.h"
#include "testing/SpokenVoice.h"
#include "testing/StandInServer.h"
#include "transport/TcpClientBase.h"
#include "transport/WaveInClass.h"
#include "transport/WavePlayClass.h"
#include "transporttesting/LoginStandIn.h"
#include "transporttesting/RoomStandIn.h"
#include "video/Camera.h"

extern char** environ;

using namespace vizu;
namespace spoken = standin::spoken;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int32_t kRoom = 30;
constexpr int32_t kTeacherId = 1000;
constexpr int32_t kFirstLearnerId = 2001;
constexpr int kMicrophone = 1;
constexpr double kOnsetLevel = 600;  // RMS over 10 ms
constexpr int kBoardEveryMs = 333;
constexpr int kChatEveryMs = 5000;
constexpr int kLessonEveryMs = 30000;
constexpr double kSentenceGap = 3;  // seconds of silence after each sentence
// A learner that has not played the onset by then has missed the sentence.
constexpr double kHeardWithin = 10;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The class's log lines are counted, not written: sixty cores write many.
class TCountingLog : public rtl::ILogSink {
 public:
  void Write(const std::string& line) override {
    ++lines;
    if (line.size() >= 4 && line.compare(line.size() - 4, 4, " Err") == 0) ++errors;
  }
  std::atomic<int64_t> lines{0}, errors{0};
};

// The teacher's microphone: silence until Say, then the sentence once; the moment
// the device reads the sentence's onset is kept.
class TMicrophoneVoice {
 public:
  explicit TMicrophoneVoice(std::vector<int16_t> Sentence)
      : sentence_(std::move(Sentence)), onset_(spoken::Onset(sentence_.data(), sentence_.size(), kOnsetLevel)) {}
  std::shared_ptr<audio::TInputSource> Source() {
    return audio::MakeFunctionSource([this](int16_t* s, size_t frames, const audio::TWaveFormatEx&) {
      std::lock_guard lock(m_);
      for (size_t i = 0; i < frames; ++i, ++next_) {
        if (next_ == onset_) onsetRead_ = Clock::now();
        s[i] = next_ < sentence_.size() ? sentence_[next_] : 0;
      }
    });
  }
  void Say() {
    std::lock_guard lock(m_);
    next_ = 0;
    onsetRead_ = {};
  }
  Clock::time_point OnsetRead() {
    std::lock_guard lock(m_);
    return onsetRead_;
  }
  double Seconds() const { return static_cast<double>(sentence_.size()) / spoken::kRate; }

 private:
  std::mutex m_;
  const std::vector<int16_t> sentence_;
  const size_t onset_;
  size_t next_ = SIZE_MAX;
  Clock::time_point onsetRead_;
};

// The learners' ears: a thread that takes what each learner's output has played and,
// while a sentence is listened for, finds its onset there. The moment an onset played
// is when its bytes were taken, less the time of what played after it.
class TEars {
 public:
  explicit TEars(std::vector<std::shared_ptr<audio::TVirtualDevice>> Outputs) {
    for (auto& o : Outputs) ears_.push_back({std::move(o), {}, false, std::nullopt});
    thread_ = std::thread([this] { Run(); });
  }
  ~TEars() { Stop(); }
  void Stop() {
    if (stop_.exchange(true)) return;
    thread_.join();
  }
  // Listens for a new sentence on every output; hands back what was found of the one
  // before (nothing where its onset never played).
  std::vector<std::optional<Clock::time_point>> Listen(bool Start) {
    std::lock_guard lock(m_);
    std::vector<std::optional<Clock::time_point>> found;
    for (TEar& e : ears_) {
      found.push_back(e.onset);
      e.onset.reset();
      e.tail.clear();
      e.listening = Start;
    }
    return found;
  }
  double CpuSeconds() const { return cpu_; }

 private:
  struct TEar {
    std::shared_ptr<audio::TVirtualDevice> out;
    std::vector<int16_t> tail;
    bool listening;
    std::optional<Clock::time_point> onset;
  };
  void Run() {
    while (!stop_) {
      {
        std::lock_guard lock(m_);
        for (TEar& e : ears_) {
          const std::string played = e.out->TakePlayed();
          const auto taken = Clock::now();
          if (!e.listening || played.empty()) continue;
          const audio::TWaveFormatEx f = e.out->Format();
          const size_t channels = std::max<size_t>(f.nChannels, 1), frames = played.size() / 2 / channels;
          const auto* s = reinterpret_cast<const int16_t*>(played.data());
          for (size_t i = 0; i < frames; ++i) e.tail.push_back(s[i * channels]);
          const size_t at = spoken::Onset(e.tail.data(), e.tail.size(), kOnsetLevel);
          if (at < e.tail.size()) {
            const double after = static_cast<double>(e.tail.size() - at) / f.nSamplesPerSec;
            e.onset = taken - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(after));
            e.listening = false;
          } else if (e.tail.size() > spoken::kEnvelopeWindow) {
            e.tail.erase(e.tail.begin(), e.tail.end() - static_cast<std::ptrdiff_t>(spoken::kEnvelopeWindow));
          }
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    cpu_ = bench::ThreadCpuSeconds();
  }

  std::mutex m_;
  std::vector<TEar> ears_;
  std::atomic<bool> stop_{false};
  std::atomic<double> cpu_{0};
  std::thread thread_;
};

// CPU seconds of the stand-ins' threads (by their name): each one's, and the sum.
// The scheduler's own count, in nanoseconds: the clock ticks of a thread's times are
// too coarse for a thread that works a few milliseconds a second.
struct TStandInCpu {
  double Sum = 0;
  std::map<int, double> ByThread;
};
TStandInCpu StandInCpu() {
  TStandInCpu c;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return c;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string task = std::string("/proc/self/task/") + e->d_name;
    std::ifstream comm(task + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name != standin::kStandInThreadName) continue;
    std::ifstream schedstat(task + "/schedstat");
    double ns = 0;
    if (schedstat >> ns) c.ByThread[std::atoi(e->d_name)] = ns / 1e9;
  }
  closedir(dir);
  for (auto& [tid, s] : c.ByThread) c.Sum += s;
  return c;
}

double ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
  return 0;
}

double LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double one = 0;
  in >> one;
  return one;
}

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

double Mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

// One user of the room: a client core with an output of its own.
struct TRoomUser {
  int32_t Id = 0;
  std::unique_ptr<TWavePlayClass> Voice;
  std::unique_ptr<TClientClass> Client;
  // A learner's lesson, loaded from the book when the teacher shares one.
  TBookFileReader Book;
  std::unique_ptr<TLessonState> Lesson;
  int32_t LessonShown = 0;
  int BoardPackets = 0;
  std::string ChatLine;
  Clock::time_point ChatSent;
  int ChatCount = 0;
};

// What one room measured, as its process hands it to the table.
struct TRow {
  int N = 0;
  double Seconds = 0, Load = 0;
  std::vector<double> Voice;
  int Missed = 0;
  double Cpu = 0, StandIn = 0, StandInBusiest = 0, Ears = 0;
  size_t MostQueued = 0;
  double Resident = 0;
  std::vector<double> Board, Lesson, Chat;
  int64_t LogErrors = 0;
};

std::string Join(const std::vector<double>& v) {
  std::string s;
  for (double x : v) s += (s.empty() ? "" : ",") + std::to_string(x);
  return s.empty() ? "-" : s;
}

std::vector<double> Split(const std::string& s) {
  std::vector<double> v;
  if (s == "-") return v;
  std::istringstream in(s);
  for (std::string x; std::getline(in, x, ',');) v.push_back(std::atof(x.c_str()));
  return v;
}

void WriteRow(const TRow& r, const std::string& File) {
  std::ofstream out(File);
  out << r.N << ' ' << r.Seconds << ' ' << r.Load << ' ' << r.Missed << ' ' << r.Cpu << ' ' << r.StandIn << ' '
      << r.StandInBusiest << ' ' << r.Ears << ' ' << r.MostQueued << ' ' << r.Resident << ' ' << r.LogErrors << '\n'
      << Join(r.Voice) << '\n'
      << Join(r.Board) << '\n'
      << Join(r.Lesson) << '\n'
      << Join(r.Chat) << '\n';
}

std::optional<TRow> ReadRow(const std::string& File) {
  std::ifstream in(File);
  TRow r;
  if (!(in >> r.N >> r.Seconds >> r.Load >> r.Missed >> r.Cpu >> r.StandIn >> r.StandInBusiest >> r.Ears >>
        r.MostQueued >> r.Resident >> r.LogErrors))
    return std::nullopt;
  std::string line;
  std::getline(in, line);
  for (std::vector<double>* v : {&r.Voice, &r.Board, &r.Lesson, &r.Chat}) {
    if (!std::getline(in, line)) return std::nullopt;
    *v = Split(line);
  }
  return r;
}

// The room of N learners, run in this process for Minutes; false when the class did
// not come together.
bool RunRoom(int N, double Minutes, TRow& Row) {
  rtl::SetMainThread(std::this_thread::get_id());
  TCountingLog log;
  rtl::TInstallScope<rtl::ILogSink> useLog(log);
  const std::string folder = "/tmp/vizu-full-room-bench";
  std::filesystem::create_directories(folder);
  std::vector<int16_t> sentence = spoken::Sentence("Good morning, everyone. Open your books, please.", folder);
  if (sentence.empty()) {
    std::fprintf(stderr, "espeak-ng and sox are needed\n");
    return false;
  }
  TMicrophoneVoice microphoneVoice(std::move(sentence));

  // The lessons the teacher shares: a book of sixteen small ones.
  fixtures::TFixtureFolder books;
  const bench::TShapeBook book(bench::kShapes[0], books, "room.mivo");
  std::vector<int32_t> lessonIds;
  {
    TBookFileReader reader;
    if (!reader.Open(book.Path)) return false;
    for (int k = 0; k < book.Shape.Lessons; ++k) lessonIds.push_back(reader.Entries[static_cast<size_t>(k)].LessonId);
  }

  audio::TVirtualAudio card;  // clock-driven
  rtl::TInstallScope<audio::TVirtualAudio> useCard(card);
  card.SetKeepPlayed(true);
  // Learner k plays on output k - 1, the teacher on output N.
  card.SetDeviceCount(std::max(N + 1, kMicrophone + 1));
  card.SetInputSource(kMicrophone, microphoneVoice.Source());
  video::TVirtualCameras cameras;
  cameras.SetStepped(true);  // no pictures: the class is voice, board, lesson and chat
  rtl::TInstallScope<video::ICameraSystem> useCameras(cameras);

  standin::TMessagingStandIns servers;
  standin::TRoomWebStandIn web(&servers.Login);
  standin::TRoomStandIn room;
  standin::TRoom record;
  record.Id = kRoom;
  record.Kind = 1;  // live voice on the podiums
  record.Name = "Class 30";
  record.GroupPort = room.Port();
  record.RightLevel = 1;
  record.Rights[kTeacherId] = 8;  // leads the lesson from podium 1
  web.AddRoom(record);

  std::vector<std::unique_ptr<TRoomUser>> users;
  for (int k = 0; k <= N; ++k) {
    auto u = std::make_unique<TRoomUser>();
    u->Id = k == 0 ? kTeacherId : kFirstLearnerId + k - 1;
    const std::string name = k == 0 ? "teacher" : "learner" + std::to_string(k);
    servers.Login.AddAccount(standin::NamedAccount(u->Id, name, k == 0 ? 8 : 1, name + "-pw"));
    u->Voice = std::make_unique<TWavePlayClass>(k == 0 ? N : k - 1);
    u->Voice->Open();
    u->Client = std::make_unique<TClientClass>();
    standin::PointAtStandIns(*u->Client, web.BaseUrl(), u->Id, name);
    u->Client->VoiceOutput = u->Voice.get();
    users.push_back(std::move(u));
  }
  TRoomUser& teacher = *users[0];
  TLessonAudioMixer mixer([&teacher](audio::TWaveHdr& h) {
    teacher.Client->Video.SendOwnAudio(reinterpret_cast<const uint8_t*>(h.lpData),
                                       static_cast<int32_t>(h.dwBytesRecorded));
  });
  TWaveInClass microphone(0, kMicrophone);
  microphone.Language = 1;  // no echo cancellation: the samples pass unchanged
  microphone.SetOnBuffer([&mixer](rtl::TMsg& m, bool&) { mixer.Mix(*reinterpret_cast<audio::TWaveHdr*>(m.lParam), 0); });
  teacher.Client->OnOpenInput = [&microphone](int32_t) { return microphone.Open(); };

  // What the learners receive, on the main thread.
  std::vector<Clock::time_point> boardSent;
  std::map<int32_t, Clock::time_point> lessonSent;
  for (size_t k = 1; k < users.size(); ++k) {
    TRoomUser& u = *users[k];
    u.Client->OnRoomData = [&u, &boardSent, &Row](TClientClass*, TIMPacket& p) {
      if (static_cast<int32_t>(p.Header.Type) % 65536 != kBoardRoomDataType || p.Header.Sender == u.Id) return;
      if (ReadBoardPacket(p.Data).empty()) return;
      const size_t at = static_cast<size_t>(u.BoardPackets++);
      if (at < boardSent.size()) Row.Board.push_back(Ms(Clock::now() - boardSent[at]));
    };
    u.Client->OnConBookMessage = [&u, &book, &lessonSent, &Row](IM_Mivo_Message_Class& m) {
      const TBookView view = ReadBookView(m);
      if (view.Book.BookID <= 0 || view.Book.BookID == u.LessonShown) return;
      if (u.Book.Entries.empty() && !u.Book.Open(book.Path)) return;
      for (const TLessonEntry& entry : u.Book.Entries) {
        if (entry.LessonId != view.Book.BookID) continue;
        TLessonRecord rec;
        rec.AssignEntry(entry, u.Book.Info.VersionTime());
        if (!u.Lesson) u.Lesson = std::make_unique<TLessonState>();
        if (!ReadLessonData(u.Book, rec, *u.Lesson)) return;
        u.LessonShown = view.Book.BookID;
        const auto sent = lessonSent.find(u.LessonShown);
        if (sent != lessonSent.end()) Row.Lesson.push_back(Ms(Clock::now() - sent->second));
        return;
      }
    };
    u.Client->OnMessage = [&u, &Row](TClientClass*, const std::string&, const std::string* body, const TUserRecord&,
                                     const TUserRecord& from, int32_t) {
      if (from.UserId != u.Id || !body || *body != u.ChatLine) return;
      Row.Chat.push_back(Ms(Clock::now() - u.ChatSent));
      u.ChatLine.clear();
    };
  }

  auto until = [](const std::function<bool()>& done, double seconds) {
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!done()) {
      if (Clock::now() > end) return false;
      rtl::Services().WaitMessage(5);
    }
    return true;
  };
  auto everyone = [&users](const std::function<bool(TRoomUser&)>& holds) {
    return [&users, holds] {
      for (auto& u : users)
        if (!holds(*u)) return false;
      return true;
    };
  };
  auto phaseStart = Clock::now();
  auto phase = [&phaseStart, N](const char* what) {
    const auto now = Clock::now();
    std::printf("    room of %d: %s in %.1f s\n", N, what, std::chrono::duration<double>(now - phaseStart).count());
    std::fflush(stdout);
    phaseStart = now;
  };
  bool ready = true;
  for (auto& u : users) u->Client->LogIn();
  ready = until(everyone([](TRoomUser& u) { return u.Client->LoginState == 2 && !u.Client->RoomListBusy; }), 120);
  if (ready) {
    phase("everyone logged in");
    for (auto& u : users) u->Client->EnterRoomUrl(web.RoomUrl(kRoom));
    ready = until([&] { return room.Users() == users.size(); }, 120);
  }
  if (ready) {
    phase("everyone in the room");
    teacher.Client->SendRoomCommand("UserSelf_Up", 0, 1);
    ready = until(everyone([](TRoomUser& u) {
                    return u.Client->RoomSession && u.Client->RoomSession->GetSlotUser(1) == kTeacherId;
                  }),
                  60) &&
            until([&] { return microphone.IsOpen(); }, 60);
  }
  if (!ready) {
    std::fprintf(stderr, "room of %d: the class did not come together (%zu of %zu in the room)\n", N, room.Users(),
                 users.size());
    return false;
  }

  std::vector<std::shared_ptr<audio::TVirtualDevice>> outputs;
  for (int k = 0; k < N; ++k) outputs.push_back(card.LastOutput(k));
  TEars ears(outputs);
  phase("the teacher on podium 1");
  IRoomSession& podium = *teacher.Client->RoomSession;
  // The board shows the lesson's page; every lesson shared after it keeps the board.
  podium.SendBookPage(2, 1, "", web.BaseUrl() + "/Board/page1.jpg");

  const double period = microphoneVoice.Seconds() + kSentenceGap;
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(Minutes * 60));
  auto at = [&start](double seconds) {
    return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  };
  const double cpuBefore = bench::ProcessCpuSeconds();
  const TStandInCpu standInBefore = StandInCpu();
  if (standInBefore.ByThread.empty()) {
    std::fprintf(stderr, "no thread named \"%s\": the stand-ins' CPU cannot be told apart\n",
                 standin::kStandInThreadName);
    return false;
  }
  room.TakeMostQueued();  // the entry's burst of who is there is no part of the class
  Row.Load = LoadAverage();

  int sentences = 0, strokes = 0, lessons = 0;
  std::vector<int> chats(static_cast<size_t>(N), 0);
  Clock::time_point saidAt = start;
  // Takes the sentence that was said last: every learner's latency, or a miss.
  auto harvest = [&](bool next) {
    const auto found = ears.Listen(next);
    if (sentences == 0) return;
    const auto heard = microphoneVoice.OnsetRead();
    for (const auto& played : found) {
      if (played && heard != Clock::time_point{} && Ms(*played - saidAt) < kHeardWithin * 1000)
        Row.Voice.push_back(Ms(*played - heard));
      else
        ++Row.Missed;
    }
  };
  for (;;) {
    rtl::Services().WaitMessage(2);
    const auto now = Clock::now();
    if (now >= end) break;
    // A sentence starts only where it has its whole turn before the end.
    if (now >= at(sentences * period) && at((sentences + 1) * period) <= end) {
      harvest(true);
      microphoneVoice.Say();
      saidAt = now;
      ++sentences;
    }
    if (now >= at(strokes * kBoardEveryMs / 1000.0)) {
      // A stroke of ten segments, a little lower each time.
      const auto y0 = static_cast<int16_t>(40 + (strokes % 50) * 10), x0 = static_cast<int16_t>(40 + (strokes % 7) * 90);
      std::vector<TBoardOp> stroke = {{1, kBoardPenDown, rtl::Now(), x0, y0, 0xFF}};
      for (int s = 1; s <= 10; ++s)
        stroke.push_back({1, kBoardLine, rtl::Now(), static_cast<int16_t>(x0 + 6 * s), static_cast<int16_t>(y0 + 2 * s), 0});
      stroke.push_back({1, kBoardPenUp, rtl::Now(), static_cast<int16_t>(x0 + 60), static_cast<int16_t>(y0 + 20), 0});
      for (const std::string& packet : BuildBoardPackets(800, stroke)) {
        boardSent.push_back(Clock::now());
        teacher.Client->SendRoomData(kBoardRoomDataType, packet.data(), static_cast<int32_t>(packet.size()));
      }
      ++strokes;
    }
    if (now >= at(lessons * kLessonEveryMs / 1000.0)) {
      const int32_t id = lessonIds[static_cast<size_t>(lessons) % lessonIds.size()];
      lessonSent[id] = Clock::now();
      podium.SendBookState(id, "room.mivo", 0, 0, web.BaseUrl() + "/Mivo_ForProduct/MivoListFile/room.mivo", 1, 0);
      ++lessons;
    }
    for (int k = 0; k < N; ++k) {
      int& sent = chats[static_cast<size_t>(k)];
      if (now < at((sent * kChatEveryMs + k * kChatEveryMs / N) / 1000.0)) continue;
      TRoomUser& u = *users[static_cast<size_t>(k) + 1];
      u.ChatLine = "learner " + std::to_string(u.Id) + " says line " + std::to_string(++sent);
      u.ChatSent = Clock::now();
      u.Client->SendChatText(0, u.ChatLine.data(), static_cast<int32_t>(u.ChatLine.size()), 0);
    }
  }
  // The last sentence's turn is over: its onsets have all played or never will.
  harvest(false);
  ears.Stop();
  Row.N = N;
  Row.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const TStandInCpu standInAfter = StandInCpu();
  for (const auto& [tid, s] : standInAfter.ByThread) {
    const auto before = standInBefore.ByThread.find(tid);
    Row.StandInBusiest = std::max(Row.StandInBusiest, s - (before == standInBefore.ByThread.end() ? 0 : before->second));
  }
  Row.StandIn = standInAfter.Sum - standInBefore.Sum;
  Row.Ears = ears.CpuSeconds();
  Row.Cpu = bench::ProcessCpuSeconds() - cpuBefore - Row.StandIn - Row.Ears;
  Row.MostQueued = room.TakeMostQueued();
  Row.Resident = ResidentMegabytes();
  Row.Load = (Row.Load + LoadAverage()) / 2;
  Row.LogErrors = log.errors;

  phase("the class ran");
  microphone.Close();
  // The links end first: a core that goes waits for its own to end, one core after
  // the other.
  StopAllTCPClients();
  for (auto& u : users) u->Client.reset();
  until([] { return GetTCPClientCount() == 0; }, 30);
  phase("everyone gone");
  return true;
}

// Runs the room of N in a process of its own; its row, or nothing when it failed.
std::optional<TRow> RoomInChild(const char* Self, int N, double Minutes) {
  const std::string rowFile = "/tmp/vizu-full-room-bench/row-" + std::to_string(::getpid()) + "-" + std::to_string(N);
  std::filesystem::create_directories("/tmp/vizu-full-room-bench");
  std::remove(rowFile.c_str());
  const std::string n = std::to_string(N), minutes = std::to_string(Minutes);
  std::vector<char*> argv = {const_cast<char*>(Self), const_cast<char*>("--room"), const_cast<char*>(n.c_str()),
                             const_cast<char*>(minutes.c_str()), const_cast<char*>(rowFile.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, Self, nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  auto row = ReadRow(rowFile);
  std::remove(rowFile.c_str());
  return row;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--room") {
    TRow row;
    if (!RunRoom(std::atoi(argv[2]), std::atof(argv[3]), row)) return 1;
    WriteRow(row, argv[4]);
    return 0;
  }
  const double minutes = argc > 1 ? std::atof(argv[1]) : 2.5;
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1, 10, 30, 60};
  sizes.erase(std::remove(sizes.begin(), sizes.end(), 0), sizes.end());
  sizes.insert(sizes.begin(), 0);  // the empty room: what the learners' figures are taken less

  std::printf("a full room on one machine: the stand-ins, one teacher and N learner cores in one process,"
              " %.1f minutes a room\n", minutes);
  std::fflush(stdout);
  std::vector<TRow> rows;
  for (int n : sizes) {
    const auto row = RoomInChild(argv[0], n, minutes);
    if (!row) {
      std::fprintf(stderr, "the room of %d failed\n", n);
      return 1;
    }
    rows.push_back(*row);
    std::printf("  room of %d done: %.0f s, load average %.1f\n", n, row->Seconds, row->Load);
    std::fflush(stdout);
  }
  const TRow& empty = rows[0];
  const TRow* one = nullptr;
  for (const TRow& r : rows)
    if (r.N == 1) one = &r;
  std::printf("\nvoice latency: the teacher's microphone reading a sentence's onset to a learner's output playing it"
              " (every learner, every sentence)\n");
  std::printf("%4s %6s | %8s %8s %8s %6s %7s | %9s %8s | %8s | %11s %9s %6s | %12s %12s %12s\n", "N", "load",
              "mean ms", "p90 ms", "max ms", "missed", "vs N=1", "cpu ms/s", "room cpu", "MB each", "stand-in",
              "busiest", "queue", "board p50/max", "lesson p50/max", "chat p50/max");
  for (const TRow& r : rows) {
    const double mean = Mean(r.Voice);
    const double progCpu = r.Cpu / r.Seconds, emptyCpu = empty.Cpu / empty.Seconds;
    char vsOne[16] = "-", perLearner[16] = "-", memory[16] = "-";
    if (one && !one->Voice.empty() && !r.Voice.empty()) std::snprintf(vsOne, sizeof vsOne, "%.2f", mean / Mean(one->Voice));
    if (r.N > 0) {
      std::snprintf(perLearner, sizeof perLearner, "%.1f", 1000 * (progCpu - emptyCpu) / r.N);
      std::snprintf(memory, sizeof memory, "%.2f", (r.Resident - empty.Resident) / r.N);
    }
    auto pair = [](const std::vector<double>& v) {
      char s[32] = "-";
      if (!v.empty()) std::snprintf(s, sizeof s, "%.0f/%.0f", Percentile(v, 0.5), Percentile(v, 1));
      return std::string(s);
    };
    std::printf("%4d %6.1f | %8.1f %8.1f %8.1f %6d %7s | %9s %8.2f | %8s | %10.2f%% %8.2f%% %6zu | %12s %12s %12s\n",
                r.N, r.Load, mean, Percentile(r.Voice, 0.9), Percentile(r.Voice, 1), r.Missed, vsOne, perLearner,
                progCpu, memory, 100 * r.StandIn / r.Seconds, 100 * r.StandInBusiest / r.Seconds, r.MostQueued,
                pair(r.Board).c_str(), pair(r.Lesson).c_str(), pair(r.Chat).c_str());
  }
  std::printf("cpu ms/s: one learner core's CPU per second of class (the room's less the empty room's, per learner);"
              " room cpu: the whole program side in cores\n"
              "MB each: resident memory each learner adds; stand-in: its threads' CPU together, busiest: its busiest"
              " thread's, in %% of one core; queue: the most messages one user had waiting at the stand-in\n"
              "board: the teacher's stroke to a learner's core, lesson: the teacher's share to the lesson loaded,"
              " chat: a line to its writer's own screen, in ms\n");
  return 0;
}
