/*
 * Checks the style tags inside a text box's payload and the work built on them: parsing and
 * writing tags, caret steps, line layout, sentence records and pointer hits. A payload is
 * percent-encoded GBK text with tags between its runs, and positions in it count encoded bytes, so
 * one Chinese character can span six. The layout tests measure with TMakerCanvas, whose fixed
 * advance lets expected coordinates be worked out by hand. Each test makes its own data, so the
 * order they run in does not matter.
 */
#include <gtest/gtest.h>

#include "MakerCanvas.h"
#include "authoring/StyleTags.h"
#include "rtl/Gbk.h"

using namespace vizu;

namespace {

TEST(StyleTags, FieldsReadWithTheirDefaultsAndWriteInFull) {
  // Missing or unreadable fields fall back to 16 for the fourth field and 0 for the others, and
  // fields past the seventh are dropped. The fourth keeps only 16 bits: 65537 - 65536 = 1, while
  // 70000 in the second field stays whole.
  struct {
    const char* tag;
    TTextStyle want;
  } cases[] = {
      {"<0,0,0,16,0,0>", {0, 0, 0, 16, 0, 0, 0}},
      {"<0,0,0,16,0,0,1>", {0, 0, 0, 16, 0, 0, 1}},
      {"<5,abc>", {5, 0, 0, 16, 0, 0, 0}},
      {"<1,2,3,20,4,5,6,7,8>", {1, 2, 3, 20, 4, 5, 6}},
      {"<-4,70000,0,65537,0,0,0>", {-4, 70000, 0, 1, 0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseStyleTag(c.tag), c.want) << c.tag;
  // The default style ends in 1, but a tag that omits its seventh field reads 0 there, so
  // "<0,0,0,16,0,0>" is not equal to the default style.
  EXPECT_EQ(FormatStyleTag(DefaultTextStyle()), "<0,0,0,16,0,0,1>");
  TTextStyle s{441, 882, 0, 24, 3, 1, 0};
  EXPECT_EQ(ParseStyleTag(FormatStyleTag(s)), s);

  // Both readers take the text by reference and cut off what they read, so each check depends on
  // what the one before it left.
  std::string text = "<7,9>abc<1>";
  EXPECT_EQ(ReadLeadingTag(text).AudioEnd, 9);
  EXPECT_EQ(text, "abc<1>");
  EXPECT_EQ(ReadLeadingTag(text), DefaultTextStyle());
  EXPECT_EQ(SplitTextRun(text), "abc");
  EXPECT_EQ(text, "<1>");
  // An unclosed tag yields the default style and uses up the whole rest, "abc" included.
  std::string open = "<3,4,abc";
  EXPECT_EQ(ReadLeadingTag(open), DefaultTextStyle());
  EXPECT_EQ(open, "");
}

TEST(StyleTags, CaretStepsOverTagsEscapesAndDoubleByteCharacters) {
  // tag [0,5) a [5,6) 中 [6,12) tag [12,17) CR [17,20)
  const std::string payload = "<1,2>a%d6%d0<3,4>%0d";
  // Each neighbouring pair is stepped in both directions. No stop lies at 9, between the two
  // escapes, because %d6%d0 is a single character.
  const size_t stops[] = {0, 5, 6, 12, 17, 20};
  for (size_t k = 0; k + 1 < std::size(stops); ++k) {
    EXPECT_EQ(NextCaretPos(payload, stops[k]), stops[k + 1]) << stops[k];
    EXPECT_EQ(PrevCaretPos(payload, stops[k + 1]), stops[k]) << stops[k + 1];
  }
  // At either end of the payload the caret stays where it is.
  EXPECT_EQ(NextCaretPos(payload, 20), 20u);
  EXPECT_EQ(PrevCaretPos(payload, 0), 0u);
  // A trailing byte below 128 stays literal in the encoded text.
  EXPECT_EQ(NextCaretPos("%b0Ax", 0), 4u);
}

TEST(StyleTags, WritingATagReplacesTheTagsAroundThePosition) {
  const std::string tag = FormatStyleTag(DefaultTextStyle());
  // The field at is the position asked for, from the one returned, where the new tag starts. In
  // "ab<1>cd" position 5 lies behind the old tag [2,5), which is removed, so the new tag starts at
  // 2. A position past the end, 9 in "abc", becomes 3.
  struct {
    std::string payload;
    size_t at;
    std::string want;
    size_t from;
  } cases[] = {
      {"ab<1>cd", 2, "ab" + tag + "cd", 2},
      {"ab<1>cd", 5, "ab" + tag + "cd", 2},
      {"<1><2>x", 3, tag + "x", 0},
      {"abc", 1, "a" + tag + "bc", 1},
      {"abc", 9, "abc" + tag, 3},
      // Never inside a character: back to its edge, from inside an escape, between
      // the two bytes of a Chinese character, or inside a tag.
      {"a%d6%d0b", 2, "a" + tag + "%d6%d0b", 1},
      {"a%d6%d0b", 4, "a" + tag + "%d6%d0b", 1},
      {"a%d6%d0b", 6, "a" + tag + "%d6%d0b", 1},
      {"a%d6%d0b", 7, "a%d6%d0" + tag + "b", 7},
      {"x<1>ab", 2, "x" + tag + "ab", 1},
  };
  // Taken by non-const reference because WriteTagAt edits the payload in place.
  for (auto& c : cases) {
    EXPECT_EQ(WriteTagAt(c.payload, c.at, DefaultTextStyle()), c.from);
    EXPECT_EQ(c.payload, c.want);
  }
}

TEST(StyleTags, PageItemsAreThirtyEightBytesWithTheirPayload) {
  TPageItem item = NewPageItem(77);
  // A value other than zero shows that this field survives the trip to the record and back.
  item.Kept36 = 9;
  TPictureItem r = item.ToRecord();
  // Must hold before the reads below, which go to fixed offsets in the raw header bytes.
  ASSERT_EQ(r.Header.size(), 38u);
  EXPECT_EQ(PeekI16(r.Header.data(), 0), 0);
  EXPECT_EQ(PeekI32(r.Header.data(), 2), 77);
  EXPECT_EQ(PeekI32(r.Header.data(), 6), 5);
  EXPECT_EQ(PeekI32(r.Header.data(), 10), 500);
  EXPECT_EQ(PeekI32(r.Header.data(), 14), 540);
  EXPECT_EQ(PeekI32(r.Header.data(), 20), 14);
  EXPECT_EQ(PeekI16(r.Header.data(), 28), 4);
  EXPECT_EQ(PeekI16(r.Header.data(), 36), 9);
  EXPECT_EQ(r.Payload, "<0,0,0,16,0,0>");
  TPageItem back = TPageItem::FromRecord(r);
  EXPECT_EQ(back.Top, 77);
  EXPECT_EQ(back.Width, 540);
  EXPECT_EQ(back.Kept36, 9);
  EXPECT_EQ(back.Payload, item.Payload);
}

// Collects the pieces that LayoutTextBox hands to its callback, for a box at x 5 and y 0 with 4
// pixels between lines. Pieces without text are left out, so the tests count only pieces that show
// something.
std::vector<TTextPiece> Pieces(const std::string& payload, int32_t width) {
  vizu::testing::TMakerCanvas canvas;
  std::vector<TTextPiece> out;
  LayoutTextBox(canvas, payload, 5, 0, width, 4, [&](const TTextPiece& p) {
    if (!p.Text.empty()) out.push_back(p);
    return true;
  });
  return out;
}

TEST(StyleTags, LinesBreakAtSpacesAndCutLongWordsAtTheLimit) {
  // 10 pixels a byte, 60 wide: six bytes a line.
  auto p = Pieces("abc%20defghij", 60);
  ASSERT_EQ(p.size(), 3u);
  // The space stays with the word before it. "defghij" needs 70 pixels, more than a whole line, so
  // it starts on a new line and is cut after six bytes.
  EXPECT_EQ(p[0].Text, "abc ");
  EXPECT_EQ(p[1].Text, "defghi");
  EXPECT_EQ(p[2].Text, "j");
  EXPECT_EQ(p[1].Y, 20);  // 16 high and 4 apart
  EXPECT_EQ(p[2].Y, 40);
  // A character wider than the box stands alone on its line.
  p = Pieces("ab", 5);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].Text, "a");
  // A run that does not fit after another starts on the next line whole.
  p = Pieces("<0,0,0,16,0,0>abcd<0,0,0,16,0,0>efgh", 60);
  // Two runs of 40 pixels would need 80 of the 60 available.
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[1].Text, "efgh");
  EXPECT_EQ(p[1].X, 5);
  EXPECT_EQ(p[1].Y, 20);
}

