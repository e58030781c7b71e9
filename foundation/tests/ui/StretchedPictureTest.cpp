#include "foundation/StretchedPicture.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/VekScrollbar.h"
#include "vcl/Forms.h"

namespace {

using vizu::PaintStretchedPicture;

const QRgb kStart[] = {qRgb(200, 0, 0), qRgb(180, 0, 0), qRgb(160, 0, 0)};
const QRgb kFirstHalf = qRgb(0, 0, 255);
const QRgb kSecondHalf = qRgb(0, 255, 0);
const QRgb kEnd[] = {qRgb(0, 0, 100), qRgb(0, 0, 60)};
const QRgb kBlank = qRgb(255, 255, 255);

// A picture `thickness` across and `length` along the axis: its first rows (columns)
// in the kStart colours, its last in the kEnd colours, the rest two halves, so that a
// shifted or scaled end and a middle drawn at the wrong place both show.
QImage Strip(int thickness, int length, int endA, int endB, bool vertical) {
  QImage image(vertical ? thickness : length, vertical ? length : thickness, QImage::Format_RGB32);
  const int middleEnd = length - endA;
  for (int along = 0; along < length; ++along) {
    QRgb c = along < endB ? kStart[along]
             : along >= middleEnd ? kEnd[along - middleEnd]
             : along < (endB + middleEnd) / 2 ? kFirstHalf
                                              : kSecondHalf;
    for (int across = 0; across < thickness; ++across) image.setPixel(vertical ? across : along, vertical ? along : across, c);
  }
  return image;
}

QRgb At(const vcl::TBitmap& bitmap, int along, bool vertical, int across = 1) {
  return bitmap.Image().pixel(vertical ? across : along, vertical ? along : across) | 0xFF000000u;
}

class StretchedPictureTest : public ::testing::Test {
 protected:
  void SetUp() override { vcl::Application().Initialize(); }
};

TEST_F(StretchedPictureTest, EndsStayUnscaledAndTheMiddleFillsTheRest) {
  struct Case {
    bool vertical;
    int endA, endB;
  };
  const Case cases[] = {{true, 2, 3}, {false, 2, 3}, {true, 0, 3}, {false, 2, 0}, {true, 0, 0}, {false, 0, 0}};
  const int thickness = 3, pictureLength = 15, boxLength = 47;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "vertical " << c.vertical << " ends " << c.endA << "/" << c.endB);
    vcl::TPicture picture;
    picture.Assign(Strip(thickness, pictureLength, c.endA, c.endB, c.vertical));
    QWidget box;
    box.resize(c.vertical ? QSize(thickness, boxLength) : QSize(boxLength, thickness));
    vcl::TBitmap canvas(box.width(), box.height());
    PaintStretchedPicture(canvas.Canvas(), box, picture, c.endA, c.endB, c.vertical);

    for (int i = 0; i < c.endB; ++i) EXPECT_EQ(At(canvas, i, c.vertical), kStart[i]) << "start " << i;
    for (int i = 0; i < c.endA; ++i)
      EXPECT_EQ(At(canvas, boxLength - c.endA + i, c.vertical), kEnd[i]) << "end " << i;
    // The middle spans from EndB to the box's end minus EndA, its halves in order.
    const int middleFrom = c.endB, middleTo = boxLength - c.endA;
    const int quarter = (middleTo - middleFrom) / 4;
    EXPECT_EQ(At(canvas, middleFrom, c.vertical), kFirstHalf);
    EXPECT_EQ(At(canvas, middleFrom + quarter, c.vertical), kFirstHalf);
    EXPECT_EQ(At(canvas, middleTo - 1 - quarter, c.vertical), kSecondHalf);
    EXPECT_EQ(At(canvas, middleTo - 1, c.vertical), kSecondHalf);
    // Across the axis the whole thickness is drawn.
    EXPECT_EQ(At(canvas, middleTo - 1, c.vertical, 0), kSecondHalf);
    EXPECT_EQ(At(canvas, middleTo - 1, c.vertical, thickness - 1), kSecondHalf);
  }
}

TEST_F(StretchedPictureTest, ABoxOfAnotherThicknessTakesThePicturesAndIsDrawnNextTime) {
  for (bool vertical : {true, false}) {
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    vcl::TPicture picture;
    picture.Assign(Strip(3, 15, 2, 3, vertical));
    QWidget box;
    box.resize(vertical ? QSize(8, 40) : QSize(40, 8));
    vcl::TBitmap canvas(8, 40);
    if (!vertical) canvas.SetSize(40, 8);
    PaintStretchedPicture(canvas.Canvas(), box, picture, 2, 3, vertical);
    EXPECT_EQ(box.size(), vertical ? QSize(3, 40) : QSize(40, 3));
    EXPECT_EQ(At(canvas, 0, vertical), kBlank);  // nothing drawn this time
    PaintStretchedPicture(canvas.Canvas(), box, picture, 2, 3, vertical);
    EXPECT_EQ(At(canvas, 0, vertical), kStart[0]);
  }
}

