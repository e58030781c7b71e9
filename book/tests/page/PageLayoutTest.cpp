// The page zoom and geometry and the text layout, measured with a canvas on which
// every byte is 10 pixels wide (a Chinese character 20) and every line 20 high.
#include <gtest/gtest.h>

#include <tuple>

#include <cstring>

#include "PageTestSupport.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "book/PageGeometry.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "rtl/Gbk.h"

using namespace vizu;
using namespace vizu::pagetest;

namespace {

// Lays text out as a run-on sentence from x 20 with room for `room` pixels per line.
std::vector<std::string> Break(const std::string& text, int room, int16_t kind = 1) {
  FreeLayerItems(1);
  PageViewState().LayoutCursors[0] = TLayoutCursor{20, 0, 0, 0, 20 + room};
  PageViewState().LayoutSentence = TSentenceRecord{};
  PageViewState().LayoutSentence.Kind = kind;
  PageViewState().LayoutText = text;
  TFixedCanvas canvas;
  LayoutParagraph(canvas, 1, 0, 0);
  return ItemTexts(1);
}

}  // namespace

TEST(PageZoom, TextHeightFollowsTheZoom) {
  for (auto [zoom, height] : {std::pair{4, 19}, {5, 23}, {3, 14}, {8, 38}}) {
    SetPageZoom(zoom);
    EXPECT_EQ(StudyState().PageZoom, zoom);
    EXPECT_EQ(StudyState().TextFontHeight, height) << "zoom " << zoom;
  }
  SetPageZoom(4);
}

TEST(PageZoom, TheProgramSetsSentencesAPixelSmallerOffFullSizeThePaneDoesNot) {
  TOpenLesson open(FlowingLesson({{1, 0, "One.", ""}}));
  ASSERT_TRUE(open.Opened());
  for (auto [rules, zoom, height] :
       {std::tuple{TContentRules::Program, 4, 19}, {TContentRules::Program, 5, 22}, {TContentRules::Program, 3, 13},
        {TContentRules::BookPane, 4, 19}, {TContentRules::BookPane, 5, 23}, {TContentRules::BookPane, 3, 14}}) {
    SCOPED_TRACE(testing::Message() << RulesName(rules) << ", zoom " << zoom);
    TRulesScope scope(rules);
    SetPageZoom(zoom);
    TFixedCanvas canvas;
    SetPageSentenceFont(canvas, 1);
    EXPECT_EQ(canvas.Font.Height, height);
    EXPECT_EQ(canvas.Font.Name, "Times New Roman");
  }
  SetPageZoom(4);
}

TEST(PageZoom, ACoordinateBeyond16BitsStepsTheZoomDown) {
  TBookLesson lesson = FlowingLesson({{3, 0, "One.", ""}});
  lesson.Entry.Flags = -1;  // an exercise block
  TExerciseItem item;
  PokeI16(item.Bytes.data(), 4, 13000);
  lesson.Items.push_back(item);
  TExerciseGroup low, high;
  PokeI16(low.Bytes.data(), 2, 1200);
  PokeI16(high.Bytes.data(), 2, 1600);
  lesson.Groups = {low, high};
  TOpenLesson open(std::move(lesson));
  ASSERT_TRUE(open.Opened());

  SetPageZoom(11);  // 13000 * 11 div 4 does not fit
  EXPECT_EQ(StudyState().PageZoom, 10);
  EXPECT_EQ(StudyState().TextFontHeight, 47);
  EXPECT_EQ(PeekI16(LessonState().ExerciseItems[0]->Bytes.data(), 4), 32500);

  // A region shown alone: records move up by its top, those below it drop out of view.
  LessonState().PageRangeTop = 1000;
  LessonState().PageRangeBottom = 500;
  SetPageZoom(4);
  EXPECT_EQ(PeekI16(LessonState().ExerciseGroups[0]->Bytes.data(), 2), 200);
  EXPECT_EQ(PeekI16(LessonState().ExerciseGroups[1]->Bytes.data(), 2), 5600);
  LessonState().PageRangeTop = 0;
  LessonState().PageRangeBottom = 0xFFFFFF;

  // A picture that cannot be sized at any zoom: the zoom stops at 1.
  LessonState().LessonPictureOriginals.assign(1, TJpegPicture{});
  LessonState().LessonPictures.assign(1, TJpegPicture{});
  LessonState().LessonPictureOriginals[0].Width = 1 << 20;
  LessonState().BokInfos->GetLesson(1).PictureCount = 1;
  SetPageZoom(4);
  EXPECT_EQ(StudyState().PageZoom, 1);
  LessonState().BokInfos->GetLesson(1).PictureCount = 0;
  LessonState().LessonPictureOriginals.clear();
  LessonState().LessonPictures.clear();
  SetPageZoom(4);
}

