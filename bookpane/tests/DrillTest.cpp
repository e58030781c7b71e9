// The pane's drills, driven by the notifications the voice engine raises: each test
// scripts them in the order the shared player and recorder send them, in a pane with
// the default book open, on the manual clock.
#include <gtest/gtest.h>

#include <QWidget>
#include <algorithm>
#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "Book.h"
#include "PaneBookFixture.h"
#include "PaneChrome.h"
#include "audio/Wave.h"
#include "PaneCommands.h"
#include "book/WavChart.h"
#include "vcl/Controls.h"
#include <QCoreApplication>
#include <QMouseEvent>
#include "Drill.h"
#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/StudyRecord.h"
#include "book/OperationPanel.h"
#include "foundation/AppGlobals.h"
#include "foundation/VekScrollbar.h"
#include "rtl/Paths.h"
#include "rtl/Gbk.h"
#include "study/StudyRules.h"
#include "study/StudyState.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"
#include "vcl/Forms.h"

namespace {

using bookpane::TBook;
using bookpane::TDrill;

constexpr uintptr_t kPlayer = 0x51, kRecorder = 0x52, kOther = 0x53;

class Drill : public bookpane_test::TPaneBookTest {
 protected:
  void SetUp() override {
    TPaneBookTest::SetUp();
    if (HasFatalFailure()) return;
    OpenDefaultLesson();
    if (HasFatalFailure()) return;
    book_->Enter([&] {
      // Laying the text out gives each sentence its first English item.
      const int32_t count = vizu::LessonState().BokInfos->GetLesson(1).SentenceCount;
      for (int32_t n = 1; n <= count; ++n) vizu::StudyRecordState().SentenceEntries[static_cast<size_t>(n - 1)].FirstItem1 = 1;
      Block().MaxPoints = 10000;
      Block().Points = 0;
    });
    TDrill& d = book_->Drill();
    d.PlayerWindow = kPlayer;
    d.RecorderWindow = kRecorder;
    d.Voice.PlayBookRange = [&](int32_t a, int32_t b) { calls_.push_back("sound " + Range(a, b)); };
    d.Voice.PlayWavRangeSilent = [&](int32_t a, int32_t b) { calls_.push_back("silent " + Range(a, b)); };
    d.Voice.StartRecordSegment = [&](int32_t s, int32_t) { calls_.push_back("arm " + std::to_string(s)); };
    d.Voice.PlayRecording = [&](int32_t s) { calls_.push_back("replay " + std::to_string(s)); };
    d.Voice.ScoreSegmentLocally = [&](int32_t, int32_t, int32_t) {
      ++scored_;
      return score_;
    };
    d.Voice.RecState = &recState_;
    d.OnUsage = [&](int32_t panel, int32_t score) { usage_.push_back({panel, score}); };
    d.ItemStart = 100000;
    d.ItemEnd = 140000;
    d.RangeStart = 100000;
    d.RangeEnd = 300000;
    d.CurrentSentence = 1;
    d.FollowCursor = 1;
    d.CurrentSegment = 7;
  }
  static std::string Range(int32_t a, int32_t b) { return std::to_string(a) + ".." + std::to_string(b); }
  static vizu::TStudyBlock& Block() {
    return vizu::LessonState().BokInfos->GetStudyBlock(vizu::StudyState().CurLessonIndex);
  }
  void Panel(uint8_t panel, uint8_t step) {
    book_->Enter([&] {
      vizu::StudyState().StudyMode = panel;
      vizu::StudyState().PlayState = step;
    });
  }
  uint8_t Step() {
    uint8_t s = 0;
    book_->Enter([&] { s = vizu::StudyState().PlayState; });
    return s;
  }
  bool Send(uint32_t message, uintptr_t window = kPlayer) { return book_->AppMessage(window, message, 0, 0); }
  // A take ends as the recorder marks it.
  void TakeEnds() {
    recState_ = 2;
    Send(bookpane::kMsgRecordEnded, kRecorder);
  }

