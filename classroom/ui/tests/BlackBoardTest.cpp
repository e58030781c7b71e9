/*
 * Exercises the classroom board through whole panels, one per pen, on a clock advanced by hand.
 * Strokes, typed text and view changes become records; BuildPacket packs a board's own for the
 * others, ReadPacket takes a packet in, and ApplyQueues works them into the ink layer, the
 * overlay, the caret, the view and the pens' cursors. A test shows a page first, since pointer
 * positions map through the page's rectangle, and advances the clock before it sends or applies
 * timed records. Pen 1 is the teacher, the only one whose view changes count.
 */
#include "classui/BlackBoard.h"
#include "classui/BoardPanel.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "Hover.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"

using namespace vizu;

namespace {

// Encodes and decodes the picture in memory, so a page carries the small colour errors of a real
// JPEG file; colours on it are compared with Near rather than exactly.
QImage Jpeg(int Width, int Height, QColor Fill) {
  QImage picture(Width, Height, QImage::Format_RGB32);
  picture.fill(Fill);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "JPEG", 95);
  return QImage::fromData(bytes, "JPEG");
}

// Each channel may differ by up to 39, which absorbs JPEG loss and softened edges yet keeps red,
// green, blue, black and white apart. Alpha is not compared, so see-through pixels need a check of
// their own.
bool Near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

// A podium's board panel with the paint box at the classroom's size, shown; painted
// once a page is shown, so that pointer positions map onto the page.
struct Podium : TBoardPanel {
  Podium(const std::string& Log, int Pen) : TBoardPanel(Pen, Log) {
    // The 800 pixel paint box and the 30 pixel scroll strip fill the width of 830 exactly.
    Panel->resize(830, 600);
    Box->setGeometry(0, 0, 800, 600);
    ScrollPanel->setGeometry(800, 0, 30, 600);
    Panel->show();
  }
  void Show(const QImage& Page, const std::string& Key) {
    Board.SetPage(Page, Key);
    Board.Paint();
  }
};

class BlackBoard : public ::testing::Test {
 protected:
  // The application first: the manual clock then also drives its timers.
  bool up = (vcl::Application().Initialize(), true);
  // Boards are locals of the test bodies, so they are gone before this clock and the folder with
  // their logs are destroyed.
  rtl::TManualServices clock;
  standin::TTempFolder dir;
  // Every test gets a fixture of its own, and so its own folder; two boards in one test need
  // different names.
  std::string Log(const char* Name) { return dir.Path() + "/" + Name; }
  // Pointer strokes across the teacher's board in paint-box pixels.
  static void Stroke(TBlackBoard_Class& b, int FromX, int ToX, int Y) {
    // One record down, one line for each 10 pixels and one up: a stroke of 100 pixels makes 12
    // records. When the length is no multiple of 10, the pen still lifts at ToX.
    b.AddCommand(FromX, Y, 0, kBoardPenDown);
    for (int x = FromX + 10; x <= ToX; x += 10) b.AddCommand(x, Y, 0, kBoardLine);
    b.AddCommand(ToX, Y, 0, kBoardPenUp);
  }
};

TEST_F(BlackBoard, ASmallPictureBecomesTheLeastPageOnWhite) {
  Podium b(Log("a.mivo"), 2);
  b.Show(Jpeg(200, 100, Qt::black), "small.jpg");
  const QImage& page = b.Board.Page();
  ASSERT_EQ(page.size(), QSize(400, 300));
  // The 200 x 100 picture keeps its size in the top-left corner of the 400 x 300 page; the other
  // two points lie to its right and below it.
  EXPECT_TRUE(Near(page.pixelColor(100, 50), Qt::black));
  EXPECT_TRUE(Near(page.pixelColor(300, 50), Qt::white));
  EXPECT_TRUE(Near(page.pixelColor(100, 200), Qt::white));
}

