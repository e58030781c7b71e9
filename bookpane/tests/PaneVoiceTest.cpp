// The panes' voice engine: opened by the first pane's activation on the virtual
// card, its notifications handed in order to the pane that bound it, handed on to
// the other pane when that one closes, and freed by the last one after compacting.
#include <gtest/gtest.h>

#include <QEvent>
#include <QWidget>

#include <vector>

#include "Book.h"
#include "Drill.h"
#include "PaneTestSupport.h"
#include "PaneVoice.h"
#include "audio/VirtualAudio.h"
#include "audio/WavFile.h"
#include "foundation/AppGlobals.h"
#include "net/Cookies.h"
#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"
#include "vcl/Forms.h"
#include "study/StudyState.h"
#include "voice/VizuVoiceControl.h"

using bookpane_test::TPane;

namespace {

// What a pane's handler was given: the message, on which thread, the block's first sample.
struct TSeen {
  uint32_t message;
  bool mainThread;
  int16_t first;
};

class PaneVoiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vcl::Application().Initialize(); }
  void SetUp() override {
    net::SetCookieFilePath(host_.Path() + "/cookies.txt");
    audio::VirtualAudio().SetStepped(true);
    audio::VirtualAudio().SetKeepPlayed(true);
    folder = host_.Path() + "/";
  }
  void TearDown() override { net::SetCookieFilePath(""); }

  // A book's audio: 3 s of a tone at 22050 Hz.
  std::string Book(const std::string& name) {
    std::vector<int16_t> s(22050 * 3);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>((i / 20) % 2 ? 4000 : -4000);
    const std::string path = folder + name;
    EXPECT_TRUE(rtl::WriteFileBytes(path, audio::MakeWavBytes(audio::MakePcmFormat(22050), audio::SamplesToBytes(s))));
    return path;
  }
  // The microphone gives buffer k (from 1) filled with the value k.
  void CountingMicrophone() {
    audio::VirtualAudio().SetInputSource(audio::MakeFunctionSource([n = 0](int16_t* s, size_t frames, const audio::TWaveFormatEx&) mutable {
      ++n;
      std::fill(s, s + frames, static_cast<int16_t>(n));
    }));
  }
  void Watch(TPane& pane, std::vector<TSeen>& into) {
    pane.Form().OnAppMessage = [&into](const rtl::TMsg& m) {
      int16_t first = 0;
      if (m.message == vizu::MM_WIM_DATA) first = reinterpret_cast<const int16_t*>(reinterpret_cast<const audio::TWaveHdr*>(m.lParam)->lpData)[0];
      into.push_back({m.message, rtl::IsMainThread(), first});
    };
  }
  static int Count(const std::vector<TSeen>& seen, uint32_t message) {
    int n = 0;
    for (const auto& s : seen) n += s.message == message;
    return n;
  }

  standin::TTempFolder host_;
  standin::TTempFolder tmp_;
  standin::TUserFoldersScope tmpDir_{tmp_.Path()};
  rtl::TInstalledCopy<audio::TVirtualAudio> virtualAudio_;
  rtl::TManualServices services_;
  std::string folder;
};

}  // namespace

TEST_F(PaneVoiceTest, ActivationOpensTheEngineOnANewRecordingFileAtTheFoldersRate) {
  // In a temporary work folder the pane's file is its own (11025 Hz); in the
  // program's folder a new file is made at the program's rate.
  for (const bool programFolder : {false, true}) {
    if (programFolder) {
      ASSERT_TRUE(rtl::ForceDirectories(folder + "LIB"));
      ASSERT_TRUE(rtl::WriteFileBytes(folder + "LIB/DefaultTitle.mivo", "t"));
    }
    TPane pane(folder);
    const std::string work = pane.State().WorkFolder;
    EXPECT_EQ(rtl::SamePath(work, folder), programFolder) << work;
    vizu::TForm3* form = bookpane::PaneVoice().Form();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Profile.PlayStartDelay, 100);
    ASSERT_TRUE(form->Recorder->IsOpen());
    std::string file;
    ASSERT_TRUE(rtl::ReadFileBytes(work + "User/user.mivo", file));
    ASSERT_EQ(file.size(), 44u);
    EXPECT_EQ(rtl::GetI32(file.data() + 24), programFolder ? 22050 : 11025);
    EXPECT_EQ(file.substr(40, 4), "DATA");
    EXPECT_EQ(rtl::FileSize(work + "User/user.mivos"), 4);
    // The recorder's own input captures from the start, four buffers queued.
    auto mic = audio::VirtualAudio().LastInput();
    ASSERT_TRUE(mic && !mic->Closed());
    EXPECT_EQ(mic->Queued(), 4u);
    pane.Close();
    EXPECT_EQ(bookpane::PaneVoice().Form(), nullptr);
    EXPECT_TRUE(mic->Closed());
  }
}

