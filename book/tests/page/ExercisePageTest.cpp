/*
 * Paints exercise pages onto fake panes and checks the texts, pictures, fills and edit field that
 * result. The fixture puts answer items straight into the lesson's and the learner's records, and
 * each test then sets study mode and play state before painting, since a paint may itself change
 * the play state. The first tests compare the program's rules with those of the book pane; the
 * later ones compare the book pane with the item pane, including mouse moves, clicks and zoom. The
 * state is shared, so loops set again whatever an earlier round or paint has changed.
 */
#include "book/ExercisePage.h"

#include <gtest/gtest.h>

#include <tuple>

#include "PageTestSupport.h"
#include "book/HomeworkSheet.h"
#include "book/OperationPanel.h"
#include "book/ItemContent.h"
#include "book/PageGeometry.h"

namespace vizu {
namespace {

using pagetest::TFakePane;
using pagetest::TFakeText;
using pagetest::TOpenLesson;

// An exercise page with one answer item of the given kind, key and answer, its field at
// (100, 50) 80 x 20; the lesson's last four pictures are its furniture (pen mark,
// correct mark, chosen circle, empty circle = pictures 1 to 4).
class ExercisePage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(open.Opened());
    TLessonRecord& rec = LessonState().BokInfos->GetLesson(1);
    rec.Flags = -1;
    // Has to match the four pictures assigned below: as the lesson has no others, its last four
    // are numbers 1 to 4.
    rec.PictureCount = 4;
    LessonState().LessonPictures.assign(4, TJpegPicture{});
    for (auto& p : LessonState().LessonPictures) p.Width = p.Height = 10;
    StudyState().StudyMode = 10;
    AttachPageView(&box, nullptr, &edit, &memo);
  }
  // Runs before the fixture's members are destroyed, so the page state is reset while the attached
  // panes still exist.
  void TearDown() override {
    OperationPanelState().Reset();
    PageViewState().Reset();
  }
  // Replaces the answer item in the first slot, together with the learner's result for it, so a
  // test can call it again for each case.
  void Item(int8_t kind, const std::string& key, const std::string& answer) {
    auto g = std::make_unique<TExerciseGroup>();
    g->Bytes[TExerciseGroup::kKind] = static_cast<uint8_t>(kind);
    PokeI16(g->Bytes.data(), TExerciseGroup::kX, 100);
    PokeI16(g->Bytes.data(), TExerciseGroup::kY, 50);
    PokeI16(g->Bytes.data(), TExerciseGroup::kFieldWidth, 80);
    PokeI16(g->Bytes.data(), TExerciseGroup::kFieldHeight, 20);
    // The count before Add is the index the key is about to get, so this line must come before the
    // Add. Repeated calls append new keys and leave the old ones unused.
    PokeI16(g->Bytes.data(), TExerciseGroup::kKeyIndex, static_cast<int16_t>(LessonState().LessonStrings.Count()));
    LessonState().LessonStrings.Add(key);
    // Choice c at (20 c, 30), code c.
    for (int c = 1; c <= 2; ++c) {
      // A choice is three 16-bit values in a row: code, x and y.
      PokeI16(g->Bytes.data(), TExerciseGroup::ChoiceAt(c), static_cast<int16_t>(c));
      PokeI16(g->Bytes.data(), TExerciseGroup::ChoiceAt(c) + 2, static_cast<int16_t>(20 * c));
      PokeI16(g->Bytes.data(), TExerciseGroup::ChoiceAt(c) + 4, 30);
    }
    LessonState().ExerciseGroups[0] = std::move(g);
    StudyRecordState().ExerciseResults[0] = std::make_unique<TExerciseResult>();
    StudyRecordState().ExerciseResults[0]->SetAnswerText(answer);
    // The second count is the number of answer items; the third, used by the pen group test, is
    // the number of marked groups.
    LessonState().ExerciseCounts.SetCounts(0, 1, 0);
  }
  // Kind 2 is the repaint that may start the test; kind 1 is a panel's own paint and leaves the
  // play state alone.
  void Paint(int kind = 2) { PaintExercisePage(box, &edit, &memo, kind, nullptr); }
  std::vector<int> PicturesDrawn() const {
    std::vector<int> numbers;
    for (const auto& [number, where] : box.canvas.Pictures) numbers.push_back(number);
    return numbers;
  }