TEST(PageZoom, ExerciseRecordsReachAsFarDownAsTheirBoxes) {
  // An answer item at y 100 with a field of 80 x 24; a page text item at y 200 with a
  // picture 50 high 10 below its top and all four pieces, the last 40 down and 30 high.
  TExerciseGroup answer;
  PokeI16(answer.Bytes.data(), TExerciseGroup::kY, 100);
  PokeI16(answer.Bytes.data(), TExerciseGroup::kFieldWidth, 80);
  PokeI16(answer.Bytes.data(), TExerciseGroup::kFieldHeight, 24);
  TExerciseItem text;
  PokeI16(text.Bytes.data(), TExerciseItem::kY, 200);
  PokeI32(text.Bytes.data(), TExerciseItem::kPictureNumber, 1);
  PokeI16(text.Bytes.data(), TExerciseItem::kPictureY, 10);
  PokeI16(text.Bytes.data(), TExerciseItem::kPictureWidth, 60);
  PokeI16(text.Bytes.data(), TExerciseItem::kPictureHeight, 50);
  for (int k = 1; k <= TExerciseItem::kPieceCount; ++k) {
    const TWordBox piece{1, 1, 0, static_cast<int16_t>(10 * k), 40, 30};
    std::memcpy(text.Bytes.data() + TExerciseItem::PieceAt(k), &piece, sizeof piece);
  }
  struct TCase {
    std::vector<TExerciseItem> Items;
    std::vector<TExerciseGroup> Groups;
    int32_t AtZoom4, AtZoom8;  // the lowest box, its 20 below and the page's 20
  } cases[] = {
      {{}, {answer}, 100 + 24 + 40, 200 + 48 + 40},
      {{text}, {answer}, 200 + 40 + 30 + 40, 400 + 80 + 60 + 40},
  };
  for (const TCase& c : cases) {
    TBookLesson lesson = FlowingLesson({{3, 0, "One.", ""}});
    lesson.Entry.Flags = lesson.Entry.PageFlags = -1;  // an exercise block that belongs to the page
    lesson.Items = c.Items;
    lesson.Groups = c.Groups;
    // A picture that is no page picture: the load measures the page by its records.
    lesson.Pictures.push_back(TBookPicture{0, fixtures::MakeSolidJpeg(16, 16, 60)});
    SetPageZoom(4);
    TOpenLesson open(std::move(lesson));
    ASSERT_TRUE(open.Opened());
    EXPECT_EQ(LessonState().PageHeight, c.AtZoom4);
    SetPageZoom(8);
    EXPECT_EQ(LessonState().PageHeight, c.AtZoom8);
    SetPageZoom(4);
  }
}

TEST(PageZoom, FoldedSectionsTakeNoRoomAndTheScrollBarFitsThePage) {
  TOpenLesson open(FlowingLesson({{3, 0, "One.", ""}}));
  ASSERT_TRUE(open.Opened());
  SetPageZoom(4);
  TLessonSection folded;
  PokeI16(folded.Bytes.data(), 2, 200);  // y
  PokeI16(folded.Bytes.data(), 6, 100);  // height
  PokeI16(folded.Bytes.data(), 8, 2);    // collapsible, shown flag clear
  LessonState().LessonSections.Records[1] = folded;
  LessonState().LessonSections.Header.Count = 1;
  EXPECT_EQ(PageToScreenY(300, 4), 200);
  EXPECT_EQ(PageToScreenY(150, 4), 150);
  EXPECT_EQ(PageToScreenYPlain(300, 4), 300);
  LessonState().LessonSections.Records[1].Bytes[25] = 1;  // shown again
  EXPECT_EQ(PageToScreenY(300, 4), 300);
  LessonState().LessonSections.Header.Count = 0;

  TFakePane box(0, 550, 400);
  TFakeScrollBar bar;
  LessonState().PageHeight = 1000;
  for (auto [rules, max, largeChange] :
       {std::tuple{TContentRules::BookPane, 51, 21}, std::tuple{TContentRules::Program, 56, 18}}) {
    SCOPED_TRACE(RulesName(rules));
    TRulesScope scope(rules);
    AttachPageView(&box, &bar, nullptr, nullptr);
    EXPECT_TRUE(bar.visible);
    EXPECT_EQ(bar.max, max);
    EXPECT_EQ(bar.largeChange, largeChange);
  }
  // A page 30 pixels lower than the box: only the program scrolls, to its margin.
  LessonState().PageHeight = 370;
  for (auto [rules, visible] : {std::pair{TContentRules::BookPane, false}, std::pair{TContentRules::Program, true}}) {
    SCOPED_TRACE(RulesName(rules));
    TRulesScope scope(rules);
    AttachPageView(&box, &bar, nullptr, nullptr);
    EXPECT_EQ(bar.visible, visible);
  }
  LessonState().PageHeight = 300;
  AttachPageView(&box, &bar, nullptr, nullptr);
  EXPECT_FALSE(bar.visible);
  EXPECT_EQ(bar.max, 0);
  PageViewState().PageControls = {};
}

