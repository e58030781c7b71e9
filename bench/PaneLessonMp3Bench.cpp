// A pane's whole-lesson MP3: lesson 101 of the default book with a take recorded for
// every sentence, composed as the read-along upload composes it (the book audio
// between the sentences, the learner's take in place of each sentence), against the
// lame command line encoding the same PCM with the settings the encoder control gives
// the engine (mono, 40 kbit/s CBR, quality 5, no ReplayGain analysis).
//
// Measured as the MP3 encoder bench measures: each side also encodes one second of
// the same PCM, and that start-up cost (process start and library loading for lame;
// object, engine and thread start for the control) is subtracted from the full run;
// each figure is the least of several runs; CPU is the whole process's for the
// composition and the child's own for lame.
// Run: PaneLessonMp3Bench
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchClocks.h"
#include "audio/VirtualAudio.h"
#include "audio/WavFile.h"
#include "book/BokInfos.h"
#include "book/ClientSettings.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/StudyRecord.h"
#include "com/Com.h"
#include "foundation/AppGlobals.h"
#include "mp3encoder/QorMP3Encoder.h"
#include "rtl/Streams.h"
#include "study/StudyState.h"
#include "testing/ManualServices.h"
#include "voice/AdvancedwavPlayer.h"
#include "voice/AdvancedwavRec.h"
#include "voice/VizuVoiceControl.h"
#include "voice/XaudioPlayerThread.h"
#include "testing/BuildPaths.h"

using namespace vizu;

