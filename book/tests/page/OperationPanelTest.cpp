/*
 * Drives the page's exercise panel the way a user would, with clicks, mouse moves and committed
 * edits, and checks the answers, scores and return codes that follow. The fixture opens a
 * six-sentence lesson and attaches fake controls. The tests then write operation, exercise and
 * section records straight into the shared lesson state and click at the coordinates they gave
 * them. Records and counts must be in place before the click that relies on them. That state is
 * global, so the fixture resets the panel, homework and page view after a test.
 */
#include "book/OperationPanel.h"

#include <gtest/gtest.h>

#include "PageTestSupport.h"
#include "book/HomeworkSheet.h"
#include "book/OperationRecord.h"
#include "book/PageGeometry.h"
#include "rtl/Gbk.h"

namespace vizu {
namespace {

using pagetest::TFakePane;
using pagetest::TFakeText;
using pagetest::TOpenLesson;

TBookLesson SixSentences() {
  std::vector<pagetest::TLine> lines;
  // The text is six characters long for k from 1 to 6, and the word boxes made in SetUp count on
  // that length.
  for (int k = 1; k <= 6; ++k) lines.push_back({0, 0, "Line " + std::to_string(k), "ZH"});
  return pagetest::FlowingLesson(lines);
}

// A page of six sentences, sentence n's English words in a box at (0, 40 n), 100 x 20,
// and room for answer items and their members.
class OperationPage : public ::testing::Test {
 protected:
  // The marker's page (homework mode 3) on one exercise question of count items from first.
  static THomeworkQuestion& MarkOneExerciseQuestion(int32_t first, int32_t count) {
    // The returned reference points into HomeworkQuestions, so it must not be used after that list
    // is resized or reset. CurrentHomeworkQuestion counts from 1, while the list is indexed from
    // 0.
    auto& h = HomeworkState();
    h.HomeworkMode = 3;
    h.HomeworkQuestions.resize(1);
    THomeworkQuestion& q = h.HomeworkQuestions[0];
    q.ListId = 1, q.Kind = 2, q.First = first, q.Count = count;
    h.CurrentHomeworkQuestion = 1;
    return q;
  }
  void SetUp() override {
    ASSERT_TRUE(open.Opened());
    StudyState().ShowLayers = {1, 0, 0, 0};
    for (int n = 1; n <= 6; ++n) {
      TSentenceRecord& s = *LessonSentenceToWrite(n);
      s.PageX = 0;
      s.PageY = static_cast<int16_t>(40 * n);
      // The box starts at character 1 and covers 6. Sentence 1 takes y 40 to 60 and sentence 2
      // takes y 80 to 100, so the clicks at y 45 and 85 below land on them.
      s.EnglishBoxes[0] = TWordBox{1, 6, 0, 0, 100, 20};
    }
    AttachPageView(&box, nullptr, &edit, &memo);
  }
  // The fixture object is new for each test, but these states outlive it. The page view was given
  // pointers to the fixture's fakes, so it is reset here, before they are destroyed.
  void TearDown() override {
    OperationPanelState().Reset();
    HomeworkState().Reset();
    PageViewState().Reset();
  }
  static void SetOperation(int n, int32_t type, int16_t first, int16_t count) {
    // Sentence n has record n - 1. The type is four bytes at offset 4; first and count are signed
    // 16-bit values at 16 and 18, so neither can exceed 32767.
    uint8_t* p = LessonState().SentenceExtras.Records[static_cast<size_t>(n - 1)].Bytes.data();
    PokeI32(p, 4, type);
    PokeI16(p, 16, first);
    PokeI16(p, 18, count);
  }
  // Exercise item i: one text piece 30 x 20 at page (x, y).
  static void AddMember(int i, int16_t x, int16_t y) {
    auto m = std::make_unique<TExerciseItem>();
    PokeI16(m->Bytes.data(), TExerciseItem::kX, x);
    PokeI16(m->Bytes.data(), TExerciseItem::kY, y);
    const TWordBox piece{1, 1, 0, 0, 30, 20};
    std::memcpy(m->Bytes.data() + TExerciseItem::PieceAt(1), &piece, sizeof piece);
    LessonState().ExerciseItems[static_cast<size_t>(i - 1)] = std::move(m);
  }
  // Answer item g of `kind` whose choices have codes 1, 2, ... and members first, first + 1, ...
  static void AddGroup(int g, int8_t kind, int choices, int first) {
    auto group = std::make_unique<TExerciseGroup>();
    // Kinds can be negative and are kept as one byte: -9 is stored as 247.
    group->Bytes[TExerciseGroup::kKind] = static_cast<uint8_t>(kind);
    for (int c = 1; c <= choices; ++c) {
      PokeI16(group->Bytes.data(), TExerciseGroup::ChoiceAt(c), static_cast<int16_t>(c));
      group->SetMember(c, static_cast<int16_t>(first + c - 1));
    }
    LessonState().ExerciseGroups[static_cast<size_t>(g - 1)] = std::move(group);
    // Answer dereferences this result without a check, so a group must be added before its answer
    // is read.
    StudyRecordState().ExerciseResults[static_cast<size_t>(g - 1)] = std::make_unique<TExerciseResult>();
  }
  static std::string Answer(int g) { return StudyRecordState().ExerciseResults[static_cast<size_t>(g - 1)]->AnswerText(); }