  std::vector<std::string> calls_;
  std::vector<std::pair<int32_t, int32_t>> usage_;
  std::atomic<int32_t> recState_{0};
  int32_t score_ = 80;
  int scored_ = 0;
};

TEST_F(Drill, ReadingModeTwiceTurnsSilentSoundSilentThenPlaysOn) {
  TDrill& d = book_->Drill();
  d.Switches.ReadingMode1 = 1;
  d.Switches.ReadingCount1 = 2;
  TDrill::RepeatCounter = 0;
  Panel(1, 0);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Send(bookpane::kMsgPlayDone));
  EXPECT_EQ(calls_, (std::vector<std::string>{"silent 80000..140000", "sound 100000..140000", "silent 80000..140000",
                                              "sound 140000..300000"}));
  EXPECT_EQ(d.ItemStart, -1);
  EXPECT_EQ(TDrill::RepeatCounter, 0);
}

TEST_F(Drill, NotificationsOfAnotherWindowOrAPostedHandOverAreNotTaken) {
  Panel(1, 0);
  EXPECT_FALSE(Send(bookpane::kMsgPlayDone, kOther));
  EXPECT_FALSE(Send(bookpane::kMsgLinkHandOver, kOther));
  EXPECT_FALSE(Send(bookpane::kMsgRecordStarted, kOther));
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(book_->Drill().CaptureMode, 0);
}