TEST(TextLayout, FullWidthMarksMoveToTheNextLineWithTheCharacterBeforeThem) {
  EXPECT_EQ(Break(rtl::Gbk("你好，世界。"), 80), (std::vector<std::string>{rtl::Gbk("你好，世"), rtl::Gbk("界。")}));
  EXPECT_EQ(Break(rtl::Gbk("你好，世界"), 40),
            (std::vector<std::string>{rtl::Gbk("你"), rtl::Gbk("好，"), rtl::Gbk("世界")}));
  // A run of marks moves as a whole with the character before it.
  EXPECT_EQ(Break(rtl::Gbk("我说好！”"), 80), (std::vector<std::string>{rtl::Gbk("我说"), rtl::Gbk("好！”")}));
  // Continuation lines start at x 20 under the last line's bottom.
  EXPECT_EQ(PageViewState().TextItems[0][1].Left, 20);
  EXPECT_EQ(PageViewState().TextItems[0][1].Top, 23);
}

TEST(TextLayout, EnglishBreaksAtTheLastSpaceAndAWordWiderThanTheLineIsCut) {
  EXPECT_EQ(Break("Good morning, Anna.", 140), (std::vector<std::string>{"Good morning,", "Anna."}));
  EXPECT_EQ(Break("abcdefghijkl xy", 50), (std::vector<std::string>{"abcde", "fghij", "kl xy"}));
  // Not even one character fits: each still gets a line of its own.
  EXPECT_EQ(Break(rtl::Gbk("你好"), 10), (std::vector<std::string>{rtl::Gbk("你"), rtl::Gbk("好")}));
  EXPECT_EQ(Break("ab", 0), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Break("Wide title", 30, 2), (std::vector<std::string>{"W", "i", "d", "e", "t", "i", "t", "l", "e"}));
  // A title is fitted 40 pixels short at x 40 and centred.
  Break("Hello", 200, 2);
  ASSERT_EQ(PageViewState().TextItems[0].size(), 1u);
  EXPECT_EQ(PageViewState().TextItems[0][0].Left, 40 + (220 - 50 - 40) / 2);
  EXPECT_EQ(PageViewState().TextItems[0][0].StyleBits, 1);
}