TEST_F(PaneVoiceTest, TheEngineReportsInOrderToThePaneThatBoundItAndClosingItHandsTheEngineToTheOther) {
  const std::string bookA = Book("a.wav"), bookB = Book("b.wav");
  CountingMicrophone();
  TPane a(folder);
  auto mic = audio::VirtualAudio().LastInput();
  TPane b(folder);
  std::vector<TSeen> seenA, seenB;
  Watch(a, seenA);
  Watch(b, seenB);
  auto& voice = bookpane::PaneVoice();
  a.Form().Enter([&] { a.Form().RepointVoiceEngine(bookA); });
  b.Form().Enter([&] { b.Form().RepointVoiceEngine(bookB); });
  EXPECT_EQ(voice.Owner(), &b.Form());
  EXPECT_EQ(voice.PlayFile(), bookB);

  // Captured on the device's thread, handed over on the main thread in order.
  mic->Step(3);
  EXPECT_TRUE(seenB.empty()) << "nothing is handed over on the device's thread";
  services_.Drain();
  ASSERT_EQ(Count(seenB, vizu::MM_WIM_DATA), 3);
  for (size_t i = 0; i < seenB.size(); ++i) {
    EXPECT_TRUE(seenB[i].mainThread);
    EXPECT_EQ(seenB[i].first, static_cast<int16_t>(i + 1));
  }
  EXPECT_TRUE(seenA.empty());

  // A plays its own book: the player is taken back for it.
  a.Form().Enter([&] { a.Form().PlayBookRange(0, 40000); });
  EXPECT_EQ(voice.Owner(), &a.Form());
  EXPECT_EQ(voice.PlayFile(), bookA);
  auto out = audio::VirtualAudio().LastOutput();
  services_.Advance(99);
  EXPECT_EQ(out->Queued(), 0u);
  services_.Advance(1);
  EXPECT_EQ(out->Queued(), 6u);
  vizu::StopAllPlayback();

  // B takes it again and closes: the engine stays, for A and A's book.
  b.Form().Enter([&] { b.Form().RepointVoiceEngine(bookB); });
  b.Close();
  ASSERT_NE(voice.Form(), nullptr);
  EXPECT_TRUE(voice.Form()->Recorder->IsOpen());
  EXPECT_EQ(voice.Owner(), &a.Form());
  EXPECT_EQ(voice.PlayFile(), bookA);
  seenA.clear();
  seenB.clear();
  mic->Step(2);
  services_.Drain();
  EXPECT_EQ(Count(seenA, vizu::MM_WIM_DATA), 2);
  EXPECT_TRUE(seenB.empty()) << "the closed pane still gets the engine's messages";

  a.Close();
  EXPECT_EQ(voice.Form(), nullptr);
}