TEST_F(BlackBoard, TheTeachersStrokesReachAStudentsBoardAtTheirPace) {
  Podium teacher(Log("t.mivo"), 1), student(Log("s.mivo"), 2);
  const QImage page = Jpeg(800, 600, Qt::white);
  teacher.Show(page, "p1.jpg");
  student.Show(page, "p1.jpg");
  // A page just shown sends nothing for half a second, so the tests let 600 ms pass before they
  // expect a packet.
  clock.Advance(600);
  const vcl::TRect r = teacher.Board.PageRect();
  const int y = (r.Top + r.Bottom) / 2;
  Stroke(teacher.Board, r.Left + 100, r.Left + 300, y);

  // The teacher sees the own strokes on the next drawing tick and sends them.
  clock.Advance(5);
  teacher.Board.ApplyQueues();
  // Both axes scale by the ratio of the widths, since the page keeps its proportions. The 200 in
  // the next line is the middle of a stroke running from 100 to 300.
  const int pageY = teacher.Board.Page().width() * (y - r.Top) / r.Width();
  const int pageX = (200 * teacher.Board.Page().width()) / r.Width();
  EXPECT_TRUE(Near(teacher.Board.InkLayer().pixelColor(pageX, pageY), Qt::red));
  const auto packets = teacher.Board.BuildPacket();
  ASSERT_EQ(packets.size(), 1u);

  // The teacher's pen draws red on the student's board.
  student.Board.ReadPacket(packets[0]);
  // The records carry times, so the student's clock has to move on before all of them are due.
  clock.Advance(100);
  student.Board.ApplyQueues();
  const QImage& ink = student.Board.InkLayer();
  EXPECT_TRUE(Near(ink.pixelColor(pageX, pageY), Qt::red));
  EXPECT_TRUE(Near(ink.pixelColor(pageX, pageY + 40), Qt::white));
  // The overlay over the scaled page carries the stroke, opaque, and nothing else.
  const QImage& over = student.Board.Overlay();
  ASSERT_FALSE(over.isNull());
  // The overlay has the size of the page as shown, not of the ink layer, so the point is scaled
  // once more, again by width on both axes.
  const int ox = pageX * over.width() / ink.width(), oy = pageY * over.width() / ink.width();
  EXPECT_GT(over.pixelColor(ox, oy).alpha(), 128);
  EXPECT_EQ(over.pixelColor(ox, oy + 30).alpha(), 0);
}

TEST_F(BlackBoard, TheTeacherReturningToAPageRedrawsItAndSendsItAgainLater) {
  Podium teacher(Log("t.mivo"), 1);
  teacher.Show(Jpeg(800, 600, Qt::white), "p1.jpg");
  clock.Advance(600);
  const vcl::TRect r = teacher.Board.PageRect();
  Stroke(teacher.Board, r.Left + 50, r.Left + 150, r.Top + 50);
  clock.Advance(5);
  teacher.Board.ApplyQueues();
  ASSERT_EQ(teacher.Board.BuildPacket().size(), 1u);

  teacher.Show(Jpeg(800, 600, Qt::white), "p2.jpg");
  clock.Advance(600);
  // The rectangle measured on the first page still holds, because both pages have the same size.
  Stroke(teacher.Board, r.Left + 50, r.Left + 150, r.Top + 200);
  teacher.Board.ApplyQueues();
  ASSERT_EQ(teacher.Board.BuildPacket().size(), 1u);

  // The picture is a new one; the key alone ties the page to its earlier strokes. They are back in
  // the ink right after showing, with no ApplyQueues in between.
  teacher.Show(Jpeg(800, 600, Qt::white), "p1.jpg");
  const int pageY = teacher.Board.Page().width() * 50 / r.Width();
  const int pageX = 100 * teacher.Board.Page().width() / r.Width();
  EXPECT_TRUE(Near(teacher.Board.InkLayer().pixelColor(pageX, pageY), Qt::red));
  EXPECT_TRUE(teacher.Board.BuildPacket().empty());  // not within half a second
  clock.Advance(600);
  const auto resend = teacher.Board.BuildPacket();
  ASSERT_EQ(resend.size(), 1u);
  const auto records = ReadBoardPacket(resend[0]);
  ASSERT_EQ(records.size(), 12u);  // page 1's stroke alone: down, ten lines, up
  // Strokes sent again carry no pace: with every time at zero there is nothing to wait for between
  // them.
  for (const TBoardOp& rec : records) EXPECT_EQ(rec.Time, 0);
  EXPECT_TRUE(teacher.Board.BuildPacket().empty());
}