TEST(TextLayout, LessonTitleRolesNotesAndFirstItems) {
  TOpenLesson open(FlowingLesson({{3, 0, "{Note word}(a note)", rtl::Gbk("注释")},
                                  {3, 0, "[Gap] (gap note)", rtl::Gbk("空")},
                                  {4, 3, "Hello there.", rtl::Gbk("你好。")},
                                  {4, 1, "", ""}}));
  ASSERT_TRUE(open.Opened());
  SetPageZoom(4);
  TFakePane pane(0, 300, 400);
  LayoutLessonText(pane, 1);
  EXPECT_EQ(ItemTexts(1), (std::vector<std::string>{"The Title", "Note word", "Gap", "C:", "Hello there."}));
  const std::vector<TTextItem>& items = PageViewState().TextItems[0];
  EXPECT_EQ(items[0].Kind, 18);
  EXPECT_EQ(items[0].StyleBits, 1);
  EXPECT_EQ(items[1].StyleBits, 2);  // inside braces: italic
  EXPECT_EQ(items[1].NoteNumber, 1);
  EXPECT_EQ(items[2].StyleBits, 1);  // a bracketed gap in a kind-3 sentence: bold
  EXPECT_EQ(items[2].NoteNumber, 2);
  EXPECT_EQ(PageViewState().LessonNotes.Lines(), (std::vector<std::string>{"a note", "gap note"}));
  EXPECT_EQ(items[3].Left, 5);
  EXPECT_EQ(items[3].Kind, 6);
  EXPECT_EQ(items[3].Tag, static_cast<uint8_t>(-3));
  EXPECT_EQ(items[3].Length, 0);
  EXPECT_EQ(items[4].Left, 5 + 20 + 7);
  EXPECT_EQ(items[4].Tag, 3);
  EXPECT_EQ(items[4].Start, 13000);
  // First items per sentence; a sentence without text keeps the one before it.
  EXPECT_EQ(int{StudyRecordState().SentenceEntries[0].FirstItem1}, 2);
  EXPECT_EQ(int{StudyRecordState().SentenceEntries[2].FirstItem1}, 5);
  EXPECT_EQ(int{StudyRecordState().SentenceEntries[3].FirstItem1}, 5);
  EXPECT_EQ(int{LessonState().BokInfos->GetLesson(1).LayerItemCount[0]}, 5);
  EXPECT_EQ(int{LessonState().BokInfos->GetLesson(1).LayerExtent[0]}, int{items[4].Bottom});

  // The Chinese layer gets its title too; a first sentence of kind 2 suppresses both.
  LayoutLessonText(pane, 2);
  EXPECT_EQ(ItemTexts(2).front(), "Title Two");
  LessonSentenceToWrite(1)->Kind = 2;
  LayoutLessonText(pane, 1);
  LayoutLessonText(pane, 2);
  EXPECT_NE(ItemTexts(1).front(), "The Title");
  EXPECT_NE(ItemTexts(2).front(), "Title Two");
}

TEST(TextLayout, PageLayoutPlacesWordBoxesScaledByTheZoom) {
  TBookLesson lesson = FlowingLesson({{4, 1, "Good morning, Anna.", rtl::Gbk("早上好")}});
  TSentenceRecord& s = lesson.Sentences[0];
  s.PageX = 100;
  s.PageY = 40;
  s.PageFontHeight = 18;
  s.FontCode = 3;
  s.LineHeight = 40;
  s.EnglishBoxes[0] = TWordBox{1, 13, 0, 0, 120, 20};
  s.EnglishBoxes[1] = TWordBox{15, 5, 0, 20, 50, 20};
  s.PictureNumber = 1;
  s.PictureLeft = -80;
  s.PictureWidth = 40;
  s.PictureHeight = 40;
  TOpenLesson open(std::move(lesson));
  ASSERT_TRUE(open.Opened());
  StudyState().PageLayoutMode = 1;
  SetPageZoom(8);
  TFakePane pane(0, 1100, 400);
  LayoutLessonText(pane, 1);
  ASSERT_EQ(PageViewState().TextItems[0].size(), 4u);
  const TTextItem& first = PageViewState().TextItems[0][0];
  EXPECT_EQ(first.Text, "Good morning,");
  EXPECT_EQ(first.Left, 200);
  EXPECT_EQ(first.Top, 80);
  EXPECT_EQ(first.Right, 440);
  EXPECT_EQ(first.FontHeight, 36);
  EXPECT_EQ(PageViewState().TextItems[0][1].Text, "Anna.");
  EXPECT_EQ(PageViewState().TextItems[0][1].Top, 120);
  EXPECT_EQ(PageViewState().TextItems[0][2].Kind, 0);  // the end marker spans the line box
  EXPECT_EQ(PageViewState().TextItems[0][2].Bottom - PageViewState().TextItems[0][2].Top, 80);
  EXPECT_EQ(PageViewState().TextItems[0][3].Kind, 255);
  EXPECT_EQ(PageViewState().TextItems[0][3].Left, 40);
  TFixedCanvas canvas;
  SetItemFont(canvas, 1, 1);
  EXPECT_EQ(canvas.Font.Name, "SimHei");
  EXPECT_EQ(canvas.Font.Height, 36);
  SetPageZoom(4);
}