// Follow-reading books the take: a point for the take, one more above 70 without
// the lead-in, one more without the English text; a take that could not be scored
// shows "-", books nothing and logs -1.
TEST_F(Drill, AFollowReadingTakeIsScoredAndBookedByItsScore) {
  struct Case {
    int32_t score;
    bool showEnglish;
    int32_t points;  // before the lesson's weight
    const char* shown;
  };
  const Case cases[] = {
      {70, true, 1, "70"}, {71, true, 2, "71"}, {70, false, 2, "70"}, {-1, true, 0, "-"}, {-2, false, 0, "-"},
      {-3, true, 0, "-"},
  };
  int32_t weight = 0;
  book_->Enter([&] {
    weight = vizu::LessonProgressStep(vizu::LessonState().BokInfos->GetLesson(1).SentenceCount);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    book_->Enter([] {
      Block().Points = 0;
      vizu::StudyRecordState().SentenceEntries[0] = {};
    });
    usage_.clear();
    TDrill& d = book_->Drill();
    d.Switches.ShowEnglish = c.showEnglish;
    score_ = c.score;
    Panel(2, 1);
    TakeEnds();
    EXPECT_EQ(Step(), 2);
    book_->Enter([&] {
      EXPECT_EQ(Block().Points, c.points * weight);
      const vizu::TSentenceEntry e = vizu::StudyRecordState().SentenceEntries[0];
      EXPECT_EQ(+e.Score, c.score < 0 ? 0 : c.score);
      EXPECT_EQ(+e.ModeCounts[0], c.score < 0 ? 0 : 1);
    });
    EXPECT_EQ(d.Labels.LblScore_2, std::string(rtl::Gbk("本句录音得分：")) + c.shown + rtl::Gbk("  最高得分：") + (c.score < 0 ? "-" : c.shown));
    ASSERT_FALSE(usage_.empty());
    EXPECT_EQ(usage_.back(), (std::pair<int32_t, int32_t>{2, c.score < 0 ? -1 : c.score}));
  }
}

TEST_F(Drill, ATakeThatEndsTwiceIsScoredOnce) {
  Panel(2, 1);
  TakeEnds();
  Send(bookpane::kMsgRecordEnded, kRecorder);
  EXPECT_EQ(scored_, 1);
  EXPECT_EQ(recState_, 3);
}

// After the replay the same sentence is armed again for 2 s: speaking then re-records
// it, silence moves on to the next sentence.
TEST_F(Drill, AutoFollowRearmsTheSentenceAndMovesOnAfterTwoSecondsOfSilence) {
  TDrill& d = book_->Drill();
  d.Switches.AutoFollow = 1;
  Panel(2, 3);
  Send(bookpane::kMsgPlayDone);
  EXPECT_EQ(Step(), 1);
  EXPECT_TRUE(d.Timer4Enabled());
  EXPECT_EQ(calls_.back(), "arm 7");
  Send(bookpane::kMsgRecordStarted, kRecorder);
  EXPECT_FALSE(d.Timer4Enabled());
  services_.Advance(2000);
  EXPECT_EQ(d.CurrentSentence, 1);

  Panel(2, 3);
  Send(bookpane::kMsgPlayDone);
  services_.Advance(1999);
  EXPECT_EQ(d.CurrentSentence, 1);
  services_.Advance(1);
  EXPECT_EQ(d.CurrentSentence, 2);
  EXPECT_EQ(d.FollowCursor, 2);
  EXPECT_FALSE(d.Timer4Enabled());
}

TEST_F(Drill, WhileStoppedPlayDoneIsDroppedAndATakeOnlyEndsTheCapture) {
  TDrill& d = book_->Drill();
  Panel(2, 10);
  d.CaptureMode = 2;
  Send(bookpane::kMsgPlayDone);
  TakeEnds();
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(scored_, 0);
  EXPECT_EQ(d.CaptureMode, 0);
}

TEST_F(Drill, PausingContinuousPlayKeepsThePositionOnAWholeSampleFrame) {
  TDrill& d = book_->Drill();
  d.Voice.GetPlayPosition = [] { return 1003; };
  book_->Enter([&] {
    d.ImgPlay_1Click();
    const int32_t from = d.PlayPos;
    EXPECT_EQ(calls_.back(), "sound " + Range(from, d.RangeEnd));
    d.ImgPlay_1Click();
    EXPECT_EQ(d.PlayPos, from + 1000);
    EXPECT_EQ(d.Stopped, 1);
    d.ImgPlay_1Click();
  });
  EXPECT_EQ(calls_.back(), "sound " + Range(d.PlayPos, d.RangeEnd));
}

// The speed bars stand for one speed: moving any of them sets the player's speed and
// takes the others along, the drill's own changes move them all, and the study-all
// sequence locks them while it runs.
TEST_F(Drill, ASpeedBarSetsThePlayersSpeedAndTheOtherBarsFollow) {
  TDrill& d = book_->Drill();
  std::vector<int32_t> speeds;
  d.Voice.SetPlaySpeed = [&](int32_t v) { speeds.push_back(v); };
  std::vector<vizu::TVekScrollbar*> bars;
  for (const char* name : {"VekScrollbar_Speed", "VekScrollbar_Speed_", "VekScrollbar_Speed__"}) {
    bars.push_back(book_->Chrome().Find<vizu::TVekScrollbar>(name));
    ASSERT_NE(bars.back(), nullptr) << name;
  }
  auto positions = [&] {
    std::vector<int> p;
    for (const vizu::TVekScrollbar* bar : bars) p.push_back(bar->Position());
    return p;
  };
  const struct {
    size_t bar;
    int position;
    int32_t speed;
  } cases[] = {{0, -6, 0}, {1, 6, 12}, {2, 0, 6}, {1, 3, 9}};
  for (const auto& c : cases) {
    bars[c.bar]->SetPosition(c.position);
    ASSERT_FALSE(speeds.empty());
    EXPECT_EQ(speeds.back(), c.speed) << c.position;
    EXPECT_EQ(positions(), std::vector<int>(3, c.position));
    EXPECT_EQ(d.SpeedBars, (std::array<int32_t, 4>{c.position, c.position, c.position, c.position}));
  }
  EXPECT_EQ(speeds.size(), 4u) << "one speed for each move";
  // Auto speed's start, a lesson opening: the drill's own speed moves every bar.
  book_->Enter([&] { d.SetSpeed(-6); });
  EXPECT_EQ(positions(), std::vector<int>(3, -6));
  // A position past the bars' range leaves the speed.
  book_->Enter([&] { d.SetSpeed(7); });
  EXPECT_EQ(speeds.size(), 5u);
  EXPECT_EQ(d.SpeedBars[0], -6);
  // While the study-all sequence runs the bars set nothing.
  book_->Enter([&] {
    vizu::OperationPanelState().TimedStep = 1;
    vizu::OperationPanelState().TimedStepCount = 3;
  });
  bars[1]->SetPosition(2);
  EXPECT_EQ(speeds.size(), 5u);
  EXPECT_EQ(bars[0]->Position(), -6);
  book_->Enter([&] { vizu::OperationPanelState().TimedStep = 0; });
}

TEST(RoleLabel, NamesTheChosenRolesAndCutsALongListShort) {
  const std::vector<std::string> names = {"Teacher", "Student", "Mother", "Father", "Grandmother", "Doctor"};
  const struct {
    int32_t mask;
    std::vector<std::string> names;
    std::string label;
  } cases[] = {
      {0, names, rtl::Gbk("未选择角色")},
      {0b101, {}, rtl::Gbk("选择角色: A, C")},
      {0b11, names, rtl::Gbk("选择角色: Teacher, Student")},
      {0b111111, names, rtl::Gbk("选择角色: Teacher, Student, Mother, ...")},
  };
  for (const auto& c : cases) EXPECT_EQ(bookpane::RoleLabel(c.mask, c.names), c.label) << c.mask;
}

TEST_F(Drill, NextFollowReadingSentenceWrapsToTheFirstValidOne) {
  TDrill& d = book_->Drill();
  int32_t count = 0, first = 0, last = 0;
  book_->Enter([&] {
    count = vizu::LessonState().BokInfos->GetLesson(1).SentenceCount;
    for (int32_t n = 1; n <= count; ++n)
      if (d.FollowSentenceValid(n)) {
        if (!first) first = n;
        last = n;
      }
  });
  ASSERT_GT(first, 0);
  d.FollowCursor = last;
  d.Running = 1;
  book_->Enter([&] { d.ImgStart_2Click(true); });
  EXPECT_EQ(d.FollowCursor, first);
  EXPECT_EQ(d.CurrentSentence, first);
  // Start during a run goes back: from the first to the last.
  book_->Enter([&] { d.ImgStart_2Click(false); });
  EXPECT_EQ(d.FollowCursor, last);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(d.Labels.MemoHint_2, rtl::Gbk("正在播放原声"));
}

// Entering a lesson checks every sentence's recording slots: read in the order
// follow-reading, role play, recitation, whole text they must not fall, and once they
// did every later sentence gets four new ones too.
TEST_F(Drill, EnteringALessonRenewsTheRecordingSlotsFromWhereTheirOrderBroke) {
  std::vector<int32_t> segments = {3, 4, 5, 6, 7, 8, 20, 21, 22, 23};
  int32_t next = 100;
  TDrill& d = book_->Drill();
  d.Voice.IsRecordSegment = [&](int32_t n) { return std::find(segments.begin(), segments.end(), n) != segments.end(); };
  d.Voice.AddRecordSegment = [&] { return next++; };
  auto entry = [](int32_t a, int32_t b, int32_t c, int32_t e) {
    vizu::TSentenceEntry x{};
    x.RecordSlot = a;
    x.RoleSlot = b;
    x.ReadSlot = c;
    x.ReciteSlot = e;
    return x;
  };
  book_->Enter([&] {
    auto& entries = vizu::StudyRecordState().SentenceEntries;
    entries[0] = entry(5, 6, 8, 7);
    entries[1] = entry(3, 4, 5, 6);
    entries[2] = entry(20, 21, 23, 22);
    vizu::SaveStudyRecord();
    vizu::FreeLessonData(1);
    ASSERT_TRUE(book_->EnterCurBok(0));
    const auto& e = vizu::StudyRecordState().SentenceEntries;
    EXPECT_EQ((std::array<int32_t, 4>{e[0].RecordSlot, e[0].RoleSlot, e[0].ReadSlot, e[0].ReciteSlot}),
              (std::array<int32_t, 4>{5, 6, 8, 7}));
    // New ones go out in the order they are checked: recitation before whole text.
    EXPECT_EQ((std::array<int32_t, 4>{e[1].RecordSlot, e[1].RoleSlot, e[1].ReadSlot, e[1].ReciteSlot}),
              (std::array<int32_t, 4>{100, 101, 103, 102}));
    EXPECT_EQ(+e[2].RecordSlot, 104);
    EXPECT_EQ(vizu::StudyState().StudyMode, 1);
    EXPECT_EQ(vizu::StudyState().EnteredLesson, 1);
  });
}

TEST_F(Drill, LeavingALessonKeepsWhereFollowReadingStoodAndShowsTheBookList) {
  TDrill& d = book_->Drill();
  d.FollowCursor = 3;
  Panel(2, 1);
  book_->Enter([&] {
    book_->Vek_List_T_2Click();
    EXPECT_EQ(vizu::StudyState().CurLessonIndex, 0);
    EXPECT_EQ(vizu::StudyState().StudyMode, 0);
    EXPECT_EQ(vizu::StudyState().PlayState, 10);
    EXPECT_EQ(vizu::LessonState().BokInfos->GetStudyBlock(1).NewFlag, 3);
  });
  EXPECT_FALSE(d.Timer2Enabled());
  EXPECT_FALSE(book_->Commands().BookListPanel()->isHidden());
}

// A part of the model chart chosen for practice: its take goes to segment 1, is played
// back, then the chosen range plays and the panel stops.
TEST_F(Drill, AChartSelectionIsRecordedIntoItsOwnSegmentAndReplayedOnce) {
  TDrill& d = book_->Drill();
  Panel(2, 5);
  Send(bookpane::kMsgPlayDone);
  EXPECT_EQ(Step(), 7);
  EXPECT_EQ(calls_.back(), "arm 1");
  EXPECT_EQ(d.CaptureMode, 1);
  Send(bookpane::kMsgRecordStarted, kRecorder);
  EXPECT_EQ(d.CaptureMode, 2);
  TakeEnds();
  EXPECT_EQ(Step(), 8);
  EXPECT_EQ(calls_.back(), "replay 1");
  EXPECT_EQ(scored_, 0);
  Send(bookpane::kMsgPlayDone);
  EXPECT_EQ(calls_.back(), "sound " + Range(d.RangeStart, d.RangeEnd));
  EXPECT_EQ(Step(), 10);
}

// Once a play of panel 2 has ended, Timer8 brings the charts' zoom images up to date
// (with its tag 1 the bell rings first); the images then zoom their own chart only.
TEST_F(Drill, AfterAPlayTimer8OffersTheChartsZoomAndTheImagesZoomTheirChart) {
  TDrill& d = book_->Drill();
  d.Switches.AutoFollow = 0;
  int rings = 0;
  d.Words.StopMp3 = [&] { ++rings; };
  bookpane::TPaneChrome& chrome = book_->Chrome();
  auto* zoomIn = chrome.Find<vcl::TImage>("ImgZoomIn1U_2");
  auto* reset = chrome.Find<vcl::TImage>("ImgZoomReset1U_2");
  auto* learnerIn = chrome.Find<vcl::TImage>("ImgZoomIn2U_2");
  ASSERT_TRUE(zoomIn && reset && learnerIn);
  ASSERT_TRUE(chrome.Find<vcl::TImage>("ImgZoomIn1D_2") && chrome.Find<vcl::TImage>("ImgZoomOutD_7"));
  vizu::TWavChartState& model = *d.ModelChart;
  // Two seconds of the model's voice on its chart.
  book_->Enter([&] {
    vizu::ClearWavChart(model, 10);
    const std::vector<int16_t> block(2048, 1000);
    for (int n = 0; n < 22; ++n) vizu::AddWavChartSamples(model, block.data(), 2048, 1);
  });
  EXPECT_FALSE(zoomIn->Visible());
  Panel(2, 3);
  d.Timer8Tag = 1;
  Send(bookpane::kMsgPlayDone);
  EXPECT_TRUE(d.Timer8Enabled());
  EXPECT_FALSE(zoomIn->Visible());
  services_.Advance(50);
  services_.Drain();
  EXPECT_FALSE(d.Timer8Enabled());
  EXPECT_EQ(rings, 1);
  EXPECT_EQ(d.Timer8Tag, 0);
  EXPECT_TRUE(zoomIn->Visible());
  EXPECT_TRUE(reset->Visible());
  EXPECT_FALSE(learnerIn->Visible());  // the learner's chart has nothing to zoom

  auto click = [](vcl::TImage* image) {
    const QPointF at(2, 2);
    QMouseEvent down(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent up(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(image, &down);
    QCoreApplication::sendEvent(image, &up);
  };
  const vizu::TWavChartState& learner = *d.VoiceCharts[2];
  const double min = learner.Chart->BottomMin, max = learner.Chart->BottomMax;
  const double span = model.Chart->BottomMax - model.Chart->BottomMin;
  click(zoomIn);
  EXPECT_LT(model.Chart->BottomMax - model.Chart->BottomMin, span);
  EXPECT_TRUE(zoomIn->Visible());
  click(reset);
  const double last = vizu::GetWavChartLastTime(model);
  EXPECT_GT(last, 1.9);
  EXPECT_DOUBLE_EQ(model.Chart->BottomMin, 0);
  EXPECT_DOUBLE_EQ(model.Chart->BottomMax, last);
  // The learner's chart keeps its axis.
  EXPECT_DOUBLE_EQ(learner.Chart->BottomMin, min);
  EXPECT_DOUBLE_EQ(learner.Chart->BottomMax, max);
}

// While the recorder waits for the voice the learner's chart shows the recorder's last
// quiet buffer on an emptied chart, whatever block came; once the take runs the blocks
// add up.
TEST_F(Drill, WhileTheVoiceIsAwaitedTheChartShowsTheRecordersPreRoll) {
  TDrill& d = book_->Drill();
  d.Voice.RecorderPreRoll = [] { return std::vector<int16_t>(2048, 16384); };
  d.Voice.RecorderChartStep = []() -> uint8_t { return 2; };
  vizu::TWavChartState& voice = *d.VoiceCharts[2];
  std::vector<int16_t> quiet(2048, 0);
  audio::TWaveHdr block;
  block.lpData = reinterpret_cast<char*>(quiet.data());
  block.dwBufferLength = block.dwBytesRecorded = 4096;
  auto captured = [&] {
    book_->AppMessage(kRecorder, bookpane::kMsgBlockCaptured, 0, reinterpret_cast<intptr_t>(&block));
  };
  auto peak = [&] {
    double top = 0;
    book_->Enter([&] {
      for (const vizu::TChartPoint& p : *vizu::GetWavChartSeries(voice)) top = std::max(top, p.Y);
    });
    return top;
  };
  auto points = [&] {
    size_t n = 0;
    book_->Enter([&] { n = vizu::GetWavChartSeries(voice)->size(); });
    return n;
  };
  Panel(2, 1);
  d.CaptureMode = 1;
  captured();
  EXPECT_EQ(peak(), 50.0);  // 16384 of 32767
  const size_t waiting = points();
  captured();
  EXPECT_EQ(points(), waiting) << "each waiting block starts the chart again";
  Send(bookpane::kMsgRecordStarted, kRecorder);
  EXPECT_EQ(d.CaptureMode, 2);
  EXPECT_EQ(points(), waiting) << "the take starts from the pre-roll";
  captured();
  captured();
  EXPECT_GT(points(), waiting + 40);
}

// Once the model has played, its chart shows the whole curve and the learner's chart
// waits with the same length; a scored take's chart keeps its width from the start.
TEST_F(Drill, TheModelsEndFitsBothChartsToItAndATakesChartStartsAtItsBeginning) {
  TDrill& d = book_->Drill();
  vizu::TWavChartState& model = *d.ModelChart;
  vizu::TWavChartState& voice = *d.VoiceCharts[2];
  double last = 0;
  book_->Enter([&] {
    vizu::ClearWavChart(model, 10);
    const std::vector<int16_t> block(2048, 1000);
    for (int n = 0; n < 22; ++n) vizu::AddWavChartSamples(model, block.data(), 2048, 1);
    last = vizu::GetWavChartLastTime(model);
    vizu::SetWavChartRange(model, 0.5, 10.5);
    *vizu::GetWavChartSeries(voice) = {{0, 0}, {1, 20}};
  });
  ASSERT_GT(last, 1.9);
  for (uint8_t readingMode : {0, 1}) {
    SCOPED_TRACE(+readingMode);
    d.Switches.ReadingMode2 = readingMode;
    Panel(2, 0);
    Send(bookpane::kMsgPlayDone);
    EXPECT_EQ(Step(), 1);
    EXPECT_DOUBLE_EQ(model.Chart->BottomMin, 0);
    EXPECT_DOUBLE_EQ(model.Chart->BottomMax, last);
    EXPECT_TRUE(vizu::GetWavChartSeries(voice)->empty());
    EXPECT_DOUBLE_EQ(voice.Chart->BottomMin, 0);
    EXPECT_DOUBLE_EQ(voice.Chart->BottomMax, last);
    EXPECT_DOUBLE_EQ(d.VoiceChartSeconds, last);
  }
  d.Switches.ReadingMode2 = 0;
  book_->Enter([&] { vizu::SetWavChartRange(voice, 3, 8); });
  Panel(2, 1);
  TakeEnds();
  EXPECT_EQ(Step(), 2);
  EXPECT_DOUBLE_EQ(voice.Chart->BottomMin, 0);
  EXPECT_DOUBLE_EQ(voice.Chart->BottomMax, 5);
}

// Comparing after the take and the model have been heard plays the take on a learner
// chart started afresh: it shows the take once, and its cursor runs with the take
// from the start to its end, not on past it.
TEST_F(Drill, ComparingPlaysTheTakeAgainOnALearnerChartStartedAfresh) {
  TDrill& d = book_->Drill();
  vizu::TWavChartState& voice = *d.VoiceCharts[2];
  d.Voice.SegmentSeconds = [](int32_t) { return 1.5; };
  std::vector<int16_t> sound(2048, 8000);
  audio::TWaveHdr block;
  block.lpData = reinterpret_cast<char*>(sound.data());
  block.dwBufferLength = block.dwBytesRecorded = 4096;
  constexpr int kBlocks = 8;
  auto feed = [&](uintptr_t window, uint32_t message) {
    for (int n = 0; n < kBlocks; ++n) book_->AppMessage(window, message, 0, reinterpret_cast<intptr_t>(&block));
  };
  auto points = [&] {
    size_t n = 0;
    book_->Enter([&] { n = vizu::GetWavChartSeries(voice)->size(); });
    return n;
  };
  Panel(2, 1);
  book_->Enter([&] { vizu::ClearWavChart(voice, 10); });
  d.CaptureMode = 2;
  feed(kRecorder, bookpane::kMsgBlockCaptured);
  const size_t take = points();
  ASSERT_GT(take, 10u);
  const int32_t end = static_cast<int32_t>(take - 1) * 44;
  TakeEnds();
  ASSERT_EQ(Step(), 2);
  feed(kRecorder, bookpane::kMsgBlockPlayed);  // the take heard back
  Send(bookpane::kMsgPlayDone, kRecorder);
  ASSERT_EQ(Step(), 3);
  feed(kPlayer, bookpane::kMsgBlockPlayed);  // the model heard again
  Send(bookpane::kMsgPlayDone);
  calls_.clear();
  book_->Enter([&] { d.ImgCompare_2Click(); });
  EXPECT_EQ(calls_, std::vector<std::string>{"replay 7"});
  EXPECT_EQ(Step(), 2);
  feed(kRecorder, bookpane::kMsgBlockPlayed);
  EXPECT_EQ(points(), take);
  EXPECT_EQ(voice.Cursor, end);
}

}  // namespace
