// The wave chart controller: samples become an envelope of four points per group on
// a time axis in seconds, the zoom images follow the data, a drag selects a stretch
// and a click the whole take, and pixels map to sample positions without overflow.
#include <gtest/gtest.h>

#include <vector>

#include "book/WavChart.h"
#include "foundation/AppGlobals.h"

using namespace vizu;

namespace {

class TFakeImage : public TChartImage {
 public:
  bool Visible() const override { return visible; }
  void SetVisible(bool v) override { visible = v; }
  bool visible = true;
};

class TRecordingPainter : public TChartPainter {
 public:
  struct TLine {
    int32_t X, Top, Bottom;
    TPageColor Color;
  };
  std::vector<TLine> Lines;
  void VerticalLine(int32_t x, int32_t top, int32_t bottom, TPageColor color) override {
    Lines.push_back({x, top, bottom, color});
  }
};

class WavChart : public ::testing::Test {
 protected:
  WavChart() {
    view.Plot = TPageRect{0, 0, 401, 100};  // columns 0 to 400
    InitWavChart(state, view, kPageBlue, &resetDown, &resetUp, &outDown, &outUp, &inDown, &inUp);
  }
  const std::vector<TChartPoint>& Points() { return *GetWavChartSeries(state); }
  void Add(std::vector<int16_t> samples, uint8_t step = 1) {
    AddWavChartSamples(state, samples.data(), static_cast<int32_t>(samples.size()), step);
  }

  TWavChartView view;
  TWavChartState state;
  TFakeImage resetDown, resetUp, outDown, outUp, inDown, inUp;
};

}  // namespace

TEST_F(WavChart, SamplesBecomeFourPointsPerGroup) {
  EXPECT_FALSE(state.Ready);
  EXPECT_FALSE(inUp.visible);  // nothing shown yet: no zoom
  // The first sample after a clear gives the point (0, 0); its group is drawn when
  // the next group starts, 44 samples later, 4 ms on.
  std::vector<int16_t> samples(44, 200);
  samples[0] = 16384;
  samples[1] = -32767;
  samples[43] = 3276;
  Add(samples);
  ASSERT_EQ(Points().size(), 1u);
  EXPECT_EQ(Points()[0].X, 0);
  Add({500});
  ASSERT_EQ(Points().size(), 5u);
  std::vector<double> ys;
  for (size_t k = 1; k < 5; ++k) {
    EXPECT_DOUBLE_EQ(Points()[k].X, 0.004);
    ys.push_back(Points()[k].Y);
  }
  EXPECT_EQ(ys, (std::vector<double>{50, 50, -100, 9}));  // first, highest, lowest, last
  EXPECT_EQ(GetWavChartSampleCount(state), 44);
  EXPECT_EQ(state.SelEnd, 176);

  // Step 2 (22050 samples a second): a group is 88 samples, still 4 ms.
  ClearWavChart(state, 10);
  Add(std::vector<int16_t>(89, 1), 2);
  EXPECT_EQ(Points().size(), 5u);

  // One call uses at most 2048 samples: 46 groups after the first point.
  ClearWavChart(state, 10);
  Add(std::vector<int16_t>(3000, 1));
  EXPECT_EQ(Points().size(), 1u + 46 * 4);

  // No step: nothing is divided by it.
  Add(std::vector<int16_t>(100, 1), 0);
  EXPECT_EQ(Points().size(), 1u + 46 * 4);
}

TEST_F(WavChart, TheAxisFollowsATakeThatStopsGrowingAt500Seconds) {
  Add(std::vector<int16_t>(45, 1));
  std::vector<TChartPoint>& points = *GetWavChartSeries(state);
  points.push_back(TChartPoint{10.2, 0});
  Add(std::vector<int16_t>(44, 1));
  EXPECT_DOUBLE_EQ(view.BottomMin, 0.5);  // past the axis end: half a second on
  EXPECT_DOUBLE_EQ(view.BottomMax, 10.5);

  points.push_back(TChartPoint{499.998, 0});
  const size_t before = points.size();
  Add(std::vector<int16_t>(2048, 1));
  EXPECT_EQ(points.size(), before);

  // While a take plays back, the samples only move the cursor.
  state.FollowMode = 1;
  state.Cursor = 0;
  Add(std::vector<int16_t>(2048, 1), 2);
  EXPECT_EQ(state.Cursor, 1024);
  EXPECT_EQ(points.size(), before);
}

