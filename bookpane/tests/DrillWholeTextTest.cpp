// Whole-text reading and recitation, the blocks that feed the charts and panel 2's
// chart play pictures, driven by scripted notifications in a pane with the default
// book's first lesson open, on the manual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "Book.h"
#include "Drill.h"
#include "PaneBookFixture.h"
#include "PaneChrome.h"
#include "rtl/Streams.h"
#include "audio/Wave.h"
#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/StudyRecord.h"
#include "book/WavChart.h"
#include "foundation/VekButton.h"
#include "rtl/Paths.h"
#include "study/StudyRules.h"
#include "study/StudyState.h"

namespace {

using bookpane::TDrill;

constexpr uintptr_t kPlayer = 0x61, kRecorder = 0x62;

class WholeText : public bookpane_test::TPaneBookTest {
 protected:
  void SetUp() override {
    TPaneBookTest::SetUp();
    if (HasFatalFailure()) return;
    book_->Enter([&] {
      vizu::InitLessonDirectory();
      vizu::CreateStudyRecord(book_->State().UserBase + ".EHR");
      ASSERT_TRUE(vizu::RegisterBookFile(rtl::ExecutableFolder() + "lib/Default.mivo"));
      vizu::StudyState().CurLessonIndex = 1;
      ASSERT_TRUE(book_->EnterCurBok_LoadFile(0));
      count_ = vizu::LessonState().BokInfos->GetLesson(1).SentenceCount;
      for (int32_t n = 1; n <= count_; ++n) {
        auto& e = vizu::StudyRecordState().SentenceEntries[static_cast<size_t>(n - 1)];
        e.FirstItem1 = 1;
        e.ReadSlot = 100 + n;
        e.ReciteSlot = 200 + n;
      }
      auto& block = vizu::LessonState().BokInfos->GetStudyBlock(1);
      block.MaxPoints = 10000;
      block.Points = 0;
    });
    TDrill& d = book_->Drill();
    d.PlayerWindow = kPlayer;
    d.RecorderWindow = kRecorder;
    d.Voice.PlayBookRange = [&](int32_t a, int32_t b) { calls_.push_back("sound " + Range(a, b)); };
    d.Voice.PlayWavRangeSilent = [&](int32_t a, int32_t b) { calls_.push_back("silent " + Range(a, b)); };
    d.Voice.StartRecordSegment = [&](int32_t s, int32_t n) { calls_.push_back("arm " + std::to_string(s) + " " + std::to_string(n)); };
    d.Voice.PlayRecording = [&](int32_t s) { calls_.push_back("replay " + std::to_string(s)); };
    d.Voice.ScoreSegmentLocally = [&](int32_t, int32_t, int32_t) { return score_; };
    d.Voice.GetSegment = [&](int32_t n, int32_t& a, int32_t& b) {
      a = 1000 * n;
      b = a + 500;
      return true;
    };
    d.Voice.SetSegment = [&](int32_t n, int32_t a, int32_t b) { calls_.push_back("segment " + std::to_string(n) + " " + Range(a, b)); };
    d.Voice.RecState = &recState_;
    d.OnUsage = [&](int32_t panel, int32_t score) { usage_.push_back({panel, score}); };
    d.HomeworkIdle = [&] { ++homeworkIdle_; };
  }
  static std::string Range(int32_t a, int32_t b) { return std::to_string(a) + ".." + std::to_string(b); }
  std::string Sentence(int32_t n) {
    std::string range = "none";
    book_->Enter([&] {
      if (const vizu::TSentenceRecord* s = vizu::LessonSentence(n)) range = Range(s->Start, s->Start + s->Length);
    });
    return range;
  }
  int32_t SentenceLength(int32_t n) {
    int32_t length = 0;
    book_->Enter([&] { length = vizu::LessonSentence(n)->Length; });
    return length;
  }
  void Panel(uint8_t panel) {
    book_->Enter([&] { vizu::StudyState().StudyMode = panel; });
  }
  uint8_t Step() {
    uint8_t s = 0;
    book_->Enter([&] { s = vizu::StudyState().PlayState; });
    return s;
  }
  bool Send(uint32_t message, uintptr_t window = kPlayer, intptr_t lParam = 0) {
    return book_->AppMessage(window, message, 0, lParam);
  }
  void TakeEnds() {
    recState_ = 2;
    Send(bookpane::kMsgRecordEnded, kRecorder);
  }
  // One played block of n samples at full scale.
  void PlayBlock(size_t n) {
    std::vector<int16_t> samples(n, 12000);
    audio::TWaveHdr h{};
    h.lpData = reinterpret_cast<char*>(samples.data());
    h.dwBufferLength = static_cast<uint32_t>(n * 2);
    Send(bookpane::kMsgBlockPlayed, kPlayer, reinterpret_cast<intptr_t>(&h));
  }
  int32_t Points() {
    int32_t p = 0;
    book_->Enter([&] { p = vizu::LessonState().BokInfos->GetStudyBlock(1).Points; });
    return p;
  }

