#include "classui/BlackBoard.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <memory>

#include "testing/ManualServices.h"
#include "testing/TempFolder.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"

using namespace vizu;

namespace {

QImage Jpeg(int Width, int Height, QColor Fill) {
  QImage picture(Width, Height, QImage::Format_RGB32);
  picture.fill(Fill);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "JPEG", 95);
  return QImage::fromData(bytes, "JPEG");
}

bool Near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

// A podium's board in a paint box of the classroom's size, painted once so that
// pointer positions map onto the page.
struct Board {
  Board(const std::string& Log, int Pen) : box(std::make_unique<vcl::TPaintBox>()), board(box.get(), Log) {
    box->resize(800, 600);
    board.SetOwnPen(Pen);
  }
  void Show(const QImage& Page, const std::string& Key) {
    board.SetPage(Page, Key);
    board.Paint();
  }
  std::unique_ptr<vcl::TPaintBox> box;
  TBlackBoard_Class board;
};

class BlackBoard : public ::testing::Test {
 protected:
  // The application first: the manual clock then also drives its timers.
  bool up = (vcl::Application().Initialize(), true);
  rtl::TManualServices clock;
  standin::TTempFolder dir;
  std::string Log(const char* Name) { return dir.Path() + "/" + Name; }
  // Pointer strokes across the teacher's board in paint-box pixels.
  static void Stroke(TBlackBoard_Class& b, int FromX, int ToX, int Y) {
    b.AddCommand(FromX, Y, 0, kBoardPenDown);
    for (int x = FromX + 10; x <= ToX; x += 10) b.AddCommand(x, Y, 0, kBoardLine);
    b.AddCommand(ToX, Y, 0, kBoardPenUp);
  }
};

TEST_F(BlackBoard, ASmallPictureBecomesTheLeastPageOnWhite) {
  Board b(Log("a.mivo"), 2);
  b.Show(Jpeg(200, 100, Qt::black), "small.jpg");
  const QImage& page = b.board.Page();
  ASSERT_EQ(page.size(), QSize(400, 300));
  EXPECT_TRUE(Near(page.pixelColor(100, 50), Qt::black));
  EXPECT_TRUE(Near(page.pixelColor(300, 50), Qt::white));
  EXPECT_TRUE(Near(page.pixelColor(100, 200), Qt::white));
}

TEST_F(BlackBoard, TheTeachersStrokesReachAStudentsBoardAtTheirPace) {
  Board teacher(Log("t.mivo"), 1), student(Log("s.mivo"), 2);
  const QImage page = Jpeg(800, 600, Qt::white);
  teacher.Show(page, "p1.jpg");
  student.Show(page, "p1.jpg");
  clock.Advance(600);
  const vcl::TRect r = teacher.board.PageRect();
  const int y = (r.Top + r.Bottom) / 2;
  Stroke(teacher.board, r.Left + 100, r.Left + 300, y);

  // The teacher sees the own strokes on the next drawing tick and sends them.
  clock.Advance(5);
  teacher.board.ApplyQueues();
  const int pageY = teacher.board.Page().width() * (y - r.Top) / r.Width();
  const int pageX = (200 * teacher.board.Page().width()) / r.Width();
  EXPECT_TRUE(Near(teacher.board.InkLayer().pixelColor(pageX, pageY), Qt::red));
  const auto packets = teacher.board.BuildPacket();
  ASSERT_EQ(packets.size(), 1u);

  // The teacher's pen draws red on the student's board.
  student.board.ReadPacket(packets[0]);
  clock.Advance(100);
  student.board.ApplyQueues();
  const QImage& ink = student.board.InkLayer();
  EXPECT_TRUE(Near(ink.pixelColor(pageX, pageY), Qt::red));
  EXPECT_TRUE(Near(ink.pixelColor(pageX, pageY + 40), Qt::white));
  // The overlay over the scaled page carries the stroke, opaque, and nothing else.
  const QImage& over = student.board.Overlay();
  ASSERT_FALSE(over.isNull());
  const int ox = pageX * over.width() / ink.width(), oy = pageY * over.width() / ink.width();
  EXPECT_GT(over.pixelColor(ox, oy).alpha(), 128);
  EXPECT_EQ(over.pixelColor(ox, oy + 30).alpha(), 0);
}

