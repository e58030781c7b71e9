/*
 * These tests pin down three sets of rules: the answer string a page reads from an item's fields,
 * the check that a file is a usable word list, and the scoring and statistics of word drills. The
 * field tests go through the shared lesson and study record states, which the fixture fills before
 * FieldAnswerString reads them. The word tests run on tables of cases whose expected values sit at
 * the limits, such as 3000 and 3001 records or scores clamped to 0 and 100.
 */
#include "ItemAnswerRules.h"

#include <gtest/gtest.h>


#include "PageTestSupport.h"
#include "WordFiles.h"
#include "book/WordRecords.h"
#include "rtl/Streams.h"
#include "testing/TempFolder.h"

namespace itempane {
namespace {

using namespace vizu;

struct TField {
  int8_t Kind;
  int Key;  // index into the lesson's texts; -1 none
  std::string Answer;
};

// An item page with the given answer fields, each field's box at (100, 30) 80 x 20
// (page coordinates), over a lesson of the given texts.
class ItemAnswerString : public ::testing::Test {
 protected:
  // May be called again within one test. Groups and results of an earlier, longer case stay in the
  // slots past the new size, so the count set at the end decides which fields belong to this case.
  void Fields(const std::vector<std::string>& texts, const std::vector<TField>& fields) {
    // Keys are indexes from 0, so the texts must start empty: appended to an earlier case's texts,
    // key 0 would still find that case's first one.
    LessonState().LessonStrings = TLessonTexts{};
    for (const std::string& t : texts) LessonState().LessonStrings.Add(t);
    for (size_t i = 0; i < fields.size(); ++i) {
      auto g = std::make_unique<TExerciseGroup>();
      // Kinds are signed but stored in one byte, so -7 goes in as 249.
      g->Bytes[TExerciseGroup::kKind] = static_cast<uint8_t>(fields[i].Kind);
      // The box runs from 100 to 180 across and 30 to 50 down: a piece dropped at 120,45 is
      // inside, one at 180,45 is on the excluded right edge.
      PokeI16(g->Bytes.data(), TExerciseGroup::kX, 100);
      PokeI16(g->Bytes.data(), TExerciseGroup::kY, 30);
      PokeI16(g->Bytes.data(), TExerciseGroup::kFieldWidth, 80);
      PokeI16(g->Bytes.data(), TExerciseGroup::kFieldHeight, 20);
      PokeI16(g->Bytes.data(), TExerciseGroup::kKeyIndex, static_cast<int16_t>(fields[i].Key));
      LessonState().ExerciseGroups[i] = std::move(g);
      StudyRecordState().ExerciseResults[i] = std::make_unique<TExerciseResult>();
      StudyRecordState().ExerciseResults[i]->SetAnswerText(fields[i].Answer);
    }
    LessonState().ExerciseCounts.SetCounts(0, static_cast<int16_t>(fields.size()), 0);
  }
  rtl::TInstalledCopy<TLessonState> lesson_;
  rtl::TInstalledCopy<TStudyRecordState> record_;
};

TEST_F(ItemAnswerString, EachFieldGivesItsAnswerAndWhetherItIsRight) {
  struct TCase {
    std::vector<std::string> Texts;
    std::vector<TField> Fields;
    std::string Answer;
  };
  // The suffix is 1 for right, 0 for wrong and 2 for an answer left open. In the text a run of
  // spaces becomes one "+" and "&" becomes "%26", so "a&b  c" reads "a%26b+c_2".
  const std::vector<TCase> cases = {
      {{"B", "two apples"}, {{4, 0, "b"}, {0, 1, "two  apples"}}, "B_1;two+apples_1"},
      // A recording field adds no entry of its own, yet a separator between two others.
      {{"A", "D"}, {{-7, -1, ""}, {3, 0, "A"}, {-7, -1, ""}, {3, 1, "C"}}, "A_1;;C_0"},
      {{"A", "C"}, {{3, 0, "A"}, {-7, -1, ""}, {3, 1, "C"}}, "A_1;;C_1"},
      // A dragged piece: right inside its box, the right and bottom edges outside.
      {{""}, {{-2, 0, "120,45"}}, "120, 45_1"},
      {{""}, {{-2, 0, "180,45"}}, "180, 45_0"},
      {{""}, {{-2, 0, "abc"}}, "abc_0"},
      {{"x"}, {{-1, 0, "a&b  c"}}, "a%26b+c_2"},
      {{"x"}, {{-3, 0, "long"}}, "long_2"},
      // An empty label choice is "0": judged against a letter key, else left open.
      {{"0"}, {{-9, 0, ""}}, "0_1"},
      {{"C"}, {{-9, 0, ""}}, "0_0"},
      {{"x"}, {{-9, 0, " "}}, "0_2"},
      {{"3"}, {{-4, 0, "3"}}, "3_1"},
      // A key index outside the lesson's texts is a key nothing matches.
      {{"B"}, {{2, 7, "B"}}, "B_0"},
      {{"B"}, {{0, -3, " "}}, "_0"},
      {{}, {}, ""},
  };
  for (const TCase& c : cases) {
    Fields(c.Texts, c.Fields);
    EXPECT_EQ(FieldAnswerString(), c.Answer) << c.Answer;
  }
  // The call's result is dropped on purpose: building the string also writes the "0" of an empty
  // choice back into the stored answer.
  Fields({"x"}, {{-10, 0, ""}});
  FieldAnswerString();
  EXPECT_EQ(StudyRecordState().ExerciseResults[0]->AnswerText(), "0");
}

using itempane_test::TWordFileRecord;
using itempane_test::WordFile;

TEST(ItemWordFile, OnlyAWholeWordListOfTheAskedBookIsTaken) {
  standin::TTempFolder folder;
  const std::string path = folder.Path() + "/words.mivo";
  const std::vector<std::string> texts = {"apple", "苹果", "a fruit", "pear", "梨", "another fruit"};
  // The first number is the book, the other three index the texts from 0. The highest here is 5,
  // so six texts suffice and five do not. Content ids 0 and 1 accept these records although their
  // book is 7.
  const std::vector<TWordFileRecord> two = {{7, 0, 1, 2}, {7, 3, 4, 5}};
  struct TCase {
    std::string Name;
    std::string File;
    int32_t ContentId;
    bool Taken;
  };
  std::vector<TWordFileRecord> many(3001, TWordFileRecord{1, 0, 1, 2});
  const std::vector<TCase> cases = {
      {"well formed, all words", WordFile(two, texts), 1, true},
      {"well formed, the learner's words", WordFile(two, texts), 0, true},
      {"of book 7", WordFile(two, texts), 7, true},
      {"not of book 8", WordFile(two, texts), 8, false},
      {"no content id", WordFile(two, texts), -1, false},
      {"3000 records", WordFile(std::vector<TWordFileRecord>(3000, {1, 0, 1, 2}), texts), 1, true},
      {"3001 records", WordFile(many, texts), 1, false},
      {"a negative count", WordFile(two, texts, -2), 1, false},
      {"more records announced than follow", WordFile(two, texts, 400), 1, false},
      {"texts running past the end", WordFile(two, texts, INT32_MIN, 4000), 1, false},
      {"string 0 of no texts", WordFile({{1, 0, 0, 0}}, {}), 1, false},
      {"a string number equal to the count", WordFile(two, {"apple", "苹果", "a fruit", "pear", "梨"}), 1, false},
      {"a negative string number", WordFile({{1, -1, 0, 0}}, texts), 1, false},
      {"no header", std::string(8, '\0'), 1, false},
  };
  for (const TCase& c : cases) {
    // Each case overwrites the same path, so a verdict remembered by file name would fail here.
    rtl::WriteFileBytes(path, c.File);
    EXPECT_EQ(IsWordList(path, c.ContentId), c.Taken) << c.Name;
  }
  EXPECT_FALSE(IsWordList(folder.Path() + "/missing.mivo", 1));
}

// Without help a score moves by 10, with one help by 7: 28 rises to 35 and passes 30, while 33
// falls to 26 and takes that pass back. Scores stay within 0 and 100, so 98 ends at 100 and 3 at
// 0.
TEST(ItemWordAnswers, ScoresMoveByTheStepOfTheHelpsShownAndTheTallyFollowsThemAcross10And30) {
  struct TCase {
    bool Meaning, Right, Help1, Help2;
    int8_t Before;
    int8_t After;
    int32_t Passed10, Passed30;
  };
  // Meaning: the helps are the phonetic and the spelling; spelling: the phonetic and the meaning.
  for (const TCase& c : {TCase{true, true, false, true, 28, 35, 0, 1}, {true, false, false, false, 12, 2, -1, 0},
                         {false, true, false, false, 8, 18, 1, 0}, {false, false, true, true, 3, 0, 0, 0},
                         {false, true, true, true, 98, 100, 0, 0}, {true, false, true, false, 33, 26, 0, -1}}) {
    TWordRecord r;
    (c.Meaning ? r.Counter2 : r.Counter1) = c.Before;
    TWordTally tally;
    CountWordAnswer(r, c.Meaning, c.Right, WordAnswerStep(c.Help1, c.Help2), tally);
    // The cast makes the score print as a number, since an int8_t would be streamed as a
    // character.
    SCOPED_TRACE(testing::Message() << (c.Meaning ? "meaning " : "spelling ") << int{c.Before});
    EXPECT_EQ(c.Meaning ? r.Counter2 : r.Counter1, c.After);
    EXPECT_EQ(c.Meaning ? r.Counter1 : r.Counter2, 0);
    EXPECT_EQ(tally.Passed10, c.Passed10);
    EXPECT_EQ(tally.Passed30, c.Passed30);
    EXPECT_EQ(tally.Count, 1);
    EXPECT_EQ(tally.RightCount, c.Right ? 1 : 0);
    EXPECT_EQ(c.Meaning ? r.MeaningTries : r.SpellTries, 1);
    EXPECT_EQ(c.Meaning ? r.MeaningRight : r.SpellRight, c.Right ? 1 : 0);
  }
  // Tries and right answers both stop at 100, even for another right answer.
  TWordRecord worn;
  worn.SpellTries = worn.SpellRight = 100;
  TWordTally tally;
  CountWordAnswer(worn, false, true, 10, tally);
  EXPECT_EQ(worn.SpellTries, 100);
  EXPECT_EQ(worn.SpellRight, 100);
}

TEST(ItemWordAnswers, TheWordItemsAnswerListsTheWordsOfItsBook) {
  rtl::TInstalledCopy<TWordState> words;
  TWordRecord r;
  r.Group = 7;
  // Scores are listed in whole tens, meaning before spelling, each followed by right answers and
  // tries: 80, 8 of 9 gives 8_8_9, and 35, 3 of 4 gives 3_3_4.
  r.Counter1 = 35;
  r.Counter2 = 80;
  r.SpellTries = 4;
  r.MeaningTries = 9;
  r.SpellRight = 3;
  r.MeaningRight = 8;
  TWordRecord other = r;
  // Only the book differs, so a missing filter would show up as a third entry between the two
  // expected ones.
  other.Group = 5;
  words.WordRecords = {r, other, r};
  EXPECT_EQ(WordItemStatistics(7), "8_8_9_3_3_4;8_8_9_3_3_4");
  EXPECT_EQ(WordItemStatistics(6), "");
  EXPECT_EQ(WordItemStatistics(-1), "");
}

}  // namespace
}  // namespace itempane
