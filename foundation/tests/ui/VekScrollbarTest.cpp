/*
 * Checks a scrollbar, a slider made of pictures and a paint box by pressing and dragging at fixed
 * pixels and comparing position, thumb place and drawn colours with worked values. The plain bar
 * is 120 long with a 20-pixel arrow at each end, which leaves a track from 20 to 100, and much of
 * the arithmetic rests on that. The slider has separate fill and thumb widgets, so its tests send
 * events to those as well as to the slider. Drags need a press, then a move, then a release,
 * because the bars ignore moves that follow no press.
 */
#include "foundation/VekScrollbar.h"

#include <QCursor>
#include <QEnterEvent>
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "UiTestSupport.h"
#include "rtl/Services.h"
#include "testing/ManualServices.h"
#include "vcl/Forms.h"

namespace {

using vizu::TVekImageScrollbar;
using vizu::TVekScrollbar;

class VekScrollbarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::Application().Initialize();
    parent_ = std::make_unique<QWidget>();
  }
  std::unique_ptr<QWidget> parent_;
};

TEST_F(VekScrollbarTest, WithoutPicturesItIs120By20AndAClickSeeks) {
  TVekScrollbar bar(parent_.get());
  parent_->show();
  EXPECT_EQ(bar.size(), QSize(120, 20));
  EXPECT_EQ(bar.ArrowLength(), 20);
  EXPECT_EQ(bar.TrackEnd(), 100);
  EXPECT_EQ(bar.Min(), 0);
  EXPECT_EQ(bar.Max(), 100);
  EXPECT_EQ(bar.LargeChange(), 10);
  EXPECT_EQ(bar.SmallChange(), 1);
  bar.SetMax(200);
  uitest::Press(&bar, {60, 10});
  // 60 * 200 / 100 = 120: the result fits a pixel counted from the edge of the bar and divided by
  // TrackEnd. Counting from the start of the 80-pixel track would give 100.
  EXPECT_EQ(bar.Position(), 120);
  // A play progress bar counts bytes of audio: pixels times the range pass 32 bits.
  bar.SetMax(100000000);
  // 60 * 100000000 is 6000000000, more than 32 bits hold, so the product has to be formed in a
  // wider type before it is divided.
  uitest::Press(&bar, {60, 10});
  EXPECT_EQ(bar.Position(), 60000000);
  bar.SetPosition(50000000);
  EXPECT_EQ(bar.ThumbPos(), 20 + 40);  // half of the 80-pixel track
}

TEST_F(VekScrollbarTest, ThePanesBareBarKeepsATwentyPixelThumbThatDragsWhereTheProgramsSeeks) {
  struct Case {
    vizu::TVekGeneration generation;
    int thumb;
    int positionAfterPress;  // a press on the middle of the track
  };
  for (const Case& c : {Case{vizu::TVekGeneration::Program, 0, 60}, Case{vizu::TVekGeneration::Pane, 20, 50}}) {
    SCOPED_TRACE(int(c.generation));
    TVekScrollbar bar(parent_.get(), c.generation);
    bar.SetKind(vizu::sbVertical);
    bar.SetPosition(50);
    EXPECT_EQ(bar.size(), QSize(20, 120));
    EXPECT_EQ(bar.ThumbLength(), c.thumb);
    // Half of the free track lies before the thumb: 20 + 80 / 2 = 60 with no thumb, 20 + 60 / 2 =
    // 50 with one of 20. The second covers 50..69, so the press at 60 hits it.
    EXPECT_EQ(bar.ThumbPos(), 20 + (80 - c.thumb) / 2);
    // The pane's press lands on its thumb: nothing moves until the thumb is dragged.
    uitest::Press(&bar, {10, 60});
    EXPECT_EQ(bar.Position(), c.positionAfterPress);
    uitest::Move(&bar, {10, 60 + 12});
    uitest::Release(&bar, {10, 60 + 12});
    if (c.generation == vizu::TVekGeneration::Pane) {
      // The thumb has 80 - 20 = 60 pixels to travel for a range of 100, so 12 pixels are worth 20
      // and the position becomes 70.
      EXPECT_EQ(bar.Position(), 50 + 12 * 100 / 60);
    }
  }
}