TEST_F(WavChart, ZoomImagesFollowTheData) {
  std::vector<TChartPoint>& points = *GetWavChartSeries(state);
  points = {{0, 0}, {2, 0}};  // two seconds of data on a 0..10 axis, 400 pixels wide
  UpdateWavChartButtons(state);
  EXPECT_TRUE(inUp.visible);     // 40 pixels a second: zooming in helps
  EXPECT_FALSE(outUp.visible);   // 10 s shown for 2 s of data
  EXPECT_TRUE(resetUp.visible);  // the axis does not end at the data's end
  EXPECT_EQ(inDown.visible, inUp.visible);

  ZoomWavChart(state, &resetUp);  // mouse down: the "down" image shows through
  EXPECT_FALSE(resetUp.visible);
  ZoomWavChart(state, &resetUp);  // mouse up
  EXPECT_DOUBLE_EQ(view.BottomMax, 2);
  EXPECT_FALSE(resetUp.visible);
  ZoomWavChart(state, &inUp);
  ZoomWavChart(state, &inUp);
  EXPECT_DOUBLE_EQ(view.BottomMin, 0.4);  // a fifth off each side
  EXPECT_DOUBLE_EQ(view.BottomMax, 1.6);
  EXPECT_TRUE(outUp.visible);

  TFakeImage extra1, extra2;
  SetWavChartImages(state, &extra1, &extra2);
  EXPECT_TRUE(extra1.visible);
  ClearWavChart(state, 3);
  EXPECT_FALSE(extra1.visible);
  EXPECT_FALSE(inUp.visible);
  EXPECT_DOUBLE_EQ(view.BottomMax, 3);
}

TEST_F(WavChart, ADragSelectsAndAClickTakesTheWholeTake) {
  std::vector<TChartPoint>& points = *GetWavChartSeries(state);
  for (int k = 0; k <= 100; ++k) points.push_back(TChartPoint{k * 0.1, 0});  // 0..10 s across the plot
  UpdateWavChartButtons(state);
  const int32_t count = GetWavChartSampleCount(state);
  ASSERT_EQ(count, 1100);
  EXPECT_FALSE(WavChartMouseDown(state, 100, 150));  // below the plot
  EXPECT_TRUE(WavChartMouseDown(state, 300, 50));
  WavChartMouseMove(state, 100, 50);
  EXPECT_FALSE(WavChartMouseUp(state, 100, 50));
  EXPECT_EQ(state.SelStart, 274);  // 1100 x 100 div 400, made even
  EXPECT_EQ(state.SelEnd, 824);
  EXPECT_EQ(state.Cursor, 274);

  TRecordingPainter painter;
  DrawWavChartSelection(state, painter);
  ASSERT_EQ(painter.Lines.size(), 2u + 199u);
  EXPECT_EQ(painter.Lines[0].Color, kPageBlue);  // the markers
  EXPECT_EQ(painter.Lines[2].X, 100);
  EXPECT_EQ(painter.Lines[2].Top, 1);
  EXPECT_EQ(painter.Lines[2].Color, kWavSelectionColor);

  EXPECT_TRUE(WavChartMouseDown(state, 200, 50));
  EXPECT_TRUE(WavChartMouseUp(state, 200, 50));
  EXPECT_EQ(state.SelStart, 0);
  EXPECT_EQ(state.SelEnd, count);
  painter.Lines.clear();
  DrawWavChartSelection(state, painter);
  EXPECT_EQ(painter.Lines.size(), 2u);  // the whole take: markers, no band

  // 10,000 points: the middle pixel still maps to about the middle of the data.
  points.clear();
  for (int k = 0; k < 10000; ++k) points.push_back(TChartPoint{k * 10.0 / 9999, 0});
  EXPECT_EQ(GetWavChartSampleCount(state), 109989);
  EXPECT_NEAR(WavChartPixelToPos(state, 200), 109989 / 2, 300);
  EXPECT_NEAR(WavChartPosToPixel(state, 109989 / 2), 200, 1);
}

namespace {

// The e-book pane's chart: the rules are taken when the chart is set up.
class PaneWavChart : public WavChart {
 protected:
  PaneWavChart() {
    const TContentRules before = ProgramState().Rules;
    ProgramState().Rules = TContentRules::BookPane;
    InitWavChart(state, view, kPageBlue, &resetDown, &resetUp, &outDown, &outUp, &inDown, &inUp);
    ProgramState().Rules = before;
  }
};

}  // namespace

