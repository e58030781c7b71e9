// The page view on the program's widgets: the system's face names reach installed
// fonts and Chinese text always finds the CJK face, a lesson pane paints with the
// current sentence in the highlight colour, the recitation underline comes off
// again, a covered sentence shows its bar, and the wave chart box draws its data.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "../page/PageTestSupport.h"
#include "BookUiApp.h"
#include "book/LessonState.h"
#include "book/PageGeometry.h"
#include "book/PagePanes.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "book/WavChartBox.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "vcl/Controls.h"

using namespace vizu;
using vizu::uitest::App;
using namespace vizu::pagetest;

namespace {

int CountColor(const QImage& image, QRgb color, QRect area = {}) {
  if (area.isNull()) area = image.rect();
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF);
  return n;
}

// Pixels that are clearly coloured: red well above green and blue.
int CountReddish(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      n += c.red() > 150 && c.green() < 120 && c.blue() < 120;
    }
  return n;
}

// The English and the Chinese pane side by side on white paint boxes of the given
// height, arranged at zoom 100 % with both layers shown.
struct TTwoTextPanes {
  explicit TTwoTextPanes(int height) {
    english.Color = chinese.Color = vcl::clWhite;
    english.setGeometry(0, 0, 300, height);
    chinese.setGeometry(0, 0, 220, height);
    StudyState().ShowLayers = {1, 1, 0, 0};
    SetPageZoom(4);
    ArrangeTextPanes(chinesePane, englishPane, bar);
  }
  ~TTwoTextPanes() {
    PageViewState().TextPanes = {};
    PageViewState().TextScrollBar = nullptr;
  }
  QWidget frame;
  vcl::TPaintBox english{&frame}, chinese{&frame};
  TPaintBoxPane englishPane{english}, chinesePane{chinese};
  TFakeScrollBar bar;
};

}  // namespace

TEST(PagePanes, FacesAreSubstitutedAndChineseFindsTheCjkFace) {
  App();
  const QString cjk = vcl::SubstituteFaceName("SimSun");
  EXPECT_EQ(QFontInfo(QFont(cjk)).family(), cjk);  // installed
  for (const char* face : {"SimSun", "SimHei", "KaiTi_GB2312", "FangSong_GB2312", "LiSu", "YouYuan"}) {
    TPageFont font;
    font.Name = face;
    EXPECT_EQ(PageQFont(font).family(), cjk) << face;
  }
  TPageFont english;  // "Times New Roman" in the Chinese character set: the CJK face stands behind it
  EXPECT_EQ(PageQFont(english).families(), (QStringList{vcl::SubstituteFaceName("Times New Roman"), cjk}));
  english.Charset = 0;
  EXPECT_EQ(PageQFont(english).families().size(), 1);

  vcl::TBitmap bitmap(200, 40);
  TQtPageCanvas canvas([&bitmap]() -> vcl::TCanvas& { return bitmap.Canvas(); });
  canvas.Font.Height = 19;
  EXPECT_NEAR(canvas.TextHeight("x"), 19, 1);  // a positive height is the whole line
  const std::string hello = rtl::Gbk("你好");
  EXPECT_GT(canvas.TextWidth(hello), canvas.TextWidth("x") * 2);
  canvas.TextOut(0, 0, hello);
  EXPECT_GT(CountColor(bitmap.Image(), qRgb(0, 0, 0)), 20);  // glyphs, not boxes left blank
}