  TOpenLesson open{SixSentences()};
  TFakePane box{0, 600, 400};
  TFakeText edit{false}, memo{true};
};

TEST_F(OperationPage, LanguageSwitchCoversItsRangeAndNoMoreThanTheLesson) {
  SetOperation(1, 1, 3, 2);
  EXPECT_EQ(HandlePageClick(10, 45), kPageClickNone);
  // The count is added to the first sentence, so first 3 and count 2 cover sentences 3, 4 and 5.
  // Range play below reads its count differently.
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(OperationOf(n).ShowsChinese(), n >= 3 && n <= 5) << n;
  EXPECT_EQ(OperationOf(1).State() & 1, 1);

  // A range past the lesson's sentences stops at the last one.
  SetOperation(2, 2, 4, 30000);
  HandlePageClick(10, 85);
  // Sentence 6 lay outside the earlier range. The first click on a type 2 operation leaves its
  // Chinese off and the second turns it on, whereas type 1 turned its range on at the first click.
  EXPECT_TRUE(OperationOf(6).ShowsChinese() == false);
  HandlePageClick(10, 85);
  EXPECT_TRUE(OperationOf(6).ShowsChinese());
}

TEST_F(OperationPage, RangePlayIsRefusedOutsideTheLessonAndStopsWhenOn) {
  SetOperation(1, 3, 2, 2);
  EXPECT_EQ(HandlePageClick(10, 45), kPageClickPlayRange);
  EXPECT_EQ(StudyState().PlayRangeStart, LessonSentence(2)->Start);
  // Here first 2 and count 2 mean sentences 2 and 3, and the end is the position just after
  // sentence 3.
  EXPECT_EQ(StudyState().PlayRangeEnd, LessonSentence(3)->Start + LessonSentence(3)->Length);
  EXPECT_EQ(HandlePageClick(10, 45), kPageClickStopPlaying);

  // A range that does not fit is refused, not shortened. Sentence 6 exists, but two sentences from
  // there would need a seventh.
  for (int16_t first : {int16_t{0}, int16_t{6}, int16_t{-3}, int16_t{32000}}) {
    SetOperation(1, 3, first, 2);
    EXPECT_EQ(HandlePageClick(10, 45), kPageClickNone) << first;
  }
}

TEST_F(OperationPage, HintShowsOnTheSecondMoveOverAnOperationThatIsOff) {
  SetOperation(1, 3, 1, 1);
  HandlePageMouseMove(10, 45);
  EXPECT_FALSE(OperationPanelState().ShowHint);
  HandlePageMouseMove(11, 45);
  EXPECT_TRUE(OperationPanelState().ShowHint);
  EXPECT_EQ(OperationPanelState().Hint, "播放");
  EXPECT_EQ(OperationPanelState().Cursor, TPageCursor::HandPoint);
  HandlePageClick(10, 45);
  HandlePageMouseMove(10, 45);
  EXPECT_FALSE(OperationPanelState().ShowHint);
}

TEST_F(OperationPage, ChoicesStacksAndConnections) {
  LessonState().ExerciseCounts.SetCounts(12, 3, 0);
  // A choice of three whose members stand at x 300, 340, 380.
  AddGroup(1, 3, 3, 1);
  // The members are 30 wide, so x 345 falls in the second one, from 340 to 370. Its code 2 is
  // stored as the letter B.
  for (int c = 1; c <= 3; ++c) AddMember(c, static_cast<int16_t>(260 + 40 * c), 300);
  HandlePageClick(345, 305);
  EXPECT_EQ(Answer(1), "B");

  // A stack of two members at the same place: each click shows the next, then none.
  AddGroup(2, -9, 2, 4);
  AddMember(4, 300, 350);
  AddMember(5, 300, 350);
  std::vector<std::string> shown;
  for (int k = 0; k < 3; ++k) {
    HandlePageClick(305, 355);
    shown.push_back(Answer(2));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"A", "B", "0"}));