TEST_F(VekScrollbarTest, ThePanesFilledTrackIsDrawnLastUpToPMinusOnePixels) {
  parent_->setGeometry(100, 100, 300, 100);
  parent_->show();
  struct Case {
    vizu::TVekGeneration generation;
    bool enabled;
    int lastRed;   // the last column of the fill; -1: none
    int firstBlue;  // where the thumb shows
  };
  // Position 50 of 0..100 over an 80-pixel track with a 20-pixel thumb: P = 50.
  const Case cases[] = {{vizu::TVekGeneration::Program, true, 20 + 50 + 10 - 1 - 1, 50},
                        {vizu::TVekGeneration::Pane, true, 20 + 50 - 1 - 1, 20 + 50 - 1},
                        {vizu::TVekGeneration::Pane, false, -1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.generation) * 10 + c.enabled);
    TVekScrollbar bar(parent_.get(), c.generation);
    vcl::TPicture fill(80, 20), thumb(20, 20);
    fill.Canvas().Brush.Color = vcl::clRed;
    fill.Canvas().FillRect(vcl::Rect(0, 0, 80, 20));
    thumb.Canvas().Brush.Color = vcl::clBlue;
    thumb.Canvas().FillRect(vcl::Rect(0, 0, 20, 20));
    bar.SetPictureScroll(vcl::TPicture(80, 20));
    bar.SetPictureScrollC(fill);
    bar.SetPictureBar(thumb);
    bar.SetPosition(50);
    bar.SetEnabled(c.enabled);
    bar.show();
    int paints = 0;
    bar.OnPaint = [&](QObject*) { ++paints; };
    const QImage shown = bar.grab().toImage();
    EXPECT_GT(paints, 0);
    ASSERT_EQ(bar.ThumbPos(), 50);
    // A disabled pane bar shows neither fill nor thumb, so both colours must be missing at places
    // they would otherwise cover.
    if (c.lastRed < 0) {
      EXPECT_NE(shown.pixelColor(30, 10), QColor(Qt::red));
      EXPECT_NE(shown.pixelColor(55, 10), QColor(Qt::blue));
      continue;
    }
    EXPECT_EQ(shown.pixelColor(20, 10), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(c.lastRed, 10), QColor(Qt::red));
    EXPECT_NE(shown.pixelColor(c.lastRed + 1, 10), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(c.firstBlue, 10), QColor(Qt::blue));
  }
}

TEST_F(VekScrollbarTest, EveryChangeIsReportedOnceAndMaxBelowMinIsIgnored) {
  TVekScrollbar bar(parent_.get());
  int changes = 0;
  bar.OnChange = [&](QObject*) { ++changes; };
  struct Step {
    int position, max, min;
    int expectPosition, expectMax, expectMin, expectChanges;
  };
  // The steps run on the same bar, each starting from what the one before left behind. Only the
  // change counter is reset. SetParams takes the maximum before the minimum.
  const Step steps[] = {
      {150, 100, 0, 100, 100, 0, 1},  // clamped into the range
      {100, 100, 0, 100, 100, 0, 0},  // nothing changes
      {100, 40, 10, 40, 40, 10, 1},   // the range moves the position: still once
      {20, 60, 10, 20, 60, 10, 1},
      {20, 80, 10, 20, 80, 10, 1},    // only the range
      {20, 5, 10, 20, 80, 10, 0},     // max below min
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.position * 10000 + s.max * 100 + s.min);
    changes = 0;
    bar.SetParams(s.position, s.max, s.min);
    EXPECT_EQ(bar.Position(), s.expectPosition);
    EXPECT_EQ(bar.Max(), s.expectMax);
    EXPECT_EQ(bar.Min(), s.expectMin);
    EXPECT_EQ(changes, s.expectChanges);
  }
}