  TOpenLesson open{pagetest::FlowingLesson({{0, 0, "One", "A"}})};
  TFakePane box{0, 600, 400};
  TFakeText edit{false}, memo{true};
};

TEST_F(ExercisePage, TheEditOverTheAnswerTakesAKeyOfUpToThreeCharactersAsItsLimit) {
  struct TCase {
    std::string Key;
    int32_t Limit;
  };
  // The limit is the key's length for one to three characters; an empty key and one of four both
  // give 0.
  for (const TCase& c : {TCase{"a", 1}, {"abc", 3}, {"abcd", 0}, {"", 0}}) {
    Item(0, c.Key, "x");
    // Answer items are numbered from 1, so this opens the edit over the item in slot 0.
    OperationPanelState().CurAnswerItem = 1;
    // The paint of the round before set this to 1, so without the reset only the first round would
    // show the test being started.
    StudyState().PlayState = 0;
    Paint();  // the first repaint of mode 10 starts the test
    EXPECT_EQ(StudyState().PlayState, 1);
    EXPECT_EQ(edit.maxLength, c.Limit) << c.Key;
    EXPECT_TRUE(edit.visible);
    EXPECT_EQ(edit.bounds.Left, 100);
    EXPECT_EQ(edit.bounds.Top, 50);
    // The field's left edge 100 plus its width 80.
    EXPECT_EQ(edit.bounds.Right, 180);
  }
}

TEST_F(ExercisePage, AChoiceAnswerPicksItsCodeWhateverItsCaseOnceTheTestRuns) {
  struct TCase {
    std::string Answer;
    int PaintKind;
    std::vector<int> Circles;  // 3 chosen, 4 empty: choice 1 first
  };
  StudyState().StudyMode = 9;
  // The answer letter is matched with the choice codes: "a" is 1 and "b" or "B" is 2. For "b"
  // choice 1 is drawn empty (4) and choice 2 chosen (3); an empty answer leaves both empty.
  for (const TCase& c : {TCase{"b", 2, {4, 3}}, {"B", 2, {4, 3}}, {"a", 2, {3, 4}}, {"", 2, {4, 4}}}) {
    Item(2, "B", c.Answer);
    StudyState().PlayState = 1;
    // The canvas collects across paints, so it is emptied to leave only this round's circles.
    box.canvas.Pictures.clear();
    Paint(c.PaintKind);
    EXPECT_EQ(PicturesDrawn(), c.Circles) << c.Answer;
  }
  // Before the test starts no choice shows as chosen.
  Item(2, "B", "b");
  StudyState().PlayState = 0;
  box.canvas.Pictures.clear();
  Paint(1);
  EXPECT_EQ(PicturesDrawn(), (std::vector<int>{4, 4}));
}

TEST_F(ExercisePage, TheProgramStartsTheTestOnItsPageModesThePaneInAnyMode) {
  // Under the program's rules mode 10 starts the test and mode 9 does not; under the book pane's
  // rules modes 9 and 1 both do.
  for (auto [rules, mode, playState] :
       {std::tuple{TContentRules::Program, 10, 1}, {TContentRules::Program, 9, 0}, {TContentRules::BookPane, 9, 1},
        {TContentRules::BookPane, 1, 1}}) {
    SCOPED_TRACE(testing::Message() << pagetest::RulesName(rules) << ", mode " << mode);
    pagetest::TRulesScope scope(rules);
    Item(0, "abc", "");
    StudyState().StudyMode = mode;
    StudyState().PlayState = 0;
    Paint();
    EXPECT_EQ(StudyState().PlayState, playState);
    // A panel's own paint never starts it.
    StudyState().PlayState = 0;
    Paint(1);
    EXPECT_EQ(StudyState().PlayState, 0);
  }
}

