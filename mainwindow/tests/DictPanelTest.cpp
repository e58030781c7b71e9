// The dictionary panel: explanations drawn from the scrambled text file, the near
// words of a word not found, scrolling, placing, closing and dragging the panel, and
// the dictionary the build makes covering the default book.
#include <QLabel>
#include <QListWidget>
#include <gtest/gtest.h>

#include "LessonWindow.h"
#include "book/DictionaryFile.h"
#include "mainwindow/DictionaryPanel.h"
#include "mainwindow/WindowChrome.h"
#include "book/TextLayout.h"
#include "foundation/VekButton.h"
#include "study/DictText.h"
#include "rtl/Gbk.h"
#include "rtl/Streams.h"
#include "vcl/Controls.h"

using namespace vizu;
using namespace vizu::lessontest;

namespace {

// Every byte 10 pixels wide, every line 20 high; keeps what was drawn where.
class TFixedCanvas : public TPageCanvas {
 public:
  std::vector<std::pair<int, std::string>> Lines;  // y, text
  // The width counts bytes, not characters, so a GBK character of two bytes is 20 pixels wide and
  // an expected wrap can be worked out from the string's length.
  int32_t TextWidth(std::string_view text) override { return static_cast<int32_t>(text.size()) * 10; }
  int32_t TextHeight(std::string_view) override { return 20; }
  void TextOut(int32_t, int32_t y, std::string_view text) override { Lines.emplace_back(y, std::string(text)); }
  // The rectangle is dropped and nothing is clipped, so a line that starts above the top edge is
  // still recorded whole, with its negative y.
  void TextRect(const TPageRect&, int32_t x, int32_t y, std::string_view text) override { TextOut(x, y, text); }
  void Line(int32_t, int32_t, int32_t, int32_t) override {}
  void FillRect(const TPageRect&) override {}
  void DrawLessonPicture(int32_t, int32_t, int32_t) override {}
  void DrawCoverBar(const TPageRect&, int32_t, int32_t) override {}
};

// A pane whose size is fixed at construction: resizing and hiding are ignored, so the code under
// test cannot change the numbers a case expects. It owns its canvas, so a new pane starts with an
// empty record.
class TFixedPane : public TPagePane {
 public:
  TFixedPane(int width, int height) : width_(width), height_(height) {}
  int32_t Left() const override { return 0; }
  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  void SetLeftWidth(int32_t, int32_t) override {}
  bool Visible() const override { return true; }
  void SetVisible(bool) override {}
  TPageCanvas& Canvas() override { return canvas; }
  void Refresh() override {}
  TFixedCanvas canvas;