namespace {

constexpr int32_t kLessonId = 101;
constexpr int kRuns = 5;
const std::string kDir = "/tmp/vizu-pane-mp3-bench/";

struct TCost {
  double cpu = 0, wall = 0;
  TCost operator-(const TCost& o) const { return {cpu - o.cpu, wall - o.wall}; }
};

TCost Least(const std::vector<TCost>& runs) {
  TCost m = runs.front();
  for (const TCost& r : runs) m = {std::min(m.cpu, r.cpu), std::min(m.wall, r.wall)};
  return m;
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

TCost Lame(const std::string& wav, const std::string& out, bool& ok) {
  rusage ru{};
  const double w0 = bench::WallSeconds();
  ok = bench::Spawn({"lame", "--quiet", "-m", "m", "-b", "40", "--cbr", "-q", "5", "--resample", "22.05",
                     "--noreplaygain", wav, out},
                    &ru) &&
       ok;
  return {Seconds(ru.ru_utime) + Seconds(ru.ru_stime), bench::WallSeconds() - w0};
}

template <class Fn>
TCost Measure(Fn&& fn) {
  const double c0 = bench::ProcessCpuSeconds(), w0 = bench::WallSeconds();
  fn();
  return {bench::ProcessCpuSeconds() - c0, bench::WallSeconds() - w0};
}

int32_t FindLesson(int32_t id) {
  for (int32_t i = 1; i <= LessonState().BokInfos->Count; ++i)
    if (LessonState().BokInfos->GetLesson(i).LessonId == id) return i;
  return 0;
}

// The PCM the composition writes: from the lesson's audio start, the book audio up
// to each sentence, then its take.
std::string ComposedPcm(const TLessonRecord& lesson) {
  std::string pcm;
  int32_t position = lesson.AudioStart;
  for (int32_t k = 1; k <= lesson.SentenceCount; ++k) {
    const TSentenceRecord* s = LessonSentence(k);
    if (!s || s->Length <= 0) continue;
    if (position < s->Start) {
      std::string gap(static_cast<size_t>(s->Start - position), '\0');
      Form3->Player->ReadAudio(position, gap.data(), static_cast<int>(gap.size()));
      pcm += gap;
    }
    position = s->Start + s->Length;
    const int32_t take = StudyRecordState().SentenceEntries[static_cast<size_t>(k - 1)].ReadSlot;
    Form3->Recorder->SetCurSegNo(take);
    std::string bytes(static_cast<size_t>(Form3->Recorder->SegEnd() - Form3->Recorder->SegStart()), '\0');
    Form3->Recorder->ReadRecording(Form3->Recorder->SegStart(), bytes.data(), static_cast<int32_t>(bytes.size()));
    pcm += bytes;
  }
  return pcm;
}

bool EncodeWithControl(const std::string& pcm, uint32_t rate, const std::string& out) {
  qormp3::TQorMP3Encoder e;
  e.SetOverwritePrompt(false);
  bool ok = e.Created() && e.Open(out) && e.SetInputFormat(1, static_cast<int32_t>(rate), 16) &&
            e.SetOutputFormatVBR(0.25f) && e.SetOutputFormatABR(80000) && e.SetOutputFormatCBR(80000);
  for (size_t at = 0; ok && at < pcm.size(); at += 4096)
    ok = e.Write(pcm.data() + at, static_cast<int32_t>(std::min<size_t>(4096, pcm.size() - at)));
  return e.Close() && ok;
}

}  // namespace

int main() {
  rtl::TManualServices services;
  audio::VirtualAudio().SetStepped(true);
  std::filesystem::remove_all(kDir);
  std::filesystem::create_directories(kDir + "temp");
  ProgramState().AppRootPath = kDir;
  com::SetRegistrationFile(kDir + "classes");
  if (com::FAILED(com::RegisterServer(standin::BuildPath("QORMP3_LIBRARY")))) {
    std::fprintf(stderr, "the encoder control could not be registered\n");
    return 1;
  }
  const std::string book = standin::BuildPath("VIZU_PROGRAM_FOLDER") + "lib/Default.mivo";
  InitLessonDirectory();
  if (!RegisterBookFile(book)) {
    std::fprintf(stderr, "no default book at %s\n", book.c_str());
    return 1;
  }
  const int32_t index = FindLesson(kLessonId);
  StudyState().CurLessonIndex = index;
  if (index == 0 || !LoadLessonData(index)) {
    std::fprintf(stderr, "lesson %d did not load\n", kLessonId);
    return 1;
  }
  TXaudioPlayerThread conversion;
  TForm3 form;
  InitVoiceEngine(kDir + "user.rec", book, "");
  if (!form.Player->Opened() || !form.Recorder->IsOpen()) {
    std::fprintf(stderr, "the voice engine did not open its files\n");
    return 1;
  }

  // A take as long as each sentence, from the virtual microphone.
  const TLessonRecord& lesson = LessonState().BokInfos->GetLesson(index);
  audio::VirtualAudio().SetInputSource(audio::MakeToneSource(220, 5000));
  for (int32_t k = 1; k <= lesson.SentenceCount; ++k) {
    const TSentenceRecord* s = LessonSentence(k);
    if (!s || s->Length <= 0) continue;
    const int32_t segment = AddRecordSegment();
    VoiceState().ImmediateRecordStart = 1;
    StartRecordSegment(segment, 22050 * 60);
    audio::VirtualAudio().LastInput()->Step(s->Length / 4096 + 1);
    FinishRecording();
    services.Drain();
    StudyRecordState().SentenceEntries[static_cast<size_t>(k - 1)].ReadSlot = segment;
  }

  const uint32_t rate = form.Player->Format().nSamplesPerSec;
  const std::string pcm = ComposedPcm(lesson), second = pcm.substr(0, std::min<size_t>(pcm.size(), rate * 2));
  const audio::TWaveFormatEx format = audio::MakePcmFormat(rate);
  if (!audio::WriteWavFile(kDir + "lesson.wav", format, pcm) || !audio::WriteWavFile(kDir + "second.wav", format, second)) {
    std::fprintf(stderr, "the reference WAV files could not be written\n");
    return 1;
  }

  std::vector<TCost> composed, controlSecond, lame, lameSecond;
  bool ok = true, lameOk = true;
  for (int i = 0; i < kRuns && ok && lameOk; ++i) {
    composed.push_back(Measure([&] { ok = conversion.EncodeLessonToMp3(kDir + "composed.mp3", 3) && ok; }));
    controlSecond.push_back(Measure([&] { ok = EncodeWithControl(second, rate, kDir + "second.mp3") && ok; }));
    lame.push_back(Lame(kDir + "lesson.wav", kDir + "lame.mp3", lameOk));
    lameSecond.push_back(Lame(kDir + "second.wav", kDir + "lame-second.mp3", lameOk));
  }
  if (!ok || !lameOk) {
    std::fprintf(stderr, "%s\n", ok ? "the lame command line did not run" : "the composition failed");
    return 1;
  }
  std::string ours, theirs;
  rtl::ReadFileBytes(kDir + "composed.mp3", ours);
  rtl::ReadFileBytes(kDir + "lame.mp3", theirs);

  const TCost c = Least(composed), cs = Least(controlSecond), l = Least(lame), ls = Least(lameSecond);
  const TCost cn = c - cs, ln = l - ls;
  std::printf("lesson %d: %d sentences, %.1f s of PCM at %u Hz mono; least of %d runs per figure\n", kLessonId,
              int{lesson.SentenceCount}, static_cast<double>(pcm.size()) / 2 / rate, rate, kRuns);
  std::printf("composition full: cpu %.3f s, wall %.3f s; one second: cpu %.3f s; net cpu %.3f s\n", c.cpu, c.wall,
              cs.cpu, cn.cpu);
  std::printf("lame        full: cpu %.3f s, wall %.3f s; one second: cpu %.3f s; net cpu %.3f s\n", l.cpu, l.wall,
              ls.cpu, ln.cpu);
  std::printf("output byte-identical to lame's: %s (%zu bytes)\n", !ours.empty() && ours == theirs ? "yes" : "NO",
              ours.size());
  std::printf("CPU, composition / lame (project / reference, lower is better): %.3f\n", cn.cpu / ln.cpu);
  StudyState().CurLessonIndex = 0;
  return 0;
}