TEST_F(BlackBoard, TheTeacherReturningToAPageRedrawsItAndSendsItAgainLater) {
  Board teacher(Log("t.mivo"), 1);
  teacher.Show(Jpeg(800, 600, Qt::white), "p1.jpg");
  clock.Advance(600);
  const vcl::TRect r = teacher.board.PageRect();
  Stroke(teacher.board, r.Left + 50, r.Left + 150, r.Top + 50);
  clock.Advance(5);
  teacher.board.ApplyQueues();
  ASSERT_EQ(teacher.board.BuildPacket().size(), 1u);

  teacher.Show(Jpeg(800, 600, Qt::white), "p2.jpg");
  clock.Advance(600);
  Stroke(teacher.board, r.Left + 50, r.Left + 150, r.Top + 200);
  teacher.board.ApplyQueues();
  ASSERT_EQ(teacher.board.BuildPacket().size(), 1u);

  teacher.Show(Jpeg(800, 600, Qt::white), "p1.jpg");
  const int pageY = teacher.board.Page().width() * 50 / r.Width();
  const int pageX = 100 * teacher.board.Page().width() / r.Width();
  EXPECT_TRUE(Near(teacher.board.InkLayer().pixelColor(pageX, pageY), Qt::red));
  EXPECT_TRUE(teacher.board.BuildPacket().empty());  // not within half a second
  clock.Advance(600);
  const auto resend = teacher.board.BuildPacket();
  ASSERT_EQ(resend.size(), 1u);
  const auto records = ReadBoardPacket(resend[0]);
  ASSERT_EQ(records.size(), 12u);  // page 1's stroke alone: down, ten lines, up
  for (const TBoardOp& rec : records) EXPECT_EQ(rec.Time, 0);
  EXPECT_TRUE(teacher.board.BuildPacket().empty());
}

TEST_F(BlackBoard, OnlyTheTeacherSetsTheViewAndItsZoomIsBounded) {
  Board student(Log("s.mivo"), 3);
  student.Show(Jpeg(800, 600, Qt::white), "p1.jpg");
  struct Case {
    uint16_t Pen;
    uint32_t Zoom;
    uint32_t Expected;
  } cases[] = {{1, 5, 20}, {2, 300, 20}, {1, 5000, 2000}, {3, 100, 2000}};
  for (const Case& c : cases) {
    const TBoardOp view{c.Pen, kBoardView, 0, 400, 300, c.Zoom};
    std::string packet = BuildBoardPackets(800, {view})[0];
    student.board.ReadPacket(packet);
    student.board.ApplyQueues();
    EXPECT_EQ(student.board.View().Payload, c.Expected) << c.Pen << " " << c.Zoom;
  }
}

TEST_F(BlackBoard, TypedTextWaitsOnTheOverlayUntilCommitted) {
  Board student(Log("s.mivo"), 3);
  student.Show(Jpeg(800, 600, Qt::white), "p1.jpg");
  auto send = [&](uint32_t Payload, int16_t X) {
    student.board.ReadPacket(BuildBoardPackets(800, {TBoardOp{2, kBoardText, 0, X, 100, Payload}})[0]);
    student.board.ApplyQueues();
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
  EXPECT_FALSE(inked(student.board.InkLayer(), 100, 160));
  // Shown over the page all the same (the 800 x 600 page is shown at its size).
  ASSERT_EQ(student.board.Overlay().size(), QSize(800, 600));
  bool shown = false;
  for (int y = 100; y < 150 && !shown; ++y)
    for (int x = 100; x < 160 && !shown; ++x) shown = student.board.Overlay().pixelColor(x, y).alpha() > 0;
  EXPECT_TRUE(shown);
  send(0, 0);  // commit
  EXPECT_TRUE(inked(student.board.InkLayer(), 100, 160));
  EXPECT_FALSE(inked(student.board.InkLayer(), 300, 360));
}

}  // namespace
