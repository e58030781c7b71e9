// Follow-reading in the pane: from the end of a learner's 5 s take to its score on
// show, against the time one capture buffer of the recorder lasts (4096 bytes at
// 11025 Hz, 186 ms): a ratio below 1 means the score is up before the next buffer
// would have come in. The pane is made as a page makes it, on the stepped virtual
// card, with the default book's first lesson open; one real take (speech-like sound,
// 5 s, through the recorder) fills the sentence's segment, then each run hands the
// pane the take's end again and times it until LblScore_2 shows the score. Median
// wall time.
//
//   PaneFollowBench [runs]
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchClocks.h"
#include "Book.h"
#include "BookControl.h"
#include "Drill.h"
#include "PaneChrome.h"
#include "PcmFixtures.h"
#include "audio/VirtualAudio.h"
#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/StudyRecord.h"
#include "bookpane/KelMivoBookLib.h"
#include "com/Com.h"
#include "com/ControlView.h"
#include "rtl/Installed.h"
#include "rtl/Paths.h"
#include "study/StudyState.h"
#include "voice/VizuVoiceControl.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"
#include "vcl/Forms.h"

namespace {

constexpr double kBufferSeconds = 4096.0 / 2 / 11025;
constexpr double kTakeSeconds = 5.0;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int Fail(const char* what) {
  std::fprintf(stderr, "PaneFollowBench: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  vcl::Application().Initialize();
  rtl::TInstalledCopy<audio::TVirtualAudio> virtualAudio;
  rtl::TManualServices services;
  audio::VirtualAudio().SetStepped(true);
  audio::VirtualAudio().SetInputSource(audio::MakeSilenceSource());

  // A host folder the pane takes as its work folder.
  standin::TTempFolder host;
  const std::string folder = host.Path() + "/";
  rtl::ForceDirectories(folder + "LIB");
  rtl::ForceDirectories(folder + "User");
  std::ofstream(folder + "LIB/DefaultTitle.mivo") << "t";

  kelmivobook::IActiveForm_Mivo* pane = nullptr;
  com::IControlView* view = nullptr;
  if (bookpane::CreateBookControl(com::Host(), folder, folder, nullptr, kelmivobook::IID_IActiveForm_Mivo,
                                  reinterpret_cast<void**>(&pane)) != com::S_OK ||
      pane->QueryInterface(com::IID_IControlView, reinterpret_cast<void**>(&view)) != com::S_OK)
    return Fail("the pane was not made");
  view->AttachTo(nullptr);
  view->Activate();
  bookpane::TBook& book = bookpane::FormOf(*pane);
  bookpane::TDrill& drill = book.Drill();
  std::vector<uint32_t> seen;
  book.OnAppMessage = [&](const rtl::TMsg& m) { seen.push_back(m.message); };
  bool opened = false;
  book.Enter([&] {
    vizu::InitLessonDirectory();
    vizu::CreateStudyRecord(book.State().UserBase + ".EHR");
    if (!vizu::RegisterBookFile(rtl::ExecutableFolder() + "lib/Default.mivo")) return;
    vizu::StudyState().CurLessonIndex = 1;
    opened = book.EnterCurBok(0);
    const int32_t count = vizu::LessonState().BokInfos->GetLesson(1).SentenceCount;
    for (int32_t n = 1; n <= count; ++n) vizu::StudyRecordState().SentenceEntries[static_cast<size_t>(n - 1)].FirstItem1 = 1;
  });
  if (!opened) return Fail("the default book's first lesson did not open (build vizu_program_folder)");

  auto count = [&](uint32_t message) { return std::count(seen.begin(), seen.end(), message); };
  // The card steps block by block on the manual clock: no real time passes for the audio.
  auto playUntil = [&](uint32_t message) {
    for (int n = 0; n < 20000 && count(message) == 0; ++n) {
      services.Advance(10);
      for (audio::TVirtualDevice& device : audio::VirtualAudio().Devices())
        if (!device.Closed()) device.Step(1);
      services.Drain();
    }
    return count(message) > 0;
  };

  // The lesson's longest sentence is heard (a take may last twice its model), then
  // the learner speaks for 5 s.
  book.Enter([&] {
    vizu::StudyState().StudyMode = 2;
    drill.Switches.AutoFollow = 0;
    int32_t longest = 1;
    const int32_t sentences = vizu::LessonState().BokInfos->GetLesson(1).SentenceCount;
    for (int32_t n = 1; n <= sentences; ++n)
      if (vizu::LessonSentence(n)->Length > vizu::LessonSentence(longest)->Length) longest = n;
    drill.FollowCursor = longest - 1;
    drill.ImgStart_2Click(true);
  });
  if (!playUntil(bookpane::kMsgPlayDone)) return Fail("the model sentence never ended");
  const std::string pcm = voice::testing::SpeechLike(kTakeSeconds, 7);
  std::vector<int16_t> speech(pcm.size() / 2);
  std::memcpy(speech.data(), pcm.data(), speech.size() * 2);
  // A voiced hum under the syllables keeps the learner speaking through their gaps:
  // the take lasts the whole 5 s instead of ending at the first pause past the
  // model's length.
  for (size_t i = 0; i < speech.size(); ++i)
    speech[i] = static_cast<int16_t>(std::clamp(speech[i] + 3000.0 * std::sin(2 * 3.14159265 * 140 * i / voice::testing::Rate),
                                                -32768.0, 32767.0));
  audio::VirtualAudio().SetInputSource(audio::MakeSampleSource(std::move(speech), voice::testing::Rate));
  if (!playUntil(bookpane::kMsgRecordEnded)) return Fail("the take never ended");
  if (drill.LastScore < 0) return Fail("the take was not scored");
  double takeSeconds = 0;
  book.Enter([&] { takeSeconds = drill.Voice.SegmentSeconds(drill.CurrentSegment); });

  // Each run: the take's end again, timed until the score is on show.
  QLabel* label = book.Chrome().Find<QLabel>("LblScore_2");
  if (!label) return Fail("no LblScore_2");
  std::vector<double> took;
  for (int i = 0; i < runs; ++i) {
    book.Enter([&] {
      drill.Voice.StopRecordingPlayback();
      drill.Voice.StopAllPlayback();
      vizu::StudyState().PlayState = 1;
    });
    label->clear();
    drill.Voice.RecState->store(2);
    const double t0 = bench::WallSeconds();
    book.AppMessage(drill.RecorderWindow, bookpane::kMsgRecordEnded, 0, 0);
    const double t1 = bench::WallSeconds();
    if (!label->text().contains(QString::number(drill.LastScore))) return Fail("the score was not shown");
    took.push_back(t1 - t0);
  }
  const double median = Median(took);
  std::printf("take of %.2f s (score %d): end to score shown %.2f ms, one capture buffer %.1f ms, ratio %.3f\n",
              takeSeconds, drill.LastScore, median * 1e3,
              kBufferSeconds * 1e3, median / kBufferSeconds);
  book.Enter([&] {
    vizu::FreeLessonData(vizu::StudyState().CurLessonIndex);
    vizu::StudyState().CurLessonIndex = 0;
  });
  view->Close();
  view->Release();
  pane->Release();
  return 0;
}