 private:
  int width_, height_;
};

class DictPanelTest : public LessonWindowTest {
 protected:
  // Writes the test's own dictionary into the test folder. ASSERT_TRUE needs a function returning
  // void, and on failure it leaves this helper only, not the test that called it.
  void Write(std::vector<TDictWord> words) {
    std::string error;
    ASSERT_TRUE(WriteDictionary(folder.Root(), std::move(words), 201, error)) << error;
  }
  // The lookup returns 0 when the word is found and leaves its entry in the shared study record.
  // The entry is returned by value, so a later lookup does not change one already taken.
  TDictIndexEntry Entry(const std::string& word) {
    EXPECT_EQ(LookupDictionary(word), 0) << word;
    return StudyRecordState().DictCurrentEntry;
  }
  TDictionaryPanel& Dict() const { return form->Dictionary(); }
  // Qt hands out UTF-8; converting to GBK lets a label be compared with the byte strings the
  // dictionary uses.
  static std::string Text(const QLabel* label) { return rtl::Gbk(label->text().toStdString()); }
  std::vector<std::string> ListedWords() const {
    std::vector<std::string> words;
    for (int i = 0; i < Dict().ListBoxDict->count(); ++i)
      words.push_back(rtl::Gbk(Dict().ListBoxDict->item(i)->text().toStdString()));
    return words;
  }
};

std::string Lines(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

TEST_F(DictPanelTest, ExplanationsAreDrawnLineByLineWithinTheBox) {
  // 254 + 2 * 2 = 258 bytes. A cut at 255 would fall between the two bytes of the first Chinese
  // character, so the line has to end at 254.
  const std::string chinese = std::string(254, 'a') + rtl::Gbk("书书");
  Write({{"breaks", "one\r\ntwo\tthree\r\n"},
         {"last", "one\r\nlast"},
         {"long", Lines(10)},
         {"wide", std::string(300, 'w')},
         {"chinese", chinese},
         {"empty", ""}});
  struct TCase {
    const char* name;
    const char* word;
    // The y of the entry's first line: 0 at the top, negative once scrolled down.
    int32_t scrollY;
    std::vector<std::pair<int, std::string>> lines;
    bool moreBelow;
  };
  const TCase cases[] = {
      {"CR ends a line, LF is dropped, TAB is a space", "breaks", 0, {{0, "one"}, {22, "two three"}}, false},
      {"the last line needs no CR", "last", 0, {{0, "one"}, {22, "last"}}, false},
      {"no line starts at the height - 10 or lower", "long", 0,
       {{0, "line 1"}, {22, "line 2"}, {44, "line 3"}, {66, "line 4"}, {88, "line 5"}}, true},
      {"a line 1 to 15 pixels above the top is drawn at the top", "long", -30,
       {{-30, "line 1"}, {0, "line 2"}, {22, "line 3"}, {44, "line 4"}, {66, "line 5"}, {88, "line 6"}}, true},
      {"16 pixels above stays above", "long", -38,
       {{-38, "line 1"}, {-16, "line 2"}, {6, "line 3"}, {28, "line 4"}, {50, "line 5"}, {72, "line 6"}}, true},
      {"a line over 255 bytes goes on in the next", "wide", 0,
       {{0, std::string(255, 'w')}, {22, std::string(45, 'w')}}, false},
      {"never inside a double-byte character", "chinese", 0,
       {{0, std::string(254, 'a')}, {22, rtl::Gbk("书书")}}, false},
      {"an empty entry draws nothing", "empty", 0, {}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new pane for each case, as the canvas only adds to its record. At 10000 pixels it is wider
    // than 255 bytes (2550 pixels), so the byte limit and not the width breaks the long lines.
    TFixedPane pane(10000, 100);
    const TDictDrawn drawn = DrawDictText(pane.canvas, pane, Entry(c.word), c.scrollY, folder.Path("Dict.lib"));
    EXPECT_TRUE(drawn.Opened);
    EXPECT_EQ(pane.canvas.Lines, c.lines);
    EXPECT_EQ(drawn.MoreBelow, c.moreBelow);
  }

  // An entry reaching past the end of the file draws what is there.
  TDictIndexEntry cut = Entry("wide");
  cut.Length = 400;
  TFixedPane pane(10000, 100);
  EXPECT_TRUE(DrawDictText(pane.canvas, pane, cut, 0, folder.Path("Dict.lib")).Opened);
  EXPECT_EQ(pane.canvas.Lines, (std::vector<std::pair<int, std::string>>{{0, std::string(255, 'w')},
                                                                         {22, std::string(45, 'w')}}));

  // A file that is missing or not ours opens nothing.
  EXPECT_FALSE(DrawDictText(pane.canvas, pane, cut, 0, folder.Path("Nothing.lib")).Opened);
  ASSERT_TRUE(rtl::WriteFileBytes(folder.Path("Other.lib"), std::string(1000, 'x')));
  EXPECT_FALSE(DrawDictText(pane.canvas, pane, cut, 0, folder.Path("Other.lib")).Opened);
}

TEST_F(DictPanelTest, AWordNotFoundListsUpToTenNearWordsToChooseFrom) {
  std::vector<TDictWord> words;
  for (const char* w : {"wad", "wade", "wag", "wage", "wagon", "waist", "wait", "wake", "walk", "wall", "wallet",
                        "walnut", "waltz", "wand", "want", "war", "warm", "wash", "watch", "water"})
    words.push_back({w, std::string("about ") + w + "\r\n"});
  Write(words);

  Dict().ShowDictionaryWord("walked", 100, 50);  // "ed" is cut and WALK searched: still not found
  EXPECT_FALSE(form->Panel_Dict->isHidden());
  // The panel opens 8 pixels right of and below the point given: 100 + 8 and 50 + 8.
  EXPECT_EQ(form->Panel_Dict->pos(), QPoint(108, 58));
  EXPECT_TRUE(Dict().PaintBoxDict->isHidden());
  EXPECT_FALSE(Dict().ListBoxDict->isHidden());
  EXPECT_EQ(Text(Dict().LabelDict), rtl::Gbk("词典中无该词, 相关词汇如下:"));
  const std::vector<std::string> listed = ListedWords();
  ASSERT_EQ(listed.size(), 10u);
  EXPECT_NE(std::find(listed.begin(), listed.end(), "walk"), listed.end());

  // ListedWords keeps the order of the list box, so the position found here is also the row to
  // select.
  const int walk = static_cast<int>(std::find(listed.begin(), listed.end(), "walk") - listed.begin());
  // The click handler takes no argument, so the row has to be current before it is called.
  Dict().ListBoxDict->setCurrentRow(walk);
  Dict().ListBoxDictClick();
  EXPECT_TRUE(Dict().ListBoxDict->isHidden());
  EXPECT_FALSE(Dict().PaintBoxDict->isHidden());
  EXPECT_EQ(Text(Dict().LabelDict), "walk");
  EXPECT_EQ(StudyRecordState().DictCurrentEntry.WordText(), "walk");

  // Found at once: the explanation, the panel pulled left to end at the window's edge.
  Dict().ShowDictionaryWord("WAR", form->Work_Panel->width() - 10, 50);
  EXPECT_TRUE(Dict().ListBoxDict->isHidden());
  // Asked for in capitals, the word is found and shown as the dictionary spells it.
  EXPECT_EQ(Text(Dict().LabelDict), "war");
  EXPECT_EQ(form->Panel_Dict->x() + form->Panel_Dict->width(), form->Work_Panel->width());

  // No near word, and no index at all: the title over an empty list.
  rtl::DeleteFile(folder.Path("Dict.idx"));
  // "walk" was found a moment ago; with the index file gone the lookup fails, and the count of 0
  // shows that the earlier ten words were cleared.
  Dict().ShowDictionaryWord("walk", 100, 50);
  EXPECT_FALSE(Dict().ListBoxDict->isHidden());
  EXPECT_EQ(Dict().ListBoxDict->count(), 0);
  EXPECT_EQ(Text(Dict().LabelDict), rtl::Gbk("词典中无该词, 相关词汇如下:"));
}

TEST_F(DictPanelTest, ALongExplanationScrollsByTheBoxLessTwentyAndNeverAboveTheTop) {
  Write({{"long", Lines(200)}});
  // DisplayExplain is given no word: it shows the entry held in the shared study record.
  StudyRecordState().DictCurrentEntry = Entry("long");
  Dict().DisplayExplain(false);
  // A step is 20 pixels short of the box, so the bottom of one page is still in view at the top of
  // the next.
  const int step = Dict().PaintBoxDict->height() - 20;
  EXPECT_EQ(Dict().DictScrollY, 0);
  EXPECT_TRUE(Dict().ImageUp->isHidden());
  EXPECT_FALSE(Dict().ImageDown->isHidden());

  Dict().ImageDown->Click();
  Dict().ImageDown->Click();
  EXPECT_EQ(Dict().DictScrollY, -2 * step);
  EXPECT_FALSE(Dict().ImageUp->isHidden());
  // With a step of 100, say, -200 becomes -190; the first click up gives -90, and the second would
  // give 10 but stops at 0.
  Dict().DictScrollY += 10;  // not a whole step below the top
  Dict().ImageUp->Click();
  Dict().ImageUp->Click();
  EXPECT_EQ(Dict().DictScrollY, 0);
  EXPECT_TRUE(Dict().ImageUp->isHidden());

  // Without the text file the panel goes.
  rtl::DeleteFile(folder.Path("Dict.lib"));
  // The entry is still in the study record, so only the missing text file can make the panel hide.
  Dict().DisplayExplain(false);
  EXPECT_TRUE(form->Panel_Dict->isHidden());
}

TEST_F(DictPanelTest, ThePanelIsDraggedByItsCaptionAndClosedByItsButton) {
  form->Panel_Dict->move(100, 100);
  form->Panel_Dict->show();
  auto* caption = form->Chrome().PaintBox_Dict_T;
  // Pressed at (20, 10) and moved to (50, 5), the mouse has gone 30 right and 5 up, which takes
  // the panel from (100, 100) to (130, 95).
  caption->OnMouseDown(caption, Qt::LeftButton, {}, 20, 10);
  caption->OnMouseMove(caption, {}, 50, 5);
  caption->OnMouseUp(caption, Qt::LeftButton, {}, 50, 5);
  EXPECT_EQ(form->Panel_Dict->pos(), QPoint(130, 95));
  caption->OnMouseMove(caption, {}, 80, 80);  // released: no longer dragged
  EXPECT_EQ(form->Panel_Dict->pos(), QPoint(130, 95));
  dynamic_cast<vcl::TGraphicControl*>(form->Chrome().Button_Dict_Close)->Click();
  EXPECT_TRUE(form->Panel_Dict->isHidden());
}

// Every word the learner can click in the default book is in the dictionary the
// build made.
TEST_F(DictPanelTest, TheBuiltDictionaryHasEveryWordOfTheDefaultBook) {
  // The lesson has to be chosen before EnterMode, since the mode is entered for the current one.
  StudyState().CurLessonIndex = AddBook(defaultBook);
  form->EnterMode(0);
  ASSERT_TRUE(LessonIsOpen());
  TFixedPane english(550, 400);
  // Lays the lesson text out again in a pane of known size; the items read below come from this
  // layout, counted from 1.
  LayoutLessonText(english, 1);
  std::vector<std::string> words;
  for (int n = 1; n <= LayerItemCount(1); ++n) {
    const TTextItem& item = *TextItem(1, n);
    const std::string& text = item.Text;
    // Splits an item into runs of letters and apostrophes, so "Don't go." gives "Don't" and "go".
    // j stops at the first byte that belongs to no word, and i goes on one past it, so the loop
    // advances even when no word was found.
    for (size_t i = 0; i < text.size();) {
      size_t j = i;
      while (j < text.size() && (std::isalpha(static_cast<unsigned char>(text[j])) || text[j] == '\'')) ++j;
      if (j > i) words.push_back(text.substr(i, j - i));
      i = j + 1;
    }
  }
  // Without enough words the loop of lookups below would prove little or nothing.
  ASSERT_GT(words.size(), 60u);
  const std::string root = ProgramState().AppRootPath;
  // Lookups follow this shared path, so it is pointed at the build's dictionary beside the test
  // program and put back afterwards. The checks in between are EXPECTs, which do not return, so
  // the old path is restored even when a word is missing.
  ProgramState().AppRootPath = rtl::ExecutableFolder();
  for (const std::string& w : words) EXPECT_EQ(LookupDictionary(w), 0) << w;
  // and shows its explanation: the Chinese of "library" in the first line.
  const TDictIndexEntry library = Entry("library");
  ProgramState().AppRootPath = root;
  TFixedPane pane(100000, 1000);
  ASSERT_TRUE(DrawDictText(pane.canvas, pane, library, 0, rtl::ExecutableFolder() + "Dict.lib").Opened);
  // Stops the test before Lines[0] is read from an empty record.
  ASSERT_FALSE(pane.canvas.Lines.empty());
  EXPECT_NE(pane.canvas.Lines[0].second.find(rtl::Gbk("图书馆")), std::string::npos);
}

}  // namespace
