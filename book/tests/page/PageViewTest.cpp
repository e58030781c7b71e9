// The lesson page: the panes arranged for the shown layers and the zoom, the current
// sentence painted highlighted and kept in view, play positions mapped to sentences,
// clicks and the word under the mouse, the spoken part coloured, and the whole-text
// pane whose sentences stay covered until recited. Measured with the fixed-width
// canvas (a byte 10 pixels, a line 20).
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "PageTestSupport.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/PageGeometry.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "rtl/Gbk.h"

using namespace vizu;
using namespace vizu::pagetest;

namespace {

// Laid out in parallel in a 300-pixel English pane: the title, then
//   item 2 "Good morning."         (50, 30)  sentence 1, audio 1000..5000
//   item 3 "A:"                     (5, 55)   role label, no audio
//   item 4 "I don't know, Annie."  (32, 55)  sentence 2, audio 7000..11000
//   item 5 "Fine."                  (239, 55) sentence 3 runs on, audio 13000..17000
TBookLesson Dialogue() {
  return FlowingLesson({{3, 0, "Good morning.", rtl::Gbk("早上好。")},
                        {4, 1, "I don't know, Annie.", rtl::Gbk("我不知道，安妮。")},
                        {1, 0, "Fine.", rtl::Gbk("好。")}});
}

struct TPage {
  TFakePane english{0, 100, 400}, chinese{0, 100, 400};
  TFakeScrollBar bar;
  TPage() {
    SetPageZoom(4);
    ArrangeTextPanes(chinese, english, bar);
  }
  ~TPage() {
    PageViewState().Reset();
    StudyState().Reset();
  }
};

// The dialogue open with English and Chinese shown.
class DialoguePage : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(open.Opened()); }
  TOpenLesson open{Dialogue()};
  bool layers = (StudyState().ShowLayers = {1, 1, 0, 0}, true);
  TPage page;
};

}  // namespace

TEST(PageView, PanesFollowTheShownLayersAndTheZoom) {
  TOpenLesson open(Dialogue());
  ASSERT_TRUE(open.Opened());
  StudyState().ShowLayers = {1, 1, 1, 0};
  TPage page;
  EXPECT_EQ(page.english.Left(), 0);
  EXPECT_EQ(page.english.Width(), 300);
  EXPECT_EQ(page.chinese.Left(), 330);
  EXPECT_EQ(page.chinese.Width(), 220);
  EXPECT_TRUE(page.english.Visible());
  EXPECT_TRUE(page.chinese.Visible());
  EXPECT_EQ(StudyState().ShowLayers[2], 0);  // layer 3 has nothing in it and is taken out
  EXPECT_EQ(ItemTexts(2)[1], rtl::Gbk("早上好。"));
  EXPECT_EQ(PageViewState().TextItems[1][1].Top, PageViewState().TextItems[0][1].Top);  // paragraphs start level
  EXPECT_FALSE(page.bar.visible);

  SetPageZoom(5);
  ArrangeTextPanes(page.chinese, page.english, page.bar);
  EXPECT_EQ(page.english.Width(), 375);
  EXPECT_EQ(page.chinese.Left(), 412);
  EXPECT_EQ(page.chinese.Width(), 275);

  // English alone fills the page width; Chinese alone takes it from the left.
  StudyState().ShowLayers = {1, 0, 0, 0};
  SetPageZoom(4);
  ArrangeTextPanes(page.chinese, page.english, page.bar);
  EXPECT_EQ(page.english.Width(), 550);
  EXPECT_FALSE(page.chinese.Visible());
  StudyState().ShowLayers = {0, 1, 0, 0};
  ArrangeTextPanes(page.chinese, page.english, page.bar);
  EXPECT_EQ(page.chinese.Left(), 0);
  EXPECT_EQ(page.chinese.Width(), 550);
  EXPECT_FALSE(page.english.Visible());
}

