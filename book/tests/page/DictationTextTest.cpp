/*
 * Checks which part of a dictation sentence is drawn for a given voice position, and how the words
 * are wrapped and coloured. The sentence comes from StudyState() and its playing time from the
 * text item in PageViewState(), both reset around each test that uses the fixture. A fixed-width
 * canvas records each piece of text with its place and colour for comparison.
 */
#include <gtest/gtest.h>

#include "PageTestSupport.h"
#include "book/DictationText.h"
#include "book/PageViewState.h"
#include "study/StudyState.h"

using namespace vizu;
using namespace vizu::pagetest;

namespace {

class DictationText : public ::testing::Test {
 protected:
  void SetUp() override {
    StudyState().Reset();
    PageViewState().Reset();
    TTextItem item;
    // The only item lasts 3000 and is the first of the current sentence, so position 1500 in the
    // tests is half way.
    item.Length = 3000;
    PageViewState().TextItems[0] = {item};
    PageViewState().CurSentenceFirstItem = 1;
  }
  void TearDown() override {
    StudyState().Reset();
    PageViewState().Reset();
  }
  std::vector<std::string> Drawn() const {
    std::vector<std::string> texts;
    for (const TDrawn& d : canvas.Texts) texts.push_back(d.Text);
    return texts;
  }
  TFixedCanvas canvas;
};

TEST(SpokenText, ShownAsFarAsTheVoiceCame) {
  struct TCase {
    int32_t Length, Position, Duration, Shown;
  } cases[] = {{30, 1500, 3000, 15}, {30, -1, 3000, 30}, {30, 0, 3000, 0}, {30, 3000, 3000, 30}, {30, 50, 0, 30}};
  for (const TCase& c : cases) EXPECT_EQ(SpokenTextLength(c.Length, c.Position, c.Duration), c.Shown) << c.Position;
}

// Words wrap at the box's width, take their score's colour as the alignment lines
// come, and the word being spoken shows only its spoken part.
TEST_F(DictationText, EnglishWrapsColoursByScoreAndStopsWhereTheVoiceIs) {
  StudyState().CurSentenceTexts[0] = "  Good morning, my friend.";
  canvas.Font.Color = kPageBlack;
  const rtl::TStringList lines{"90,good", "50,friend"};
  int32_t x = 0, y = 0;
  // Position -1 cuts nothing, and the last argument 1 takes the first sentence text; 2 takes the
  // second.
  DrawDictationText(canvas, x, y, TPageRect{0, 0, 150, 200}, &lines, -1, 1);
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"Good ", "morning, ", "my ", "friend."}));
  ASSERT_EQ(canvas.Texts.size(), 4u);
  EXPECT_EQ(canvas.Texts[0].Color, 16493059);  // 81..95
  EXPECT_EQ(canvas.Texts[2].Color, 16493059);  // no line of its own: the colour stays
  EXPECT_EQ(canvas.Texts[3].Color, 254);       // below 61
  EXPECT_EQ(canvas.Texts[0].Y, 8);
  EXPECT_EQ(canvas.Texts[2].X, 0);  // "my " would pass 150
  EXPECT_EQ(canvas.Texts[2].Y, 8 + kLineHeight + 8);
  EXPECT_EQ(y, 8 + 2 * (kLineHeight + 8));
  EXPECT_EQ(canvas.Font.Color, kPageBlack);

  // 1500 of 3000: 26 bytes × 16 div 31 = 13, counted from the leading spaces.
  canvas.Texts.clear();
  x = y = 0;
  DrawDictationText(canvas, x, y, TPageRect{0, 0, 400, 200}, nullptr, 1500, 1);
  // Two of the 13 bytes are the leading spaces, which are not drawn; "Good " takes five and
  // "morning," the last six.
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"Good ", "mornin"}));
}

TEST_F(DictationText, ChineseIsDrawnWholeCharacterByCharacter) {
  StudyState().CurSentenceTexts[1] = "\xC4\xE3\xBA\xC3\xC2\xF0";  // three characters
  int32_t x = 0, y = 0;
  // Each character is two bytes and 20 wide. The third would reach from 40 to 60 in a box of 45,
  // so it starts a new row. Position 0 does not shorten this text as it would the English one.
  DrawDictationText(canvas, x, y, TPageRect{0, 0, 45, 200}, nullptr, 0, 2);
  ASSERT_EQ(canvas.Texts.size(), 3u);
  EXPECT_EQ(canvas.Texts[1].X, 20);
  EXPECT_EQ(canvas.Texts[2].X, 0);
  EXPECT_EQ(canvas.Texts[2].Y, kLineHeight + 4);
  // Nothing for an empty text.
  canvas.Texts.clear();
  DrawDictationText(canvas, x, y, TPageRect{0, 0, 45, 200}, nullptr, -1, 1);
  EXPECT_TRUE(canvas.Texts.empty());
}

}  // namespace
