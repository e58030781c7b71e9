/*
 * Checks where the mask's frame is drawn and when its window shows. The fixture puts a real
 * capture form and a mask on the screen, and the tests read the mask's bitmap directly or change
 * the form's state and watch the mask follow.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QWidget>
#include <cstdlib>

#include "testing/QtLoop.h"
#include "transportui/FormMask.h"
#include "vcl/Forms.h"

using namespace vizu;

namespace {

struct TApplicationReady {
  TApplicationReady() { vcl::Application().Initialize(); }
};

struct MaskFixture : ::testing::Test {
  MaskFixture() {
    capture.setGeometry(100, 60, 320, 280);
    capture.show();
    mask.SetCaptureForm(&capture);
    mask.SetMaskVisible(true);
    // QRect corners are inclusive, so this region is 320 by 240 and its frame runs through 99 and
    // 420 across, 99 and 340 down.
    mask.SetMaskRect(QRect(QPoint(100, 100), QPoint(419, 339)));
  }
  bool Lit(int x, int y) const { return qAlpha(mask.MaskBitmap.pixel(x, y)) != 0; }

  // The order matters: widgets need the application first, and the mask is destroyed before the
  // form, from which its destructor removes the event filter.
  TApplicationReady app;
  QWidget capture;
  TFormMask mask;
};

}  // namespace

TEST_F(MaskFixture, FrameLiesOnePixelOutsideTheRegion) {
  ASSERT_FALSE(mask.MaskBitmap.isNull());
  const struct {
    int x, y;
    bool lit;
  } points[] = {
      {99, 99, true},    {420, 340, true},  {99, 220, true},   {420, 220, true},  {250, 99, true},
      {250, 340, true},  {100, 100, false}, {419, 339, false}, {250, 220, false}, {98, 220, false},
      {421, 220, false}, {250, 98, false},  {250, 341, false}, {98, 98, false},   {421, 341, false},
  };
  for (const auto& p : points) EXPECT_EQ(Lit(p.x, p.y), p.lit) << p.x << "," << p.y;
  EXPECT_EQ(mask.MaskBitmap.pixel(99, 99), qRgba(0, 100, 255, 255));
  EXPECT_TRUE(mask.isVisible());
  EXPECT_TRUE(mask.windowFlags() & Qt::WindowTransparentForInput);

  // A picture for viewing is written only when this variable is set; the checks do not depend on
  // it.
  if (const char* dir = std::getenv("VIZU_SHOTS_DIR")) {
    // The frame over a plain desktop with the capture form in place.
    QImage desktop(mask.MaskBitmap.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&desktop);
    QLinearGradient sky(0, 0, 0, desktop.height());
    sky.setColorAt(0, QColor(40, 70, 110));
    sky.setColorAt(1, QColor(120, 150, 180));
    p.fillRect(desktop.rect(), sky);
    p.fillRect(QRect(140, 150, 220, 140), QColor(235, 235, 235));
    p.setPen(Qt::white);
    p.drawText(QRect(100, 100, 320, 40), Qt::AlignCenter, "shared region");
    p.drawImage(0, 0, mask.MaskBitmap);
    p.end();
    desktop.copy(QRect(40, 40, 440, 360)).save(QString::fromUtf8(dir) + "/screen-mask.png");
  }
}

TEST_F(MaskFixture, FollowsTheCaptureFormsState) {
  const struct {
    Qt::WindowState state;
    bool shown;
  } states[] = {{Qt::WindowMinimized, false}, {Qt::WindowNoState, true}, {Qt::WindowMaximized, false},
                {Qt::WindowNoState, true}};
  // Neighbouring entries expect opposite results, so each step has to cause a real change. The
  // wait allows for state changes that arrive through the event loop.
  for (const auto& s : states) {
    capture.setWindowState(s.state);
    EXPECT_TRUE(standin::LoopUntil([&] { return mask.isVisible() == s.shown; })) << s.state;
  }
  capture.hide();
  // No wait is needed here: Qt sends the hide and show events within the calls, so the filter has
  // already run.
  EXPECT_FALSE(mask.isVisible());
  capture.show();
  EXPECT_TRUE(mask.isVisible());
  mask.SetMaskVisible(false);
  EXPECT_FALSE(mask.isVisible());
}

TEST_F(MaskFixture, FrameColourChangesNothingVisible) {
  const QImage before = mask.MaskBitmap;
  mask.SetFrameColor(0x0000FF);
  // The move makes the event filter run FollowFrame, which would repaint the bitmap if the colour
  // had marked it dirty.
  capture.move(120, 80);
  EXPECT_EQ(mask.MaskBitmap, before);
}
