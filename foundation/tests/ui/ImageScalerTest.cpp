/*
 * Checks a picture scaler that works with integer weights in sixteenths. BuildWeights makes one
 * table entry for each output pixel: the first and last source pixel, then a weight for each pixel
 * between them. ScaleToBitmap writes plain colours, while ScaleToPng and ScaleRectToPng also turn
 * whiteness into transparency. The tests cover the tables, clamping of sums outside 0 to 255, the
 * transparency, and targets or rectangles that must stay untouched.
 */
#include "foundation/ImageScaler.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

using vizu::TImageScaler;

QImage Uniform(int w, int h, QRgb color) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(color);
  return image;
}

// The fill is an unlikely colour, so a pixel that still has it was not written.
QImage Png(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(qRgba(1, 2, 3, 4));
  return image;
}

TEST(ImageScalerTest, WeightTablesOfTenAndSixToFour) {
  struct Case {
    int sourceWidth;
    std::vector<std::vector<int>> entries;  // first, last, then the weights
  };
  // Each weight but the last is the pixel's share of 16 rounded up, and the last takes what is
  // left. From 10 to 4 an output pixel covers 2.5 source pixels: a whole one is 6.4, so 7, and the
  // third gets 16 - 7 - 7 = 2. A first pixel that is only touched at its edge has weight 0.
  const Case cases[] = {
      {10, {{0, 2, 7, 7, 2}, {2, 4, 4, 7, 5}, {4, 7, 0, 7, 7, 2}, {7, 9, 4, 7, 5}}},
      {6, {{0, 1, 11, 5}, {1, 2, 6, 10}, {2, 4, 0, 11, 5}, {4, 5, 6, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sourceWidth);
    TImageScaler scaler;
    scaler.BuildWeights(c.sourceWidth, 4, 4);
    ASSERT_EQ(scaler.WeightEntryCount(), 4);
    for (size_t i = 0; i < c.entries.size(); ++i) {
      const std::vector<int>& entry = scaler.WeightEntry(static_cast<int>(i));
      // Only the used front part is compared, as an entry may be longer than its weights need.
      std::vector<int> head(entry.begin(), entry.begin() + static_cast<long>(c.entries[i].size()));
      EXPECT_EQ(head, c.entries[i]) << "entry " << i;
    }
  }
}

TEST(ImageScalerTest, ManySourcePixelsToOneGiveANegativeLastWeightWhoseSumsAreClamped) {
  for (int sourceWidth : {12, 9, 100}) {
    SCOPED_TRACE(sourceWidth);
    int destWidth = sourceWidth == 9 ? 6 : 4;
    TImageScaler scaler;
    scaler.BuildWeights(sourceWidth, destWidth, destWidth);
    bool negative = false;
    for (int i = 0; i < destWidth; ++i) {
      const std::vector<int>& e = scaler.WeightEntry(i);
      int count = e[1] - e[0] + 1;
      // Weights adding up to exactly 16 keep an even area at its own colour, even when one of them
      // is negative.
      EXPECT_EQ(std::accumulate(e.begin() + 2, e.begin() + 2 + count, 0), 16) << "entry " << i;
      for (int t = 0; t < count; ++t) negative = negative || e[static_cast<size_t>(t + 2)] < 0;
    }
    EXPECT_TRUE(negative);
  }
  // 100 pixels to 4: 24 weights of 1 and one of -8 an output pixel, across and down.
  // Where the negative weight meets white and the others black the sum is below 0:
  // black, not a wrapped value; the other way round it is above 255: white.
  TImageScaler scaler;
  // Each output pixel covers 25 source pixels with a share of 0.64, rounded up to 1. After 24 of
  // them the last weight is 16 - 24 = -8.
  scaler.BuildWeights(100, 4, 4);
  const std::vector<int>& e = scaler.WeightEntry(0);
  int negativeIndex = -1;
  for (int t = 0; t <= e[1] - e[0]; ++t)
    if (e[static_cast<size_t>(t + 2)] < 0) negativeIndex = e[0] + t;
  // Without a negative weight the index stays -1, and the loops below would draw outside the
  // picture.
  ASSERT_GE(negativeIndex, 0);
  for (bool row : {false, true})
    for (bool whiteAtNegative : {true, false}) {
      SCOPED_TRACE(testing::Message() << (row ? "row" : "column") << (whiteAtNegative ? ", white" : ", black"));
      QRgb odd = whiteAtNegative ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
      QImage source = Uniform(100, 100, whiteAtNegative ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
      // The odd line is one pixel thick, a row or a column, so that the negative weight is met in
      // one direction at a time.
      for (int i = 0; i < 100; ++i) source.setPixel(row ? i : negativeIndex, row ? negativeIndex : i, odd);
      QImage bitmap = Uniform(4, 4, qRgb(9, 9, 9));
      scaler.ScaleToBitmap(source, bitmap);
      // White under the weight -8 with black elsewhere gives -8 * 255 / 16, about -127, which must
      // become 0. Black there with white elsewhere gives 24 * 255 / 16, about 382, which must
      // become 255.
      EXPECT_EQ(bitmap.pixel(0, 0), whiteAtNegative ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
      QImage png = Png(4, 4);
      scaler.ScaleToPng(source, png);
      EXPECT_EQ(png.pixel(0, 0), whiteAtNegative ? qRgba(0, 0, 0, 255) : qRgba(255, 255, 255, 0));
    }
}

TEST(ImageScalerTest, WhiteBecomesTransparentAndColoursAreSeparatedFromWhite) {
  struct Case {
    QRgb source;
    QRgb expect;  // non-premultiplied, alpha included
  };
  // Alpha is 255 less the smallest channel, and the colour is what gives the source again when
  // laid over white. For 128, 128, 255 alpha is 127, red and green are 0 and blue is (255 - 128) *
  // 255 / 127 = 255. The almost white 254, 255, 254 is treated as white: alpha 0, with its colour
  // kept.
  const Case cases[] = {
      {qRgb(255, 255, 255), qRgba(255, 255, 255, 0)},
      {qRgb(254, 255, 254), qRgba(254, 255, 254, 0)},
      {qRgb(0, 0, 0), qRgba(0, 0, 0, 255)},
      {qRgb(128, 128, 255), qRgba(0, 0, 255, 127)},  // red 128, green 128, blue 255
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    TImageScaler scaler;
    QImage dest = Png(4, 4);
    scaler.ScaleToPng(Uniform(10, 10, c.source), dest);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(dest.pixel(x, y), c.expect) << x << "," << y;
  }
  // Too small, missing, or without an alpha channel: left as it was.
  TImageScaler scaler;
  QImage tiny = Png(3, 3), opaque = Uniform(4, 4, qRgb(9, 9, 9)), dest = Png(4, 4);
  scaler.ScaleToPng(Uniform(10, 10, qRgb(0, 0, 0)), tiny);
  scaler.ScaleToPng(QImage(), dest);
  scaler.ScaleToPng(Uniform(10, 10, qRgb(0, 0, 0)), opaque);
  EXPECT_EQ(tiny.pixel(1, 1), qRgba(1, 2, 3, 4));
  EXPECT_EQ(dest.pixel(1, 1), qRgba(1, 2, 3, 4));
  EXPECT_EQ(opaque.pixel(1, 1), qRgb(9, 9, 9));
}

TEST(ImageScalerTest, RectangleIsClippedToThePictureAndAnEmptyOneWritesNothing) {
  TImageScaler scaler;
  QImage source = Uniform(400, 200, qRgb(0, 0, 0));
  QImage dest = Png(200, 100);
  // The top, 60, is below the bottom, 40, so the rectangle is empty. The pixel checked lies
  // between the two edges and would show it if they were swapped.
  scaler.ScaleRectToPng(source, dest, vcl::Rect(50, 60, 1000, 40));
  EXPECT_EQ(dest.pixel(60, 50), qRgba(1, 2, 3, 4));
  // The rectangle is in the target's coordinates, not the source's, which is twice as large: pixel
  // 15 is written and 21 is not.
  scaler.ScaleRectToPng(source, dest, vcl::Rect(10, 10, 20, 20));
  EXPECT_EQ(dest.pixel(15, 15), qRgba(0, 0, 0, 255));
  EXPECT_EQ(dest.pixel(21, 15), qRgba(1, 2, 3, 4));
  // An oversized rectangle is cut to the target's 200 by 100, so both outer corners are written.
  scaler.ScaleRectToPng(source, dest, vcl::Rect(-5, -5, 1000, 1000));
  EXPECT_EQ(dest.pixel(0, 0), qRgba(0, 0, 0, 255));
  EXPECT_EQ(dest.pixel(199, 99), qRgba(0, 0, 0, 255));
}

}  // namespace