TEST_F(BlackBoard, OnlyTheTeacherSetsTheViewAndItsZoomIsBounded) {
  Podium student(Log("s.mivo"), 3);
  student.Show(Jpeg(800, 600, Qt::white), "p1.jpg");
  struct Case {
    uint16_t Pen;
    uint32_t Zoom;
    uint32_t Expected;
  } cases[] = {{1, 5, 20}, {2, 300, 20}, {1, 5000, 2000}, {3, 100, 2000}};
  for (const Case& c : cases) {
    const TBoardOp view{c.Pen, kBoardView, 0, 400, 300, c.Zoom};
    std::string packet = BuildBoardPackets(800, {view})[0];
    student.Board.ReadPacket(packet);
    student.Board.ApplyQueues();
    EXPECT_EQ(student.Board.View().Payload, c.Expected) << c.Pen << " " << c.Zoom;
  }
}

TEST_F(BlackBoard, TypedTextWaitsOnTheOverlayUntilCommitted) {
  Podium student(Log("s.mivo"), 3);
  student.Show(Jpeg(800, 600, Qt::white), "p1.jpg");
  // Records come from pen 2, whose ink is blue, to a board owned by pen 3. Payload 0 commits, 1
  // takes back the last character, and larger values such as 'W' are characters.
  auto send = [&](uint32_t Payload, int16_t X) {
    student.Board.ReadPacket(BuildBoardPackets(800, {TBoardOp{2, kBoardText, 0, X, 100, Payload}})[0]);
    student.Board.ApplyQueues();
  };
  auto inked = [](const QImage& ink, int Left, int Right) {
    for (int y = 100; y < 150; ++y)
      for (int x = Left; x < Right; ++x)
        if (Near(ink.pixelColor(x, y), Qt::blue)) return true;
    return false;
  };
  send('W', 100);
  send('X', 300);
  send(1, 0);  // the last character goes again
  send(5, 0);  // payloads 2..10 mean nothing
  EXPECT_FALSE(inked(student.Board.InkLayer(), 100, 160));
  // Shown over the page all the same (the 800 x 600 page is shown at its size).
  ASSERT_EQ(student.Board.Overlay().size(), QSize(800, 600));
  bool shown = false;
  for (int y = 100; y < 150 && !shown; ++y)
    for (int x = 100; x < 160 && !shown; ++x) shown = student.Board.Overlay().pixelColor(x, y).alpha() > 0;
  EXPECT_TRUE(shown);
  send(0, 0);  // commit
  // Only W is inked. X at 300 was taken back before the commit, which also shows that the
  // meaningless 5 neither restored nor removed anything.
  EXPECT_TRUE(inked(student.Board.InkLayer(), 100, 160));
  EXPECT_FALSE(inked(student.Board.InkLayer(), 300, 360));
}

// Reduces records to their operations, so that a whole sequence can be compared in one assertion,
// whatever its coordinates and times.
std::vector<uint16_t> Ops(const std::vector<TBoardOp>& Records) {
  std::vector<uint16_t> ops;
  for (const TBoardOp& r : Records) ops.push_back(r.Op);
  return ops;
}

bool Inked(const QImage& Ink, QRect Area, QColor Colour) {
  // QRect's bottom and right are the last row and column inside it, hence the inclusive loops: a
  // top of 100 and a height of 50 cover rows 100 to 149.
  for (int y = Area.top(); y <= Area.bottom(); ++y)
    for (int x = Area.left(); x <= Area.right(); ++x)
      if (Near(Ink.pixelColor(x, y), Colour)) return true;
  return false;
}