TEST_F(VekScrollbarTest, RangesAsWideAsIntStayInPlace) {
  // Positions, thumbs and steps over a range whose width passes int: nothing wraps.
  TVekScrollbar bar(parent_.get());
  bar.SetPictureBar(vcl::TPicture(10, 20));
  parent_->show();
  bar.SetParams(0, INT_MAX, INT_MIN);
  EXPECT_EQ(bar.ThumbPos(), 20 + (80 - 10) / 2);  // half way along the track
  bar.SetPosition(INT_MAX - 1);
  // The position is one short of the maximum, which gives a little under 70 pixels of travel. The
  // fraction is dropped, so the thumb stands at 20 + 69 = 89.
  EXPECT_EQ(bar.ThumbPos(), 20 + 80 - 10 - 1);
  bar.SetSmallChange(10);
  uitest::Press(&bar, {110, 10});  // the second arrow
  // Adding 10 to INT_MAX - 1 would pass the end of int, so the step has to be limited before it is
  // stored.
  EXPECT_EQ(bar.Position(), INT_MAX);
  uitest::Release(&bar, {110, 10});
  // Two pixels into the 10-pixel thumb, so the press takes hold of it and not of the track.
  int thumb = bar.ThumbPos() + 2;
  uitest::Press(&bar, {thumb, 10});
  uitest::Move(&bar, {thumb - 500, 10});
  EXPECT_EQ(bar.Position(), INT_MIN);
  uitest::Release(&bar, {thumb - 500, 10});

  TVekImageScrollbar slider(parent_.get());
  slider.SetPicture(vcl::TPicture(100, 16));
  slider.SetPictureScrollC(vcl::TPicture(100, 16));
  slider.SetPictureBar(vcl::TPicture(12, 12));
  slider.SetParams(INT_MAX - 2, INT_MAX, INT_MIN);
  slider.LargeChange = 10;
  // The fill comes out at its full 100 even two short of the maximum, where the exact share is
  // only just below 1.
  EXPECT_EQ(slider.FillImage()->width(), 100);
  // The event goes straight to the slider, so it counts as a press on the track even though the
  // fill is now 100 wide.
  uitest::Press(&slider, {99, 8});  // the track past the fill: a large step up
  EXPECT_EQ(slider.Position(), INT_MAX);
  uitest::Press(slider.ThumbImage(), {6, 6});
  uitest::Move(slider.ThumbImage(), {106, 6});
  EXPECT_EQ(slider.Position(), INT_MAX);
}

TEST_F(VekScrollbarTest, ArrowRepeatsUntilMinAndTheThumbDragsToTheTrackEnd) {
  rtl::TManualServices clock;
  TVekScrollbar bar(parent_.get());
  bar.SetPictureBar(vcl::TPicture(10, 20));
  bar.SetInterval(50);
  bar.SetPosition(3);
  uitest::Press(&bar, {5, 10});  // the first arrow
  EXPECT_EQ(bar.Position(), 2);
  clock.Advance(50);
  EXPECT_EQ(bar.Position(), 1);
  // Ten ticks fall in this time and the first already reaches 0. The others must not take the
  // position below the minimum.
  clock.Advance(500);
  EXPECT_EQ(bar.Position(), 0);
  uitest::Release(&bar, {5, 10});

  // A pointer moving over a bar that is not pressed raises nothing.
  int moves = 0;
  bar.OnMouseMove = [&](QObject*, Qt::KeyboardModifiers, int, int) { ++moves; };
  uitest::Move(&bar, {50, 10});
  EXPECT_EQ(moves, 0);

  // The thumb starts no timer and stops at the end of the track.
  int thumb = bar.ThumbPos() + 2;
  uitest::Press(&bar, {thumb, 10});
  uitest::Move(&bar, {thumb + 500, 10});
  // The drag goes far past the end, and the thumb stops with its far edge on the track end: 100 -
  // 10 = 90.
  EXPECT_EQ(bar.ThumbPos(), bar.TrackEnd() - bar.ThumbLength());
  EXPECT_EQ(bar.Position(), bar.Max());
  clock.Advance(500);
  EXPECT_EQ(bar.Position(), bar.Max());
  EXPECT_GT(moves, 0);
}

