// The variable-speed player's CPU time per second of audio at each of its 13
// speeds, beside soundstretch (SoundTouch) changing the tempo of the same audio by
// the same factor.
//
// The audio is real speech: a text spoken by espeak-ng in three voices, several
// minutes at 22050 Hz mono 16-bit, made when the bench starts. Its speed marks come
// from the pitch search the default book is made with, as a book maker would make
// them. The player's CPU is the whole process's (the device thread refills and
// hands back the blocks), the reference's is the child's; soundstretch's start-up
// is taken out by running it as often on a one-second cut of the same speech and
// subtracting. Every ratio reads "player / soundstretch, lower is better".
// Run: VoicePlayerBench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchClocks.h"
#include "audio/VirtualAudio.h"
#include "audio/WavFile.h"
#include "authoring/PitchMarks.h"
#include "rtl/Services.h"
#include "rtl/Streams.h"
#include "testing/ManualServices.h"
#include "voice/AdvancedwavPlayer.h"

extern char** environ;

using namespace vizu;

namespace {

constexpr int kRate = 22050;
constexpr int kPlayerRuns = 5;
constexpr int kStretchRuns = 3;

// The factor each speed changes the tempo by: the resulting rates of the repeat
// and drop table.
const double kTempo[13] = {6.0 / 11, 6.0 / 10, 6.0 / 9, 6.0 / 8, 6.0 / 7, 1.0, 1.0,
                           12.0 / 11, 12.0 / 10, 12.0 / 9, 12.0 / 8, 12.0 / 7, 12.0 / 6};

const char* const kText =
    "The library opens at nine o'clock every morning, and the students come early to find a quiet place "
    "to read. Some of them bring their own books, and others borrow books from the long shelves near the "
    "windows. Anna likes the shelves about animals and the sea. Li Ming prefers stories about old cities "
    "and the people who built them. When the bell rings at noon, they go to the small shop near the school "
    "and buy bread and milk. In the afternoon they practise speaking English together, one reading a "
    "sentence aloud and the other repeating it slowly, then quickly, until both can say it without looking "
    "at the page. On Fridays their teacher brings a short film, and after it everyone tells the story again "
    "in their own words. Mister Brown says that listening every day matters more than listening for a long "
    "time once a week. He asks them to write down five new words each evening and to use them the next day "
    "in a question. Anna once asked him why English spelling is so strange. He laughed and told her that the "
    "language borrowed words from many others over a thousand years, and kept their old spellings while the "
    "sounds kept changing. Li Ming thought about this for a while and said that his own language also has "
    "characters whose sounds have changed, so perhaps every language carries its history in the way it is "
    "written. The teacher agreed, and for homework he asked them to find three words with a surprising story.";
const char* const kVoices[] = {"en-us", "en-us+m3", "en-us+f3"};

enum class Usage { Self, Children };

double CpuSeconds(Usage who) {
  rusage u{};
  getrusage(who == Usage::Self ? RUSAGE_SELF : RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

using bench::Spawn;

struct Speech {
  std::string dir = "/tmp/vizu-player-bench/";
  std::string wav = dir + "speech.wav";    // the book's audio, its speed marks beside it
  std::string cut = dir + "speech-1s.wav"; // the first second, for soundstretch's start-up
  double seconds = 0;
  std::string error;

  Speech() {
    std::filesystem::create_directories(dir);
    std::string pcm;
    rtl::WriteFileBytes(dir + "text.txt", kText);
    for (const char* voice : kVoices) {
      const std::string spoken = dir + "espeak.wav", resampled = dir + "voice.wav";
      if (!Spawn({"espeak-ng", "-v", voice, "-s", "140", "-f", dir + "text.txt", "-w", spoken}) ||
          !Spawn({"sox", spoken, "-r", std::to_string(kRate), "-c", "1", "-b", "16", "-e", "signed-integer", resampled})) {
        error = "espeak-ng and sox are needed";
        return;
      }
      audio::TWaveFormatEx format;
      std::string samples;
      if (!audio::ReadWavFile(resampled, format, samples) || format.nSamplesPerSec != kRate || format.nChannels != 1) {
        error = "the spoken text did not read back as 22050 Hz mono";
        return;
      }
      pcm += samples.substr(0, samples.size() & ~size_t{1});
    }
    seconds = static_cast<double>(pcm.size()) / (2.0 * kRate);
    audio::WriteWavFile(wav, audio::MakePcmFormat(kRate), pcm);
    audio::WriteWavFile(cut, audio::MakePcmFormat(kRate), pcm.substr(0, 2 * kRate));
    std::vector<int32_t> marks = PitchPeriodMarks(pcm, kRate);
    std::string m;
    const auto count = static_cast<int32_t>(marks.size());
    m.append(reinterpret_cast<const char*>(&count), 4);
    m.append(reinterpret_cast<const char*>(marks.data()), marks.size() * 4);
    rtl::WriteFileBytes(wav + "s", m);
  }
};

const Speech& TheSpeech() {
  static Speech s;
  return s;
}

struct Row {
  double player = 0, stretch = 0;  // CPU ms per second of audio
  double heard = 0;                // the player's output over its input
  bool done = false;
};
Row rows[13];

// soundstretch's CPU for `runs` calls on one input, as the children's usage.
double StretchCpu(const std::string& input, double percent, int runs, bool& ok) {
  const std::string out = TheSpeech().dir + "stretched.wav";
  const double c0 = CpuSeconds(Usage::Children);
  for (int i = 0; i < runs; ++i) ok = Spawn({"soundstretch", input, out, "-tempo=" + std::to_string(percent)}) && ok;
  return CpuSeconds(Usage::Children) - c0;
}

void BM_PlayerAgainstSoundstretch(benchmark::State& state) {
  const Speech& speech = TheSpeech();
  if (!speech.error.empty()) return state.SkipWithError(speech.error.c_str());
  const auto speed = static_cast<TAWPlaySpeedType>(state.range(0));
  rtl::TManualServices services;
  audio::TVirtualAudio virtualAudio;
  rtl::TInstallScope<audio::TVirtualAudio> useVirtualAudio(virtualAudio);
  audio::VirtualAudio().SetStepped(true);
  TAdvancedwavPlayer player;
  player.Filename = speech.wav;
  player.SpeedDataFile = speech.wav + "s";
  player.Open();
  player.SetPlaySpeed(speed);
  if (!player.Opened() || player.PlaySpeed() != speed) return state.SkipWithError("the player did not open the speech");
  auto dev = audio::VirtualAudio().LastOutput();
  // What was heard, to show the range was played through at the speed's tempo.
  int64_t heard = 0;
  player.SetOnNotify([&heard](rtl::TMsg& m, bool&) {
    if (m.message == MM_WOM_DONE) heard += reinterpret_cast<const audio::TWaveHdr*>(m.lParam)->dwBufferLength;
  });

  double cpu = 0;
  int runs = 0;
  for (auto _ : state) {
    const double c0 = CpuSeconds(Usage::Self);
    player.SetStartPos(0);
    player.SetEndPos(player.DataSize());
    player.Play();
    // The device thread plays block after block, as a sound card's would.
    while (dev->Step(1 << 20) > 0) {
    }
    services.Drain();
    cpu += CpuSeconds(Usage::Self) - c0;
    ++runs;
  }
  const int32_t dataSize = player.DataSize();
  player.Close();

  const double percent = (kTempo[speed] - 1.0) * 100.0;
  bool ok = true;
  const double whole = StretchCpu(speech.wav, percent, kStretchRuns, ok);
  const double startUp = StretchCpu(speech.cut, percent, kStretchRuns, ok);
  if (!ok) return state.SkipWithError("soundstretch did not run");

  Row& row = rows[speed];
  row.heard = static_cast<double>(heard) / runs / dataSize;
  row.player = cpu / runs / speech.seconds * 1000;
  row.stretch = (whole - startUp) / kStretchRuns / (speech.seconds - 1.0) * 1000;
  row.done = true;
  state.counters["player_ms_per_s"] = row.player;
  state.counters["soundstretch_ms_per_s"] = row.stretch;
  state.counters["heard_over_source"] = row.heard;
  state.counters["player/soundstretch"] = row.stretch > 0 ? row.player / row.stretch : 0;
}

}  // namespace

BENCHMARK(BM_PlayerAgainstSoundstretch)
    ->DenseRange(psVerySlow, psVeryFast)
    ->Iterations(kPlayerRuns)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%.1f s of espeak-ng speech at %d Hz; CPU ms per second of audio, soundstretch's start-up excluded\n",
              TheSpeech().seconds, kRate);
  std::printf("%5s %7s %8s %10s %15s %s\n", "speed", "tempo", "1/heard", "player", "soundstretch",
              "player / soundstretch, lower is better");
  for (int s = 0; s < 13; ++s)
    if (rows[s].done)
      std::printf("%5d %7.3f %8.3f %10.3f %15.3f %8.3f\n", s, kTempo[s], rows[s].heard > 0 ? 1 / rows[s].heard : 0,
                  rows[s].player, rows[s].stretch,
                  rows[s].stretch > 0 ? rows[s].player / rows[s].stretch : 0);
  return 0;
}