TEST(PagePanes, ALessonPanePaintsTheCurrentSentenceHighlighted) {
  App();
  TOpenLesson open(FlowingLesson({{3, 0, "Good morning, Anna.", rtl::Gbk("早上好，安娜。")},
                                  {4, 1, "Where are you going?", rtl::Gbk("你要去哪儿？")}}));
  ASSERT_TRUE(open.Opened());
  TTwoTextPanes panes(200);
  vcl::TPaintBox& english = panes.english;
  vcl::TPaintBox& chinese = panes.chinese;
  EXPECT_EQ(chinese.x(), 330);
  EXPECT_EQ(chinese.width(), 220);

  StudyState().CurSentencePos = 7000;
  PaintTextLayer(1);
  PaintTextLayer(2);
  const QImage en = english.Image().copy(), zh = chinese.Image().copy();
  EXPECT_GT(CountReddish(en), 30);  // "Where are you going?"
  EXPECT_GT(CountReddish(zh), 30);
  EXPECT_GT(CountColor(en, qRgb(0, 0, 0)), 30);  // the rest in black
  // The highlighted sentence is the second one: nothing red above its line.
  const TTextItem& second = *TextItem(1, 4);
  EXPECT_EQ(second.Start, 7000);
  int redAbove = 0;
  for (int y = 0; y < second.Top; ++y)
    for (int x = 0; x < en.width(); ++x) redAbove += en.pixelColor(x, y).red() > 150 && en.pixelColor(x, y).green() < 120;
  EXPECT_EQ(redAbove, 0);

  // The recitation underline is drawn inverting: a second call takes it off again.
  StudyState().StudyMode = 8;
  StudyState().PlayState = 1;
  const QImage before = english.Image().copy();
  HighlightSentenceText(7000, 0, 1);
  const QImage underlined = english.Image().copy();
  HighlightSentenceText(7000, 0, 1);
  const int row = second.Bottom - StudyState().LayerScrollY[0];
  EXPECT_NE(underlined.copy(0, row, 300, 1), before.copy(0, row, 300, 1));
  EXPECT_EQ(english.Image().copy(0, row, 300, 1), before.copy(0, row, 300, 1));
  StudyState().StudyMode = 0;
  StudyState().PlayState = 10;

  // A sentence not yet recited is covered by its bar.
  vcl::TBitmap page(300, 60);
  TQtPageCanvas canvas([&page]() -> vcl::TCanvas& { return page.Canvas(); });
  canvas.DrawCoverBar(TPageRect{20, 10, 220, 40}, 20, 10);
  const QImage covered = page.Image();
  EXPECT_LT(CountColor(covered, qRgb(255, 255, 255), QRect(30, 15, 180, 20)), 180 * 20 / 2);
  EXPECT_EQ(CountColor(covered, qRgb(255, 255, 255), QRect(0, 45, 300, 15)), 300 * 15);
}

// The default book the build makes carries no page picture with text of its own:
// the page view lays out and draws both panes, the Chinese one from the book's
// Chinese texts, with its title line and role labels.
TEST(PagePanes, TheDefaultBookIsDrawnByThePageView) {
  App();
  rtl::TManualServices services;
  fixtures::TFixtureFolder folder;
  ASSERT_TRUE(ReadBookDirectory(folder.AddFile(rtl::ExecutableFolder() + "lib/Default.mivo")));
  StudyState().CurLessonIndex = 1;
  ASSERT_TRUE(LoadLessonData(1));
  EXPECT_EQ(LessonState().BokInfos->GetLesson(1).PictureCount, 0);

  TTwoTextPanes panes(600);

  // Every sentence's Chinese text, whole, in the Chinese pane's items.
  const int sentences = LessonState().BokInfos->GetLesson(1).SentenceCount;
  ASSERT_EQ(sentences, 12);
  std::vector<std::string> labels;
  for (int n = 1; n <= LayerItemCount(1); ++n)
    if (TextItem(1, n)->Kind == 6) labels.push_back(TextItem(1, n)->Text);
  EXPECT_EQ(labels.size(), 11u);
  EXPECT_EQ(labels.front(), "A:");
  EXPECT_EQ(labels.at(1), "B:");
  for (int k = 1; k <= sentences; ++k) {
    const TSentenceRecord* s = LessonSentence(k);
    std::string laidOut;
    for (int n = 1; n <= LayerItemCount(2); ++n)
      if (TextItem(2, n)->Start == s->Start) laidOut += TextItem(2, n)->Text;
    EXPECT_EQ(laidOut, LessonState().LessonStrings[s->ChineseTextIndex]) << "sentence " << k;
  }
  PaintTextLayer(2);
  EXPECT_GT(CountColor(panes.chinese.Image(), qRgb(0, 0, 0)), 500);  // drawn by the view, in black

  FreeLessonData(1);
  StudyState().Reset();
  PageViewState().Reset();
}

