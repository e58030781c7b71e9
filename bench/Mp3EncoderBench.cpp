// The MP3 encoder control against the lame command line, on several minutes of
// real speech made by espeak-ng at 22050 Hz when the bench starts. The control is
// driven as the voice functions drive it (CBR 80000 asked, 4096-byte writes); lame
// gets the same WAV with the settings the control gives the engine (mono, 40 kbit/s
// CBR, quality 5, output at the input's rate, and no ReplayGain analysis, which the
// command line does by default and the control never). Both must write the same
// bytes.
//
// Start-up is left out on both sides alike: each side also encodes one second of
// the same speech, and that cost (process start and library loading for lame;
// object, engine and thread start for the control) is subtracted from the full
// run. Each figure is the least of several runs. CPU is the whole process's (every
// thread) for the control and the child's own for lame.
// Run: Mp3EncoderBench
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchClocks.h"
#include "audio/WavFile.h"
#include "com/Com.h"
#include "mp3encoder/QorMP3Encoder.h"
#include "rtl/Streams.h"
#include "testing/BuildPaths.h"

extern char** environ;

namespace {

constexpr uint32_t kRate = 22050;
constexpr int kRuns = 5;
const std::string kDir = "/tmp/vizu-mp3encoder-bench/";

struct TCost {
  double user = 0, sys = 0, wall = 0;
  double Cpu() const { return user + sys; }
  TCost operator-(const TCost& o) const { return {user - o.user, sys - o.sys, wall - o.wall}; }
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double WallNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The least of each part over the runs: what the work costs without the noise.
TCost Least(const std::vector<TCost>& runs) {
  TCost m = runs.front();
  for (const TCost& r : runs) {
    if (r.Cpu() < m.Cpu()) m.user = r.user, m.sys = r.sys;
    m.wall = std::min(m.wall, r.wall);
  }
  return m;
}

// Runs a program without a shell; its own CPU comes back from wait4. Output goes
// to /dev/null.
bool Spawn(const std::vector<std::string>& args, TCost* cost = nullptr) {
  const double w0 = WallNow();
  rusage ru{};
  if (!bench::Spawn(args, &ru)) return false;
  if (cost) *cost = {Seconds(ru.ru_utime), Seconds(ru.ru_stime), WallNow() - w0};
  return true;
}

TCost ProcessNow() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return {Seconds(ru.ru_utime), Seconds(ru.ru_stime), WallNow()};
}

// Several minutes of speech: a few paragraphs a learner might hear, read in turn.
std::string SpeechText() {
  const char* paragraphs[] = {
      "Every morning Anna takes the early bus to the city library. She sits by the window, opens her notebook and "
      "listens to the lesson of the day. The speaker reads a sentence, pauses, and she repeats it aloud, trying to "
      "match the rhythm and the rise and fall of the voice. ",
      "Learning a language is a little like learning to swim. You can read about it for weeks, but in the end you "
      "have to get into the water. Mistakes are part of the journey; what matters is that you keep speaking, keep "
      "listening and keep comparing your voice with the model. ",
      "The weather report said it would rain in the afternoon, so Tom packed an umbrella, a sandwich and two "
      "bottles of water. On the way to the station he met an old friend, and they talked about music, football "
      "and the price of train tickets until the doors closed. ",
  };
  std::string text;
  for (int round = 0; round < 8; ++round)
    for (const char* p : paragraphs) text += p;
  return text;
}

struct TSpeech {
  std::string pcm, full, second;
};

// The speech as PCM, a WAV of it all for lame and a WAV of its first second.
bool MakeSpeech(TSpeech& s) {
  std::filesystem::create_directories(kDir);
  const std::string text = kDir + "speech.txt", raw = kDir + "espeak.wav";
  std::ofstream(text) << SpeechText();
  if (!Spawn({"espeak-ng", "-s", "160", "-f", text, "-w", raw})) return false;
  audio::TWaveFormatEx format;
  if (!audio::ReadWavFile(raw, format, s.pcm)) return false;
  if (format.nSamplesPerSec != kRate || format.nChannels != 1 || format.wBitsPerSample != 16) return false;
  s.full = kDir + "speech.wav";
  s.second = kDir + "second.wav";
  return audio::WriteWavFile(s.full, format, s.pcm) &&
         audio::WriteWavFile(s.second, format, s.pcm.substr(0, kRate * 2));
}

TCost Control(const std::string& pcm, const std::string& out, std::string& error) {
  const TCost c0 = ProcessNow();
  qormp3::TQorMP3Encoder e;
  e.SetOverwritePrompt(false);
  bool ok = e.Created() && e.Open(out) && e.SetInputFormat(1, kRate, 16) && e.SetOutputFormatVBR(0.25f) &&
            e.SetOutputFormatABR(80000) && e.SetOutputFormatCBR(80000);
  for (size_t at = 0; ok && at < pcm.size(); at += 4096)
    ok = e.Write(pcm.data() + at, static_cast<int32_t>(std::min<size_t>(4096, pcm.size() - at)));
  ok = ok && e.Close();
  if (!ok) error = e.LastError();
  return ProcessNow() - c0;
}

TCost Lame(const std::string& wav, const std::string& out, bool& ok) {
  TCost c;
  ok = Spawn({"lame", "--quiet", "-m", "m", "-b", "40", "--cbr", "-q", "5", "--resample", "22.05", "--noreplaygain",
              wav, out},
             &c) &&
       ok;
  return c;
}

void Print(const char* what, const TCost& full, const TCost& second) {
  const TCost net = full - second;
  std::printf("%-8s full run: cpu %.3f s (user %.3f, sys %.3f), wall %.3f s; one second: cpu %.3f s, wall %.3f s; "
              "net: cpu %.3f s (user %.3f, sys %.3f), wall %.3f s\n",
              what, full.Cpu(), full.user, full.sys, full.wall, second.Cpu(), second.wall, net.Cpu(), net.user,
              net.sys, net.wall);
}

}  // namespace