TEST(PageView, ScrollBarRangeForAPageTallerThanThePane) {
  TOpenLesson open(Dialogue());
  ASSERT_TRUE(open.Opened());
  StudyState().PageLayoutMode = 1;
  StudyState().ShowLayers = {1, 0, 0, 0};
  TPage page;
  LessonState().PageHeight = 1000;  // the zoom computed it from the pictures
  // The program keeps 60 pixels below the page; the pane scrolls to its very end.
  for (auto [rules, max, largeChange] :
       {std::tuple{TContentRules::Program, 56, 18}, std::tuple{TContentRules::BookPane, 51, 21}}) {
    SCOPED_TRACE(RulesName(rules));
    TRulesScope scope(rules);
    page.bar = TFakeScrollBar{};
    ArrangeTextPanes(page.chinese, page.english, page.bar);
    EXPECT_TRUE(page.bar.visible);
    EXPECT_EQ(page.bar.max, max);
    EXPECT_EQ(page.bar.largeChange, largeChange);
    EXPECT_EQ(page.bar.smallChange, 1);
  }
  UpdateTextScrollbar(1);
  EXPECT_EQ(page.bar.max, 51);
  EXPECT_EQ(page.bar.largeChange, 21);
  LessonState().PageHeight = 0;
}

TEST_F(DialoguePage, TheCurrentSentenceIsHighlightedAndScrolledIntoView) {
  StudyState().CurSentencePos = 7000;
  PaintTextLayer(1);
  const std::vector<TDrawn>& drawn = page.english.canvas.Texts;
  ASSERT_EQ(Texts(page.english.canvas),
            (std::vector<std::string>{"The Title", "Good morning.", "A:", "I don't know, Annie.", "Fine."}));
  EXPECT_EQ(drawn[3].Color, kHighlightColor);
  EXPECT_EQ(drawn[1].Color, kPageBlack);
  EXPECT_EQ(drawn[2].Style, 1);  // the role label is bold
  // The Chinese layer keys its items by the same sentence starts.
  PaintTextLayer(2);
  EXPECT_EQ(page.chinese.canvas.Texts[3].Color, kHighlightColor);

  // Redrawn in a colour; colour 0 gives the items their own colour back. In recitation
  // while the learner speaks, the sentence is underlined, and a second call removes it.
  page.english.canvas.Texts.clear();
  HighlightSentenceText(7000, 255, 1);
  HighlightSentenceText(7000, 0, 1);
  ASSERT_EQ(page.english.canvas.Texts.size(), 2u);
  EXPECT_EQ(page.english.canvas.Texts[0].Color, 255);
  EXPECT_EQ(page.english.canvas.Texts[1].Color, kPageBlack);
  EXPECT_TRUE(page.english.canvas.Lines.empty());
  StudyState().StudyMode = 8;
  StudyState().PlayState = 1;
  HighlightSentenceText(7000, 0, 1);
  ASSERT_EQ(page.english.canvas.Lines.size(), 1u);
  EXPECT_TRUE(page.english.canvas.Lines[0].NotXor);
  EXPECT_EQ(page.english.canvas.Lines[0].Y1, 75);
  HighlightSentenceText(-1, 0, 1);
  EXPECT_EQ(page.english.canvas.Lines.size(), 1u);

  // A sentence at layer y 500 in a 300-pixel pane: 12 pixels of room above it, then
  // snapped to the scroll bar's 12-pixel steps.
  TFakePane tall(0, 300, 300);
  PageViewState().TextPanes[0] = &tall;
  StudyState().ShowLayers = {1, 0, 0, 0};
  TTextItem far;
  far.Start = 7000;
  far.Length = 4000;
  far.Top = 500;
  far.Bottom = 520;
  PageViewState().TextItems[0] = {PageViewState().TextItems[0][0], far};
  StudyState().LayerScrollY = {};
  ScrollToCurrentSentence();
  EXPECT_EQ(StudyState().LayerScrollY[0], 492);
  EXPECT_EQ(page.bar.position, 41);
  EXPECT_EQ(int{StudyState().CurItemIndex}, 2);
  // Already in view: the scroll stays.
  ScrollToCurrentSentence();
  EXPECT_EQ(StudyState().LayerScrollY[0], 492);
}