  // Connecting in either order: the item's field, then its choice 4, or the reverse.
  AddGroup(3, -4, 5, 6);
  PokeI16(LessonState().ExerciseGroups[2]->Bytes.data(), TExerciseGroup::kFieldWidth, 30);
  PokeI16(LessonState().ExerciseGroups[2]->Bytes.data(), TExerciseGroup::kFieldHeight, 20);
  for (int c = 1; c <= 5; ++c) AddMember(5 + c, static_cast<int16_t>(100 + 40 * c), 500);
  HandlePageClick(5, 5);
  // Choice c stands at x 100 + 40 c, so 265 hits choice 4 at 260 and 225 hits choice 3 at 220. A
  // connection is stored as the choice's number, not as a letter.
  HandlePageClick(265, 505);
  EXPECT_EQ(Answer(3), "4");
  StudyRecordState().ExerciseResults[2]->SetAnswerText("");
  HandlePageClick(225, 505);
  HandlePageClick(5, 5);
  EXPECT_EQ(Answer(3), "3");
}

TEST_F(OperationPage, HomeworkPointsOutsideZeroToHundredStoreZero) {
  HomeworkState().HomeworkItems.resize(1);
  OperationPanelState().ComposingHomework = true;
  for (auto [typed, stored] : std::vector<std::pair<std::string, int>>{{"150", 0}, {"100", 100}, {"35", 35},
                                                                        {"-1", 0}, {"x", 0}}) {
    // The commit sets this back to 0, so it has to be chosen again for every value typed. Points
    // out of range are not clamped: 150 gives 0, not 100, and -1 replaces the 35 stored before it.
    OperationPanelState().CurScoreItem = 1;
    edit.SetText(typed);
    CommitExerciseEdit();
    EXPECT_EQ(HomeworkState().HomeworkItems[0].Points, stored) << typed;
    EXPECT_EQ(OperationPanelState().CurScoreItem, 0);
  }
}

TEST_F(OperationPage, HomeworkColumnTicksItemsTakesPointsAndSkipsKind32) {
  auto& items = HomeworkState().HomeworkItems;
  items.resize(2);
  items[0].Kind = 1;
  items[0].RowTop = 300;
  items[1].Kind = 32;
  // Both items share one row position, so the click at y 305 could reach either. The kind 32 item
  // must stay unticked.
  items[1].RowTop = 300;
  OperationPanelState().ComposingHomework = true;
  const int32_t x0 = 550;  // the page's width at 100 %
  EXPECT_EQ(HandlePageClick(x0 + 20, 305), kPageClickNone);
  EXPECT_EQ(items[0].InHomework, 1);
  EXPECT_EQ(items[1].InHomework, 0);
  HandlePageClick(x0 + 130, 305);
  EXPECT_EQ(OperationPanelState().CurScoreItem, 1);
  edit.SetText("150");
  CommitExerciseEdit();
  EXPECT_EQ(items[0].Points, 0);

  pagetest::TFixedCanvas canvas;
  PaintHomeworkList(canvas);
  const std::vector<std::string> drawn = pagetest::Texts(canvas);
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), rtl::Gbk("录音题目")), 1);
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), rtl::Gbk("选择")), 1);
}