int main() {
  TSpeech speech;
  if (!MakeSpeech(speech)) {
    std::fprintf(stderr, "espeak-ng could not make the speech\n");
    return 1;
  }
  com::SetRegistrationFile(kDir + "classes");
  if (com::FAILED(com::RegisterServer(standin::BuildPath("QORMP3_LIBRARY")))) {
    std::fprintf(stderr, "the control could not be registered\n");
    return 1;
  }
  const std::string secondPcm = speech.pcm.substr(0, kRate * 2);
  std::vector<TCost> control, controlSecond, lame, lameSecond;
  std::string error;
  bool lameOk = true;
  // Turn about, so a change of machine load touches both sides alike.
  for (int i = 0; i < kRuns && error.empty() && lameOk; ++i) {
    control.push_back(Control(speech.pcm, kDir + "control.mp3", error));
    controlSecond.push_back(Control(secondPcm, kDir + "control-second.mp3", error));
    lame.push_back(Lame(speech.full, kDir + "lame.mp3", lameOk));
    lameSecond.push_back(Lame(speech.second, kDir + "lame-second.mp3", lameOk));
  }
  if (!error.empty() || !lameOk) {
    std::fprintf(stderr, "%s\n", error.empty() ? "the lame command line did not run" : ("control: " + error).c_str());
    return 1;
  }
  std::string ours, theirs;
  rtl::ReadFileBytes(kDir + "control.mp3", ours);
  rtl::ReadFileBytes(kDir + "lame.mp3", theirs);
  const bool same = !ours.empty() && ours == theirs;

  const double seconds = static_cast<double>(speech.pcm.size()) / 2 / kRate;
  std::printf("espeak-ng speech: %.1f s at %u Hz mono; least of %d runs per figure\n", seconds, kRate, kRuns);
  const TCost c = Least(control), cs = Least(controlSecond), l = Least(lame), ls = Least(lameSecond);
  Print("control", c, cs);
  Print("lame", l, ls);
  const TCost cn = c - cs, ln = l - ls;
  std::printf("output byte-identical to lame's: %s (%zu bytes)\n", same ? "yes" : "NO", ours.size());
  std::printf("CPU, control / lame (project / reference, lower is better): %.3f\n", cn.Cpu() / ln.Cpu());
  std::printf("wall, control / lame (project / reference, lower is better): %.3f\n", cn.wall / ln.wall);
  return same ? 0 : 2;
}