TEST(PagePanes, TheWaveChartBoxDrawsTheShownSeriesAndTheSelection) {
  App();
  TWavChartBox box;
  box.resize(412, 124);
  box.View.SeriesColor = 0x0000FF;  // red, as the platform numbers colours
  TWavChartState state;
  InitWavChart(state, box.View, 0x0000FF, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  std::vector<int16_t> samples(2048);
  for (size_t k = 0; k < samples.size(); ++k) samples[k] = static_cast<int16_t>((k % 88 < 44 ? 1 : -1) * 20000);
  for (int block = 0; block < 8; ++block) AddWavChartSamples(state, samples.data(), 2048, 1);
  UpdateWavChartButtons(state);
  SetWavChartRange(state, 0, GetWavChartLastTime(state));
  state.SelStart = GetWavChartSampleCount(state) / 4;
  state.SelEnd = GetWavChartSampleCount(state) / 2;
  box.OnBeforeDrawSeries = [&state](TChartPainter& painter) { DrawWavChartSelection(state, painter); };
  const QImage image = box.grab().toImage();
  EXPECT_GT(CountReddish(image), 200);  // the envelope
  EXPECT_GT(CountColor(image, vcl::ToQColor(kWavSelectionColor).rgb()), 1000);  // the band
}

// The time labels read as many decimals as their step needs, so no two are the same, from
// a long take to a few milliseconds of it zoomed in on; an axis of no length has none.
TEST(PagePanes, TheWaveChartsTimeLabelsAreEachTheirOwnTime) {
  App();
  TWavChartBox box;
  box.resize(940, 90);
  const std::pair<double, double> spans[] = {{0, 60}, {0, 3.2}, {1.25, 1.5}, {0, 0.05}, {0, 0.0116}, {0.4, 0.4021}};
  for (const auto& [from, to] : spans) {
    SCOPED_TRACE(std::to_string(from) + ".." + std::to_string(to));
    box.View.BottomMin = from;
    box.View.BottomMax = to;
    const std::vector<TWavChartBox::TTimeLabel> labels = box.TimeLabels();
    ASSERT_GE(labels.size(), 2u);
    for (size_t k = 1; k < labels.size(); ++k) {
      EXPECT_NE(labels[k].Text, labels[k - 1].Text);
      EXPECT_GT(labels[k].X, labels[k - 1].X);
    }
  }
  box.View.BottomMin = box.View.BottomMax = 0;
  EXPECT_TRUE(box.TimeLabels().empty());
}

// A range played whole ends on the plot's last column: its end marker shows there,
// not hidden under the chart's frame, and so does the start marker on the first.
TEST(PagePanes, TheWaveChartBoxShowsMarkersOnThePlotsFirstAndLastColumns) {
  App();
  TWavChartBox box;
  box.resize(560, 120);
  TWavChartState state;
  InitWavChart(state, box.View, kPageBlue, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  const std::vector<int16_t> silence(2048, 0);
  for (int block = 0; block < 30; ++block) AddWavChartSamples(state, silence.data(), 2048, 1);
  SetWavChartRange(state, 0, GetWavChartLastTime(state));
  state.SelStart = 0;
  state.SelEnd = GetWavChartSampleCount(state);
  box.OnAfterDrawSeries = [&state](TChartPainter& painter) { DrawWavChartMarkers(state, painter); };
  const QImage image = box.grab().toImage();
  const TPageRect& plot = box.View.Plot;
  const QRgb blue = vcl::ToQColor(kPageBlue).rgb();
  const int rows = plot.Bottom - plot.Top;
  for (int x : {plot.Left, plot.Right - 1}) {
    SCOPED_TRACE(x);
    ASSERT_EQ(WavChartPosToPixel(state, x == plot.Left ? state.SelStart : state.SelEnd), x);
    EXPECT_GT(CountColor(image, blue, QRect(x, plot.Top, 1, rows)), rows * 3 / 4);
  }
}

TEST(PagePanes, EditAndMemoHandGbkTextAndLinesOver) {
  App();
  QPlainTextEdit memo;
  QLineEdit edit;
  TMemoText memoText(memo);
  TLineEditText editText(edit);
  EXPECT_TRUE(memoText.Lines().empty());
  memoText.SetText(rtl::Gbk("第一行\r\nsecond"));
  EXPECT_EQ(memo.toPlainText(), QString::fromUtf8("第一行\nsecond"));
  EXPECT_EQ(memoText.Lines(), (std::vector<std::string>{rtl::Gbk("第一行"), "second"}));
  std::string text;
  GetEditText(&memoText, text);
  EXPECT_EQ(text, rtl::Gbk("第一行\r\nsecond\r\n"));
  editText.SetText(rtl::Gbk("分数"));
  EXPECT_EQ(editText.Text(), rtl::Gbk("分数"));
  EXPECT_FALSE(editText.MultiLine());
  memoText.Clear();
  EXPECT_TRUE(memoText.Lines().empty());
}