  int32_t count_ = 0;
  std::vector<std::string> calls_;
  std::vector<std::pair<int32_t, int32_t>> usage_;
  std::atomic<int32_t> recState_{0};
  int32_t score_ = 80;
  int homeworkIdle_ = 0;
};

// Start plays the first sentence; its end arms the sentence's whole-text segment for
// as long as the model took on the chart; the take's end scores it and the next
// sentence plays, until the text ends and the drill with it.
TEST_F(WholeText, PanelSevenReadsEverySentenceAfterItsModelAndEndsWithTheText) {
  TDrill& d = book_->Drill();
  Panel(7);
  book_->Enter([&] { d.ImgStart_7Click(); });
  ASSERT_EQ(d.Running, 1);
  EXPECT_EQ(Step(), 1);
  EXPECT_TRUE(d.Timer7Enabled());
  for (int32_t n = 1; n <= count_; ++n) {
    ASSERT_EQ(d.CurrentSentence, n);
    EXPECT_EQ(calls_.back(), "sound " + Sentence(n));
    PlayBlock(2048);  // 2048 samples: 11 groups of four points and the first
    Send(bookpane::kMsgPlayDone);
    EXPECT_EQ(calls_.back(), "arm " + std::to_string(100 + n) + " " + std::to_string(45 * 88 - 88));
    EXPECT_EQ(d.CaptureMode, 1);
    Send(bookpane::kMsgRecordStarted, kRecorder);
    EXPECT_EQ(Step(), 3);
    TakeEnds();
  }
  EXPECT_EQ(d.Running, 0);
  EXPECT_EQ(Step(), 10);
  EXPECT_EQ(d.ItemStart, -1);
  EXPECT_FALSE(d.Timer7Enabled());
  EXPECT_EQ(homeworkIdle_, 1);
  ASSERT_GE(usage_.size(), 2u);
  EXPECT_EQ(usage_.back(), (std::pair<int32_t, int32_t>{7, 80}));
}

// Whole-text points: 2, 2 more above 70 without the lead-in, 2 more with the English
// hidden and no lead-in; a take that could not be scored books nothing and logs -1.
// Recitation: 2, 2 for each of 50..90 passed, and with both texts hidden 2 more for
// each of 60..90.
TEST_F(WholeText, ATakeIsBookedByItsPanelsScale) {
  struct Case {
    uint8_t panel;
    int32_t score;
    bool english, chinese, leadIn;
    int32_t points, logged;
  };
  const Case cases[] = {
      {7, 70, true, true, false, 2, 70},   {7, 71, true, true, false, 4, 71},  {7, 71, false, true, false, 6, 71},
      {7, 71, false, true, true, 2, 71},   {7, -2, true, true, false, 0, -1},  {8, 50, true, true, false, 2, 50},
      {8, 51, true, true, false, 4, 51},   {8, 91, true, true, false, 12, 91}, {8, 91, false, false, false, 20, 91},
      {8, 61, false, true, false, 6, 61},  {8, -1, true, true, false, 0, -1},
  };
  TDrill& d = book_->Drill();
  int32_t weight = 0;
  book_->Enter([&] { weight = vizu::LessonProgressStep(vizu::LessonState().BokInfos->GetLesson(1).SentenceCount); });
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.panel) + " " + std::to_string(c.score));
    Panel(c.panel);
    d.Switches.ShowEnglish = c.english;
    d.Switches.ShowChinese = c.chinese;
    d.Switches.ReadLeadIn7 = c.leadIn;
    book_->Enter([&] { c.panel == 7 ? d.ImgStart_7Click() : d.ImgStart_8Click(); });
    const int32_t before = Points();
    score_ = c.score;
    usage_.clear();
    Send(bookpane::kMsgRecordStarted, kRecorder);
    TakeEnds();
    EXPECT_EQ(Points() - before, c.points * weight);
    ASSERT_FALSE(usage_.empty());
    EXPECT_EQ(usage_.front(), (std::pair<int32_t, int32_t>{c.panel, c.logged}));
    // Recitation goes on at the next sentence, armed for its length.
    if (c.panel == 8) {
      EXPECT_EQ(calls_.back(), "arm 202 " + std::to_string(SentenceLength(2)));
    }
  }
}