TEST_F(OperationPage, TheHomeworkColumnOfAnyPageWidthFromTheFileTakesClicks) {
  auto& items = HomeworkState().HomeworkItems;
  items.resize(1);
  items[0].Kind = 1;
  items[0].RowTop = 300;
  OperationPanelState().ComposingHomework = true;
  // The narrowest width whose product with the zoom passes 32 bits, and the widest.
  for (auto [width, x0] : {std::pair{536870912, 536870912}, {INT32_MAX, INT32_MAX - 190}}) {
    SCOPED_TRACE(width);
    // At zoom 4, 536870912 * 4 is 2147483648, one more than INT32_MAX. For the widest page the
    // column is expected 190 short of INT32_MAX, which leaves x0 + 20 within 32 bits.
    LessonState().PageWidth.Size = width;
    // Cleared for each width, so that a tick left by the previous pass cannot satisfy the check.
    items[0].InHomework = 0;
    EXPECT_EQ(HomeworkListHover(x0 + 20, 305), 2);
    HandlePageClick(x0 + 20, 305);
    EXPECT_EQ(items[0].InHomework, 1);
  }
}

TEST_F(OperationPage, SubItemScoresStayWithinTheirPointsAndSumForExercises) {
  THomeworkQuestion& q = MarkOneExerciseQuestion(4, 2);
  q.SubItems[0].Points = 10;
  q.SubItems[1].Points = 5;
  // The question starts at item 4, so item 5 is SubItems[1]. A 6 is over its 5 points and stores
  // 0, while 5 is accepted at the limit; the question's score is then 8 + 5 = 13.
  for (auto [item, typed, score] : std::vector<std::tuple<int, std::string, int>>{{4, "8", 8}, {5, "6", 0}, {5, "5", 5}}) {
    OperationPanelState().CurScoreItem = item;
    edit.SetText(typed);
    CommitExerciseEdit();
    EXPECT_EQ(q.SubItems[static_cast<size_t>(item - 4)].Score, score) << item << " " << typed;
  }
  EXPECT_EQ(q.Score, 13);
}