TEST_F(ExercisePage, AnUnansweredFieldOfTheMarkedPenGroupShowsItsKeyOnlyInTheProgram) {
  for (auto [rules, texts] :
       {std::pair{TContentRules::Program, std::vector<std::pair<std::string, TPageColor>>{{"dog", kPageBlack}}},
        std::pair{TContentRules::BookPane, std::vector<std::pair<std::string, TPageColor>>{}}}) {
    SCOPED_TRACE(pagetest::RulesName(rules));
    pagetest::TRulesScope scope(rules);
    Item(0, "dog", "");
    auto group = std::make_unique<TExerciseMark>();
    PokeI32(group->Bytes.data(), 4, 1);  // answer items 1 ..
    PokeI32(group->Bytes.data(), 8, 1);  // .. one of them
    LessonState().ExerciseMarks[0] = std::move(group);
    // Counts one answer item and one marked group; CurPenGroup numbers the groups from 1.
    LessonState().ExerciseCounts.SetCounts(0, 1, 1);
    OperationPanelState().CurPenGroup = 1;
    StudyState().PlayState = 2;
    box.canvas.Texts.clear();
    Paint();
    std::vector<std::pair<std::string, TPageColor>> drawn;
    for (const auto& t : box.canvas.Texts)
      if (!t.Text.empty()) drawn.emplace_back(t.Text, t.Color);
    EXPECT_EQ(drawn, texts);
  }
}

TEST_F(ExercisePage, AFillOfZeroPaintsAndStoresYellow) {
  Item(0, "abc", "");
  LessonState().ExerciseCounts.SetFillColor(0);
  Paint();
  // Zero counts as no colour chosen: the default is written back into the lesson, so later paints
  // find it there.
  EXPECT_EQ(LessonState().ExerciseCounts.FillColor(), kDefaultAnswerFill);
  ASSERT_FALSE(box.canvas.Fills.empty());
  // The low byte is red and the next one green, so 0x00FFFF is yellow and 0x0000FF in the tests
  // below is red.
  EXPECT_EQ(box.canvas.Fills.back().second, 0x00FFFF);
}

TEST_F(ExercisePage, AMarkedWrongAnswerShowsTheKeyInRedOverItButAFreeTextOnlyItself) {
  struct TCase {
    int8_t Kind;
    std::string Answer;
    std::vector<std::pair<std::string, TPageColor>> Texts;
  };
  // The answer is drawn first and the key after it, so the key lies on top. Kind -1 is free text,
  // which gets no key even though it differs from "dog"; a right answer needs none.
  for (const TCase& c : {TCase{0, "cat", {{"cat", kPageBlack}, {"dog", 0x0000FF}}},
                         {-1, "cat", {{"cat", kPageBlack}}},
                         {0, "dog", {{"dog", kPageBlack}}}}) {
    Item(c.Kind, "dog", c.Answer);
    StudyState().PlayState = 2;
    box.canvas.Texts.clear();
    Paint();
    std::vector<std::pair<std::string, TPageColor>> drawn;
    for (const auto& t : box.canvas.Texts) drawn.emplace_back(t.Text, t.Color);
    EXPECT_EQ(drawn, c.Texts) << int{c.Kind} << " " << c.Answer;
  }
}

// The page of the item pane: the e-book pane's rules with the item's differences.
class TItemPageScope {
 public:
  // The pane's rules are installed first, then a copy of the item state with the flag set. Both
  // end with the scope, in reverse order.
  explicit TItemPageScope(bool item) : rules_(TContentRules::BookPane) { content_.ItemPane = item; }

 private:
  pagetest::TRulesScope rules_;
  rtl::TInstalledCopy<TItemContentState> content_;
};