// Play replays the learner's takes at the recorder's rate: its chart spans twice
// what Start's and Compare's do for the same sentence.
TEST_F(WholeText, PanelSevensPlayChartsTwiceTheSpanOfStartAndCompare) {
  TDrill& d = book_->Drill();
  Panel(7);
  vizu::TWavChartState& chart = book_->Chrome().WavChartState(7);
  const double seconds = SentenceLength(1) / 44000.0;
  book_->Enter([&] { d.ImgStart_7Click(); });
  EXPECT_DOUBLE_EQ(chart.InitialAxisMax, seconds);
  book_->Enter([&] { d.ImgCompare_7Click(); });
  EXPECT_DOUBLE_EQ(chart.InitialAxisMax, seconds);
  EXPECT_EQ(Step(), 4);
  book_->Enter([&] { d.ImgPlayUserWav_7Click(); });
  EXPECT_DOUBLE_EQ(chart.InitialAxisMax, 2 * seconds);
  EXPECT_EQ(Step(), 6);
  EXPECT_EQ(calls_.back(), "replay 101");
}

// Compare: the model, then the learner's take, then the next model, to the end.
TEST_F(WholeText, RecitationsCompareAlternatesTheModelAndTheTakeSentenceBySentence) {
  TDrill& d = book_->Drill();
  Panel(8);
  book_->Enter([&] { d.ImgCompare_8Click(); });
  std::vector<std::string> expected{"sound " + Sentence(1)};
  for (int32_t n = 1; n <= count_; ++n) {
    Send(bookpane::kMsgPlayDone);
    expected.push_back("replay " + std::to_string(200 + n));
    Send(bookpane::kMsgPlayDone);
    if (n < count_) expected.push_back("sound " + Sentence(n + 1));
  }
  EXPECT_EQ(calls_, expected);
  EXPECT_EQ(Step(), 10);
  EXPECT_EQ(homeworkIdle_, 1);
}

// A lesson without a sentence that has both English text and audio: the buttons do nothing.
TEST_F(WholeText, WithoutAReadableSentenceStartDoesNothing) {
  book_->Enter([&] {
    for (int32_t n = 1; n <= count_; ++n) vizu::StudyRecordState().SentenceEntries[static_cast<size_t>(n - 1)].FirstItem1 = 0;
  });
  TDrill& d = book_->Drill();
  for (int panel : {7, 8}) {
    Panel(static_cast<uint8_t>(panel));
    book_->Enter([&] { panel == 7 ? d.ImgStart_7Click() : d.ImgStart_8Click(); });
    EXPECT_EQ(d.Running, 0);
  }
  EXPECT_TRUE(calls_.empty());
}