TEST_F(StretchedPictureTest, AScrollTrackIsRebuiltOnlyWhenTheBarChangesLength) {
  for (bool vertical : {true, false}) {
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    QWidget parent;
    vizu::TVekScrollbar bar(&parent);
    bar.SetKind(vertical ? vizu::sbVertical : vizu::sbHorizontal);
    // Arrows 16 along the axis, 12 across it.
    QImage arrow(vertical ? 12 : 16, vertical ? 16 : 12, QImage::Format_RGB32);
    arrow.fill(Qt::black);
    vcl::TPicture arrowPicture;
    arrowPicture.Assign(arrow);
    bar.SetPictureArrowUp(arrowPicture);
    bar.SetPictureArrowDn(arrowPicture);
    bar.Paint();

    // A template whose ends are the track's 20-pixel ends.
    QImage shape(vertical ? 12 : 60, vertical ? 60 : 12, QImage::Format_RGB32);
    for (int along = 0; along < 60; ++along) {
      QRgb c = along < 20 ? qRgb(along * 10, 0, 0) : along >= 40 ? qRgb(0, 0, (along - 40) * 10) : kSecondHalf;
      for (int across = 0; across < 12; ++across)
        shape.setPixel(vertical ? across : along, vertical ? along : across, c);
    }
    vcl::TImage trackTemplate(&parent);
    vcl::TPicture shapePicture;
    shapePicture.Assign(shape);
    trackTemplate.SetPicture(shapePicture);

    ASSERT_TRUE(vizu::SetScrollTrackLength(bar, trackTemplate, 300, vertical));
    EXPECT_EQ(vertical ? bar.height() : bar.width(), 300);
    const vcl::TPicture& track = bar.PictureScroll();
    ASSERT_EQ(vertical ? track.Height() : track.Width(), 300 - 2 * 16);
    EXPECT_EQ(vertical ? track.Width() : track.Height(), 12);
    EXPECT_EQ(trackTemplate.size(), QSize(track.Width(), track.Height()));
    const int length = 300 - 2 * 16;
    for (int i : {0, 19}) EXPECT_EQ(At(track, i, vertical), qRgb(i * 10, 0, 0)) << "start " << i;
    for (int i : {0, 19}) EXPECT_EQ(At(track, length - 20 + i, vertical), qRgb(0, 0, i * 10)) << "end " << i;
    EXPECT_EQ(At(track, length / 2, vertical), kSecondHalf);

    // The same length again keeps the track picture, even from another template.
    const QImage before = track.Image();
    trackTemplate.SetPicture(arrowPicture);
    EXPECT_FALSE(vizu::SetScrollTrackLength(bar, trackTemplate, 300, vertical));
    EXPECT_EQ(bar.PictureScroll().Image(), before);
    // Arrows that fill the length leave no track.
    EXPECT_FALSE(vizu::SetScrollTrackLength(bar, trackTemplate, 32, vertical));
  }
}

TEST_F(StretchedPictureTest, ASkinKeepsItsEndColumnsAndSpreadsTheMiddleOnesOverTheRest) {
  // Every column of the skin its own colour, so each drawn column tells where it came from.
  QImage skin(200, 4, QImage::Format_RGB32);
  for (int x = 0; x < 200; ++x)
    for (int y = 0; y < 4; ++y) skin.setPixel(x, y, qRgb(x, 255 - x, 7));
  vcl::TPicture picture;
  picture.Assign(skin);
  QWidget box;
  box.resize(500, 4);
  vcl::TBitmap canvas(500, 4);
  vizu::DrawThreeSlice(canvas.Canvas(), box, picture, false, 180, 6);
  auto source = [&](int x) { return qRed(canvas.Image().pixel(x, 2)); };
  for (int x = 0; x < 180; ++x) ASSERT_EQ(source(x), x) << "start column " << x;
  for (int i = 0; i < 6; ++i) ASSERT_EQ(source(494 + i), 194 + i) << "end column " << i;
  // The 14 middle columns fill the 314 between, in order, each about 22 wide.
  std::vector<int> widths(14, 0);
  int previous = 180;
  for (int x = 180; x < 494; ++x) {
    const int from = source(x);
    ASSERT_GE(from, previous) << x;
    ASSERT_LT(from, 194) << x;
    previous = from;
    ++widths[from - 180];
  }
  for (int w : widths) EXPECT_NEAR(w, 314 / 14, 1);
}

}  // namespace
