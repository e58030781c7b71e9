#include "classui/ChatPaint.h"

#include <gtest/gtest.h>

#include "vcl/Forms.h"

using namespace vizu;

namespace {

class ChatPaintTest : public ::testing::Test {
 protected:
  void SetUp() override { vcl::Application().Initialize(); }
};

// Colour and alpha apart, whatever form the picture keeps them in.
QRgb At(const vcl::TPicture& picture, int x, int y) {
  return picture.Image().convertToFormat(QImage::Format_ARGB32).pixel(x, y);
}

TEST_F(ChatPaintTest, AlphaIsTheOpacityInsideTheRoundedBoxAndNothingInTheCutCorners) {
  vcl::TPicture square, rounded;
  DrawButtonFace("", 40, 16, vcl::clWhite, 255, "Microsoft YaHei UI", 8, vcl::RGB(7, 170, 131), 0, square, false, false);
  ASSERT_EQ(square.Width(), 40);
  ASSERT_EQ(square.Height(), 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(qAlpha(At(square, x, y)), 255) << x << "," << y;

  DrawButtonFace("", 40, 16, vcl::clWhite, 200, "Microsoft YaHei UI", 8, vcl::clRed, 6, rounded, false, true);
  for (QPoint corner : {QPoint(0, 0), QPoint(39, 0), QPoint(0, 15), QPoint(39, 15)})
    EXPECT_EQ(qAlpha(At(rounded, corner.x(), corner.y())), 0) << corner.x() << "," << corner.y();
  EXPECT_EQ(qAlpha(At(rounded, 20, 8)), 200);
  // The border is drawn in the text colour; without Border the edge is the ground.
  EXPECT_EQ(At(rounded, 20, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(At(square, 20, 0) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(ChatPaintTest, TheUnderlineRunsUnderTheFaceBetweenItsCorners) {
  vcl::TPicture face;
  const vcl::TColor green = vcl::RGB(7, 170, 131);
  DrawButtonFace("", 80, 20, vcl::clWhite, 255, "Microsoft YaHei UI", 8, green, 0, face, true, false);
  EXPECT_EQ(At(face, 0, 19) & 0xFFFFFF, vcl::ToQColor(green).rgb() & 0xFFFFFF);
  EXPECT_EQ(At(face, 78, 19) & 0xFFFFFF, vcl::ToQColor(green).rgb() & 0xFFFFFF);
  EXPECT_EQ(At(face, 40, 18) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(ChatPaintTest, ALabelTooWideShrinksUntilItFitsOrReachesThreePoints) {
  // A stand-in measure: ten characters, each as wide as the size in points.
  auto tenCharacters = [](int size) { return 10 * size; };
  EXPECT_EQ(FitButtonFontSize(80, 8, tenCharacters), 7);   // 80 > 76, 70 fits
  EXPECT_EQ(FitButtonFontSize(200, 8, tenCharacters), 8);  // fits as given
  EXPECT_EQ(FitButtonFontSize(20, 8, tenCharacters), 3);   // never fits: stops at 3

  // The real face: a long caption is drawn smaller and stays inside the face.
  vcl::TPicture face;
  DrawButtonFace("\xC7\xEB\xCB\xFB\xC9\xCF\xCC\xA8\xC7\xEB\xCB\xFB\xC9\xCF\xCC\xA8", 80, 20, vcl::clWhite, 255,
                 "Microsoft YaHei UI", 8, vcl::clBlack, 0, face, false, false);
  int inkLeft = 80, inkRight = -1;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 80; ++x)
      if (qGray(At(face, x, y)) < 128) inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x);
  ASSERT_GE(inkRight, 0) << "no caption drawn";
  EXPECT_GE(inkLeft, 1);
  EXPECT_LE(inkRight, 78);
}

}  // namespace