TEST_F(BlackBoard, ThePointerDrawsUnlessTextEntryTakesThePress) {
  Podium teacher(Log("t.mivo"), 1);
  teacher.Show(Jpeg(800, 600, Qt::white), "p1.jpg");
  clock.Advance(600);
  QTest::mousePress(teacher.Box, Qt::LeftButton, {}, QPoint(100, 100));
  QTest::mouseMove(teacher.Box, QPoint(150, 100));
  QTest::mouseRelease(teacher.Box, Qt::LeftButton, {}, QPoint(150, 100));
  classtest::Hover(teacher.Box, QPoint(200, 200));
  // at(0) throws when there is no packet, so the test fails there instead of reading past an empty
  // vector.
  auto sent = ReadBoardPacket(teacher.Board.BuildPacket().at(0));
  EXPECT_EQ(Ops(sent), (std::vector<uint16_t>{kBoardPenDown, kBoardLine, kBoardPenUp, kBoardMove}));

  // Mode 1 waits for a click to place the caret and mode 2 is typing; Enter later returns to 0.
  // The click that places the caret must not leave pen records behind.
  teacher.Board.SetMode(1);  // the text button
  QTest::mouseClick(teacher.Box, Qt::LeftButton, {}, QPoint(300, 300));
  EXPECT_EQ(teacher.Board.Mode(), 2);
  EXPECT_TRUE(teacher.Board.BuildPacket().empty());
}

TEST_F(BlackBoard, TypedCharactersGoOutAsGbkAtTheCaretAndAreInkedOnEnter) {
  Podium teacher(Log("t.mivo"), 1), student(Log("s.mivo"), 2);
  const QImage page = Jpeg(800, 600, Qt::white);  // shown at its size: paint-box and page pixels agree
  teacher.Show(page, "p1.jpg");
  student.Show(page, "p1.jpg");
  clock.Advance(600);
  teacher.Board.SetMode(1);
  QTest::mouseClick(teacher.Box, Qt::LeftButton, {}, QPoint(200, 100));
  ASSERT_EQ(teacher.Board.Mode(), 2);
  EXPECT_TRUE(teacher.Edit->isVisible());
  EXPECT_EQ(teacher.Edit->pos(), QPoint(200, 100));

  QTest::keyClicks(teacher.Edit, "A");
  const int afterA = teacher.Board.Caret().X;
  EXPECT_GT(afterA, 210);
  // Key clicks cannot stand for composed characters, so the commit event is sent straight to the
  // edit box.
  QInputMethodEvent chinese;  // as an input method commits a character
  chinese.setCommitString(QString::fromUtf8("\u4e2d"));
  QCoreApplication::sendEvent(teacher.Edit, &chinese);
  EXPECT_GT(teacher.Board.Caret().X, afterA + 10);
  EXPECT_EQ(teacher.Edit->pos(), QPoint(teacher.Board.Caret().X, 100));
  // The edit box only collects input: each character is handed to the board, the box is emptied
  // and then moved along with the caret.
  EXPECT_TRUE(teacher.Edit->text().isEmpty());
  clock.Advance(5);
  teacher.Board.ApplyQueues();
  // Backspace takes the last character back on every board; the typist's caret
  // returns to where it stood.
  QTest::keyClick(teacher.Edit, Qt::Key_Backspace);
  // The caret goes back only when the queues are applied, so the clock moves and ApplyQueues runs
  // before its position is read.
  clock.Advance(5);
  teacher.Board.ApplyQueues();
  EXPECT_EQ(teacher.Board.Caret().X, afterA);
  EXPECT_EQ(teacher.Edit->pos(), QPoint(afterA, 100));
  QTest::keyClick(teacher.Edit, Qt::Key_Return);
  EXPECT_EQ(teacher.Board.Mode(), 0);
  EXPECT_FALSE(teacher.Edit->isVisible());

  const auto packets = teacher.Board.BuildPacket();
  ASSERT_EQ(packets.size(), 1u);
  const auto sent = ReadBoardPacket(packets[0]);
  ASSERT_EQ(Ops(sent), std::vector<uint16_t>(4, kBoardText));
  EXPECT_EQ(sent[0].Payload, uint32_t{'A'});
  EXPECT_EQ(sent[0].X, 200);
  EXPECT_EQ(sent[0].Y, 100);
  // The first byte sits in the low half: 0xD6 + 0xD0 * 256 = 0xD0D6.
  EXPECT_EQ(sent[1].Payload, 0xD0D6u);  // GBK D6 D0, first byte first
  EXPECT_EQ(sent[1].X, afterA);
  // The withdrawn character is still sent, followed by the payload 1 that removes it; the closing
  // 0 is Enter.
  EXPECT_EQ(sent[2].Payload, 1u);
  EXPECT_EQ(sent[3].Payload, 0u);

  student.Board.ReadPacket(packets[0]);
  clock.Advance(100);
  student.Board.ApplyQueues();
  EXPECT_TRUE(Inked(student.Board.InkLayer(), QRect(200, 100, afterA - 200, 50), Qt::red));
  // Starts one pixel past the caret position after A, where the withdrawn character would have
  // stood.
  EXPECT_FALSE(Inked(student.Board.InkLayer(), QRect(afterA + 1, 100, 40, 50), Qt::red));
}