TEST(TextLayout, LongLessonsAndLargeZoomsStayInPlace) {
  // A flowing lesson of 1900 paragraphs runs far past 32767 pixels: every item keeps
  // its place below the one before, and the layer reaches down to the last.
  std::vector<TLine> lines;
  for (int k = 1; k <= 1900; ++k) lines.push_back(TLine{3, 0, "Line " + std::to_string(k) + ".", ""});
  {
    TOpenLesson open(FlowingLesson(lines));
    ASSERT_TRUE(open.Opened());
    TFakePane pane(0, 550, 400);
    LayoutLessonText(pane, 1);
    const std::vector<TTextItem>& items = PageViewState().TextItems[0];
    ASSERT_EQ(items.size(), 1901u);  // the title and one item per paragraph
    for (size_t k = 1; k < items.size(); ++k) ASSERT_GT(items[k].Top, items[k - 1].Top) << "item " << k + 1;
    EXPECT_GT(items.back().Bottom, 32767);
    EXPECT_EQ(LessonState().BokInfos->GetLesson(1).LayerExtent[0], items.back().Bottom);
  }

  // A page sentence low on the page, at zoom 8.
  TBookLesson lesson = FlowingLesson({{4, 0, "Far down.", ""}});
  TSentenceRecord& s = lesson.Sentences[0];
  s.PageY = 20000;
  s.LineTop = 10;
  s.LineHeight = 30;
  s.EnglishBoxes[0] = TWordBox{1, 9, 0, 10, 90, 20};
  TOpenLesson open(std::move(lesson));
  ASSERT_TRUE(open.Opened());
  StudyState().PageLayoutMode = 1;
  SetPageZoom(8);
  EXPECT_EQ(StudyState().PageZoom, 8);
  TFakePane pane(0, 1100, 400);
  LayoutLessonText(pane, 1);
  ASSERT_EQ(PageViewState().TextItems[0].size(), 2u);
  EXPECT_EQ(PageViewState().TextItems[0][0].Top, 40020);
  EXPECT_EQ(PageViewState().TextItems[0][0].Bottom, 40060);
  EXPECT_EQ(PageViewState().TextItems[0][1].Top, 40020);  // the end marker on the line box
  EXPECT_EQ(PageViewState().TextItems[0][1].Bottom, 40080);
  EXPECT_EQ(LessonState().PageHeight, 40080 + 40);
  SetPageZoom(4);
}

TEST(TextLayout, WrappedTextEndsAndNeverLoopsOnANarrowBox) {
  TFakePane pane(0, 60, 100);
  TFixedCanvas& canvas = pane.canvas;
  int32_t x = 0, y = 0;
  DrawWrappedText(x, y, canvas, true, 2, "ab cdef ghi", pane);
  EXPECT_EQ(Texts(canvas), (std::vector<std::string>{"ab ", "cdef ", "ghi"}));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 66);
  canvas.Texts.clear();
  TFakePane narrow(0, 5, 100);
  x = y = 0;
  DrawWrappedText(x, y, narrow.canvas, true, 0, "abc", narrow);
  EXPECT_EQ(Texts(narrow.canvas), (std::vector<std::string>{"a", "b", "c"}));

  TFixedCanvas boxed;
  x = 10;
  y = 0;
  DrawWrappedTextInRect(x, y, boxed, true, 0, "one two\nthree", TPageRect{10, 0, 80, 50});
  EXPECT_EQ(Texts(boxed), (std::vector<std::string>{"one two", "three"}));
  boxed.Texts.clear();
  x = 10;
  y = 0;
  DrawWrappedTextInRect(x, y, boxed, true, 0, "abcdefghijklmnopqrstuvwxyz", TPageRect{10, 0, 50, 45});
  EXPECT_EQ(Texts(boxed), (std::vector<std::string>{"abcd", "efgh"}));  // stops at the bottom
}

TEST(TextLayout, EditTextIsAMemosLinesEachEndedOrAnEditsText) {
  TFakeText memo, edit(false);
  memo.lines = {"one", "", "two"};
  edit.lines = {"typed"};
  std::string text = "old";
  GetEditText(&memo, text);
  EXPECT_EQ(text, "one\r\n\r\ntwo\r\n");
  GetEditText(&edit, text);
  EXPECT_EQ(text, "typed");
  GetEditText(nullptr, text);
  EXPECT_EQ(text, "");
}