class ItemPage : public ExercisePage {
 protected:
  // Answer item `slot` (from 1) of the given kind, key and answer; its field at
  // (100, 50 + 40 (slot - 1)) 80 x 20.
  void Field(int slot, int8_t kind, const std::string& key, const std::string& answer) {
    auto g = std::make_unique<TExerciseGroup>();
    g->Bytes[TExerciseGroup::kKind] = static_cast<uint8_t>(kind);
    PokeI16(g->Bytes.data(), TExerciseGroup::kX, 100);
    // Slot 1 starts at y = 50 and slot 2 at 90, which leaves a gap of 20 between the fields.
    PokeI16(g->Bytes.data(), TExerciseGroup::kY, static_cast<int16_t>(50 + 40 * (slot - 1)));
    PokeI16(g->Bytes.data(), TExerciseGroup::kFieldWidth, 80);
    PokeI16(g->Bytes.data(), TExerciseGroup::kFieldHeight, 20);
    PokeI16(g->Bytes.data(), TExerciseGroup::kKeyIndex, static_cast<int16_t>(LessonState().LessonStrings.Count()));
    LessonState().LessonStrings.Add(key);
    LessonState().ExerciseGroups[static_cast<size_t>(slot - 1)] = std::move(g);
    StudyRecordState().ExerciseResults[static_cast<size_t>(slot - 1)] = std::make_unique<TExerciseResult>();
    StudyRecordState().ExerciseResults[static_cast<size_t>(slot - 1)]->SetAnswerText(answer);
    // The count becomes the slot number, so fields must be added from slot 1 upwards. A later
    // Field(1, ...) alone takes the page back to one item.
    LessonState().ExerciseCounts.SetCounts(0, slot, 0);
  }
  std::vector<std::pair<std::string, TPageColor>> Drawn() const {
    std::vector<std::pair<std::string, TPageColor>> drawn;
    for (const auto& t : box.canvas.Texts) drawn.emplace_back(t.Text, t.Color);
    return drawn;
  }
  pagetest::TFakeScrollBar scroll;
};

TEST_F(ItemPage, ATypeFiveItemMasksItsSentencesAndTheRepaintHandsOnWhatItDrew) {
  // "Good morning" on the page, over an answer field keyed "dog".
  LessonSentenceToWrite(1)->EnglishTextIndex = static_cast<int16_t>(LessonState().LessonStrings.Add("Good morning"));
  // The box covers characters 1 to 12, the whole of "Good morning", at (0, 0) to (120, 20).
  LessonSentenceToWrite(1)->EnglishBoxes[0] = TWordBox{1, 12, 0, 0, 120, 20};
  LessonSentenceToWrite(1)->FontCode = 3;
  Field(1, 0, "dog", "");
  AttachPageView(&box, &scroll, &edit, &memo);
  for (bool item : {true, false}) {
    SCOPED_TRACE(item ? "item" : "book pane");
    TItemPageScope scope(item);
    ItemContentState().ItemType = 5;
    // The text and the layout mode are set by the item's repaint, so both are cleared for the book
    // pane's round to prove that it leaves them alone.
    PageViewState().SubText.clear();
    StudyState().PageLayoutMode = 0;
    box.canvas.Texts.clear();
    RefreshExercisePage();
    // Only the sentence's first letter stays; each other letter becomes an underscore and the
    // space is kept, so the word lengths still show.
    const std::string shown = item ? "G___ _______" : "Good morning";
    EXPECT_EQ(Texts(box.canvas).front(), shown);
    // The text handed on has the masked sentence, an empty line and then the answer field's key.
    EXPECT_EQ(PageViewState().SubText, item ? "G___ _______ \r\n\r\ndog " : "");
    // The item draws its page sentences in their own fonts, and is a page from then on.
    EXPECT_EQ(StudyState().PageLayoutMode, item ? 1 : 0);
  }
}

