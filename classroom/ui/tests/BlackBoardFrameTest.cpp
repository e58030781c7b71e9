/*
 * Drives an editable whiteboard frame and a read-only one side by side, on a clock advanced by
 * hand. Pointer and key events go into the first; its tool writes commands as hexadecimal text to
 * an outgoing stream, and OnCommands hands each batch to the second, whose tool applies it from an
 * incoming stream as time passes. A check on the receiving board therefore needs the clock moved
 * on first, usually until both streams are empty. Results are read from the object tree, the
 * streams and the painted image.
 */
#include "classui/BlackBoardFrame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QTest>
#include <regex>

#include "Hover.h"
#include "rtl/Gbk.h"
#include "testing/ManualServices.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"
#include "vcl/QtText.h"

using namespace vizu;

namespace {

// The runs of a text object joined in the order typed.
std::string TextOf(const TBlackBoard_Object& o) {
  // Children are linked newest first, so the walk starts at the last child, the oldest, and
  // follows Prev towards the newest.
  std::string text;
  for (const TBlackBoard_Object* c = o.LastChild(); c; c = c->Prev) text += c->Text;
  return text;
}

// The main window's pair: an editable board whose commands go to a read-only one.
class BlackBoardFrame : public ::testing::Test {
 protected:
  // Declared first because members are built in order: the application must exist before the
  // frames, which are widgets. The comma expression only turns the call into an initializer.
  bool up = (vcl::Application().Initialize(), true);
  rtl::TManualServices clock;
  TFrame_BlackBoard a, b;
  std::vector<std::pair<uint64_t, std::string>> sent;  // (tick, text)