TEST_F(VekScrollbarTest, PictureSliderWithAnEmptyRangeKeepsItsThumbOnTheLeftEdge) {
  TVekImageScrollbar bar(parent_.get());
  bar.SetPicture(vcl::TPicture(100, 16));
  bar.SetPictureScrollC(vcl::TPicture(100, 16));
  bar.SetPictureBar(vcl::TPicture(12, 12));
  bar.move(30, 40);
  bar.SetParams(5, 5, 5);
  // Minimum and maximum are equal, so the fraction is set to 0 where a plain division would be by
  // zero.
  EXPECT_EQ(bar.Fraction(), 0.0f);
  EXPECT_EQ(bar.FillImage()->width(), 0);
  // The thumb is placed in the parent's coordinates, centred on the end of the fill: half its
  // width, 6, to the left of x 30, and (16 - 12) / 2 = 2 below y 40.
  EXPECT_EQ(bar.ThumbImage()->pos(), QPoint(30 - 6, 40 + 2));
  bar.SetParams(50, 100, 0);
  EXPECT_EQ(bar.FillImage()->width(), 50);
  EXPECT_EQ(bar.ThumbImage()->x(), 30 + 50 - 6);
}

TEST_F(VekScrollbarTest, PictureSliderPagesOnTrackAndFillAndFollowsTheThumb) {
  TVekImageScrollbar bar(parent_.get());
  bar.SetPicture(vcl::TPicture(100, 16));
  bar.SetPictureScrollC(vcl::TPicture(100, 16));
  bar.SetPictureBar(vcl::TPicture(12, 12));
  bar.SetParams(50, 100, 0);
  int changes = 0;
  bar.OnChange = [&](QObject*) { ++changes; };
  // The fill is 50 wide, so 80 lies beyond it and pages up by the default large change of 10. A
  // press on the fill pages down by the same amount.
  uitest::Press(&bar, {80, 8});  // the track past the fill
  EXPECT_EQ(bar.Position(), 60);
  uitest::Press(bar.FillImage(), {10, 8});
  EXPECT_EQ(bar.Position(), 50);
  // Ten pixels of thumb drag over a 100-pixel bar: 10 x 101 div 100.
  uitest::Press(bar.ThumbImage(), {6, 6});
  uitest::Move(bar.ThumbImage(), {16, 6});
  EXPECT_EQ(bar.Position(), 60);
  uitest::Release(bar.ThumbImage(), {16, 6});
  // The release ended the drag, so this move must change nothing and report nothing.
  uitest::Move(bar.ThumbImage(), {40, 6});
  EXPECT_EQ(bar.Position(), 60);
  // One report for each page step and one for the drag.
  EXPECT_EQ(changes, 3);
}

TEST_F(VekScrollbarTest, PaintBoxKeepsWhatIsDrawnOutsideItsPaintHandler) {
  parent_->setGeometry(100, 100, 200, 100);
  parent_->show();
  vizu::TVekPaintBox box(parent_.get());
  box.Color = vcl::clWhite;
  box.setGeometry(10, 10, 50, 40);
  box.show();
  vcl::TCanvas& c = box.Canvas();
  // Drawn before any paint event, and it must still be there after the box has painted and run its
  // handler.
  c.Brush.Color = vcl::clRed;
  c.FillRect(vcl::Rect(0, 0, 10, 10));
  box.OnPaint = [&](QObject*) {
    vcl::TCanvas& canvas = box.Canvas();
    canvas.Brush.Color = vcl::clBlue;
    canvas.FillRect(vcl::Rect(20, 20, 30, 30));
  };
  QImage shown = box.grab().toImage();
  EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::red));
  EXPECT_EQ(shown.pixelColor(25, 25), QColor(Qt::blue));
  // Neither drawing touched this pixel, so it shows the box's own Color.
  EXPECT_EQ(shown.pixelColor(40, 5), QColor(Qt::white));

  // Leaving onto a control that lies over the box raises nothing.
  int enters = 0, leaves = 0;
  box.OnMouseEnter = [&](QObject*) { ++enters; };
  box.OnMouseLeave = [&](QObject*) { ++leaves; };
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), box.mapToGlobal(QPointF(1, 1)));
  QApplication::sendEvent(&box, &enter);
  QEvent leave(QEvent::Leave);
  // The same leave event is sent twice and only the cursor differs. (20, 20) is still within the
  // box, so no leave is raised; the second place, (150, 80) in the parent, is outside its 50 by 40
  // area.
  QCursor::setPos(box.mapToGlobal(QPoint(20, 20)));
  QApplication::sendEvent(&box, &leave);
  EXPECT_EQ(leaves, 0);
  QCursor::setPos(parent_->mapToGlobal(QPoint(150, 80)));
  QApplication::sendEvent(&box, &leave);
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(leaves, 1);
}

}  // namespace