TEST_F(DialoguePage, ThePaneHighlightsTheSentenceItFindsInViewAtOnceTheProgramOnItsRepaint) {
  struct TCase {
    TContentRules Rules;
    int Mode;
    std::vector<std::string> Texts;
    size_t Underlines;
  };
  for (const TCase& c : {TCase{TContentRules::Program, 1, {}, 0},
                         {TContentRules::BookPane, 1, {"I don't know, Annie."}, 0},
                         {TContentRules::BookPane, 8, {"I "}, 1}}) {
    SCOPED_TRACE(testing::Message() << RulesName(c.Rules) << ", mode " << c.Mode);
    TRulesScope scope(c.Rules);
    StudyState().StudyMode = c.Mode;
    StudyState().PlayState = c.Mode == 8 ? 1 : 0;
    StudyState().CurSentencePos = 7000;
    StudyState().LayerScrollY = {};
    page.english.canvas.Texts.clear();
    page.english.canvas.Lines.clear();
    ScrollToCurrentSentence();
    EXPECT_EQ(Texts(page.english.canvas), c.Texts);
    for (const TDrawn& d : page.english.canvas.Texts) EXPECT_EQ(d.Color, kHighlightColor);
    EXPECT_EQ(page.english.canvas.Lines.size(), c.Underlines);
    for (const auto& line : page.english.canvas.Lines) EXPECT_TRUE(line.NotXor);
  }
}

TEST_F(DialoguePage, ThePanesPageScrollsAPlayedSentenceIntoViewDownToItsWordBoxesBottoms) {
  // Sentence 2's line ends 20 below its place, its word box 55 below it.
  TSentenceRecord& s = *LessonSentenceToWrite(2);
  s.PageY = 60;
  s.LineTop = 0;
  s.LineHeight = 20;
  s.EnglishBoxes[0] = TWordBox{1, 5, 0, 30, 100, 25};
  TFakePane box(0, 550, 100);
  for (auto [rules, position] : {std::pair{TContentRules::Program, 10}, std::pair{TContentRules::BookPane, 14}}) {
    SCOPED_TRACE(RulesName(rules));
    TRulesScope scope(rules);
    TFakeScrollBar bar;
    bar.position = 10;
    PageViewState().PageControls = TPageViewControls{&box, &bar, nullptr, nullptr};
    LocateSentenceAtPosition(8000);
    EXPECT_EQ(int{StudyState().CurSentencePos}, 7000);
    EXPECT_EQ(bar.position, position);
    PageViewState().PageControls = {};
  }
}

TEST_F(DialoguePage, WhileTheLearnerRecitesThePaneShowsOnlyFirstWordsFromTheCurrentSentenceOn) {
  const std::vector<std::string> whole{"The Title", "Good morning.", "A:", "I don't know, Annie.", "Fine."};
  struct TCase {
    TContentRules Rules;
    uint8_t PlayState;
    std::vector<std::string> Texts;
    size_t Underlines;
  };
  for (const TCase& c : {TCase{TContentRules::Program, 1, whole, 0},
                         {TContentRules::BookPane, 0, whole, 0},
                         {TContentRules::BookPane, 1, {"The Title", "Good morning.", "A:", "I ", "Fine."}, 1}}) {
    SCOPED_TRACE(testing::Message() << RulesName(c.Rules) << ", play state " << int{c.PlayState});
    TRulesScope scope(c.Rules);
    StudyState().PlayState = c.PlayState;
    StudyState().CurSentencePos = 7000;
    page.english.canvas.Texts.clear();
    page.english.canvas.Lines.clear();
    PaintHomeworkLayer(1);
    EXPECT_EQ(Texts(page.english.canvas), c.Texts);
    EXPECT_EQ(page.english.canvas.Lines.size(), c.Underlines);
    if (c.Rules == TContentRules::BookPane) {
      ASSERT_EQ(page.english.canvas.Texts.size(), 5u);
      EXPECT_EQ(page.english.canvas.Texts[3].Color, kHighlightColor);
      EXPECT_NE(page.english.canvas.Texts[1].Color, kHighlightColor);
    }
  }
}