  BlackBoardFrame() {
    for (TFrame_BlackBoard* f : {&a, &b}) {
      f->resize(400, 400);
      f->show();
    }
    b.SetEditable(false);
    // The batch is passed on within the same call, so the tick recorded here is also the tick at
    // which b receives it.
    a.OnCommands = [this](const std::string& Text) {
      sent.push_back({clock.TickMs(), Text});
      b.ReceiveCommands(Text);
    };
    Paint(a);
    Paint(b);
  }
  // Draws the box as the screen would; its first paint makes the board's tool.
  static void Paint(TFrame_BlackBoard& f) { f.PaintBox1->grab(); }
  // Advances 50 ms at a time until Done holds, for at most a minute of the clock.
  template <typename F>
  bool Until(F Done) {
    // 1200 steps of 50 ms make the minute. Done is tested before each step, so a condition that
    // already holds costs no time.
    for (int k = 0; k < 1200 && !Done(); ++k) clock.Advance(50);
    return Done();
  }
  // Tags count from 1 and the array from 0: Choose(3) clicks ToolButtons[2].
  void Choose(int Tag) { a.ToolButtons[Tag - 1]->click(); }
  // A drag on a's surface, one pointer step per 50 ms.
  void Drag(std::vector<QPoint> Path) {
    // Path must not be empty. The press and the release take no clock time, so a path of n points
    // lasts n - 1 steps.
    QTest::mousePress(a.PaintBox1, Qt::LeftButton, {}, Path.front());
    for (size_t k = 1; k < Path.size(); ++k) {
      clock.Advance(50);
      QTest::mouseMove(a.PaintBox1, Path[k]);
    }
    QTest::mouseRelease(a.PaintBox1, Qt::LeftButton, {}, Path.back());
  }
  // Until a has sent what it made and b has applied all of it.
  void Settle() {
    // A fatal assertion in a helper leaves only the helper; after a failure here the calling test
    // still runs on.
    ASSERT_TRUE(Until([&] { return a.Tool->Stream().OutText().empty() && b.Tool->Stream().InText().empty(); }));
  }
  // Null while the board holds no object, so callers check before they dereference when that can
  // happen.
  const TBlackBoard_Object* Newest(TFrame_BlackBoard& f) { return f.Tool->Root->FirstChild; }
};

TEST_F(BlackBoardFrame, ADrawingIsReplayedOnTheReadOnlyBoardAtThePaceItWasMade) {
  Choose(3);
  std::vector<QPoint> path{{50, 50}};
  // Ten moves from (60, 57) to (150, 120), 500 ms in all, which is short enough to leave as a
  // single batch.
  for (int x = 60; x <= 150; x += 10) path.push_back({x, 50 + (x - 50) * 7 / 10});
  Drag(path);
  ASSERT_TRUE(Until([&] { return !sent.empty(); }));
  // Commands travel as 48 upper-case hexadecimal digits each.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].second.size() % kWhiteboardCommandChars, 0u);
  EXPECT_TRUE(std::regex_match(sent[0].second, std::regex("[0-9A-F]+")));

  // One pointer step per 50 ms on b as on a.
  std::vector<float> seen;
  // Samples the corner every 50 ms and keeps only changed values. The object, or its child, may
  // not have arrived at the first samples.
  for (int k = 0; k < 30; ++k) {
    const TBlackBoard_Object* r = Newest(b);
    if (r && r->FirstChild && (seen.empty() || seen.back() != r->FirstChild->X)) seen.push_back(r->FirstChild->X);
    clock.Advance(50);
  }
  ASSERT_GE(seen.size(), 8u);
  for (size_t k = 1; k < seen.size(); ++k) EXPECT_EQ(seen[k] - seen[k - 1], 10) << k;

  const TBlackBoard_Object* rect = Newest(b);
  ASSERT_TRUE(rect);
  EXPECT_EQ(rect->Type, kBbRect);
  EXPECT_EQ(rect->X, 50);
  // A child's position is relative to its object: 150 - 50 = 100 across and 120 - 50 = 70 down.
  EXPECT_EQ(rect->FirstChild->X, 100);
  EXPECT_EQ(rect->FirstChild->Y, 70);
  EXPECT_EQ(rect->PenColor, 255);
  EXPECT_EQ(rect->BrushStyle, 1);  // the frame starts transparent
  Paint(b);
  // The rectangle spans x 50 to 150 and y 50 to 120, so (50, 100) lies on its left edge and (100,
  // 100) inside, where a transparent brush leaves the white board.
  EXPECT_EQ(b.PaintBox1->Image().pixelColor(50, 100), QColor(Qt::red));
  EXPECT_EQ(b.PaintBox1->Image().pixelColor(100, 100), QColor(Qt::white));
}

TEST_F(BlackBoardFrame, AReadOnlyBoardHasNoToolBarAndIgnoresThePointerYetApplies) {
  EXPECT_FALSE(b.ToolBar1->isVisible());
  EXPECT_TRUE(a.ToolBar1->isVisible());
  EXPECT_EQ(b.PaintBox1->height(), 400);
  Choose(2);
  Drag({{20, 20}, {200, 200}});
  Settle();
  ASSERT_EQ(b.Tool->Root->ChildCount(), 1);
  EXPECT_EQ(b.Tool->ToolType, kToolLine);  // b now holds the line tool, as a does
  QTest::mousePress(b.PaintBox1, Qt::LeftButton, {}, QPoint(300, 20));
  QTest::mouseMove(b.PaintBox1, QPoint(300, 300));
  QTest::mouseRelease(b.PaintBox1, Qt::LeftButton, {}, QPoint(300, 300));
  EXPECT_EQ(b.Tool->Root->ChildCount(), 1);
  // The two literals join into one search string. Its second half is 300, the x of the press on b,
  // as little-endian hexadecimal: 0x012C becomes 2C010000.
  EXPECT_TRUE(b.Tool->Stream().OutText().find("01000000" "2C010000") == std::string::npos);
}

TEST_F(BlackBoardFrame, CommandsLeaveAtMostOncePerElevenTicks) {
  Choose(6);
  QTest::mousePress(a.PaintBox1, Qt::LeftButton, {}, QPoint(10, 10));
  const uint64_t start = clock.TickMs();
  // The moves cover 35 x 50 = 1750 ms. If the first batch leaves at 550 ms, the next follow at
  // 1100 and 1650, and a fourth would fall at 2200, after the end.
  for (int k = 1; k <= 35; ++k) {
    clock.Advance(50);
    QTest::mouseMove(a.PaintBox1, QPoint(10 + k * 5, 10 + k * 3));
  }
  QTest::mouseRelease(a.PaintBox1, Qt::LeftButton, {}, QPoint(185, 115));
  ASSERT_EQ(sent.size(), 3u);
  for (size_t k = 1; k < sent.size(); ++k) EXPECT_EQ(sent[k].first - sent[k - 1].first, 550u);
  EXPECT_LE(sent[0].first - start, 550u);
}

TEST_F(BlackBoardFrame, NothingIsSentWhileReceivedCommandsWait) {
  TFrame_BlackBoard c;
  c.resize(400, 400);
  c.show();
  Paint(c);
  std::vector<std::string> fromC;
  c.OnCommands = [&](const std::string& Text) { fromC.push_back(Text); };
  // Replaces the fixture's handler: a now feeds c, while b and the sent list get nothing.
  a.OnCommands = [&](const std::string& Text) { c.ReceiveCommands(Text); };
  c.ToolButtons[1]->click();
  ASSERT_TRUE(Until([&] { return !fromC.empty(); }));  // c's own start-up styles leave first
  fromC.clear();

  Choose(2);
  Drag({{20, 20}, {60, 60}, {100, 100}, {140, 140}});
  // Stops at the moment c has received text it has not applied yet, the state this test is about.
  ASSERT_TRUE(Until([&] { return !c.Tool->Stream().InText().empty(); }));
  ASSERT_TRUE(c.Tool->Applying());
  // Drawing on c while a's strokes wait there writes nothing.
  QTest::mousePress(c.PaintBox1, Qt::LeftButton, {}, QPoint(300, 20));
  QTest::mouseRelease(c.PaintBox1, Qt::LeftButton, {}, QPoint(300, 40));
  EXPECT_EQ(c.Tool->Stream().OutText(), "");
  ASSERT_TRUE(Until([&] { return !c.Tool->Applying(); }));
  // The same press as before now writes at once, so it was the waiting commands that held it back.
  QTest::mousePress(c.PaintBox1, Qt::LeftButton, {}, QPoint(300, 20));
  EXPECT_NE(c.Tool->Stream().OutText(), "");
}

TEST_F(BlackBoardFrame, PastedTextArrivesWholeInPiecesOfWholeCharacters) {
  const struct {
    const char* Utf8;
    int Pieces;
  } cases[] = {{"hello", 2}, {"你好世界", 4}};
  int y = 40;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Utf8);
    Choose(8);
    QTest::mouseClick(a.PaintBox1, Qt::LeftButton, {}, QPoint(40, y));
    ASSERT_TRUE(a.Edit1->isVisible());
    QApplication::clipboard()->setText(QString::fromUtf8(k.Utf8));
    QTest::keyClick(a.Edit1, Qt::Key_V, Qt::ControlModifier);
    const TBlackBoard_Object* typed = Newest(a);
    ASSERT_EQ(typed->Type, kBbText);
    EXPECT_EQ(typed->ChildCount(), 1);  // the sender keeps the piece whole
    EXPECT_EQ(TextOf(*typed), rtl::Gbk(k.Utf8));
    Choose(8);  // the tool up again: the text is finished
    Settle();
    const TBlackBoard_Object* replayed = Newest(b);
    ASSERT_EQ(replayed->Type, kBbText);
    EXPECT_EQ(replayed->ChildCount(), k.Pieces);
    EXPECT_EQ(TextOf(*replayed), rtl::Gbk(k.Utf8));
    EXPECT_EQ(replayed->Y, y);
    y += 60;
  }
}

