// The one-sentence study steps on a laid-out lesson, driving the voice engine: the
// study cursor wraps, the sentence plays and the recorder is armed for its length,
// the learner's take plays back, and the review picker draws among the sentences
// with a take or gives up with a message when nothing fits the mode.
#include <gtest/gtest.h>

#include "PageTestSupport.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "book/PageGeometry.h"
#include "book/PageViewState.h"
#include "book/SentenceExercise.h"
#include "book/StudySteps.h"
#include "book/WavChart.h"
#include "rtl/DateTime.h"
#include "rtl/Gbk.h"
#include "rtl/Random.h"
#include "transport/AudioSettings.h"

using namespace vizu;
using namespace vizu::pagetest;

namespace {

// Lines of plain sentences: sentence k plays 1000 + 6000 (k - 1) .. + 4000.
TBookLesson Sentences(int n, const std::string& text) {
  std::vector<TLine> lines;
  for (int k = 1; k <= n; ++k) lines.push_back(TLine{3, 0, text + " " + std::to_string(k), ""});
  return FlowingLesson(lines);
}

class StudySteps : public ::testing::Test {
 protected:
  void Open(TBookLesson lesson) {
    open_ = std::make_unique<TOpenLesson>(std::move(lesson));
    ASSERT_TRUE(open_->Opened());
    Engine = std::make_unique<TVoiceEngine>();
    ASSERT_EQ(AudioSettings().PlayerRateFactor, 1);
    SetPageZoom(4);
    LayoutLessonText(pane_, 1);
    LayoutLessonText(pane_, 2);
    for (TWavChartView& view : views_) view.Plot = TPageRect{0, 0, 400, 100};
    for (size_t k = 0; k < 2; ++k)
      InitWavChart(PageViewState().WavCharts[k], views_[k], kPageBlue, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
  }
  ~StudySteps() override {
    Engine.reset();
    open_.reset();
    PageViewState().Reset();
    StudyState().Reset();
    StudyRecordState().Reset();
    UserSettings().Reset();
    LessonState().Reset();
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> texts;
    for (const auto& box : open_->Services().Boxes) texts.push_back(box.Text);
    return texts;
  }
  // The range the book player was last given, while it is the player's turn.
  std::pair<int32_t, int32_t> Playing() {
    if (!VoiceState().PlayerActive) return {-1, -1};
    return {Engine->Form().Player->StartPos(), Engine->Form().Player->EndPos()};
  }
  rtl::TManualServices& Services() { return open_->Services(); }

  std::unique_ptr<TVoiceEngine> Engine;

 private:
  std::unique_ptr<TOpenLesson> open_;
  TFakePane pane_{0, 400, 300};
  std::array<TWavChartView, 2> views_;
};

}  // namespace

TEST_F(StudySteps, TheCursorWrapsAndTheSentencePlaysThenTheLearnerIsRecorded) {
  Open(Sentences(12, "Sentence"));
  for (int k = 1; k <= 12; ++k) StudyRecordState().SentenceEntries[static_cast<size_t>(k - 1)].RoleSlot = 100 + k;
  Engine->HoldSegment(112);
  StudyState().StudyCursor = 0;
  PrepareStudySentence();
  EXPECT_EQ(StudyState().StudyCursor, 12);
  EXPECT_EQ(StudyState().CurStudyEntry, 12);
  EXPECT_EQ(StudyState().CurSentenceTexts[0], "Sentence 12");
  EXPECT_EQ(int{StudyState().CurSentencePos}, 1000 + 6000 * 11);
  EXPECT_EQ(int{StudyState().NextBoundaryPos}, 1000 + 6000 * 11 + 4000);
  EXPECT_EQ(Playing(), (std::pair<int32_t, int32_t>{67000, 71000}));
  EXPECT_DOUBLE_EQ(PageViewState().WavCharts[1].InitialAxisMax, 4000 / 250.0 / 44 / 2);  // the sentence in seconds
  StudyState().StudyCursor = 13;
  PrepareStudySentence();
  EXPECT_EQ(StudyState().CurStudyEntry, 1);

  RecordStudySentence();
  EXPECT_EQ(StudyState().CurRecordSlot, 101);
  EXPECT_EQ(int{StudyState().PlayState}, 1);
  EXPECT_EQ(Playing().first, -1);  // the player stopped for the learner's turn
  EXPECT_TRUE(IsRecording());
  EXPECT_EQ(Engine->Form().Recorder->CurSegNo(), 101);
  EXPECT_EQ(VoiceState().RecordTargetLength, 2000);  // 4000 bytes at 1/11025 s

  // Between sentences there is no entry to record into: nothing is armed.
  StudyState().CurSentencePos = 6000;
  StudyState().PlayState = 0;
  VoiceState().RecordTargetLength = -1;
  RecordStudySentence();
  EXPECT_EQ(VoiceState().RecordTargetLength, -1);
  EXPECT_EQ(int{StudyState().PlayState}, 0);

  // The learner's take plays back only when it exists.
  StudyState().CurSentencePos = 1000;
  PlayStudySentence();
  EXPECT_FALSE(Engine->Form().Recorder->Playing());
  EXPECT_EQ(int{StudyState().PlayState}, 0);
  Engine->RecordTake(101, Services());
  PlayStudySentence();
  EXPECT_TRUE(Engine->Form().Recorder->Playing());
  EXPECT_EQ(Engine->Form().Recorder->CurSegNo(), 101);
  EXPECT_EQ(int{StudyState().PlayState}, 5);
}

TEST_F(StudySteps, TheChartsShowTheSentenceInTheProgramsSecondsOrThePanes) {
  Open(Sentences(2, "Sentence"));
  for (auto [rules, seconds] : {std::pair{TContentRules::Program, 4000 / 250.0 / 44 / 2},
                                std::pair{TContentRules::BookPane, 4000 / 250.0 / 88 / 2}}) {
    SCOPED_TRACE(RulesName(rules));
    TRulesScope scope(rules);
    StudyState().StudyCursor = 1;
    PrepareStudySentence();
    EXPECT_DOUBLE_EQ(PageViewState().WavCharts[0].InitialAxisMax, seconds);
    EXPECT_DOUBLE_EQ(PageViewState().WavCharts[1].InitialAxisMax, seconds);
  }
}

TEST_F(StudySteps, ANewRoundShowsTheModesLayersFromTheStartOfTheLesson) {
  Open(Sentences(3, "Sentence"));
  struct TCase {
    int Mode;
    uint8_t SavedEnglish, SavedChinese;
    int16_t FirstChinese;  // the first sentence's Chinese text
    std::array<uint8_t, 4> Before, Shown;
  };
  for (const TCase& c : {TCase{2, 1, 0, 1, {0, 1, 1, 1}, {1, 0, 0, 0}},
                         {2, 0, 1, 1, {1, 0, 0, 0}, {0, 1, 0, 0}},
                         {3, 1, 1, 1, {0, 0, 0, 0}, {0, 1, 0, 0}},
                         {3, 1, 0, 1, {0, 0, 0, 0}, {1, 0, 0, 0}},
                         {2, 0, 1, 0, {0, 0, 0, 0}, {1, 0, 0, 0}},
                         {9, 1, 1, 1, {0, 1, 0, 1}, {0, 1, 0, 0}}}) {
    SCOPED_TRACE(testing::Message() << "mode " << c.Mode << ", saved " << int{c.SavedEnglish} << int{c.SavedChinese});
    StudyState().StudyMode = c.Mode;
    UserSettings().SavedLayersByMode[SavedEnglishLayerAt(c.Mode > 8 ? 1 : c.Mode)] = c.SavedEnglish;
    UserSettings().SavedLayersByMode[SavedChineseLayerAt(c.Mode > 8 ? 1 : c.Mode)] = c.SavedChinese;
    LessonSentenceToWrite(1)->ChineseTextIndex = c.FirstChinese;
    StudyState().ShowLayers = c.Before;
    StudyState().CurSentencePos = 7000;
    StudyState().LayerScrollY = {24, 36, 0, 0};
    StudyState().PlayingFlag = true;
    ResetStudyState();
    EXPECT_EQ(StudyState().ShowLayers, c.Shown);
    EXPECT_EQ(int{StudyState().CurSentencePos}, -1);
    EXPECT_EQ(StudyState().LayerScrollY[0], 0);
    EXPECT_EQ(StudyState().LayerScrollY[1], 0);
    EXPECT_FALSE(StudyState().PlayingFlag);
    EXPECT_EQ(int{StudyState().PlayRangeStart}, 0);
    EXPECT_EQ(int{StudyState().PlayRangeEnd}, 1000 + 6000 * 3);
  }
}

TEST_F(StudySteps, ReviewPicksASentenceTheModeOffersOrGivesUp) {
  Open(Sentences(4, "We read"));
  LessonState().ExerciseSummaryFigure.Set(0x01010001);  // kinds 1, 3 and 4
  StudyState().StudyMode = 2;
  PickReviewSentence();
  const std::pair<int32_t, int32_t> played = Playing();
  EXPECT_EQ(played.second - played.first, 4000);
  EXPECT_EQ(int{StudyState().PlayRangeStart}, played.first);
  EXPECT_FALSE(StudyState().CurSentenceTexts[0].empty());
  EXPECT_TRUE(Messages().empty());

  // Listening identification when no sentence of the book offers it.
  StudyState().StudyMode = 3;
  StudyState().PlayingFlag = true;
  PickReviewSentence();
  EXPECT_EQ(Messages(), (std::vector<std::string>{rtl::Gbk("没有找到指定的声音")}));
  EXPECT_FALSE(StudyState().PlayingFlag);
  EXPECT_EQ(Playing().first, -1);  // stopped, and nothing new played
}

TEST_F(StudySteps, TheReviewPickTakesTheMostOverdueDrawAndOnlySentencesWithATake) {
  Open(Sentences(3, "We read"));
  // Draw k (0-based) of three: each draw takes the next of 0, 1, 2, 0, ...
  struct TCycle : rtl::IRandomSource {
    int next = 0;
    uint32_t Next32() override { return static_cast<uint32_t>(next++ % 3) * 0x55555555u + 1; }
  } cycle;
  rtl::TInstallScope<rtl::IRandomSource> useCycle(cycle);
  TTimeStamp now = DateTimeToTimeStamp(rtl::Now());
  StudyRecordState().SentenceEntries[0].LastReview = TTimeStamp{0, 0};  // never reviewed: never compared
  StudyRecordState().SentenceEntries[1].LastReview = TTimeStamp{now.Time, now.Date - 1};
  StudyRecordState().SentenceEntries[2].LastReview = TTimeStamp{now.Time, now.Date - 2};
  EXPECT_EQ(ReviewPickSentence(3), 1);
  EXPECT_EQ(int32_t{StudyRecordState().SentenceEntries[0].LastReview.Date}, now.Date);  // the pick is marked reviewed

  cycle.next = 1;
  StudyRecordState().SentenceEntries[0].LastReview = now;
  EXPECT_EQ(ReviewPickSentence(3), 3);  // the most overdue of the draws
  EXPECT_EQ(ReviewPickSentence(7), 1);  // other modes never replace the first draw

  UserSettings().UserVoice345 = 1;
  for (int k = 0; k < 3; ++k) StudyRecordState().SentenceEntries[static_cast<size_t>(k)].RecordSlot = 6 + k;
  Engine->HoldSegment(8);
  EXPECT_EQ(ReviewPickSentence(3), 0);  // nothing recorded
  Engine->RecordTake(7, Services());
  EXPECT_EQ(ReviewPickSentence(3), 2);
}

TEST_F(StudySteps, SentenceBuildingNeverTakesASentenceOfOnePiece) {
  Open(FlowingLesson({{3, 0, "Hello!", ""}, {3, 0, "Yes.", ""}}));
  LessonState().ExerciseSummaryFigure.Set(0x01010101);
  StudyState().StudyMode = 5;
  PickReviewSentence();
  EXPECT_EQ(Messages(), (std::vector<std::string>{rtl::Gbk("没有找到指定的声音")}));
  EXPECT_EQ(Playing().first, -1);
  // Every try raised the counter of the sentence it drew.
  EXPECT_EQ(StudyRecordState().SentenceEntries[0].ModeCounts[5] + StudyRecordState().SentenceEntries[1].ModeCounts[5],
            2 * 500);
}