// The model chart's play picture: a partial selection plays exactly its share of the
// sentence and waits to record it (state 5); the whole chart plays the sentence and
// the drill resumes (state 0).
TEST_F(WholeText, APartialModelSelectionPlaysItsShareAndTheWholeChartResumesTheDrill) {
  TDrill& d = book_->Drill();
  Panel(2);
  d.ItemStart = 100000;
  d.ItemEnd = 144000;
  book_->Enter([&] { vizu::StudyState().PlayState = 0; });
  PlayBlock(2048);
  vizu::TWavChartState& chart = book_->Chrome().ModelChartState();
  const int32_t whole = (static_cast<int32_t>(vizu::GetWavChartSeries(chart)->size()) - 1) * 44;
  ASSERT_EQ(whole, 44 * 44);
  struct Case {
    int32_t selStart, selEnd;
    uint8_t step;
    std::string played;
  };
  const Case cases[] = {
      {0, whole, 0, "sound 100000..144000"},
      {484, 968, 5, "sound 111000..122000"},  // a quarter to a half
      {0, 968, 5, "sound 100000..122000"},
  };
  for (const Case& c : cases) {
    chart.SelStart = c.selStart;
    chart.SelEnd = c.selEnd;
    book_->Enter([&] { d.ImgZoomPlay1U_2MouseUp(); });
    EXPECT_EQ(calls_.back(), c.played);
    EXPECT_EQ(Step(), c.step);
    EXPECT_EQ(chart.Cursor, c.selStart);
  }
}

// The blocks feed the chart of the open panel and state: panel 2's model while the
// model plays, its learner chart while the take plays back; panel 7's chart not
// while the learner reads (unless in reading mode); captured blocks only while a
// take is armed or running.
TEST_F(WholeText, BlocksFeedTheChartOfTheOpenPanelAndState) {
  TDrill& d = book_->Drill();
  auto points = [](vizu::TWavChartState& c) { return vizu::GetWavChartSeries(c)->size(); };
  vizu::TWavChartState& model = book_->Chrome().ModelChartState();
  vizu::TWavChartState& learner2 = book_->Chrome().WavChartState(2);
  vizu::TWavChartState& learner7 = book_->Chrome().WavChartState(7);
  vizu::TWavChartState& learner5 = book_->Chrome().WavChartState(5);
  struct Case {
    uint8_t panel, step, readingMode7;
    bool model, learner2, learner7, learner5 = false;
  };
  const Case cases[] = {
      {2, 0, 0, true, false, false}, {2, 3, 0, true, false, false}, {2, 2, 0, false, true, false},
      {2, 1, 0, false, false, false}, {7, 1, 0, false, false, true}, {7, 2, 0, false, false, false},
      {7, 3, 1, false, false, true}, {5, 1, 0, false, false, false, true}, {5, 3, 0, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.panel) + "/" + std::to_string(c.step));
    book_->Enter([&] {
      vizu::ClearWavChart(model, 10);
      vizu::ClearWavChart(learner2, 10);
      vizu::ClearWavChart(learner7, 10);
      vizu::ClearWavChart(learner5, 10);
      vizu::StudyState().StudyMode = c.panel;
      vizu::StudyState().PlayState = c.step;
    });
    d.Switches.ReadingMode7 = c.readingMode7;
    PlayBlock(1024);
    EXPECT_EQ(points(model) > 0, c.model);
    EXPECT_EQ(points(learner2) > 0, c.learner2);
    EXPECT_EQ(points(learner7) > 0, c.learner7);
    EXPECT_EQ(points(learner5) > 0, c.learner5);
  }
  // A captured block counts only while a take is armed.
  std::vector<int16_t> samples(1024, 9000);
  audio::TWaveHdr h{};
  h.lpData = reinterpret_cast<char*>(samples.data());
  h.dwBytesRecorded = 2048;
  book_->Enter([&] {
    vizu::ClearWavChart(learner7, 10);
    vizu::StudyState().StudyMode = 7;
    vizu::StudyState().PlayState = 3;
  });
  d.CaptureMode = 0;
  Send(bookpane::kMsgBlockCaptured, kRecorder, reinterpret_cast<intptr_t>(&h));
  EXPECT_EQ(points(learner7), 0u);
  d.CaptureMode = 2;
  Send(bookpane::kMsgBlockCaptured, kRecorder, reinterpret_cast<intptr_t>(&h));
  EXPECT_GT(points(learner7), 0u);
}