TEST_F(BlackBoardFrame, FinishingACurveDropsThePointThatFollowedThePointer) {
  Choose(7);
  QTest::mouseClick(a.PaintBox1, Qt::LeftButton, {}, QPoint(10, 10));
  classtest::Hover(a.PaintBox1, {50, 50});
  QTest::mouseClick(a.PaintBox1, Qt::LeftButton, {}, QPoint(50, 50));
  classtest::Hover(a.PaintBox1, {90, 10});
  // The third child is the loose point under the pointer at (90, 10). Once it is dropped, the
  // newest child is the second click, 50 - 10 = 40 from the start both ways.
  ASSERT_EQ(Newest(a)->ChildCount(), 3);
  Choose(2);
  for (TFrame_BlackBoard* f : {&a, &b}) {
    // The sender is checked as soon as the tool changes; the receiver only after the commands have
    // crossed, so a must come first in the loop.
    if (f == &b) Settle();
    const TBlackBoard_Object* curve = Newest(*f);
    ASSERT_TRUE(curve);
    ASSERT_EQ(curve->ChildCount(), 2);
    EXPECT_EQ(curve->FirstChild->X, 40);
    EXPECT_EQ(curve->FirstChild->Y, 40);
  }
  EXPECT_EQ(a.Tool->ToolType, kToolLine);
}

TEST_F(BlackBoardFrame, ChoosingTheFillColourWhileTransparentFillsAgain) {
  ASSERT_TRUE(a.Tool->Transparent);
  const std::string before = a.Tool->Stream().OutText();
  vcl::AnswerNextDialog([](QDialog& d) { d.accept(); });  // the preset colour, unchanged
  a.ToolButton8->click();
  EXPECT_FALSE(a.Tool->Transparent);
  // The clock stands still between the two readings, so nothing leaves the stream and the tail
  // after the old length is exactly what the click wrote.
  const std::string added = a.Tool->Stream().OutText().substr(before.size());
  ASSERT_EQ(added.size(), kWhiteboardCommandChars);
  TWhiteboardCommand c;
  ASSERT_TRUE(TWhiteboardCommand::FromHex(added, c));
  EXPECT_EQ(c.Op, kWbFillColor);
  EXPECT_EQ(c.A, 255);
}

}  // namespace