TEST(StyleTags, SentencesTakeFourPiecesAndTheirTagsAudioAndFont) {
  vizu::testing::TMakerCanvas canvas;
  TPageItem item = NewPageItem(5);
  // The first tag's audio runs from 100 to 300, hence the length of 200 below. Its run covers five
  // lines, one more than a record's four boxes hold, so it fills two records.
  item.Payload = "<100,300,0,16,0,0,1>a%0db%0dc%0dd%0de<90,50,0,20,3,1,1>%d6%d0";
  std::vector<TSentenceRecord> sentences;
  rtl::TStringList strings;
  BuildTextBoxSentences(canvas, item, sentences, strings);
  ASSERT_EQ(sentences.size(), 3u);
  EXPECT_EQ(strings, (rtl::TStringList{"abcd", "e", rtl::Gbk("中")}));
  // Records cut from one run repeat its whole audio range; the range is not divided among them.
  for (int k : {0, 1}) {
    EXPECT_EQ(sentences[k].Start, 100);
    EXPECT_EQ(sentences[k].Length, 200);
    EXPECT_EQ(sentences[k].EnglishTextIndex, k);
  }
  const TSentenceRecord& first = sentences[0];
  EXPECT_EQ(first.PageX, 5);
  EXPECT_EQ(first.PageY, 5);
  EXPECT_EQ(first.PictureHeight, 50);
  for (int k = 0; k < 4; ++k) {
    // From counts characters from 1, not from 0.
    EXPECT_EQ(first.EnglishBoxes[k].From, k + 1);
    EXPECT_EQ(first.EnglishBoxes[k].Len, 1);
    EXPECT_EQ(first.EnglishBoxes[k].Y, 20 * k);
  }
  EXPECT_EQ(sentences[1].EnglishBoxes[0].From, 1);
  EXPECT_EQ(sentences[1].EnglishBoxes[1].Len, 0);
  // The fifth line: 5 + 4 * 20 = 85.
  EXPECT_EQ(sentences[1].PageY, 85);
  const TSentenceRecord& last = sentences[2];
  EXPECT_EQ(last.Start, 90);
  EXPECT_EQ(last.Length, 0);  // an end before the start is no audio
  EXPECT_EQ(last.PageFontHeight, 20);
  EXPECT_EQ(last.FontCode, 3);
  EXPECT_EQ(last.StyleBits, 1);
  // The Chinese text follows "e" on the same line: 5 + 10 = 15.
  EXPECT_EQ(last.PageX, 15);
  // Four lines of 16 + 4, the last as high as its 20-pixel text.
  EXPECT_EQ(item.Height, 4 + 20 + 80);
}