TEST_F(DialoguePage, PlayPositionsMapToSentencesAndClicksToPlayRanges) {
  struct TCase {
    int32_t Position, Sentence, Boundary, Item;
  };
  for (const TCase& c : {TCase{2000, 1000, 5000, 4}, TCase{5500, -1, 7000, 4}, TCase{8000, 7000, 11000, 5},
                         TCase{18000, -1, 19000, 5}}) {
    LocateTextItemAtPosition(c.Position);
    EXPECT_EQ(int{StudyState().CurSentencePos}, c.Sentence) << "position " << c.Position;
    EXPECT_EQ(int{StudyState().NextBoundaryPos}, c.Boundary) << "position " << c.Position;
    EXPECT_EQ(int{StudyState().CurItemIndex}, c.Item) << "position " << c.Position;
  }

  EXPECT_TRUE(SelectSentenceAtPoint(40, 60, 1));
  EXPECT_EQ(int{StudyState().PlayRangeStart}, 7000);
  EXPECT_EQ(int{StudyState().PlayRangeEnd}, 11000);
  EXPECT_EQ(int{StudyState().CurSentencePos}, 7000);
  EXPECT_EQ(int{StudyState().CharTimeUnit}, 4000 / 21);
  EXPECT_TRUE(StudyState().PlayingFlag);
  EXPECT_EQ(PageViewState().CurSentenceFirstItem, 4);
  EXPECT_EQ(PageViewState().CurPageSentence, 2);
  // The role label and the title have no audio of their own.
  EXPECT_FALSE(SelectSentenceAtPoint(10, 60, 1));
  EXPECT_FALSE(SelectSentenceAtPoint(150, 10, 1));
  EXPECT_FALSE(SelectSentenceAtPoint(295, 300, 1));

  std::string word;
  GetWordAtPoint(32 + 45, 60, word);
  EXPECT_EQ(word, "don't");
  GetWordAtPoint(32 + 125, 60, word);
  EXPECT_EQ(word, "");  // the comma
  GetWordAtPoint(12, 60, word);
  EXPECT_EQ(word, "");  // a role label
  std::string text;
  GetSentenceItemsText(4, 1, text);
  EXPECT_EQ(text, "I don't know, Annie.");
}

// A page width from the file at either end of its range: the widest fills a pane of the
// widest width, one below nothing lays out as a pane of no width, a word a line.
TEST(PageView, PageWidthsFromTheFileAtTheEndsOfTheirRange) {
  for (int32_t width : {INT32_MAX, INT32_MIN}) {
    SCOPED_TRACE(width);
    TOpenLesson open(Dialogue());
    ASSERT_TRUE(open.Opened());
    LessonState().PageWidth.Size = width;
    StudyState().ShowLayers = {1, 0, 0, 0};
    TPage page;
    EXPECT_EQ(page.english.Width(), width);
    const auto& items = PageViewState().TextItems[0];
    if (width > 0) {
      ASSERT_EQ(items.size(), 5u);  // the title and the dialogue's three lines, as in a 300-pixel pane
      EXPECT_EQ(items[3].Top, items[4].Top);
    } else {
      for (size_t i = 1; i < items.size(); ++i) EXPECT_GT(items[i].Top, items[i - 1].Top) << i;
    }
  }
}

TEST_F(DialoguePage, ASentenceRunningToTheEndOfThePositionRangeEndsThere) {
  PageViewState().TextItems[0][3].Length = INT32_MAX;
  LessonSentenceToWrite(2)->Length = INT32_MAX;
  LocateTextItemAtPosition(8000);
  EXPECT_EQ(int{StudyState().CurSentencePos}, 7000);
  EXPECT_EQ(int{StudyState().NextBoundaryPos}, INT32_MAX);
  StudyState().NextBoundaryPos = 0;
  LocateSentenceAtPosition(8000);
  EXPECT_EQ(int{StudyState().CurSentencePos}, 7000);
  EXPECT_EQ(int{StudyState().NextBoundaryPos}, INT32_MAX);
  ASSERT_TRUE(SelectSentenceAtPoint(40, 60, 1));
  EXPECT_EQ(int{StudyState().PlayRangeEnd}, INT32_MAX);
}