TEST_F(ItemPage, AMarkedWrongAnswerShowsTheKeyInRedOnlyUnderTheMouse) {
  struct TCase {
    bool Item;
    int32_t MouseX, MouseY;
    std::vector<std::pair<std::string, TPageColor>> Texts;
  };
  const TPageColor fill = kDefaultAnswerFill, red = 0x0000FF;
  // The item draws the key in the fill colour and then one text in red: the wrong answer while the
  // mouse is elsewhere, the key while it is in the box. The box reaches from x = 100 up to but not
  // including 180. The book pane ignores the mouse and shows the answer in black with the key in
  // red.
  for (const TCase& c : {TCase{true, 0, 0, {{"dog", fill}, {"cat", red}}},
                         TCase{true, 110, 55, {{"dog", fill}, {"dog", red}}},
                         TCase{true, 180, 55, {{"dog", fill}, {"cat", red}}},  // the right edge is outside
                         TCase{false, 110, 55, {{"cat", kPageBlack}, {"dog", red}}}}) {
    SCOPED_TRACE(testing::Message() << (c.Item ? "item" : "book pane") << " at " << c.MouseX << "," << c.MouseY);
    TItemPageScope scope(c.Item);
    Field(1, 0, "dog", "cat");
    PageViewState().MouseX = c.MouseX;
    PageViewState().MouseY = c.MouseY;
    StudyState().PlayState = 2;
    box.canvas.Texts.clear();
    Paint();
    EXPECT_EQ(Drawn(), c.Texts);
  }
}

TEST_F(ItemPage, MovingIntoAnAnswerBoxPaintsTheItemOnceAndItsKeyShows) {
  Field(1, 0, "dog", "cat");
  StudyState().PlayState = 2;
  for (bool item : {true, false}) {
    SCOPED_TRACE(item ? "item" : "book pane");
    TItemPageScope scope(item);
    OperationPanelState().Cursor = TPageCursor::Arrow;
    box.refreshes = 0;
    HandlePageMouseMove(110, 55);
    // Still inside the box, so the item must not paint again: only crossing the edge causes a
    // repaint.
    HandlePageMouseMove(120, 58);
    EXPECT_EQ(box.refreshes, item ? 1 : 0);
    // The book pane does not record the mouse at all, so the position keeps its starting value.
    EXPECT_EQ(PageViewState().MouseX, item ? 120 : INT32_MIN);
    if (!item) continue;
    box.canvas.Texts.clear();
    Paint();
    EXPECT_EQ(Drawn().back(), (std::pair<std::string, TPageColor>{"dog", 0x0000FF}));
    HandlePageMouseMove(300, 300);
    // Leaving the box paints once more, so that the key disappears again.
    EXPECT_EQ(box.refreshes, 2);
    // Puts the unset position back, or the book pane's round would find the item's last one and
    // its check would fail.
    PageViewState().MouseX = PageViewState().MouseY = INT32_MIN;
  }
}

TEST_F(ItemPage, AnItemFillsItsAnswerBoxesOnlyOnceADraggedPieceOrAShownKeyMadeTheBrushSolid) {
  struct TCase {
    bool Item;
    bool DragFirst;
    int PlayState;
    size_t Fills;
  };
  // The item's plain answer box is not filled. It is filled after a dragged piece, or in play
  // state 3, where the key is shown. The book pane fills it in each of its cases.
  for (const TCase& c : {TCase{true, false, 1, 0}, {true, true, 1, 1}, {true, false, 3, 1}, {false, false, 1, 1},
                         {false, true, 1, 1}}) {
    SCOPED_TRACE(testing::Message() << (c.Item ? "item" : "book pane") << (c.DragFirst ? ", drag first" : "")
                                    << ", play state " << c.PlayState);
    TItemPageScope scope(c.Item);
    if (c.DragFirst) {
      // Kind -2 is the dragged piece. It stands in the slot before the answer field because only
      // what is painted earlier can affect the field's brush. It adds no fill of its own, so one
      // is expected.
      Field(1, -2, "", "");
      Field(2, 0, "abc", "x");
    } else {
      Field(1, 0, "abc", "x");
    }
    StudyState().PlayState = c.PlayState;
    box.canvas.Fills.clear();
    Paint();
    EXPECT_EQ(box.canvas.Fills.size(), c.Fills);
  }
}

TEST_F(ItemPage, TheItemOverwritesTheWholeDisplayWordFromThePlayState) {
  for (bool item : {true, false}) {
    TItemPageScope scope(item);
    Field(1, 0, "abc", "x");
    // Written after Field, which makes a fresh result. Bits are set in both bytes to show which of
    // them survive the paint.
    PokeI16(StudyRecordState().ExerciseResults[0]->Bytes.data(), 0, 0x0104);
    StudyState().PlayState = 2;
    Paint();
    // The item stores 1 over the whole word, losing the old bits. The book pane only adds the
    // lowest bit: 0x0104 becomes 0x0105.
    EXPECT_EQ(PeekI16(StudyRecordState().ExerciseResults[0]->Bytes.data(), 0), item ? 1 : 0x0105);
  }
}

