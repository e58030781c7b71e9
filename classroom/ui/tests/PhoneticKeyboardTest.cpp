// The phonetic keyboard under the mouse, and its keys going into a compose box.
#include "classui/Phonice.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextEdit>
#include <QtTest/QTest>
#include <string>
#include <vector>

#include "foundation/VekButton.h"
#include "testing/ManualServices.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"

using namespace vizu;

namespace {

// Drives the on-screen keyboard with synthetic mouse events, then the insertion function on its
// own. The fixture collects what OnSelect reports in selected, so the hover test reads the frame's
// state and the clicks are judged by that list. The insertion tests need no frame: they pass key
// texts to InsertPhonetic on a bare QTextEdit and compare the result through Marked. The
// application has to be initialized before the first widget is built.
class PhoneticKeyboard : public ::testing::Test {
 protected:
  PhoneticKeyboard() {
    keyboard.OnSelect = [this](const std::string& Text) { selected.push_back(Text); };
    keyboard.show();
  }
  void MoveTo(int X, int Y) { QTest::mouseMove(keyboard.Image_Phonice, QPoint(X, Y)); }

  // Members are built in declaration order, so this comma expression initializes the application
  // before keyboard, a widget, is constructed. Keep it first.
  bool up = (vcl::Application().Initialize(), true);
  rtl::TManualServices services;
  TFrame_Phonice keyboard;
  std::vector<std::string> selected;
};

// The edit's text with the phonetic runs in braces: "[{i:}]".
std::string Marked(QTextEdit& Edit) {
  std::string out;
  for (QTextBlock block = Edit.document()->begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      // Qt merges neighbouring text of one format into one fragment, so "{i:t}" also shows that
      // both keys were inserted in the same format. Blocks are joined without a separator: a
      // paragraph break would not show.
      const QTextFragment f = it.fragment();
      const QStringList families = f.charFormat().fontFamilies().toStringList();
      const bool phonetic = !families.isEmpty() && families.first() == QLatin1String(kPhoneticFontName);
      out += phonetic ? "{" + f.text().toStdString() + "}" : f.text().toStdString();
    }
  return out;
}

TEST_F(PhoneticKeyboard, TheKeyUnderTheMouseLightsUpAndAClickSelectsIt) {
  const struct {
    int x, y;
    // The points probe both edges of a key. The "i:" key covers x 16 to 41 and y 46 to 59, so (41,
    // 59) still hits while (42, 46) and (16, 60) miss.
    const char* text;
  } cases[] = {{16, 46, "i:"}, {42, 46, ""}, {52, 46, "i"}, {41, 59, "i:"}, {16, 60, ""},
               {182, 37, "p"}, {290, 133, "j"}, {316, 133, ""}, {290, 147, ""}, {218, 160, "7"}, {5, 5, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    MoveTo(c.x, c.y);
    EXPECT_EQ(keyboard.HoverText, c.text);
    EXPECT_EQ(keyboard.PaintBox_Active->isVisible(), *c.text != 0);
  }

  MoveTo(52, 46);
  ASSERT_EQ(keyboard.PaintBox_Active->geometry(), QRect(52, 46, 26, 14));
  // The key's white face turns light blue; its symbol's ink stays.
  const QImage lit = keyboard.PaintBox_Active->grab().toImage();
  int blue = 0, white = 0;
  for (int y = 0; y < lit.height(); ++y)
    for (int x = 0; x < lit.width(); ++x) {
      // The mask drops the alpha byte, leaving only the colour to compare.
      blue += (lit.pixel(x, y) & 0xFFFFFF) == (qRgb(218, 235, 243) & 0xFFFFFF);
      white += (lit.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
    }
  // The key has 26 * 14 = 364 pixels, so more than 182 must be blue; the rest is room for the
  // symbol's ink.
  EXPECT_GT(blue, 26 * 14 / 2);
  EXPECT_EQ(white, 0);

  // The highlight now lies over the key, so it receives the click itself and has to pass the key's
  // text on.
  QTest::mouseClick(keyboard.PaintBox_Active, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(selected, std::vector<std::string>{"i"});
}

TEST_F(PhoneticKeyboard, TheCloseButtonSaysCloseOnPressAndOnClick) {
  QTest::mouseClick(keyboard.VekButton_Exit, Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_EQ(selected, (std::vector<std::string>{"close", "close"}));
}

TEST(PhoneticInsert, KeysGoBetweenBracketsInThePhoneticFont) {
  vcl::Application().Initialize();
  struct TStep {
    const char* before;  // the edit's text (no phonetic runs) and "|" for the caret
    std::vector<const char*> keys;
    const char* after;
  };
  const TStep cases[] = {
      {"|", {"i:"}, "[{i:}]"},
      {"|", {"i:", "t"}, "[{i:t}]"},
      {"[|]", {"e"}, "[{e}]"},
      {"ab|cd", {"u:"}, "ab[{u:}]cd"},
      {"|[]", {"A"}, "[{A}]"},
      {"a]|", {"Q"}, "a][{Q}]"},
  };
  for (const TStep& c : cases) {
    SCOPED_TRACE(c.before);
    QTextEdit edit;
    const std::string before = c.before;
    // The byte index serves as the cursor position because the cases are plain ASCII: "ab|cd"
    // gives 2 in "abcd".
    const size_t caret = before.find('|');
    edit.setPlainText(QString::fromStdString(before.substr(0, caret) + before.substr(caret + 1)));
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(static_cast<int>(caret));
    edit.setTextCursor(cursor);
    for (const char* key : c.keys) InsertPhonetic(key, edit);
    EXPECT_EQ(Marked(edit), c.after);
  }
}

TEST(PhoneticInsert, AKeyJoinsPhoneticTextOnEitherSide) {
  vcl::Application().Initialize();
  QTextEdit edit;
  InsertPhonetic("k", edit);
  InsertPhonetic("Q", edit);  // after "]": inside the group
  // The caret just after "[": the key goes first in the group.
  QTextCursor cursor = edit.textCursor();
  cursor.setPosition(1);
  edit.setTextCursor(cursor);
  InsertPhonetic("s", edit);
  EXPECT_EQ(Marked(edit), "[{skQ}]");
  // The inserted "s" moved the caret from 1 to 2, which is where the next key goes in.
  EXPECT_EQ(edit.textCursor().position(), 2);
  // Between two phonetic characters it goes in where the caret is.
  InsertPhonetic("t", edit);
  EXPECT_EQ(Marked(edit), "[{stkQ}]");
  // A selection is replaced.
  cursor.setPosition(2);
  // Positions 2 to 4 of "[stkQ]" select "tk".
  cursor.setPosition(4, QTextCursor::KeepAnchor);
  edit.setTextCursor(cursor);
  InsertPhonetic("p", edit);
  EXPECT_EQ(Marked(edit), "[{spQ}]");
}

}  // namespace