TEST_F(DialoguePage, TheSpokenPartIsColouredWithoutDividingByZero) {
  StudyState().CurSentencePos = 7000;
  EXPECT_EQ(GetCurrentSentenceCharTime(), 4000 / 21);
  // Halfway through 4000 bytes of a 20-character item: 21 x 21 div 41 = 10 characters.
  PaintReadingProgress(page.english, 9000);
  ASSERT_EQ(page.english.canvas.Texts.size(), 1u);
  EXPECT_EQ(page.english.canvas.Texts[0].Text, "I don't kn");
  EXPECT_EQ(page.english.canvas.Texts[0].Color, kPageBlue);

  // Sentences shorter than 100 bytes, and ones without audio.
  for (int32_t length : {50, 1, 0, -150}) {
    TextItem(1, 4)->Length = length;
    page.english.canvas.Texts.clear();
    PaintReadingProgress(page.english, 7030);
    EXPECT_EQ(page.english.canvas.Texts.size(), length > 0 ? 1u : 0u) << "length " << length;
  }

  // No item at the position: the default 20 bytes a character.
  StudyState().CurSentencePos = 6000;
  EXPECT_EQ(GetCurrentSentenceCharTime(), 20);
  EXPECT_EQ(PageViewState().CurSentenceFirstItem, 0);
}

TEST(PageView, PageSentenceCharTimeWithoutEnglishText) {
  TOpenLesson open(FlowingLesson({{3, 0, "Four", ""}, {3, 0, "", ""}}));
  ASSERT_TRUE(open.Opened());
  StudyState().CurSentencePos = 1000;
  EXPECT_EQ(GetPageSentenceCharTime(), 1000);
  EXPECT_EQ(PageViewState().CurPageSentence, 1);
  StudyState().CurSentencePos = 7000;  // audio, but no English text
  EXPECT_EQ(GetPageSentenceCharTime(), 20);
  EXPECT_EQ(PageViewState().CurPageSentence, 2);
  StudyState().CurSentencePos = 3000;
  EXPECT_EQ(GetPageSentenceCharTime(), 20);
  EXPECT_EQ(PageViewState().CurPageSentence, 0);
}

TEST_F(DialoguePage, WholeTextPaneCoversSentencesUntilRecitedThenColoursTheWords) {
  struct TScores : IReadAlongScores {
    rtl::TStringList lines{"97,good", "70,morning", "90,fine"};
    TReadAlongScore ReadAlongScoreOf(int32_t sentence) override {
      switch (sentence) {
        case 1: return TReadAlongScore{1, 160, 2, 0};
        case 2: return TReadAlongScore{2, 0, 0, 0};  // in the list, not recited yet
        case 3: return TReadAlongScore{3, 90, 1, 2};
        default: return TReadAlongScore{};
      }
    }
    const rtl::TStringList* ReadAlongLines() override { return &lines; }
  } scores;
  {
    rtl::TInstallScope<IReadAlongScores> useScores(scores);
    PaintHomeworkLayer(1);
  }

  const TFixedCanvas& canvas = page.english.canvas;
  ASSERT_EQ(Texts(canvas), (std::vector<std::string>{"The Title", "Good ", "morning.", "A:", "Fine."}));
  EXPECT_EQ(canvas.Texts[1].Color, 6080015);
  EXPECT_EQ(canvas.Texts[2].Color, 98046);
  EXPECT_EQ(canvas.Texts[2].X, 50 + 50);
  EXPECT_EQ(canvas.Texts[4].Color, 16493059);
  ASSERT_EQ(canvas.Covers.size(), 1u);
  EXPECT_EQ(canvas.Covers[0].Left, 32);
  EXPECT_EQ(canvas.Covers[0].Top, 56);
  EXPECT_EQ(canvas.Covers[0].Bottom, 74);
}