TEST_F(BlackBoard, TheCaretBlinksInTheOwnPensColourWhileTyping) {
  Podium student(Log("s.mivo"), 3);
  student.Show(Jpeg(800, 600, Qt::white), "p1.jpg");
  student.Board.SetMode(1);
  QTest::mouseClick(student.Box, Qt::LeftButton, {}, QPoint(300, 200));
  auto caretShown = [&] {
    student.Board.Paint();
    // The caret stands at the clicked x, 300, and reaches down from y 200, so row 215 crosses it.
    // Pen 3's colour is this dark green.
    return Near(student.Box->Image().pixelColor(300, 215), QColor(0, 128, 0));
  };
  struct Step {
    int AdvanceMs;
    bool Visible;
  } steps[] = {{700, true}, {300, true}, {400, false}, {700, true}};
  for (const Step& step : steps) {
    clock.Advance(step.AdvanceMs);
    student.Board.ApplyQueues();
    EXPECT_EQ(student.Board.CaretVisible(), step.Visible) << step.AdvanceMs;
    EXPECT_EQ(caretShown(), step.Visible) << step.AdvanceMs;
  }
  QTest::keyClick(student.Edit, Qt::Key_Escape);
  student.Board.ApplyQueues();
  EXPECT_FALSE(student.Board.CaretVisible());
  EXPECT_FALSE(caretShown());
}

TEST_F(BlackBoard, TheTeachersScrollBarMovesTheViewOnEveryBoard) {
  Podium teacher(Log("t.mivo"), 1), student(Log("s.mivo"), 2);
  teacher.Show(Jpeg(800, 600, Qt::white), "short.jpg");
  EXPECT_FALSE(teacher.ScrollPanel->isVisible());  // the page fits

  const QImage tall = Jpeg(800, 1600, Qt::white);
  teacher.Show(tall, "tall.jpg");
  student.Show(tall, "tall.jpg");
  clock.Advance(600);
  ASSERT_TRUE(teacher.ScrollPanel->isVisible());
  // One scroll step is 10 pixels: (1600 + 20 - 600) / 10 = 102 steps for a page of 1600 with a
  // margin of 20 in a box of 600.
  EXPECT_EQ(teacher.Scroll->maximum(), (1600 + 20 - 600) / 10);
  EXPECT_EQ(teacher.Scroll->value(), 0);
  EXPECT_FALSE(student.ScrollPanel->isVisible());  // only the teacher scrolls
  EXPECT_TRUE(teacher.Board.BuildPacket().empty());  // showing it moved nothing

  teacher.Scroll->triggerAction(QAbstractSlider::SliderPageStepAdd);
  const int position = teacher.Scroll->value();
  ASSERT_GT(position, 0);
  clock.Advance(5);
  teacher.Board.ApplyQueues();
  teacher.Board.Paint();

  const auto packets = teacher.Board.BuildPacket();
  ASSERT_EQ(packets.size(), 1u);
  const auto sent = ReadBoardPacket(packets[0]);
  ASSERT_EQ(Ops(sent), (std::vector<uint16_t>{kBoardView, kBoardScroll}));
  // Already in page pixels: the centre column, the row at the scrolled board's middle.
  EXPECT_EQ(sent[0].X, 400);
  // The first term is the scrolled distance and the second half the box height, 300. A position of
  // 20, for example, gives 200 + 300 = 500.
  EXPECT_EQ(sent[0].Y, position * 10 * 1600 / 1600 + (1600 * 600 / 2) / 1600);
  EXPECT_EQ(sent[0].Payload, 100u);
  EXPECT_EQ(sent[1].X, position * 10);
  // That row now stands at the middle of the teacher's board.
  const vcl::TRect shown = teacher.Board.PageRect();
  // The inverse mapping, from the middle row of the box back to the page; integer scaling may cost
  // one pixel.
  EXPECT_NEAR((600 / 2 - shown.Top) * 800 / shown.Width(), sent[0].Y, 1);

  student.Board.ReadPacket(packets[0]);
  clock.Advance(100);
  student.Board.ApplyQueues();
  student.Board.Paint();
  const vcl::TRect seen = student.Board.PageRect();
  // Tying the four edges compares both rectangles in one assertion.
  EXPECT_EQ(std::tie(seen.Left, seen.Top, seen.Right, seen.Bottom), std::tie(shown.Left, shown.Top, shown.Right, shown.Bottom));

  teacher.Board.ClearPage();
  EXPECT_FALSE(teacher.ScrollPanel->isVisible());
}

