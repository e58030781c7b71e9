/*
 * Drives the screen-sharing capture bar and the region chooser with synthetic mouse events, on a
 * made-up 1920 by 1200 desktop. The fakes supply the screen, the cursor and the window list; the
 * forms take them over through unique_ptr, and a fixture keeps a raw pointer where a test must
 * change the fake later. The chooser blocks in its own loop, so its input is queued on a zero
 * timer before the call. The last fixture joins chooser and bar and follows one region from the
 * click to the capture and close hooks.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <memory>
#include <vector>

#include "Hover.h"
#include "classui/ScreenRange.h"
#include "transportui/FormMask.h"
#include "vcl/Forms.h"

using namespace vizu;

namespace {

const QSize kScreen(1920, 1200);

// A desktop of one flat colour per column, so a delivered picture shows where it came from.
QImage Desktop(const QSize& size) {
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Red carries x and green carries y, both modulo 256, so (104, 82) is qRgb(104, 82, 7). Past
    // 255 the colours repeat, so a check there can no longer tell two places 256 pixels apart.
    for (int x = 0; x < size.width(); ++x) row[x] = qRgb(x % 256, y % 256, 7);
  }
  return image;
}

struct FakeGrabber : IScreenGrabber {
  QImage Screen = Desktop(kScreen);
  bool CursorReadable = true;
  QPoint CursorAt{100, 100};
  QSize ScreenSize() override { return Screen.size(); }
  QImage CopyRegion(const QRect& Region) override { return Screen.copy(Region); }
  bool ReadCursor(TCursorPicture& Cursor) override {
    if (!CursorReadable) return false;
    Cursor.Image = QImage(4, 4, QImage::Format_ARGB32_Premultiplied);
    Cursor.Image.fill(qRgb(255, 255, 255));
    Cursor.Position = CursorAt;
    Cursor.HotSpot = QPoint(1, 1);
    return true;
  }
};

class CaptureBar : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::Application().Initialize();
    auto owned = std::make_unique<FakeGrabber>();
    // The pointer is taken before the move, because owned is empty afterwards. It is good only
    // while the form keeps the grabber.
    grabber = owned.get();
    form = std::make_unique<TFormCaptureScreenRange>(nullptr, std::move(owned));
    form->OnCaptured = [this](QObject*) { ++captured; };
  }
  // The delivered pixel (x, y) of the picture, counted from its top.
  QRgb Delivered(int x, int y) const {
    // The rows lie bottom up, so row y from the top is row PictureHeight - 1 - y in the buffer.
    // Each pixel is three bytes in the order blue, green, red, and the stride, not 3 * width,
    // leads from row to row.
    const size_t stride = TBitmap24::StrideOf(form->PictureWidth);
    const uint8_t* p = form->PixelBuffer.data() + stride * (form->PictureHeight - 1 - y) + 3 * x;
    return qRgb(p[2], p[1], p[0]);
  }
  FakeGrabber* grabber = nullptr;
  std::unique_ptr<TFormCaptureScreenRange> form;
  int captured = 0;
};

TEST_F(CaptureBar, FitsTheRegionToBlocksOfFourInsideTheScreen) {
  // Sizes go down to a multiple of four: 1023 becomes 1020 and 767 becomes 764. 10 would give 8,
  // but 16 is the least side. A region over the right or bottom edge is moved: 1920 - 400 = 1520
  // and 1200 - 300 = 900.
  struct Case {
    QRect chosen, fitted;
  } cases[] = {
      {QRect(50, 60, 10, 10), QRect(50, 60, 16, 16)},
      {QRect(0, 0, 1023, 767), QRect(0, 0, 1020, 764)},
      {QRect(1800, 1100, 400, 300), QRect(1520, 900, 400, 300)},  // moved back, size kept
      {QRect(-30, -5, 64, 64), QRect(0, 0, 64, 64)},
  };
  for (const Case& c : cases) {
    form->SetCaptureRegion(c.chosen);
    EXPECT_EQ(form->Region, c.fitted) << c.chosen.x() << "," << c.chosen.y();
    EXPECT_EQ(form->Mask->InnerRect, c.fitted);
  }
}

TEST_F(CaptureBar, ScalesOnlyLargeRegionsDown) {
  form->SetCaptureRegion(QRect(0, 0, 1280, 1024));
  EXPECT_TRUE(form->Scaling);
  EXPECT_LE(form->PictureWidth, 800);
  EXPECT_LE(form->PictureHeight, 600);
  form->Grab();
  EXPECT_EQ(captured, 1);
  // The size is counted with the stride, so it holds for whatever reduced width the scaling picks,
  // including one whose rows need padding.
  EXPECT_EQ(form->PixelBuffer.size(), size_t(TBitmap24::StrideOf(form->PictureWidth)) * form->PictureHeight);

  // The same form takes a smaller region next, so the scaling has to be decided anew for each
  // region and not stay on from the last.
  form->SetCaptureRegion(QRect(0, 0, 640, 480));
  EXPECT_FALSE(form->Scaling);
  EXPECT_EQ(form->PictureWidth, 640);
  EXPECT_EQ(form->PictureHeight, 480);
}

TEST_F(CaptureBar, DrawsTheCursorAndDeliversWithoutItWhenItCannotBeRead) {
  form->SetCaptureRegion(QRect(64, 32, 128, 96));
  grabber->CursorAt = QPoint(64 + 20, 32 + 10);  // hot spot (1, 1): the picture from (19, 9)
  form->Grab();
  ASSERT_EQ(captured, 1);
  // The white 4 by 4 cursor covers x 19 to 22 and y 9 to 12 of the picture, so (20, 10) lies
  // inside it and (40, 50) is plain desktop, whose colour comes from the screen point (104, 82).
  EXPECT_EQ(Delivered(20, 10), qRgb(255, 255, 255));
  EXPECT_EQ(Delivered(40, 50), qRgb(64 + 40, 32 + 50, 7));

  grabber->CursorReadable = false;
  // The second grab uses the same region, so the pixel that was white must be desktop again. That
  // also shows that no cursor from the first picture is left in the buffer.
  form->Grab();
  EXPECT_EQ(captured, 2);
  EXPECT_EQ(Delivered(20, 10), qRgb(64 + 20, 32 + 10, 7));
}

// The chooser on a desktop of ours: two windows, nothing held.
struct FakeDesktop : IDesktopWindows {
  // The order matters: (150, 150) lies in both windows and the tests expect the first one, while
  // (60, 60) lies only in the second.
  std::vector<QRect> Windows{QRect(100, 100, 300, 200), QRect(50, 50, 1000, 800)};
  QImage CaptureScreen() override { return Desktop(kScreen); }
  std::vector<QRect> TopLevelWindows() override { return Windows; }
  bool ButtonsOrAltDown() override { return false; }
  bool EscDown() override { return false; }
};

class RegionChooser : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::Application().Initialize();
    form = std::make_unique<TFormSelectScreenRange>(nullptr, std::make_unique<FakeDesktop>());
  }
  // Runs the dialogue; Steps act on the shown form, in order, from its own loop.
  bool Run(std::function<void(TFormSelectScreenRange&)> Steps, QRect& Rect, QRect& Tool) {
    // The timer is set before SelectScreenRange blocks and fires inside its loop. Steps have to
    // end the dialogue, by Start or by cancelling, or the call below does not return. What they
    // capture by reference stays alive because Run returns only after them.
    QTimer::singleShot(0, form.get(), [this, Steps] { Steps(*form); });
    return form->SelectScreenRange(Rect, Tool, false);
  }
  static void Drag(TFormSelectScreenRange& f, QPoint from, QPoint to) {
    QTest::mousePress(&f, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(&f, to);
    QTest::mouseRelease(&f, Qt::LeftButton, Qt::NoModifier, to);
  }
  static void Start(TFormSelectScreenRange& f) {
    // The point is worked out from where the tool stands now, so call this after the selection has
    // been made.
    const QPoint at = f.ToolPosition() + QPoint(220, 12);
    QTest::mousePress(&f, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(&f, Qt::LeftButton, Qt::NoModifier, at);
  }
  std::unique_ptr<TFormSelectScreenRange> form;
};

TEST_F(RegionChooser, ADragIsCutTo600By450KeepingLeftAndTop) {
  struct Case {
    QPoint from, to;
    QRect selection;
  } cases[] = {
      {{10, 20}, {900, 700}, QRect(10, 20, 600, 450)},
      {{900, 700}, {10, 20}, QRect(10, 20, 600, 450)},  // drawn up and left
      {{300, 300}, {-50, 2000}, QRect(0, 300, 300, 450)},
  };
  // From (10, 20) to (900, 700) is 890 by 680, cut to 600 by 450. In the last case the left edge
  // stops at 0, which leaves a width of 300, and only the height is cut.
  for (const Case& c : cases) {
    QRect rect, tool;
    ASSERT_TRUE(Run(
        [&](TFormSelectScreenRange& f) {
          Drag(f, c.from, c.to);
          EXPECT_EQ(f.Selection, c.selection);
          Start(f);
        },
        rect, tool));
    // Only the corner is compared: 450 is no multiple of 16, so the returned size differs from the
    // selection. The next test covers the rounding.
    EXPECT_EQ(rect.topLeft(), c.selection.topLeft());
  }
}

TEST_F(RegionChooser, RoundsToSixteenGrowingARepeatedWidthAndStaysOnScreen) {
  struct Case {
    QRect drawn;
    QRect result;
  } cases[] = {
      {QRect(200, 200, 97, 50), QRect(200, 200, 112, 64)},
      {QRect(200, 200, 112, 40), QRect(200, 200, 128, 48)},  // 112 again: one block wider
      {QRect(200, 200, 96, 33), QRect(200, 200, 96, 48)},
      {QRect(200, 200, 90, 17), QRect(200, 200, 112, 32)},   // 96 again
      {QRect(1830, 1190, 90, 10), QRect(1824, 1184, 96, 16)},  // pushed off the edge: back
  };
  // The cases share one form and depend on their order, since a width equal to the previous result
  // grows by 16. 90 rounds up to 96, which the case before returned, so it becomes 112; in the
  // last case 96 follows 112 and stays, and the corner moves to 1920 - 96 = 1824 and 1200 - 16 =
  // 1184.
  for (const Case& c : cases) {
    QRect rect, tool;
    ASSERT_TRUE(Run(
        [&](TFormSelectScreenRange& f) {
          // The end point is the corner plus the size. QRect::bottomRight() would be one pixel
          // short in both directions.
          Drag(f, c.drawn.topLeft(), c.drawn.topLeft() + QPoint(c.drawn.width(), c.drawn.height()));
          Start(f);
        },
        rect, tool));
    EXPECT_EQ(rect, c.result) << c.drawn.x() << " " << c.drawn.width();
    EXPECT_EQ(tool.size(), QSize(254, 34));
  }
}

TEST_F(RegionChooser, AClickPicksTheWindowUnderThePointerAndRightClicksCancel) {
  QRect rect, tool;
  ASSERT_TRUE(Run(
      [&](TFormSelectScreenRange& f) {
        classtest::Hover(&f, QPoint(150, 150));
        QTest::mouseClick(&f, Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
        EXPECT_EQ(f.Selection, QRect(100, 100, 300, 200));
        Start(f);
      },
      rect, tool));
  // The selection is the window's exact 300 by 200; the result is rounded up to 19 and 13 blocks
  // of 16.
  EXPECT_EQ(rect, QRect(100, 100, 304, 208));

  // The first right click drops the drawn selection and goes back to the window under the pointer,
  // the second leaves the dialogue with false.
  EXPECT_FALSE(Run(
      [&](TFormSelectScreenRange& f) {
        Drag(f, {10, 10}, {60, 60});
        QTest::mouseClick(&f, Qt::RightButton, Qt::NoModifier, QPoint(60, 60));
        EXPECT_EQ(f.DragState, TFormSelectScreenRange::kHover);
        EXPECT_EQ(f.Selection, QRect(50, 50, 600, 450));  // the outer window, cut
        QTest::mouseClick(&f, Qt::RightButton, Qt::NoModifier, QPoint(60, 60));
      },
      rect, tool));
}

}  // namespace

namespace {

// The room session's seam on the real chooser and bar, on desktops of ours.
class ShareWindows : public RegionChooser {
 protected:
  // The base SetUp is not called, so form stays null here. Tests on this fixture may use the
  // static helpers but not Run, which dereferences form.
  void SetUp() override {
    vcl::Application().Initialize();
    auto grab = std::make_unique<FakeGrabber>();
    grabber = grab.get();
    windows = std::make_unique<TScreenShareWindows>(std::make_unique<FakeDesktop>(), std::move(grab));
  }
  FakeGrabber* grabber = nullptr;
  std::unique_ptr<TScreenShareWindows> windows;
};

}  // namespace

// A window clicked in the chooser places the bar on it; each copy of the bar reaches
// the capture hook with the picture of the region, the bar's close reaches the close
// hook, and once unhooked neither reaches anything.
TEST_F(ShareWindows, TheChosenRegionsPicturesAndCloseReachTheHooks) {
  QRect region, tool;
  QTimer::singleShot(0, &windows->Chooser(), [this] {
    TFormSelectScreenRange& f = windows->Chooser();
    classtest::Hover(&f, QPoint(150, 150));
    QTest::mouseClick(&f, Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
    Start(f);
  });
  ASSERT_TRUE(windows->ChooseShareRegion(region, tool, false));
  EXPECT_EQ(region, QRect(100, 100, 304, 208));
  windows->PlaceCaptureFrame(region, tool);
  EXPECT_EQ(windows->PictureWidth(), 304);
  EXPECT_EQ(windows->PictureHeight(), 208);

  int captured = 0, closed = 0;
  size_t bytes = 0;
  windows->SetHooks([&] { ++captured, bytes = windows->Picture().size(); },
                    [&] {
                      ++closed;
                      // As the session does: it unhooks the bar from within its close.
                      windows->SetHooks(nullptr, nullptr);
                    });
  windows->Bar().Grab();
  EXPECT_EQ(captured, 1);
  // A row is 304 * 3 = 912 bytes, already a multiple of four, so no padding enters the count.
  EXPECT_EQ(bytes, size_t{304} * 208 * 3);
  windows->Bar().close();
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(windows->Bar().isVisible());
  // Grabbing, placing and closing once more must leave both counters at 1.
  windows->Bar().Grab();
  windows->PlaceCaptureFrame(region, tool);
  windows->Close();
  EXPECT_EQ(captured, 1);
  EXPECT_EQ(closed, 1);
}
