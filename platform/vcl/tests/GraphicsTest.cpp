/*
 * Checks colours, font substitution, text, shapes and picture files by reading back real results:
 * resolved font families, measured extents and single pixels. The drawing tests paint through a
 * bitmap's canvas and then ask for its image, which ends the painter so that the pixels can be
 * compared. The font tests need the substitute fonts installed on the machine.
 */
#include "vcl/Graphics.h"

#include <QFontInfo>
#include <gtest/gtest.h>

#include <cstdlib>

#include "rtl/Gbk.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"

namespace {

class GraphicsTest : public ::testing::Test {
 protected:
  // Fonts and widgets need a Qt application. Initialize makes one only when the process has none,
  // so it can run before each test.
  void SetUp() override { vcl::Application().Initialize(); }
};

TEST(ColorTest, SystemNumbersAreBlueGreenRed) {
  struct Case {
    vcl::TColor color;
    int r, g, b;
  };
  // The decimal values are plain hexadecimal ones: 16711680 is 0xFF0000, which is blue because red
  // is the lowest byte, and 8421504 is 0x808080, a middle grey.
  for (const Case& c : {Case{16711680, 0, 0, 255}, Case{255, 255, 0, 0}, Case{0x00FF00, 0, 255, 0},
                        Case{8421504, 128, 128, 128}, Case{0x123456, 0x56, 0x34, 0x12},
                        Case{vcl::clBtnFace, 240, 240, 240}, Case{vcl::clWindowText, 0, 0, 0}}) {
    SCOPED_TRACE(c.color);
    EXPECT_EQ(vcl::ToQColor(c.color), QColor(c.r, c.g, c.b));
    // FromQColor gives plain RGB and cannot bring back a system number, so the sign test leaves
    // those out.
    if (c.color >= 0) {
      EXPECT_EQ(vcl::FromQColor(QColor(c.r, c.g, c.b)), c.color);
    }
  }
}

TEST_F(GraphicsTest, SystemFaceNamesAreSubstitutedByInstalledFonts) {
  struct Case {
    std::string face;
    const char* family;
  };
  // The lower-case "simhei" checks that case is ignored, and the GBK names check that the table is
  // matched in the program's own encoding.
  for (const Case& c : {Case{"SimSun", "WenQuanYi Micro Hei"}, Case{"simhei", "WenQuanYi Micro Hei"},
                        Case{rtl::Gbk("宋体"), "WenQuanYi Micro Hei"}, Case{rtl::Gbk("楷体_GB2312"), "WenQuanYi Micro Hei"},
                        Case{rtl::Gbk("仿宋"), "WenQuanYi Micro Hei"}, Case{"Times New Roman", "Liberation Serif"},
                        Case{"Arial", "Liberation Sans"}}) {
    SCOPED_TRACE(c.face);
    vcl::TFont font;
    font.Name = c.face;
    // The family really resolves: the font is installed, not only named.
    EXPECT_EQ(QFontInfo(font.ToQFont()).family(), QString::fromLatin1(c.family));
  }
  // A name outside the table must pass through unchanged.
  EXPECT_EQ(vcl::SubstituteFaceName("Some Face"), QStringLiteral("Some Face"));
}

TEST_F(GraphicsTest, ChineseTextIsMeasuredAndDrawnInTheSubstitutedFace) {
  vcl::TBitmap bmp(300, 60);
  vcl::TCanvas& c = bmp.Canvas();
  c.Font.Name = rtl::Gbk("宋体");
  c.Font.SetSize(12);
  c.Font.Charset = vcl::GB2312_CHARSET;
  c.Font.Color = vcl::clBlack;
  vcl::TSize latin = c.TextExtent("abcd");
  vcl::TSize chinese = c.TextExtent(rtl::Gbk("中文汉字"));
  ASSERT_GT(latin.cx, 0);
  ASSERT_GT(latin.cy, 0);
  EXPECT_EQ(chinese.cy, latin.cy);
  // Both texts have four characters, and a Chinese one is about twice as wide as a Latin one, so
  // the ratio should lie near 2.
  double ratio = double(chinese.cx) / latin.cx;
  EXPECT_GT(ratio, 1.5);
  EXPECT_LT(ratio, 2.5);

  // A clear brush leaves the background alone, so the dark pixels counted below come from the
  // glyphs.
  c.Brush.Style = vcl::bsClear;
  c.TextOut(10, 5, rtl::Gbk("中文汉字"));
  EXPECT_EQ(c.PenPos.X, 10 + chinese.cx);
  const QImage& img = bmp.Image();
  int inside = 0, outside = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      // Light pixels are background or the faint edges of glyphs; only the dark ones count as ink.
      if (qGray(img.pixel(x, y)) > 128) continue;
      bool in = x >= 10 && x < 10 + chinese.cx && y >= 5 && y < 5 + chinese.cy;
      (in ? inside : outside)++;
    }
  // Enough ink proves that something was drawn, and none outside proves that the measured extent
  // holds the whole text.
  EXPECT_GT(inside, 50);
  EXPECT_EQ(outside, 0);
}

