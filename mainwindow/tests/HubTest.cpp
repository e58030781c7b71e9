// The message hub on the real voice engine (stepped virtual sound card) with an open
// lesson: which messages count, what each step plays next, and how the devices'
// messages reach the main thread.
#include <QLabel>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

#include "../../book/tests/page/PageTestSupport.h"
#include "book/WavChart.h"
#include "book/WavChartBox.h"
#include "foundation/HttpThreads.h"
#include "foundation/VekButton.h"
#include "audio/VirtualAudio.h"
#include "mainwindow/OperationBar.h"
#include "mainwindow/Classroom.h"
#include "mainwindow/Form1.h"
#include "mainwindow/LinkDispatcher.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/PageLesson.h"
#include "mainwindow/HomeworkPanel.h"
#include "mainwindow/LinkHandover.h"
#include "mainwindow/MessageHub.h"
#include "mainwindow/WholeTextModes.h"
#include "mainwindow/ReadingModes.h"
#include "rtl/Paths.h"
#include "foundation/AppGlobals.h"
#include "testing/AllocationWatch.h"
#include "testing/QtLoop.h"
#include "transport/AudioSettings.h"
#include "vcl/Forms.h"
#include "voice/VoiceMessages.h"

using namespace vizu;

namespace {

// The classroom's mix as a device's thread reaches it: the kind of the last block.
class TMixFrame : public TAbsentClassroomFrame {
 public:
  void MixLessonAudio(const int16_t*, int, int kind) override {
    LastKind = kind;
    ++Blocks;
  }
  std::atomic<int> LastKind{-100}, Blocks{0};
};

struct TApplicationReady {
  TApplicationReady() { vcl::Application().Initialize(); }
};

class HubTest : public ::testing::Test {
 protected:
  HubTest() {
    TStudyState& s = StudyState();
    s.PlayState = 0;
    s.PausedByUser = false;
    s.CurSentencePos = -1;
    InitWavChart(Model(), form.Reading().WavChart1_2->View, kPageBlue, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    InitWavChart(Learner(), form.Reading().WavChart2_2->View, kPageBlue, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  ~HubTest() override {
    PageViewState().WavCharts = {};
    UserSettings() = savedSettings;
    ProcessQueued();
    // Activating the window logs the machine in; that transfer ends while its window
    // and services are still there, or its end would land in a later test.
    EXPECT_TRUE(lesson.Services().RunUntil([] { return THttpThread::LiveThreads() == 0; }));
  }

  static TWavChartState& Model() { return PageViewState().WavCharts[0]; }
  static TWavChartState& Learner() { return PageViewState().WavCharts[1]; }
  static rtl::HWND Player() { return Form3->Player->Handle(); }
  static rtl::HWND Recorder() { return Form3->Recorder->Handle(); }

  void Send(uint32_t message, rtl::HWND from) {
    rtl::TMsg msg{from, message, 0, 0};
    bool handled = false;
    form.Hub().AppMessage(msg, handled);
  }
  // As a device calls in: from a thread of its own, with a header it reuses after.
  void SendFromDevice(const std::vector<rtl::TMsg>& messages) {
    std::thread device([&] {
      for (rtl::TMsg msg : messages) {
        bool handled = false;
        form.Hub().AppMessage(msg, handled);
      }
    });
    device.join();
  }
  void ProcessQueued() { lesson.Services().Drain(); }
  // A block of 2048 samples of one value, as a device hands it over; the device reuses it.
  struct TDeviceBlock {
    explicit TDeviceBlock(int16_t value) : Samples(2048, value) {
      Header.lpData = reinterpret_cast<char*>(Samples.data());
      Header.dwBytesRecorded = Header.dwBufferLength = 4096;
    }
    TDeviceBlock(const TDeviceBlock&) = delete;
    TDeviceBlock& operator=(const TDeviceBlock&) = delete;
    rtl::LPARAM LParam() { return reinterpret_cast<rtl::LPARAM>(&Header); }
    std::vector<int16_t> Samples;
    audio::TWaveHdr Header;
  };

  TApplicationReady app;
  pagetest::TOpenLesson lesson{pagetest::FlowingLesson({{1, 0, "One.", "一"}, {1, 0, "Two.", "二"}})};
  pagetest::TVoiceEngine engine;
  TUserSettings savedSettings = UserSettings();
  TForm1 form;
};

TEST_F(HubTest, OnlyThePlayersAndRecordersMessagesCountAndStoppedSilencesThem) {
  // Mode 0 answers a play end with the next take and the ring's timer.
  struct TCase {
    const char* name;
    bool foreign;
    uint8_t playState;
    bool handled;
  };
  for (const TCase& c : {TCase{"foreign window", true, 0, false}, {"stopped", false, 10, false},
                         {"player, running", false, 0, true}}) {
    StudyState().StudyMode = 0;
    StudyState().PlayState = c.playState;
    form.Lesson().Timer8.SetEnabled(false);
    Send(MM_PLAY_DONE, c.foreign ? Player() + Recorder() + 1 : Player());
    EXPECT_EQ(form.Lesson().Timer8.Enabled(), c.handled) << c.name;
    FinishRecording();
    ProcessQueued();
  }
  // A take's start in role play moves the cycle on, unless stopped.
  for (const TCase& c : {TCase{"foreign window", true, 0, false}, {"stopped", false, 10, false},
                         {"recorder, running", false, 0, true}}) {
    StudyState().StudyMode = 6;
    StudyState().PlayState = c.playState;
    StudyState().LearnerWaveFeed = 0;
    SendFromDevice({rtl::TMsg{c.foreign ? Player() + Recorder() + 1 : Recorder(), MM_REC_START, 0, 0}});
    ProcessQueued();
    EXPECT_EQ(GetPlayState(), c.handled ? 2 : c.playState) << c.name;
    EXPECT_EQ(StudyState().LearnerWaveFeed, c.handled ? 2 : 0) << c.name;
  }
}

TEST_F(HubTest, ATakeEndsOnce) {
  StudyState().StudyMode = 12;
  UserSettings().RecordingCount = 7;
  Form3->Recorder->RecState = 2;
  Send(MM_REC_DONE, Recorder());
  EXPECT_EQ(Form3->Recorder->RecState, 3);
  EXPECT_EQ(UserSettings().RecordingCount, 8);
  EXPECT_EQ(form.PageLesson().Label_Record->text(), QString::fromUtf8("录音已经结束"));

  form.PageLesson().Label_Record->clear();
  Send(MM_REC_DONE, Recorder());
  EXPECT_EQ(UserSettings().RecordingCount, 8);
  EXPECT_TRUE(form.PageLesson().Label_Record->text().isEmpty());
}

TEST_F(HubTest, FollowReadingWaitsForACharteredModel) {
  StudyState().StudyMode = 2;
  UserSettings().ReadingMode2 = 1;
  StudyState().CurSentencePos = 100000;
  StudyState().NextBoundaryPos = 140000;
  Send(MM_PLAY_DONE, Player());
  EXPECT_FALSE(form.Lesson().Timer8.Enabled());
  EXPECT_EQ(GetPlayState(), 0);

  // Once the model sentence was charted, its silent turn follows.
  const std::vector<int16_t> block(2048, 1000);
  AddWavChartSamples(Model(), block.data(), 2048, 2);
  Send(MM_PLAY_DONE, Player());
  EXPECT_TRUE(form.Lesson().Timer8.Enabled());
  EXPECT_EQ(GetPlayState(), 1);
  EXPECT_EQ(Form3->Player->StartPos(), 80000);
  EXPECT_EQ(Form3->Player->EndPos(), 140000);
  EXPECT_TRUE(Form3->Player->Muted);
}

// The bar's reading switches are the flags the play cycle reads: mode 2's variant
// switch makes the model's second turn the learner's silent one.
TEST_F(HubTest, ReadingSwitchesSetWhatThePlayCycleReads) {
  StudyState().StudyMode = 2;
  form.Reading().Vek_Reading_Mode_2Click();
  EXPECT_EQ(UserSettings().ReadingMode2, 1);
  SetPlayState(0);  // the model's turn
  StudyState().CurSentencePos = 100000;
  StudyState().NextBoundaryPos = 140000;
  const std::vector<int16_t> block(2048, 1000);
  AddWavChartSamples(Model(), block.data(), 2048, 2);
  Send(MM_PLAY_DONE, Player());
  EXPECT_TRUE(Form3->Player->Muted);

  auto& u = UserSettings();
  const struct {
    int mode;
    bool ring;
    uint8_t& flag;
  } switches[] = {{2, true, u.ReadingRing2},   {6, false, u.ReadingMode6}, {6, true, u.ReadingRing6},
                  {7, false, u.ReadingMode7},  {7, true, u.ReadingRing7},  {8, false, u.ReadingMode8},
                  {8, true, u.ReadingRing8},   {12, true, form.OpBar().OperationRing12}};
  for (const auto& sw : switches) {
    SCOPED_TRACE(sw.mode);
    StudyState().StudyMode = sw.mode;
    for (const uint8_t expected : {1, 0}) {
      sw.ring ? form.OpBar().Vek_Reading_RingClick(sw.mode) : form.WholeText().Vek_Reading_ModeClick(sw.mode);
      EXPECT_EQ(sw.flag, expected);
    }
  }
}

TEST_F(HubTest, RepeatingASentenceTwiceTakesFourPlayEnds) {
  TStudyState& s = StudyState();
  s.StudyMode = 1;
  UserSettings().ReadingMode1 = 1;
  UserSettings().RepeatTimes = 2;
  s.PlayRangeStart = 0;
  s.PlayRangeEnd = 300000;
  s.RepeatStart = 100000;
  s.RepeatEnd = 150000;
  s.RepeatCount = 0;
  form.Hub().RepeatSentenceStep();
  EXPECT_EQ(Form3->Player->StartPos(), 100000);
  EXPECT_FALSE(Form3->Player->Muted);

  struct TTurn {
    int32_t start, end;
    bool silent;
  };
  // Silent turns on the odd counts; after the fourth end, on from the sentence's end.
  const TTurn turns[] = {{75000, 150000, true}, {100000, 150000, false}, {75000, 150000, true},
                         {150000, 300000, false}};
  for (size_t k = 0; k < std::size(turns); ++k) {
    Send(MM_PLAY_DONE, Player());
    EXPECT_EQ(Form3->Player->StartPos(), turns[k].start) << k;
    EXPECT_EQ(Form3->Player->EndPos(), turns[k].end) << k;
    EXPECT_EQ(static_cast<bool>(Form3->Player->Muted), turns[k].silent) << k;
  }
  EXPECT_EQ(s.RepeatStart, 0);
  EXPECT_EQ(s.RepeatCount, 0);
  EXPECT_EQ(s.CurSentencePos, -1);

  // The end of the range ends the run.
  s.PlayingFlag = true;
  form.Reading().Timer1.SetEnabled(true);
  Send(MM_PLAY_DONE, Player());
  EXPECT_FALSE(s.PlayingFlag);
  EXPECT_FALSE(form.Reading().Timer1.Enabled());
}

TEST_F(HubTest, AWholeTextRunGoesToTheNextSentenceWithAudioThenEnds) {
  TStudyState& s = StudyState();
  s.StudyMode = 7;
  s.CurStudyEntry = 0;
  // Entry 1 has no text item; entry 2's item holds its audio.
  TTextItem item;
  item.Start = 120000;
  item.Length = 30000;
  PageViewState().TextItems[0] = {item};
  auto& entries = StudyRecordState().SentenceEntries;
  entries[0].FirstItem1 = 0;
  entries[1].FirstItem1 = 1;
  entries[1].ReadSlot = 9;
  form.Homework().Button_Homework_Start->setEnabled(false);

  s.PlayState = 2;  // the silent turn after a sentence ended
  Send(MM_PLAY_DONE, Player());
  EXPECT_EQ(s.CurStudyEntry, 2);
  EXPECT_EQ(s.CurRecordSlot, 9);
  EXPECT_EQ(GetPlayState(), 1);
  EXPECT_EQ(Form3->Player->StartPos(), 120000);
  EXPECT_EQ(Form3->Player->EndPos(), 150000);
  EXPECT_TRUE(form.WholeText().Timer7.Enabled());

  s.PlayState = 2;
  Send(MM_PLAY_DONE, Player());
  EXPECT_EQ(GetPlayState(), 10);
  EXPECT_TRUE(s.PausedByUser);
  EXPECT_EQ(s.CurSentencePos, -1);
  EXPECT_FALSE(form.WholeText().Timer7.Enabled());
  EXPECT_TRUE(form.Homework().Button_Homework_Start->isEnabled());
  EXPECT_FALSE(form.Homework().Button_Homework_Stop->isEnabled());
  PageViewState().TextItems[0].clear();
}

TEST_F(HubTest, ATakeStartsTheSecondTracksPartUnderTheSentence) {
  TLessonRecord& record = LessonState().BokInfos->GetLesson(1);
  record.AudioStart = 1000;
  record.AudioLength = 100000;
  record.Flags = 200000;    // the second track's start
  record.PageFlags = 50000;  // and length
  for (uint8_t mode : {2, 7}) {
    TStudyState& s = StudyState();
    s.StudyMode = mode;
    s.PlayState = 1;
    s.SongMusic2 = s.SongMusic7 = 1;
    s.CurSentencePos = 21000;
    s.NextBoundaryPos = 41000;
    StopAllPlayback();
    SendFromDevice({rtl::TMsg{Recorder(), MM_REC_START, 0, 0}});
    ProcessQueued();
    EXPECT_EQ(Form3->Player->StartPos(), 210000) << int{mode};
    EXPECT_EQ(Form3->Player->EndPos(), 220000) << int{mode};
  }
}

TEST_F(HubTest, DeviceMessagesReachTheMainThreadInOrderWithACopyOfTheirBlock) {
  StudyState().StudyMode = 2;
  StudyState().PlayState = 1;
  StudyState().LearnerWaveFeed = 1;
  TDeviceBlock block(16000);
  SendFromDevice(
      {{Recorder(), MM_REC_START, 0, 0}, {Recorder(), MM_REC_WAIT, 0, 0}, {Recorder(), MM_WIM_DATA, 0, block.LParam()}});
  // The device reuses its buffer; nothing has run yet.
  std::fill(block.Samples.begin(), block.Samples.end(), 0);
  EXPECT_EQ(StudyState().LearnerWaveFeed, 1);
  EXPECT_TRUE(form.Reading().MemoHint_2->text().isEmpty());

  ProcessQueued();
  EXPECT_EQ(form.Reading().MemoHint_2->text(), QString::fromUtf8("录音已开始....... "));
  EXPECT_EQ(StudyState().LearnerWaveFeed, 2);
  // The block came after the take's start cleared the chart, as it was sent.
  const std::vector<TChartPoint>* points = GetWavChartSeries(Learner());
  ASSERT_NE(points, nullptr);
  double highest = 0;
  for (const TChartPoint& p : *points) highest = std::max(highest, p.Y);
  EXPECT_EQ(highest, 16000 * 100 / 32767);
}

// The device half runs beside the main thread: it hands the classroom the position scale
// copied when the range started, never the main thread's own, which may change meanwhile.
TEST_F(HubTest, TheClassroomHearsTheLessonAtThePositionScaleItsRangeStartedWith) {
  TMixFrame frame;
  rtl::TInstallScope<IClassroomFrame> frameScope{frame};
  Form3->Player->SetOnNotify([this](rtl::TMsg& msg, bool& handled) { form.Hub().AppMessage(msg, handled); });
  StudyState().StudyMode = 1;
  const int32_t before = VoiceState().PositionScale;
  // Each range starts with the value the last one ended with.
  for (const int32_t scale : {before + 5, before}) {
    PlayWavRange(0, 100000);
    lesson.Services().Advance(200);  // the player starts
    VoiceState().PositionScale = scale;
    const int blocks = frame.Blocks;
    for (audio::TVirtualDevice& device : audio::VirtualAudio().Devices())
      if (!device.IsInput() && !device.Closed()) device.Step(1);
    EXPECT_GT(frame.Blocks, blocks);
    EXPECT_EQ(frame.LastKind, scale == before ? before + 5 : before) << scale;
  }
  StopAllPlayback();
  Form3->Player->SetOnNotify(nullptr);
  VoiceState().PositionScale = before;
}

// A device's thread waits for the hub: its half allocates nothing, whatever the block.
// Behind a busy main thread the slots made with the window fill up and further blocks
// are dropped, but a take's start still reaches the main thread.
TEST_F(HubTest, TheDeviceHalfAllocatesNothingAndKeepsATakesStartWhenTheSlotsAreFull) {
  StudyState().StudyMode = 2;
  StudyState().PlayState = 1;
  StudyState().LearnerWaveFeed = 2;
  TDeviceBlock block(16000);
  std::vector<rtl::TMsg> messages;
  for (size_t i = 0; i < 2 * TMessageHub::kHubSlots; ++i)
    for (const rtl::TMsg& m : {rtl::TMsg{Player(), MM_WOM_DONE, 0, block.LParam()},
                               rtl::TMsg{Recorder(), MM_WIM_DATA, 0, block.LParam()}, rtl::TMsg{Recorder(), MM_REC_WAIT, 0, 0}})
      messages.push_back(m);
  messages.push_back({Recorder(), MM_REC_START, 0, 0});
  int allocations = -1;
  std::thread device([&] {
    standin::TAllocationWatch watch;
    for (rtl::TMsg msg : messages) {
      bool handled = false;
      form.Hub().AppMessage(msg, handled);
    }
    allocations = watch.Count();
  });
  device.join();
  EXPECT_EQ(allocations, 0);
  ProcessQueued();
  EXPECT_EQ(form.Reading().MemoHint_2->text(), QString::fromUtf8("录音已开始......"));
  EXPECT_EQ(StudyState().LearnerWaveFeed, 2);
}

TEST_F(HubTest, WorkQueuedForAWindowThatWentIsDropped) {
  StudyState().StudyMode = 2;
  auto window = std::make_unique<TForm1>();
  std::thread device([&] {
    rtl::TMsg msg{Recorder(), MM_REC_WAIT, 0, 0};
    bool handled = false;
    window->Hub().AppMessage(msg, handled);
  });
  device.join();
  window.reset();
  ProcessQueued();
  EXPECT_TRUE(form.Reading().MemoHint_2->text().isEmpty());
}

// What a desktop browser runs for any page's link: a second start with that link,
// handed over the real socket. It may open books, pages and the log-in; what would
// lose or change the learner's session or data never reaches the dispatcher, also
// when a first start's link waits for the log-in.
TEST_F(HubTest, ALinkFromOutsideOpensButNeverLogsOutOrChanges) {
  rtl::TInstalledCopy<TProgramState> program;
  ProgramState().LoginAccount.UserName = "ann";
  const std::string file = HandoverFilePath(RunningProgramFile());
  const QString name = QStringLiteral("vizu-outside-%1").arg(::getpid());
  TLinkHandoverServer running(name, file);
  int handled = 0;
  running.SetOnLink([&](int32_t kind, const std::string& text) {
    form.HandleLinkHandover(kind, text);
    ++handled;
  });
  ASSERT_FALSE(running.Start({}, [] { return std::string("null"); }));
  struct TCase {
    std::string param, pending;  // pending "" for refused
  } cases[] = {
      {"mivo://client.mivo.example/login/logout/", ""},
      {"mivo://client.mivo.example/logout/", ""},
      {"lmivo://client.mivo.example/login/", ""},
      {"mivo://client.mivo.example/logined/", ""},
      {"mivo://client.mivo.example/homework/set.asp?id=1", ""},
      {"mivo://client.mivo.example/FireWallCode.asp?CodeID=1025", ""},
      {"mivo://www.mivo.example/home/?PanelID=1", "http://www.mivo.example/home/?PanelID=1"},
      {"mivo://client.mivo.example/book/List57.mivo", "http://client.mivo.example/book/List57.mivo"},
      {"mivo://<cddir>/BookList/List1.mivo?CONTENTID=3", "mivo://<cddir>/BookList/List1.mivo?CONTENTID=3"},
  };
  for (const TCase& c : cases) {
    form.PendingLink.clear();
    const int before = handled;
    TLinkHandoverServer second(name, file);
    ASSERT_TRUE(second.Start({c.param}, [] { return std::string("null"); })) << c.param;
    ASSERT_TRUE(standin::LoopUntil([&] { return handled > before; })) << c.param;
    EXPECT_EQ(form.PendingLink, c.pending) << c.param;
    EXPECT_TRUE(form.LinkKeyTail.empty()) << c.param;
  }
  // Log-in keys in a link would log the machine in over the learner's account.
  form.PendingLink.clear();
  TLinkHandoverServer keyed(name, file);
  ASSERT_TRUE(keyed.Start({"mivo://client.mivo.example/book/?key=1&passport=2&nowtime=3"}));
  ASSERT_TRUE(standin::LoopUntil([&] { return handled == static_cast<int>(std::size(cases)) + 1; }));
  EXPECT_TRUE(form.PendingLink.empty());
  EXPECT_TRUE(form.LinkKeyTail.empty());
  EXPECT_TRUE(form.Panel_LogIn->isEnabled());
  // A first start's log-out link, taken once the learner has logged in.
  form.PendingLink = "http://client.mivo.example/login/logout/";
  form.Links().DispatchPendingLink();
  EXPECT_EQ(ProgramState().LoginAccount.UserName, "ann");
  EXPECT_TRUE(form.Panel_LogIn->isHidden());
  running.Close();
  form.hide();
}

TEST_F(HubTest, ASecondStartsLinkComesToTheFront) {
  const std::string file = HandoverFilePath(RunningProgramFile());
  struct TCase {
    int kind;
    std::string text, pendingLink;
  };
  for (const TCase& c : {TCase{0, "", ""},
                         {1, "http://<abc>", "mivo://<abc>"},
                         {1, "http://<a>?url=http://<b>&next=http://<c>", "mivo://<a>?url=mivo://<b>&next=mivo://<c>"},
                         {3, "http://x", "http://x"}}) {
    form.PendingLink.clear();
    rtl::WriteFileBytes(file, c.text);
    form.setWindowState(Qt::WindowMinimized);
    form.HandleLinkHandover(c.kind, c.text);
    EXPECT_FALSE(form.windowState() & Qt::WindowMinimized) << c.kind;
    EXPECT_FALSE(rtl::FileExists(file)) << c.kind;
    EXPECT_EQ(form.PendingLink, c.pendingLink) << c.kind;
  }
  form.hide();
}

}  // namespace
