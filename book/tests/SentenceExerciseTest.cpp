// Word marks of the per-sentence exercise record, the dialog's word layout and the
// book-wide summary.
#include <gtest/gtest.h>

#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "book/SentenceExercise.h"

using namespace vizu;

TEST(SentenceExercise, WordMarks) {
  TSentenceExercise r;
  EXPECT_TRUE(IsDictationWord(5, r));  // nothing marked: every word
  EXPECT_FALSE(IsWordMarked(5, r));
  SetWordMark(5, r, true);
  EXPECT_EQ(r.Bytes[6], 1 << 5);
  SetWordMark(9, r, true);
  EXPECT_EQ(r.Bytes[7], 1 << 1);
  EXPECT_TRUE(IsDictationWord(9, r));
  EXPECT_FALSE(IsDictationWord(4, r));
  SetWordMark(399, r, true);
  EXPECT_TRUE(IsWordMarked(399, r));
  EXPECT_EQ(r.Bytes[55], 0x80);
  // From word 400 on every word counts as marked and cannot be unmarked.
  SetWordMark(400, r, false);
  EXPECT_TRUE(IsWordMarked(400, r));
  EXPECT_TRUE(IsDictationWord(450, r));
  SetWordMark(5, r, false);
  EXPECT_FALSE(IsWordMarked(5, r));
}

TEST(SentenceExercise, WordLayoutAndClicks) {
  auto measure = [](const std::string& w) { return TTextSize{static_cast<int>(w.size()) * 10, 12}; };
  // "aaaa" 40 wide, "bb" 20, "cccccc" 60: a box of 100 holds the first two.
  auto places = LayoutExerciseWords("aaaa  bb cccccc", 100, measure);
  ASSERT_EQ(places.size(), 3u);
  EXPECT_EQ(places[0].X, 10);
  EXPECT_EQ(places[1].X, 60);
  EXPECT_EQ(places[1].Y, 10);
  EXPECT_EQ(places[2].X, 10);
  EXPECT_EQ(places[2].Y, 27);

  TSentenceExercise r;
  EXPECT_FALSE(ToggleWordAt(places, 55, 12, r));  // between words
  EXPECT_TRUE(ToggleWordAt(places, 65, 12, r));
  EXPECT_TRUE(IsWordMarked(2, r));
  EXPECT_TRUE(ToggleWordAt(places, 65, 12, r));
  EXPECT_FALSE(IsWordMarked(2, r));
}

TEST(SentenceExercise, SummaryAndFourCC) {
  EXPECT_EQ(MakeFourCC('S', 'E', 'E', 'X'), 0x58454553u);
  PrepareExtrasDefaults();
  LessonState().SentenceExercises().Header.Count = 2;
  LessonState().SentenceExercises().Records[0] = TSentenceExercise{};
  LessonState().SentenceExercises().Records[1] = TSentenceExercise{};
  LessonState().SentenceExercises().Records[1].SetKindOn(2, 1);
  // Beyond the count: not counted.
  LessonState().SentenceExercises().Records[2] = LessonState().DefaultSentenceExercise;
  SummarizeSentenceExercises();
  EXPECT_EQ(LessonState().ExerciseSummary(), (std::array<uint8_t, 4>{0, 1, 0, 0}));
  EXPECT_EQ(LessonState().LessonSections.Records[0].Bytes[25], 1);
  EXPECT_EQ(LessonState().LessonSections.Records[0].Bytes[14], 1);
}