// At six quarters an answer box lies at 1.5 times its page place on the screen, drawn
// and clicked there: the item keeps its record at the page's own size and scales it as
// it draws, the e-book pane rescales the record when the zoom is set.
TEST_F(ItemPage, AtAZoomTheItemScalesItsRecordsAsItDrawsAndTheBookPaneWhenTheZoomIsSet) {
  AttachPageView(&box, &scroll, &edit, &memo);
  rtl::TInstalledCopy<THomeworkState> homework;
  for (bool item : {true, false}) {
    SCOPED_TRACE(item ? "item" : "book pane");
    TItemPageScope scope(item);
    Field(1, 0, "dog", "x");
    // Keeps a copy of the record at page size, taken before the zoom is set.
    LessonState().ExerciseGroupCopies[0] = std::make_unique<TExerciseGroup>(*LessonState().ExerciseGroups[0]);
    // Zoom counts in quarters, so 6 is 1.5 times and 4 is the page's own size. The book pane's
    // record goes from (100, 50) to (150, 75) here, while the item's stays as it was.
    SetPageZoom(6);
    EXPECT_EQ(LessonState().ExerciseGroups[0]->X(), item ? 100 : 150);
    EXPECT_EQ(LessonState().ExerciseGroups[0]->Top(), item ? 50 : 75);
    // The item fills its box in play state 3, which puts the rectangle among the canvas fills
    // where it can be read.
    StudyState().PlayState = 3;
    box.canvas.Fills.clear();
    Paint();
    ASSERT_FALSE(box.canvas.Fills.empty());
    const TPageRect r = box.canvas.Fills.back().first;
    // The page rectangle 100, 50, 180, 70 times 1.5; both panes must arrive at the same place by
    // their different ways.
    EXPECT_EQ(std::tie(r.Left, r.Top, r.Right, r.Bottom), std::make_tuple(150, 75, 270, 105));
    StudyState().PlayState = 1;
    // (110, 55) lies in the box only at its page size and (265, 100) only at the zoomed one, so a
    // click tested against the unscaled box would fail both.
    for (auto [x, y, opens] : {std::tuple{110, 55, false}, {265, 100, true}}) {
      OperationPanelState().CurAnswerItem = 0;
      HandlePageClick(x, y);
      EXPECT_EQ(OperationPanelState().CurAnswerItem, opens ? 1 : 0) << x << "," << y;
    }
    // Page size is restored before the copy is dropped, so the next round starts from the same
    // zoom.
    SetPageZoom(4);
    LessonState().ExerciseGroupCopies[0].reset();
  }
}

// A click on an item's answer box always opens it: the item has no homework column and
// no teacher's marking, whatever the pane's homework mode says.
TEST_F(ItemPage, AClickOnAnAnswerBoxOpensItWhateverTheHomeworkMode) {
  Field(1, 0, "dog", "");
  AttachPageView(&box, &scroll, &edit, &memo);
  rtl::TInstalledCopy<THomeworkState> homework;
  for (int mode : {0, 3, 4})
    for (bool item : {true, false}) {
      SCOPED_TRACE(testing::Message() << (item ? "item" : "book pane") << ", homework mode " << mode);
      TItemPageScope scope(item);
      // Changes the installed copy, which is the state the click handler reads.
      homework.HomeworkMode = mode;
      OperationPanelState().CurAnswerItem = 0;
      EXPECT_EQ(HandlePageClick(110, 55), kPageClickNone);
      // The item opens the box in all three modes, the book pane only in mode 0. The click returns
      // the same value either way, so the opened item is what tells them apart.
      EXPECT_EQ(OperationPanelState().CurAnswerItem, item || mode == 0 ? 1 : 0);
    }
}

}  // namespace
}  // namespace vizu
