// The one-sentence study steps on a laid-out lesson: the study cursor wraps, the
// sentence plays and the recorder is armed for its length, the learner's take plays
// back, and the review picker gives up with a message when nothing fits the mode.
#include <gtest/gtest.h>

#include "PageTestSupport.h"
#include "book/LessonExtras.h"
#include "book/PageGeometry.h"
#include "book/SentenceExercise.h"
#include "book/StudySteps.h"
#include "book/StudyVoice.h"
#include "book/WavChart.h"
#include "rtl/Gbk.h"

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
    SetPageZoom(4);
    LayoutLessonText(pane_, 1);
    LayoutLessonText(pane_, 2);
    for (TWavChartView& view : views_) view.Plot = TPageRect{0, 0, 400, 100};
    for (size_t k = 0; k < 2; ++k) InitWavChart(WavCharts[k], views_[k], kPageBlue, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    StudyVoice.PlayWavRange = [this](int32_t from, int32_t to) { Played.push_back({from, to}); };
    StudyVoice.StartRecordSegment = [this](int32_t segment, int32_t length) { Armed.push_back({segment, length}); };
    StudyVoice.RecordingExists = [this](int32_t segment) { return segment == Recorded; };
    StudyVoice.PlayRecording = [this](int32_t segment) {
      PlayedTakes.push_back(segment);
      return true;
    };
  }
  ~StudySteps() override {
    StudyVoice = TStudyVoice{};
    WavCharts = {};
    StudyMode = 0;
    StudyCursor = 0;
    UserVoice345 = 0;
    ExerciseSummary = {};
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> texts;
    for (const auto& box : open_->Services().Boxes) texts.push_back(box.Text);
    return texts;
  }

  std::vector<std::pair<int32_t, int32_t>> Played, Armed;
  std::vector<int32_t> PlayedTakes;
  int32_t Recorded = -1;

 private:
  std::unique_ptr<TOpenLesson> open_;
  TFakePane pane_{0, 400, 300};
  std::array<TWavChartView, 2> views_;
};

}  // namespace

TEST_F(StudySteps, TheCursorWrapsAndTheSentencePlaysThenTheLearnerIsRecorded) {
  Open(Sentences(12, "Sentence"));
  for (int k = 1; k <= 12; ++k) SentenceEntries[static_cast<size_t>(k - 1)].RoleSlot = 100 + k;
  StudyCursor = 0;
  PrepareStudySentence();
  EXPECT_EQ(StudyCursor, 12);
  EXPECT_EQ(CurStudyEntry, 12);
  EXPECT_EQ(CurSentenceTexts[0], "Sentence 12");
  EXPECT_EQ(int{CurSentencePos}, 1000 + 6000 * 11);
  EXPECT_EQ(int{NextBoundaryPos}, 1000 + 6000 * 11 + 4000);
  EXPECT_EQ(Played, (std::vector<std::pair<int32_t, int32_t>>{{67000, 71000}}));
  EXPECT_DOUBLE_EQ(WavCharts[1].InitialAxisMax, 4000 / 250.0 / 44 / 2);  // the sentence in seconds
  StudyCursor = 13;
  PrepareStudySentence();
  EXPECT_EQ(CurStudyEntry, 1);

  RecordStudySentence();
  EXPECT_EQ(CurRecordSlot, 101);
  EXPECT_EQ(int{PlayState}, 1);
  EXPECT_EQ(Armed, (std::vector<std::pair<int32_t, int32_t>>{{101, 2000}}));  // 4000 bytes at 1/11025 s

  // Between sentences there is no entry to record into: nothing is armed.
  CurSentencePos = 6000;
  PlayState = 0;
  RecordStudySentence();
  EXPECT_EQ(Armed.size(), 1u);
  EXPECT_EQ(int{PlayState}, 0);

  // The learner's take plays back only when it exists.
  CurSentencePos = 1000;
  PlayStudySentence();
  EXPECT_TRUE(PlayedTakes.empty());
  Recorded = 101;
  PlayStudySentence();
  EXPECT_EQ(PlayedTakes, (std::vector<int32_t>{101}));
  EXPECT_EQ(int{PlayState}, 5);
}

TEST_F(StudySteps, ReviewPicksASentenceTheModeOffersOrGivesUp) {
  Open(Sentences(4, "We read"));
  ExerciseSummary = {1, 0, 1, 1};
  StudyMode = 2;
  PickReviewSentence();
  ASSERT_EQ(Played.size(), 1u);
  EXPECT_EQ(Played[0].second - Played[0].first, 4000);
  EXPECT_EQ(int{PlayRangeStart}, Played[0].first);
  EXPECT_FALSE(CurSentenceTexts[0].empty());
  EXPECT_TRUE(Messages().empty());

  // Listening identification when no sentence of the book offers it.
  StudyMode = 3;
  PlayingFlag = true;
  PickReviewSentence();
  EXPECT_EQ(Messages(), (std::vector<std::string>{rtl::Gbk("没有找到指定的声音")}));
  EXPECT_FALSE(PlayingFlag);
  EXPECT_EQ(Played.size(), 1u);
}

TEST_F(StudySteps, SentenceBuildingNeverTakesASentenceOfOnePiece) {
  Open(FlowingLesson({{3, 0, "Hello!", ""}, {3, 0, "Yes.", ""}}));
  ExerciseSummary = {1, 1, 1, 1};
  StudyMode = 5;
  PickReviewSentence();
  EXPECT_EQ(Messages(), (std::vector<std::string>{rtl::Gbk("没有找到指定的声音")}));
  EXPECT_TRUE(Played.empty());
  // Every try raised the counter of the sentence it drew.
  EXPECT_EQ(SentenceEntries[0].ModeCounts[5] + SentenceEntries[1].ModeCounts[5], 2 * 500);
}
