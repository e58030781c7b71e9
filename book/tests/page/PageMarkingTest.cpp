/*
 * Checks the marking of a page's exercises: the points totalled, the result string built for
 * posting, the mark set on each item and the scores logged. Each test first calls Items to put
 * keys and learner answers into the open lesson, then finishes the whole test or submits one
 * sentence's group, and reads the outcome from global state. That state outlives a test, so the
 * fixture resets it around each one.
 */
#include "book/PageTest.h"

#include <gtest/gtest.h>

#include "PageTestSupport.h"
#include "book/OperationPanel.h"
#include "book/OperationRecord.h"
#include "book/PageGeometry.h"
#include "foundation/AppGlobals.h"
#include "foundation/SystemMsg.h"
#include "rtl/Gbk.h"

namespace vizu {
namespace {

using pagetest::TOpenLesson;

struct TAnswerItem {
  int8_t Kind;
  uint8_t Points;
  std::string Key, Answer;
};

// A page of three sentences whose answer items are given; sentence 1 submits items 1..count.
class PageMarking : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(open.Opened());
    ProgramState().LoginAccount.UserID = 1;
    ResetUsageLog();
  }
  void TearDown() override {
    OperationPanelState().Reset();
    PageViewState().Reset();
    ResetUsageLog();
    ProgramState().LoginAccount.UserID = 0;
  }
  void Items(const std::vector<TAnswerItem>& items) {
    for (size_t k = 0; k < items.size(); ++k) {
      auto g = std::make_unique<TExerciseGroup>();
      g->Bytes[TExerciseGroup::kKind] = static_cast<uint8_t>(items[k].Kind);
      g->Bytes[TExerciseGroup::kPoints] = items[k].Points;
      // Count is read before Add, so it is the zero-based index the key is about to get; adding
      // first would point one past it.
      PokeI16(g->Bytes.data(), TExerciseGroup::kKeyIndex, static_cast<int16_t>(LessonState().LessonStrings.Count()));
      LessonState().LessonStrings.Add(items[k].Key);
      LessonState().ExerciseGroups[k] = std::move(g);
      StudyRecordState().ExerciseResults[k] = std::make_unique<TExerciseResult>();
      StudyRecordState().ExerciseResults[k]->SetAnswerText(items[k].Answer);
    }
    const auto n = static_cast<int16_t>(items.size());
    LessonState().ExerciseCounts.SetCounts(0, n, 0);
    uint8_t* op = LessonState().SentenceExtras.Records[0].Bytes.data();
    PokeI32(op, 4, 6);
    PokeI16(op, 16, 1);
    PokeI16(op, 18, n);
  }
  static std::string Answer(int i) { return StudyRecordState().ExerciseResults[static_cast<size_t>(i - 1)]->AnswerText(); }
  // Items are numbered from 1 and stored from 0. The mark is the lowest bit of the result's first
  // 16-bit word.
  static bool Marked(int i) { return (PeekI16(StudyRecordState().ExerciseResults[static_cast<size_t>(i - 1)]->Bytes.data(), 0) & 1) != 0; }

  // As a member it is built before SetUp and destroyed after TearDown, so the lesson is still
  // loaded while the page state is reset.
  TOpenLesson open{pagetest::FlowingLesson({{0, 0, "One", "A"}, {0, 0, "Two", "B"}, {0, 0, "Three", "C"}})};
};

TEST_F(PageMarking, TestEndTotalsObjectivePointsAndReportsEveryItem) {
  // Objective items worth 2, 3 and 5, the second right and the third wrong; a free
  // text answered right counts for nothing.
  Items({{0, 2, "cat", ""}, {0, 3, "dog", "dog"}, {0, 5, "sun", "moon"}, {-1, 4, "free", "free"}});
  FinishPageTest();
  EXPECT_EQ(OperationPanelState().TestEndMessage,
            rtl::Gbk("测试结束\r\n客观题总分: 10\r\n客观题得分: 3\r\n"));
  // Each entry reads number<points<answer<key, so the unanswered item 1 leaves an empty field.
  // Item 4 is listed here though the totals leave it out.
  EXPECT_EQ(OperationPanelState().ResultString,
            "&Action=1<2<<cat&Action=2<3<dog<dog&Action=3<5<moon<sun&Action=4<4<free<free");
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(Marked(i)) << i;
  EXPECT_TRUE(OperationOf(1).State() & 1);
  // Three answered comparisons logged, two of them right; the empty one is not.
  EXPECT_EQ(UsageLog.ScoreCount, 3);
  EXPECT_EQ(UsageLog.ScoreSum, 2);
}

TEST_F(PageMarking, AnswersAndKeysAreEscapedThenFormEncoded) {
  Items({{0, 1, "x y", "a<b c"}});
  FinishPageTest();
  // The answer's own < becomes &lt; first, which keeps it apart from the field separator; form
  // encoding then turns & into %26, ; into %3B and the space into +.
  EXPECT_EQ(OperationPanelState().ResultString, "&Action=1<1<a%26lt%3Bb+c<x+y");
}

TEST_F(PageMarking, SubmitMarksItsGroupAndASecondPressUnmarksWithNothingToPost) {
  Items({{0, 1, "yes", "yes"}, {-9, 1, "A", ""}});
  StudyState().ShowLayers = {1, 0, 0, 0};
  LessonSentenceToWrite(1)->PageY = 40;
  LessonSentenceToWrite(1)->EnglishBoxes[0] = TWordBox{1, 3, 0, 0, 100, 20};
  // The box spans y 40 to 60 on the page, so a click at (10, 45) falls inside it.
  EXPECT_EQ(HandlePageClick(10, 45), kPageClickSubmitted);
  EXPECT_EQ(OperationPanelState().ResultString, "&Action=1<1<yes<yes&Action=2<1<<A");
  EXPECT_TRUE(Marked(1) && Marked(2));
  EXPECT_EQ(Answer(2), "0");  // an empty stack answer once something was answered

  EXPECT_EQ(SubmitPageOperation(1), kPageClickSubmitted);
  EXPECT_TRUE(OperationPanelState().ResultString.empty());
  EXPECT_FALSE(Marked(1) || Marked(2));
  EXPECT_FALSE(OperationOf(1).State() & 1);
}

TEST_F(PageMarking, StackAnswersStayEmptyWhenNothingWasAnswered) {
  Items({{0, 1, "yes", ""}, {-9, 1, "A", ""}});
  FinishPageTest();
  EXPECT_EQ(Answer(2), "");
  EXPECT_EQ(UsageLog.ScoreCount, 0);
}

}  // namespace
}  // namespace vizu
