/*
 * Tests cutting a sentence into pieces, laying them out in rows, finding them under the pointer,
 * moving them and opening a dictation gap. The steps share the global StudyState():
 * ChooseDictationGap fills the piece table and its count, LayoutSentencePieces places those
 * pieces, and the find and move calls work on the result. A sentence must therefore be cut before
 * it is laid out, and laid out before a hit test.
 */
#include "book/SentencePieces.h"

#include <gtest/gtest.h>

#include "PageTestSupport.h"
#include "book/DictationGap.h"
#include "book/LessonState.h"
#include "book/SentenceExercise.h"
#include "rtl/Gbk.h"

namespace vizu {
namespace {

using pagetest::TFixedCanvas;
using pagetest::TFakeText;

class SentencePieces : public ::testing::Test {
 protected:
  // The study state is global and outlives the fixture, so pieces, gap and drop index would
  // otherwise leak into the next test.
  void TearDown() override { StudyState().Reset(); }
  // Pieces in text order (no shuffle): each word with what follows it up to the next.
  static void Cut(const std::string& text) {
    StudyState().CurSentenceTexts[0] = text;
    int16_t position = 0;
    std::string word;
    ChooseDictationGap(position, text, word);
    // ChooseDictationGap leaves the pieces shuffled. Sorting by First, the piece's place in the
    // text, gives a fixed order, and only the first PieceCount slots are in use.
    std::sort(StudyState().SentencePieces.begin(), StudyState().SentencePieces.begin() + StudyState().PieceCount,
              [](const TSentencePiece& a, const TSentencePiece& b) { return a.First < b.First; });
  }
  static std::vector<std::string> Order() {
    std::vector<std::string> words;
    for (int k = 0; k < StudyState().PieceCount; ++k) {
      const TSentencePiece& p = StudyState().SentencePieces[static_cast<size_t>(k)];
      // First counts bytes from 1 under both rule sets, hence the minus one for substr.
      words.push_back(StudyState().CurSentenceTexts[0].substr(static_cast<size_t>(p.First - 1), p.Length));
    }
    return words;
  }
  TFixedCanvas canvas;
};

TEST_F(SentencePieces, LaidOutPiecesWrapAndAreFoundUnderThePointer) {
  Cut("I don't know.");
  ASSERT_EQ(StudyState().PieceCount, 3);
  int32_t x = 5, y = 0;
  canvas.Font.Height = 20;
  LayoutSentencePieces(canvas, x, y, TPageRect{0, 0, 100, 200});
  // "I " 20, "don't " 60, "know." 50: the third starts a new row.
  EXPECT_EQ(pagetest::Texts(canvas), (std::vector<std::string>{"I ", "don't ", "know."}));
  // The first row ends at 5 + 20 + 60 = 85, and 50 more would pass the right edge at 100. The
  // third piece goes back to x 5, one row (24) down.
  EXPECT_EQ(canvas.Texts[2].X, 5);
  EXPECT_EQ(canvas.Texts[2].Y, 24);
  int32_t index = 0;
  EXPECT_TRUE(FindSentencePieceAt(index, 40, 10));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(FindSentencePieceAt(index, 90, 10));
  struct TDrop {
    int32_t X, Y;
    bool Found;
    int32_t Index;
  };
  // A drop index names the piece to insert before. x 6 and x 20 both lie on "I " (5 to 25) but
  // give 1 and 2, so the side of the piece decides. Index 4, one past the last piece, means the
  // end; points above or below the rows find nothing.
  for (const TDrop& d : {TDrop{6, 10, true, 1}, {20, 10, true, 2}, {90, 10, true, 3}, {40, 30, true, 4},
                         {40, 50, false, 0}, {10, -5, false, 0}}) {
    index = 0;
    EXPECT_EQ(FindPieceDropIndex(index, d.X, d.Y), d.Found) << d.X << "," << d.Y;
    if (d.Found) {
      EXPECT_EQ(index, d.Index) << d.X << "," << d.Y;
    }
  }
}

TEST_F(SentencePieces, TheProgramKeepsSeparatorsWithItsPiecesThePaneCutsTheWordsAlone) {
  struct TCase {
    TContentRules Rules;
    std::string Text;
    std::vector<std::string> Pieces;
  };
  const std::string hello = rtl::Gbk("你好");
  // Each Chinese character is a piece of its own, except that the program joins the first one to
  // Latin letters directly before it, as in "ab你".
  for (const TCase& c :
       {TCase{TContentRules::Program, "I don't know. " + hello, {"I ", "don't ", "know. ", rtl::Gbk("你"), rtl::Gbk("好")}},
        {TContentRules::BookPane, "I don't know. " + hello, {"I", "don't", "know", rtl::Gbk("你"), rtl::Gbk("好")}},
        {TContentRules::Program, "ab" + hello, {"ab" + rtl::Gbk("你"), rtl::Gbk("好")}},
        {TContentRules::BookPane, "ab" + hello, {"ab", rtl::Gbk("你"), rtl::Gbk("好")}}}) {
    SCOPED_TRACE(testing::Message() << pagetest::RulesName(c.Rules) << ": " << c.Text);
    pagetest::TRulesScope rules(c.Rules);
    Cut(c.Text);
    EXPECT_EQ(Order(), c.Pieces);
  }
}

TEST_F(SentencePieces, TheProgramCountsTheGapFromOneThePaneFromZero) {
  // "Hello" is the only word, so the random choice cannot vary. Its H has four bytes before it: 5
  // counted from one, 4 from zero.
  for (auto [rules, at] : {std::pair{TContentRules::Program, 5}, std::pair{TContentRules::BookPane, 4}}) {
    SCOPED_TRACE(pagetest::RulesName(rules));
    pagetest::TRulesScope scope(rules);
    int16_t position = -1;
    std::string word;
    ChooseDictationGap(position, "... Hello, ", word);
    EXPECT_EQ(position, at);
    EXPECT_EQ(word, "Hello");
  }
}

// A sentence of more pieces than the table holds keeps the first 300; a sentence
// whose record allows none of its words gets no gap (rather than drawing forever).
TEST_F(SentencePieces, TheTableStopsAtItsSizeAndARecordAllowingNoWordGivesNoGap) {
  std::string many;
  for (int k = 0; k < kMaxSentencePieces + 50; ++k) many += "go ";
  int16_t position = -1;
  std::string word;
  ChooseDictationGap(position, many, word);
  EXPECT_EQ(StudyState().PieceCount, kMaxSentencePieces);
  EXPECT_EQ(word, "go");

  StudyState().CurStudyEntry = 1;
  TSentenceExercise& record = LessonState().SentenceExercises().Records[0];
  // The record belongs to the shared lesson state, which TearDown does not reset, so it is put
  // back before the checks run.
  const TSentenceExercise saved = record;
  record = TSentenceExercise{};
  SetWordMark(390, record, true);  // only a word the sentence does not reach
  ChooseDictationGap(position, "one two three", word);
  record = saved;
  EXPECT_EQ(StudyState().PieceCount, 3);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(word, "");
}

TEST_F(SentencePieces, MovingAPieceShiftsTheOthersAndKeepsEqualWordsInTextOrder) {
  struct TMove {
    int16_t From, To;
    std::vector<std::string> Order;
  };
  // Moving 1 to 4 takes the first "a " out and puts it before the old fourth piece. Moving 2 to 2
  // or 2 to 3 changes nothing, since before the next piece is where it already lies.
  for (const TMove& m : {TMove{1, 4, {"b ", "a ", "a ", "b"}}, {3, 1, {"a ", "a ", "b ", "b"}},
                         {2, 2, {"a ", "b ", "a ", "b"}}, {2, 3, {"a ", "b ", "a ", "b"}}}) {
    Cut("a b a b");
    StudyState().GapPos = m.From;
    StudyState().PieceDropIndex = m.To;
    MoveSentencePiece();
    EXPECT_EQ(Order(), m.Order) << m.From << "->" << m.To;
  }
}

// The program swaps equal words back into text order after a move; the pane leaves
// them where the learner put them, so only their sentence order counts as right.
TEST_F(SentencePieces, EqualWordsAreSortedByTheProgramAndLeftWhereTheyLieByThePane) {
  struct TCase {
    TContentRules Rules;
    std::vector<int16_t> Firsts;
  };
  // The pieces start at 1, 3, 5 and 7. The move gives 3, 5, 1, 7, and the program then swaps the
  // two "a " pieces to 3, 1, 5, 7. Both read the same as words, so First is compared instead of
  // Order().
  for (const TCase& c : {TCase{TContentRules::Program, {3, 1, 5, 7}}, TCase{TContentRules::BookPane, {3, 5, 1, 7}}}) {
    SCOPED_TRACE(pagetest::RulesName(c.Rules));
    pagetest::TRulesScope rules(c.Rules);
    Cut("a b a b");
    StudyState().GapPos = 1;
    StudyState().PieceDropIndex = 4;
    MoveSentencePiece();
    std::vector<int16_t> firsts;
    for (int k = 0; k < StudyState().PieceCount; ++k) firsts.push_back(StudyState().SentencePieces[static_cast<size_t>(k)].First);
    EXPECT_EQ(firsts, c.Firsts);
  }
}

TEST_F(SentencePieces, DictationPutsTheEditOverTheGapWord) {
  StudyState().CurSentenceTexts[0] = "I like tea.";
  // Here GapPos is the gap word's place in the text, counted from 1; for MoveSentencePiece it is
  // the number of the piece being moved.
  StudyState().GapPos = 3;
  StudyState().GapWord = "like";
  TFakeText edit(false);
  int32_t x = 0, y = 0;
  DrawDictationInput(canvas, x, y, TPageRect{10, 20, 400, 200}, &edit);
  EXPECT_EQ(pagetest::Texts(canvas), (std::vector<std::string>{"I ", " tea."}));
  // At 10 a character, "I " ends at 30, the edit covers the 40 of "like", and " tea." goes on at
  // 70. The edit takes no more than the word's four characters.
  EXPECT_EQ(edit.bounds.Left, 10 + 20);
  EXPECT_EQ(edit.bounds.Right, 10 + 20 + 40);
  EXPECT_EQ(edit.bounds.Top, 20);
  EXPECT_EQ(edit.maxLength, 4);
  EXPECT_TRUE(edit.visible);
  EXPECT_EQ(canvas.Texts[1].X, 10 + 60);
  EXPECT_EQ(y, 25);
}

}  // namespace
}  // namespace vizu