// The panels' buttons reach the drill: Start of panel 8 arms the first sentence's
// recitation take, Stop ends the run; the reading-mode toggle stops it first.
TEST_F(WholeText, ThePanelsButtonsRunTheirDrill) {
  TDrill& d = book_->Drill();
  Panel(8);
  auto* start = book_->Chrome().Find<vizu::TVekButton>("Vek_Start_8");
  auto* stop = book_->Chrome().Find<vizu::TVekButton>("Vek_Stop_8");
  auto* mode = book_->Chrome().Find<vizu::TVekButton>("Vek_Reading_Mode_8");
  ASSERT_TRUE(start && stop && mode);
  start->Click();
  EXPECT_EQ(d.Running, 1);
  EXPECT_EQ(calls_.back(), "arm 201 " + std::to_string(SentenceLength(1)));
  stop->Click();
  EXPECT_EQ(d.Running, 0);
  EXPECT_EQ(Step(), 10);
  start->Click();
  mode->Click();
  EXPECT_EQ(d.Running, 0);
  EXPECT_EQ(d.Switches.ReadingMode8, 1);
  // In reading mode the learner recites while the model runs silently.
  start->Click();
  EXPECT_EQ(calls_.back(), "silent " + std::to_string(d.ItemStart - 20000) + ".." + std::to_string(d.ItemEnd));
}

// Closing the pane writes what was studied since the panel last changed.
TEST_F(WholeText, ClosingThePaneWritesTheStudyRecord) {
  const std::string file = book_->State().UserBase + ".EHR";
  std::string before, after;
  ASSERT_TRUE(rtl::ReadFileBytes(file, before));
  book_->Enter([&] { vizu::StudyRecordState().SentenceEntries[0].ModeCounts[2] = 7; });
  book_->FormClose();
  ASSERT_TRUE(rtl::ReadFileBytes(file, after));
  EXPECT_NE(after, before);
}


// A song is sung along in one take over its whole passage, and played back from the
// first sentence's take to the last one's; the text follows both on panel 1's timer.
TEST_F(WholeText, ASongIsSungInOneTakeAndPlayedBackFromItsFirstToItsLastTake) {
  TDrill& d = book_->Drill();
  int32_t a = 0, b = 0;
  vizu::TLessonRecord saved;
  book_->Enter([&] {
    vizu::TLessonRecord& lesson = vizu::LessonState().BokInfos->GetLesson(1);
    saved = lesson;
    lesson.Flags = a = lesson.AudioStart + 1000;
    lesson.PageFlags = b = lesson.AudioLength / 2;
    EXPECT_TRUE(d.SongLesson());
  });
  Panel(8);
  const struct {
    const char* button;
    uint8_t step;
    int32_t sentence;
    std::vector<std::string> last;
  } cases[] = {
      {"start", 7, 0, {"sound " + Range(a, a + b), "arm 3 " + std::to_string(b)}},
      // The segments' stand-in puts sentence n's take at 1000 n.
      {"play", 8, 1, {"segment 3 " + Range(1000 * 201, 1000 * (200 + count_) + 500), "replay 3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    calls_.clear();
    d.SetTimer1(false);
    book_->Enter([&] { std::string(c.button) == "start" ? d.ImgStart_8Click() : d.ImgPlayUserWav_8Click(); });
    ASSERT_GE(calls_.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(calls_.end() - 2, calls_.end()), c.last);
    EXPECT_EQ(Step(), c.step);
    EXPECT_EQ(d.Running, 1);
    EXPECT_EQ(d.CurrentSentence, c.sentence);
    EXPECT_EQ(d.ItemStart, -1);
    EXPECT_TRUE(d.Timer1Enabled());
  }
  book_->Enter([&] { vizu::LessonState().BokInfos->GetLesson(1) = saved; });
}

}  // namespace