TEST_F(PaneWavChart, GroupsHold176DivStepSamples8MsApartWhereTheProgramsHoldStepTimes44) {
  struct Case {
    bool pane;
    uint8_t step;
    int32_t group;
    double apart;
  };
  const Case cases[] = {{true, 1, 176, 0.008}, {true, 2, 88, 0.008}, {false, 1, 44, 0.004}, {false, 2, 88, 0.004}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pane * 10 + c.step);
    const TContentRules before = ProgramState().Rules;
    ProgramState().Rules = c.pane ? TContentRules::BookPane : TContentRules::Program;
    InitWavChart(state, view, kPageBlue, &resetDown, &resetUp, &outDown, &outUp, &inDown, &inUp);
    ProgramState().Rules = before;
    Add(std::vector<int16_t>(c.group, 1), c.step);
    EXPECT_EQ(Points().size(), 1u);  // the group is written when the next one starts
    Add({1}, c.step);
    ASSERT_EQ(Points().size(), 5u);
    EXPECT_DOUBLE_EQ(Points()[4].X, c.apart);
    EXPECT_EQ(GetWavChartSampleCount(state), c.pane ? 4 * 44 : 44);
  }
}

TEST_F(PaneWavChart, PastFourThousandPointsTheLastEightSecondsAreKept) {
  const std::vector<int16_t> block(1760, 100);  // ten groups at step 1
  for (int k = 0; k < 110; ++k) Add(block);
  ASSERT_EQ(Points().size(), kPaneChartPoints);
  EXPECT_NEAR(Points().back().X - Points().front().X, 999 * 0.008, 1e-9);
  EXPECT_EQ(state.SelEnd, 3999 * 44);
  EXPECT_EQ(state.Cursor, 3999 * 44);

  // A take played back only moves the cursor: count x 2 x step.
  state.FollowMode = 1;
  state.Cursor = 0;
  Add(std::vector<int16_t>(2048, 1), 2);
  EXPECT_EQ(state.Cursor, 2048 * 2 * 2);
  EXPECT_EQ(Points().size(), kPaneChartPoints);
}

TEST_F(PaneWavChart, AClickSelectsTheWholeTakeAndPixelsMapAsThePanesDo) {
  EXPECT_EQ(WavChartPixelToPos(state, 100), -1);  // no data
  EXPECT_EQ(WavChartPosToPixel(state, 100), -1);
  std::vector<TChartPoint>& points = *GetWavChartSeries(state);
  for (int k = 0; k <= 100; ++k) points.push_back(TChartPoint{k * 0.1, 0});  // 0..10 s across the plot
  UpdateWavChartButtons(state);
  const int32_t length = 100 * 44;
  ASSERT_EQ(GetWavChartSampleCount(state), length);
  EXPECT_EQ(WavChartPixelToPos(state, 101), 101 * length / 400 / 2 * 2);
  EXPECT_EQ(WavChartPosToPixel(state, 1111), 400 * 1111 / length);

  EXPECT_TRUE(WavChartMouseDown(state, 200, 50));
  EXPECT_TRUE(WavChartMouseUp(state, 200, 50));
  EXPECT_EQ(state.SelStart, 0);
  EXPECT_EQ(state.SelEnd, length);
  EXPECT_EQ(state.Cursor, 0);
  TRecordingPainter painter;
  DrawWavChartSelection(state, painter);
  EXPECT_TRUE(painter.Lines.empty());  // the whole take: no band, and the markers come apart
  EXPECT_TRUE(WavChartMouseDown(state, 300, 50));
  EXPECT_FALSE(WavChartMouseUp(state, 100, 50));
  DrawWavChartSelection(state, painter);
  EXPECT_EQ(painter.Lines.size(), 199u);
  EXPECT_EQ(painter.Lines[0].Color, kWavSelectionColor);

  // Past 100000 positions both sides count hundreds: the pane's long takes.
  points.clear();
  for (int k = 0; k < 4000; ++k) points.push_back(TChartPoint{k * 10.0 / 3999, 0});
  const int32_t longLength = 3999 * 44;
  EXPECT_EQ(WavChartPixelToPos(state, 150), 150 * (longLength / 100) / 400 / 2 * 200);
  EXPECT_EQ(WavChartPosToPixel(state, 90000), 400 * 900 / (longLength / 100));

  // The owner's HideExtra keeps the two extra images hidden.
  TFakeImage extra1, extra2;
  SetWavChartImages(state, &extra1, &extra2);
  EXPECT_TRUE(extra1.visible);
  state.HideExtra = 1;
  UpdateWavChartButtons(state);
  EXPECT_FALSE(extra1.visible);
  EXPECT_FALSE(extra2.visible);
}