TEST_F(PaneVoiceTest, TheLastPaneCompactsTheRecordingFileBeforeTheEngineGoes) {
  TPane pane(folder);
  const std::string file = pane.State().WorkFolder + "User/user.mivo";
  vizu::TForm3* form = bookpane::PaneVoice().Form();
  ASSERT_NE(form, nullptr);
  // A take that the index no longer lists, after many takes.
  audio::VirtualAudio().SetInputSource(audio::MakeToneSource(300, 3000));
  auto mic = audio::VirtualAudio().LastInput();
  pane.Form().Enter([&] {
    const int32_t segment = vizu::AddRecordSegment();
    vizu::VoiceState().ImmediateRecordStart = 1;
    vizu::StartRecordSegment(segment, 4096);
    for (int n = 0; n < 40 && vizu::IsRecording(); ++n) {
      mic->Step(1);
      services_.Advance(10);
    }
    ASSERT_FALSE(vizu::IsRecording());
    form->Recorder->ClearSegment(segment);
    vizu::UserSettings().RecordingCount = 101;
  });
  ASSERT_GT(rtl::FileSize(file), 44);
  // The message panel stands over the pane while the file is compacted, the study
  // panels taking no clicks.
  struct TMsgSpy : QObject {
    std::string File;
    QWidget* Panel1 = nullptr;
    std::vector<std::string> Seen;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent)
        Seen.push_back(std::string(e->type() == QEvent::ShowToParent ? "shown " : "hidden ") +
                       std::to_string(rtl::FileSize(File)) + (Panel1->isEnabled() ? " panels on" : " panels off"));
      return false;
    }
  } msg;
  msg.File = file;
  msg.Panel1 = pane.Form().Window()->findChild<QWidget*>("Panel_1");
  ASSERT_TRUE(msg.Panel1);
  const std::string before = std::to_string(rtl::FileSize(file));
  pane.Form().Panel_Msg()->installEventFilter(&msg);
  const uint64_t closing = services_.TickMs();
  pane.Close();
  EXPECT_EQ(msg.Seen, (std::vector<std::string>{"shown " + before + " panels on", "hidden 44 panels off"}));
  EXPECT_EQ(bookpane::PaneVoice().Form(), nullptr);
  // The devices' last messages had four seconds to run out first.
  EXPECT_GE(services_.TickMs() - closing, 4000u);
  std::string header;
  ASSERT_TRUE(rtl::ReadFileBytes(file, header));
  ASSERT_EQ(header.size(), 44u);
  EXPECT_EQ(rtl::GetI32(header.data() + 36), 0);
  EXPECT_EQ(header.substr(40, 4), "DATA");
  EXPECT_EQ(pane.State().UserSettings.RecordingCount, 0);
}

// A pane taking the recorder while another pane's drill records: the other's take
// ends there, kept in its segment and counted, its follow-reading stops with
// "录音已开始......" gone, and what the devices raise from then on reaches the pane that took it.
TEST_F(PaneVoiceTest, APaneTakingTheRecorderStopsTheOthersTakeKeptAndItsDrillStopped) {
  const std::string bookA = Book("a.wav"), bookB = Book("b.wav");
  CountingMicrophone();
  TPane a(folder);
  auto mic = audio::VirtualAudio().LastInput();
  TPane b(folder);
  a.Form().Enter([&] { a.Form().RepointVoiceEngine(bookA); });
  b.Form().Enter([&] { b.Form().RepointVoiceEngine(bookB); });
  bookpane::TDrill& drillA = a.Form().Drill();
  bookpane::TDrill& drillB = b.Form().Drill();
  // Each pane's take has its segment before any take runs, as a lesson's slots are.
  int32_t segment = 0, segmentB = 0;
  b.Form().Enter([&] { segmentB = drillB.Voice.AddRecordSegment(); });
  a.Form().Enter([&] {
    // Follow-reading waits for the learner's take of a sentence.
    vizu::StudyState().StudyMode = 2;
    vizu::StudyState().PlayState = 1;
    segment = drillA.Voice.AddRecordSegment();
    drillA.Running = 1;
    drillA.CaptureMode = 1;
    drillA.Voice.RecordImmediately();
    drillA.Voice.StartRecordSegment(segment, 1000000);
  });
  ASSERT_GT(segment, 0);
  mic->Step(3);
  services_.Drain();
  ASSERT_EQ(drillA.Labels.MemoHint_2, rtl::Gbk("录音已开始......"));
  const int32_t takes = a.State().UserSettings.RecordingCount;

  std::vector<TSeen> seenA, seenB;
  Watch(a, seenA);
  Watch(b, seenB);
  b.Form().Enter([&] { drillB.Voice.StartRecordSegment(segmentB, 1000000); });
  EXPECT_EQ(bookpane::PaneVoice().Owner(), &b.Form());
  EXPECT_TRUE(drillA.Labels.MemoHint_2.empty());
  EXPECT_FALSE(drillA.Timer2Enabled());
  EXPECT_EQ(drillA.CaptureMode, 0);
  EXPECT_EQ(drillA.Running, 0);
  EXPECT_EQ(a.State().UserSettings.RecordingCount, takes + 1);
  seenA.clear();
  mic->Step(2);
  services_.Drain();
  EXPECT_TRUE(seenA.empty());
  EXPECT_EQ(Count(seenB, vizu::MM_WIM_DATA), 2);
  b.Close();
  a.Form().Enter([&] {
    EXPECT_TRUE(vizu::RecordingExists(segment));
    EXPECT_GT(vizu::VoiceState().ScoreSegmentDuration, 0);
  });
  a.Close();
}