namespace {

// Four lessons: 1 done, 2 three of ten, 3 six of ten, 4 without sentences.
TEST(NextLesson, TheFirstRecentLessonAtMostHalfDoneOrWhereTheListEnds) {
  standin::TTempFolder folder;
  ProgramState().UserFilePrefix = folder.Path() + "/user";
  const std::string record = ProgramState().UserFilePrefix + ".EHR";
  InitLessonDirectory();
  const std::pair<uint16_t, uint16_t> done[] = {{10, 10}, {3, 10}, {6, 10}, {0, 0}};
  for (size_t k = 0; k < std::size(done); ++k) LessonState().BokInfos->AddLesson(0);
  // A new record starts the blocks afresh: the progress goes in after it.
  auto makeRecord = [&] {
    CreateStudyRecord(record);
    for (int32_t i = 1; i <= 4; ++i) {
      TStudyBlock& b = LessonState().BokInfos->GetLesson(i).Study;
      b.Points = done[i - 1].first;
      b.EntryCount = done[i - 1].second;
    }
  };
  struct TCase {
    std::vector<uint16_t> Recent;
    int32_t Lesson;
  } cases[] = {
      {{1, 3, 2, 4}, 2}, {{1, 3}, 3}, {{1, 3, 1, 3}, 1}, {{1, 4, 2, 3}, 4}, {{9, 2, 1, 3}, 2}, {{}, 1},
  };
  for (const TCase& c : cases) {
    makeRecord();
    std::string bytes;
    ASSERT_TRUE(rtl::ReadFileBytes(record, bytes));
    ASSERT_GE(bytes.size(), kStudyHeaderSize + c.Recent.size() * 2);
    if (!c.Recent.empty()) std::memcpy(bytes.data() + kStudyHeaderSize, c.Recent.data(), c.Recent.size() * 2);
    ASSERT_TRUE(rtl::WriteFileBytes(record, bytes));
    EXPECT_EQ(NextLessonToStudy(), c.Lesson) << ::testing::PrintToString(c.Recent);
  }
  rtl::DeleteFile(record);
  EXPECT_EQ(NextLessonToStudy(), 1);  // no record: nothing studied yet
  LessonState().Reset();
  ProgramState().UserFilePrefix.clear();
}

}  // namespace

// The snapshot's reader: still while the sentence read is in view and the next one
// is not yet due, a pixel per step of 200 towards a sentence below the band, then
// slowly towards its middle; never past the layer's end.
TEST(PageView, TheSnapshotScrollsAsAReaderFollowingTheAudio) {
  TOpenLesson open(Dialogue());
  ASSERT_TRUE(open.Opened());
  auto block = [](int32_t start, int32_t length, int32_t top) {
    TTextItem it;
    it.Start = start;
    it.Length = length;
    it.Top = top;
    it.Bottom = top + 60;
    it.Text = "x";
    return it;
  };
  struct TCase {
    std::vector<TTextItem> Items;
    int32_t Extent, Position, Offset;
  } cases[] = {
      {{block(1, 100000000, 1000)}, 2000, 0, 0},
      {{block(1, 100000000, 1000)}, 2000, 200 * 610 + 1, 610},     // the sentence's bottom reached
      {{block(1, 100000000, 1000)}, 2000, 200 * 620 + 1, 611},     // then one in ten steps
      {{block(1, 100000000, 1000)}, 900, 200 * 610 + 1, 450},      // the layer ends there
      // Towards the second once the first has ended (t 1400), until it ends too (t 3200).
      {{block(1, 1000, 0), block(2000, 1000, 1000)}, 2000, 200 * 20 + 1, 10},
  };
  for (const TCase& c : cases) {
    PageViewState().TextItems[0] = c.Items;
    LessonState().BokInfos->GetLesson(1).LayerExtent[0] = c.Extent;
    EXPECT_EQ(PageSnapshotOffset(c.Position), c.Offset) << c.Position << " " << c.Extent;
  }
  PageViewState().TextItems[0].clear();
}