TEST_F(OperationPage, MarkerSubScoreBoxesTakeClicksOnlyOnFlaggedItems) {
  THomeworkQuestion& q = MarkOneExerciseQuestion(2, 2);
  auto& h = HomeworkState();
  // The values used here are the marking flag, the score 7 and the points 10. The question starts
  // at item 2, so this is item 2's entry.
  q.SubItems[0] = THomeworkSubItem{1, 7, 10, 0};
  q.SubItems[1] = THomeworkSubItem{0, 3, 10, 0};
  LessonState().ExerciseCounts.SetCounts(0, 3, 0);
  for (int g = 1; g <= 3; ++g) {
    AddGroup(g, 0, 0, 0);
    PokeI16(LessonState().ExerciseGroups[static_cast<size_t>(g - 1)]->Bytes.data(), TExerciseGroup::kX, 300);
    PokeI16(LessonState().ExerciseGroups[static_cast<size_t>(g - 1)]->Bytes.data(), TExerciseGroup::kY,
            static_cast<int16_t>(100 * g));
  }
  // Item 1 lies outside the question, item 3's sub-item is not flagged for marking.
  for (auto [x, y, item] : std::vector<std::tuple<int, int, int>>{
           {300, 200, 2}, {315, 215, 2}, {316, 200, 0}, {300, 216, 0}, {300, 100, 0}, {300, 300, 0}}) {
    // The box is 16 by 16 from the item's corner with its far edges excluded: (315, 215) hits,
    // while x 316 or y 216 misses.
    OperationPanelState().CurScoreItem = 0;
    edit.SetText("");
    HandlePageClick(x, y);
    EXPECT_EQ(OperationPanelState().CurScoreItem, item) << x << "," << y;
    EXPECT_EQ(edit.Text(), item ? "7" : "") << x << "," << y;
  }
  // A second box click commits the score typed for the first.
  HandlePageClick(300, 200);
  edit.SetText("9");
  // This lands in the same box again, so the edit is refilled from the score just stored and still
  // reads 9.
  HandlePageClick(305, 205);
  EXPECT_EQ(q.SubItems[0].Score, 9);
  EXPECT_EQ(edit.Text(), "9");

  // Item 3's score is drawn although its box takes no clicks, so painting does not depend on the
  // flag. Mode 1 or question kind 1 draws no boxes.
  for (auto [mode, kind, drawn] : std::vector<std::tuple<int, uint8_t, std::vector<std::string>>>{
           {3, 2, {"9", "3"}}, {4, 2, {"9", "3"}}, {1, 2, {}}, {3, 1, {}}}) {
    h.HomeworkMode = mode;
    q.Kind = kind;
    pagetest::TFixedCanvas canvas;
    PaintSubScoreBoxes(canvas);
    EXPECT_EQ(pagetest::Texts(canvas), drawn) << mode << " " << int(kind);
  }
  // A field the lesson lacks: the program passes over it, the pane stops there.
  h.HomeworkMode = 3;
  q.Kind = 2;
  LessonState().ExerciseGroups[1].reset();
  for (auto [rules, drawn] : std::vector<std::pair<TContentRules, std::vector<std::string>>>{
           {TContentRules::Program, {"3"}}, {TContentRules::BookPane, {}}}) {
    ProgramState().Rules = rules;
    pagetest::TFixedCanvas canvas;
    PaintSubScoreBoxes(canvas);
    EXPECT_EQ(pagetest::Texts(canvas), drawn);
  }
  // TearDown does not reset ProgramState, so the rules are put back here for the tests that
  // follow.
  ProgramState().Rules = TContentRules::Program;
}

TEST_F(OperationPage, DragInvertsFoldedSectionsAndEnds) {
  // Section 1 folded: 50 page units at y 100 take no room, so page y 170 shows at 120.
  LessonState().LessonSections.Header.Count = 1;
  uint8_t* sec = LessonState().LessonSections.Records[1].Bytes.data();
  // Offset 2 holds the section's y, offset 6 its height, and the 2 at offset 8 makes it
  // collapsible. Its shown flag is left clear, which folds it.
  PokeI16(sec, 2, 100);
  PokeI16(sec, 6, 50);
  PokeI16(sec, 8, 2);
  for (int32_t screen : {75, 100, 101, 120, 400}) {
    const int32_t page = PageYForScreenY(screen);
    EXPECT_EQ(PageToScreenY(page, 4), screen) << screen;
  }
  EXPECT_EQ(PageYForScreenY(120), 170);

  LessonState().ExerciseCounts.SetCounts(1, 1, 0);
  AddGroup(1, -2, 1, 1);
  AddMember(1, 300, 20);
  HandlePageClick(305, 25);
  ASSERT_TRUE(OperationPanelState().Dragging);
  // The member was grabbed 5 right of and 5 below its corner, and that offset is kept. The corner
  // moves to screen (400, 120), and adding the 50 folded units gives page y 170.
  HandlePageMouseMove(405, 125);
  EXPECT_EQ(Answer(1), "400,170");
  // The drag ends with a second click, not with a button release.
  HandlePageClick(405, 125);
  EXPECT_FALSE(OperationPanelState().Dragging);
}

}  // namespace
}  // namespace vizu