TEST_F(GraphicsTest, RectangleCoversRightAndBottomExclusive) {
  vcl::TBitmap bmp(10, 10);
  vcl::TCanvas& c = bmp.Canvas();
  c.Pen.Color = vcl::clBlack;
  c.Brush.Color = vcl::clRed;
  c.Rectangle(2, 2, 6, 6);
  c.Brush.Color = vcl::clBlue;
  c.FillRect(vcl::Rect(7, 7, 9, 9));
  const QImage& img = bmp.Image();
  EXPECT_EQ(img.pixelColor(2, 2), QColor(Qt::black));
  EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::black));
  EXPECT_EQ(img.pixelColor(3, 4), QColor(Qt::red));
  // The rectangle's last black pixel is 5, so 6 still shows the white background.
  EXPECT_EQ(img.pixelColor(6, 6), QColor(Qt::white));
  // FillRect from 7 to 9 covers pixels 7 and 8, which leaves 9 white.
  EXPECT_EQ(img.pixelColor(8, 8), QColor(Qt::blue));
  EXPECT_EQ(img.pixelColor(9, 9), QColor(Qt::white));
}

// What a paint box's own painting wrote is read back by its words where it shows; what
// was written outside it is drawn over at the next paint, so it is not.
TEST_F(GraphicsTest, APaintBoxKnowsTheTextsItsPaintingDrew) {
  vcl::TPaintBox box;
  box.resize(200, 60);
  // The box draws through its own canvas, with text in GBK; the recorded words are compared as Qt
  // strings.
  box.OnPaint = [&box](QObject*) {
    vcl::TCanvas& c = box.Canvas();
    c.TextOut(10, 5, rtl::Gbk("开始聊天"));
    c.TextOut(10, 30, "row two");
  };
  // Written outside OnPaint, so it must not appear in the list, neither now nor after the paint.
  box.Canvas().TextOut(0, 0, "written before the paint");
  EXPECT_TRUE(box.DrawnTexts().empty());
  box.grab();  // one paint
  ASSERT_EQ(box.DrawnTexts().size(), 2u);
  EXPECT_EQ(box.DrawnTexts()[0].Text, QString::fromUtf8("开始聊天"));
  EXPECT_EQ(box.DrawnTexts()[0].At.topLeft(), QPoint(10, 5));
  EXPECT_GT(box.DrawnTexts()[0].At.width(), 0);
  EXPECT_EQ(box.DrawnTexts()[1].Text, QStringLiteral("row two"));
  // The list has to start afresh at each paint, or it would hold four texts here.
  box.grab();  // painted again: the same texts, not twice
  EXPECT_EQ(box.DrawnTexts().size(), 2u);
}

// The picture is one flat colour, so a single pixel in the middle can stand for the whole after
// each format.
TEST_F(GraphicsTest, PicturesRoundTripThroughBmpPngAndJpeg) {
  vcl::TBitmap src(40, 30);
  src.Canvas().Brush.Color = vcl::RGB(200, 40, 40);
  src.Canvas().FillRect(vcl::Rect(0, 0, 40, 30));
  std::string dir = ::testing::TempDir();
  for (const char* name : {"pic.bmp", "pic.png", "pic.jpg"}) {
    SCOPED_TRACE(name);
    std::string path = dir + name;
    ASSERT_TRUE(src.SaveToFile(path));
    vcl::TPicture back;
    ASSERT_TRUE(back.LoadFromFile(path));
    EXPECT_EQ(back.Width(), 40);
    EXPECT_EQ(back.Height(), 30);
    // A copy taken before the pixels were wanted and drawn on leaves the loaded one as it was.
    vcl::TPicture copy = back;
    // Drawing on the copy must give it pixels of its own; if they were still shared, back would
    // turn blue too and fail the check below.
    copy.Canvas().Brush.Color = vcl::RGB(0, 0, 255);
    copy.Canvas().FillRect(vcl::Rect(0, 0, 40, 30));
    EXPECT_EQ(copy.Image().pixelColor(20, 15), QColor(0, 0, 255));
    QColor mid = back.Image().pixelColor(20, 15);
    // JPEG loses a little colour, so the three channel differences may add up to 12.
    EXPECT_LE(std::abs(mid.red() - 200) + std::abs(mid.green() - 40) + std::abs(mid.blue() - 40), 12);
    // Drawing a loaded picture puts its pixels on the canvas, stretched as asked.
    vcl::TBitmap target(80, 60);
    target.Canvas().StretchDraw(vcl::Rect(0, 0, 80, 60), back);
    // Stretching 40 x 30 to 80 x 60 doubles both sides, so the last target pixel (79, 59) comes
    // from the last source pixel (39, 29).
    EXPECT_EQ(target.Image().pixelColor(79, 59), back.Image().pixelColor(39, 29));
  }
  vcl::TPicture missing;
  EXPECT_FALSE(missing.LoadFromFile(dir + "no-such-picture.png"));
  // A failed load must leave a new picture empty.
  EXPECT_TRUE(missing.Empty());
}

}  // namespace