TEST_F(BlackBoard, EachPensCursorPictureFollowsItsPointer) {
  Podium student(Log("s.mivo"), 2);
  // The classroom's layout: a page shown smaller than its size, on a paint box set
  // in from the panel's edge.
  student.Layout(830, 600);
  student.Show(Jpeg(1600, 1400, Qt::white), "p1.jpg");
  const vcl::TRect r = student.Board.PageRect();
  ASSERT_EQ(student.Box->x(), 10);
  ASSERT_LT(r.Width(), 800);
  // Maps a page point to a cursor's place on the panel: scaled to the shown width, moved by the
  // page's corner, by the box's 10 pixels from the left edge, and by 1 each way.
  auto at = [&](int X, int Y) { return QPoint(X * r.Width() / 1600 + r.Left + 10 + 1, Y * r.Width() / 1600 + r.Top + 1); };
  const std::vector<TBoardOp> peers = {{1, kBoardMove, 0, 800, 600, 0},
                                       {3, kBoardPenDown, 0, 400, 200, 0},
                                       {3, kBoardLine, 0, 420, 220, 0},
                                       {1, kBoardClear, 0, 0, 0, 0}};
  student.Board.ReadPacket(BuildBoardPackets(800, peers)[0]);
  student.Board.ApplyQueues();
  EXPECT_EQ(student.Cursors[0]->pos(), at(800, 600));
  EXPECT_EQ(student.Cursors[2]->pos(), at(420, 220));
  // Cursors are indexed by pen number less one. This is the student's own, still parked out of
  // sight at -100 because its pointer has not moved.
  EXPECT_EQ(student.Cursors[1]->pos().x(), -100);

  // The own pen's cursor follows the own pointer.
  classtest::Hover(student.Box, QPoint(r.Left + 360, r.Top + 90));
  clock.Advance(5);
  student.Board.ApplyQueues();
  // The position passes through whole page pixels and back, so a difference of up to 2 pixels in
  // total is accepted.
  EXPECT_LE((student.Cursors[1]->pos() - QPoint(r.Left + 10 + 361, r.Top + 91)).manhattanLength(), 2);

  student.Board.SetMode(1);
  // The cursor pictures can lie under the pointer, so each must show the text shape as well.
  for (vcl::TImage* cursor : student.Cursors) EXPECT_EQ(cursor->cursor().shape(), Qt::IBeamCursor);

  student.Show(Jpeg(1600, 1400, Qt::white), "p2.jpg");
  for (vcl::TImage* cursor : student.Cursors) EXPECT_EQ(cursor->pos().x(), -100);
  // Each picture is a pen in its colour pointing to its top-left corner.
  EXPECT_TRUE(Near(student.Cursors[0]->Picture().Image().pixelColor(10, 10), Qt::red));
  EXPECT_TRUE(Near(student.Cursors[2]->Picture().Image().pixelColor(10, 10), QColor(0, 128, 0)));
  EXPECT_EQ(student.Cursors[0]->Picture().Image().pixelColor(19, 0).alpha(), 0);
}

}  // namespace
