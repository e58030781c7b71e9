#include <gtest/gtest.h>

#include "media/ScaleBitmap.h"

using namespace vizu;

namespace {

// Blue, green and red differ per pixel, so every window's average shows.
TBitmap24 Pattern(int32_t w, int32_t h) {
  TBitmap24 b;
  b.SetSize(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = b.Row(y) + 3 * x;
      p[0] = static_cast<uint8_t>(x * 7 + y);
      p[1] = static_cast<uint8_t>(y * 5);
      p[2] = static_cast<uint8_t>((x ^ y) & 0xFF);
    }
  return b;
}

}  // namespace

TEST(ScaleBitmap, StepsAndResultSizesForTheTileSizes) {
  struct TCase {
    int32_t tileW, tileH;
    int32_t step, dstW, dstH;
  };
  const TCase cases[] = {
      {160, 120, 36, 160, 120},  // halves: 2 x 2 windows
      {640, 480, 0, 640, 480},   // grows: no pass, the painter stretches
      {320, 240, 18, 320, 240},  // the even part of a 321-wide tile: 1:1
      {1, 240, 0, 320, 240},     // narrower than 2: the picture as it is
      {100, 75, 58, 98, 74},     // odd ratio: cut down to even sizes
      {100, 200, 58, 98, 74},    // the tighter side decides
  };
  const TBitmap24 src = Pattern(320, 240);
  for (const TCase& c : cases) {
    TBitmap24 dst;
    TBmpScaleInfo info;
    info.DstW = c.tileW;
    info.DstH = c.tileH;
    ScaleBitmap(src, dst, info);
    EXPECT_EQ(info.Step, c.step) << c.tileW << "x" << c.tileH;
    EXPECT_EQ(info.DstW, c.dstW) << c.tileW << "x" << c.tileH;
    EXPECT_EQ(info.DstH, c.dstH) << c.tileW << "x" << c.tileH;
    EXPECT_EQ(dst.Width, c.dstW);
    EXPECT_EQ(dst.Height, c.dstH);
  }
}

TEST(ScaleBitmap, EachPixelIsTheAverageOfItsWindow) {
  const TBitmap24 src = Pattern(320, 240);
  TBitmap24 half;
  TBmpScaleInfo info;
  info.DstW = 160;
  info.DstH = 120;
  ScaleBitmap(src, half, info);
  for (int32_t y = 0; y < 120; ++y)
    for (int32_t x = 0; x < 160; ++x)
      for (int c = 0; c < 3; ++c) {
        const int sum = src.Row(2 * y)[6 * x + c] + src.Row(2 * y)[6 * x + 3 + c] + src.Row(2 * y + 1)[6 * x + c] +
                        src.Row(2 * y + 1)[6 * x + 3 + c];
        ASSERT_EQ(half.Row(y)[3 * x + c], sum / 4) << x << "," << y << " channel " << c;
      }

  // 1:1 is a copy; a second frame of the same geometry reuses the tables.
  TBitmap24 same;
  TBmpScaleInfo one;
  one.DstW = 320;
  one.DstH = 240;
  ScaleBitmap(src, same, one);
  EXPECT_EQ(same.Bits, src.Bits);
  const std::vector<int32_t> starts = one.Starts;
  ScaleBitmap(Pattern(320, 240), same, one);
  EXPECT_EQ(one.Starts, starts);

  // An odd ratio on a flat picture stays flat: no window reaches past the picture.
  TBitmap24 flat;
  flat.SetSize(333, 201);
  std::fill(flat.Bits.begin(), flat.Bits.end(), 90);
  TBitmap24 small;
  TBmpScaleInfo odd;
  odd.DstW = 97;
  odd.DstH = 61;
  ScaleBitmap(flat, small, odd);
  for (int32_t y = 0; y < small.Height; ++y)
    for (int32_t x = 0; x < small.Width * 3; ++x) ASSERT_EQ(small.Row(y)[x], 90) << x / 3 << "," << y;
}