TEST(StyleTags, PlainTextIsOneSentenceWithoutAudio) {
  vizu::testing::TMakerCanvas canvas;
  TPageItem item = NewPageItem(5);
  item.Payload = "Hello";
  std::vector<TSentenceRecord> sentences;
  rtl::TStringList strings;
  BuildTextBoxSentences(canvas, item, sentences, strings);
  ASSERT_EQ(sentences.size(), 1u);
  EXPECT_EQ(sentences[0].Length, 0);
  EXPECT_EQ(sentences[0].PageFontHeight, 16);
  // A text box that still holds its initial payload gives no sentence. The list is emptied first
  // so that the check sees this call's result alone.
  item.Payload = kNewTextBoxPayload;
  sentences.clear();
  BuildTextBoxSentences(canvas, item, sentences, strings);
  EXPECT_TRUE(sentences.empty());
}

TEST(StyleTags, APointerPlacesTheCaretAfterTheCharacterUnderIt) {
  vizu::testing::TMakerCanvas canvas;
  TPageItem item = NewPageItem(5);
  // The tag fills bytes 0 to 13, "abc" 14 to 16, the line break 17 to 19, and "x" is byte 20. A
  // hit on "b", at 15, therefore gives 16.
  item.Payload = "<0,0,0,16,0,0>abc%0dxy";
  // The pointer counts from 4 pixels left of the press.
  EXPECT_EQ(HitTextBox(canvas, item, 4 + 5 + 15, 10), 16u);   // over "b"
  EXPECT_EQ(HitTextBox(canvas, item, 4 + 5 - 3, 10), 14u);    // just left of the text
  EXPECT_EQ(HitTextBox(canvas, item, 4 + 5 + 200, 10), 17u);  // right of "abc", up to the line's end
  // The second line starts at 5 + 20 = 25, so y 26 falls on "x" and the caret goes to 21, behind
  // it.
  EXPECT_EQ(HitTextBox(canvas, item, 4 + 5 + 1, 5 + 21), 21u);
  EXPECT_EQ(HitTextBox(canvas, item, 4 + 5 + 1, 300), std::string::npos);
}

}  // namespace
