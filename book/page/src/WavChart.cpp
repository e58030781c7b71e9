/*
 * Turns blocks of 16-bit samples into the points of a waveform chart, and lets the user zoom it
 * and select a stretch with the mouse. The view holds the axes and two series; the state holds
 * which series is shown, the selection, the cursor and the buttons. InitWavChart comes first, as
 * it joins the two and ends in ClearWavChart. Mouse pixels become positions, and positions marker
 * pixels, through the shown series' first and last points. PaneChart chooses between two scales of
 * time and position.
 */
#include "book/WavChart.h"

#include <algorithm>
#include <cmath>

#include "book/PageGeometry.h"
#include "foundation/AppGlobals.h"
#include "study/StudyState.h"

namespace vizu {

namespace {

void Show(TChartImage* image, bool visible) {
  if (image) image->SetVisible(visible);
}

bool InPlot(const TWavChartView& chart, int32_t x, int32_t y) {
  return x >= chart.Plot.Left && x < chart.Plot.Right && y >= chart.Plot.Top && y < chart.Plot.Bottom;
}

// The series shown: SeriesA when ShownSeries is 1, else SeriesB.
size_t ShownIndex(const TWavChartState& state) { return state.ShownSeries == 1 ? 0 : 1; }

std::vector<TChartPoint>* ShownPoints(const TWavChartState& state) {
  return state.Chart ? &state.Chart->Series[ShownIndex(state)] : nullptr;
}

// The pixels of the data's first and last x, and the data's length in positions;
// false when they give no mapping.
bool DataSpan(const TWavChartState& state, int64_t& p0, int64_t& p1, int64_t& e) {
  const std::vector<TChartPoint>* points = ShownPoints(state);
  if (!points || points->empty()) return false;
  p0 = state.Chart->XToPixel(points->front().X);
  p1 = state.Chart->XToPixel(points->back().X);
  e = GetWavChartSampleCount(state);
  // Both lengths are divided by later, so neither may be 0. A single point has p0 equal to p1 and
  // a count of 0, and so gives no mapping.
  return p0 < p1 && e >= 1;
}

// What a position maps to where there is no mapping.
int32_t NoPosition(const TWavChartState& state) { return state.PaneChart ? -1 : 0; }

}  // namespace

// The axis runs from the plot's first pixel column to its last.
int32_t TWavChartView::XToPixel(double x) const {
  const double span = BottomMax - BottomMin;
  if (span <= 0) return Plot.Left;
  // With columns 0 to 100 and an axis from 0 to 10, x = 5 falls on column 50. An x beyond the axis
  // gives a column outside the plot, which the marker and selection drawing skip.
  return Plot.Left + static_cast<int32_t>(std::lround((x - BottomMin) / span * (Plot.Right - 1 - Plot.Left)));
}

double TWavChartView::PixelToX(int32_t pixel) const {
  const int32_t columns = Plot.Right - 1 - Plot.Left;
  if (columns <= 0) return BottomMin;
  return BottomMin + (pixel - Plot.Left) * (BottomMax - BottomMin) / columns;
}

int32_t TWavChartView::YToPixel(double y) const {
  const double span = LeftMax - LeftMin;
  if (span <= 0) return Plot.Bottom;
  return Plot.Bottom - static_cast<int32_t>(std::lround((y - LeftMin) / span * (Plot.Bottom - Plot.Top)));
}

void TWavChartView::ZoomToColumns(int32_t left, int32_t right) {
  // Both ends are worked out before either is stored, because PixelToX reads BottomMin and
  // BottomMax.
  const double min = PixelToX(left), max = PixelToX(right);
  BottomMin = min;
  BottomMax = max;
}

void InitWavChart(TWavChartState& state, TWavChartView& chart, TPageColor seriesColor, TChartImage* resetDown,
                  TChartImage* resetUp, TChartImage* zoomOutDown, TChartImage* zoomOutUp, TChartImage* zoomInDown,
                  TChartImage* zoomInUp) {
  state.Chart = &chart;
  chart.SeriesColor = seriesColor;
  chart.SeriesActive = {false, false};
  state.ShownSeries = 0;
  state.ResetDown = resetDown;
  state.ResetUp = resetUp;
  state.ZoomOutDown = zoomOutDown;
  state.ZoomOutUp = zoomOutUp;
  state.ZoomInDown = zoomInDown;
  state.ZoomInUp = zoomInUp;
  // ClearWavChart does nothing while Clearing is set, and SetWavChartRange nothing while Adding
  // is, so both are zeroed before the closing call.
  state.FollowMode = state.Clearing = state.Adding = 0;
  state.PaneChart = PaneRules() ? 1 : 0;
  state.HideExtra = 0;
  chart.AllowZoom = false;
  chart.BottomMin = 0;
  chart.BottomMax = 10;
  chart.LeftMin = -100;
  chart.LeftMax = 100;
  ClearWavChart(state, 10);
}

void AddWavChartSamples(TWavChartState& state, const int16_t* samples, int32_t count, uint8_t step) {
  if (state.Clearing || !state.Chart || step == 0) return;
  TWavChartView& chart = *state.Chart;
  if (state.FollowMode) {
    // The pane's step is 1 for 22050 Hz audio, 2 for the recorder's 11025 Hz; its
    // positions count 22050 Hz samples, twice over.
    state.Cursor += state.PaneChart ? count * 2 * step : count / step;
    chart.Repaint();
    return;
  }
  if (state.SelEnd > 5000000) return;
  state.Adding = 1;
  std::vector<TChartPoint>& points = *GetWavChartSeries(state);
  double x = points.empty() ? 0 : points.back().X;
  const int32_t n = std::min(count, kMaxSamplesPerBlock);
  const bool pane = state.PaneChart;
  // A group is the run of samples that share one x. In the pane, 176 samples at 22050 Hz or 88 at
  // 11025 Hz last 0.008 s; otherwise step 1 gives 44, which at 11025 Hz last 0.004 s. These match
  // the x steps below.
  const int32_t groupSize = pane ? 176 / step : step * 44;
  for (int32_t i = 0; i < n; ++i) {
    const int16_t v = samples[i];
    // A full group is written when the first sample after it arrives, so the latest group waits in
    // the state, from one block to the next if need be. In an empty series there is no earlier
    // group: a point at 0 is written instead.
    if (state.GroupCount == 0) {
      if (!points.empty()) {
        x = points.back().X + (pane ? 0.008 : 0.004);
        if (!pane && x > 500) break;  // a take stops growing at 500 s
        // Four points at one x span the group from its lowest to its highest sample. Values become
        // whole percents of full scale: 16384 gives 50, -32768 gives -100.
        for (int16_t g : {state.GroupFirst, state.GroupMax, state.GroupMin, state.GroupLast}) {
          points.push_back(TChartPoint{x, static_cast<double>(g * 100 / 32767)});
          // The pane's chart scrolls: its oldest points go.
          if (pane && points.size() > kPaneChartPoints) points.erase(points.begin());
        }
      } else {
        points.push_back(TChartPoint{0, 0});
        x = 0;
      }
      state.GroupFirst = state.GroupMax = state.GroupMin = state.GroupLast = v;
    }
    state.GroupMax = std::max(state.GroupMax, v);
    state.GroupMin = std::min(state.GroupMin, v);
    state.GroupLast = v;
    if (++state.GroupCount >= groupSize) state.GroupCount = 0;
  }
  state.SelEnd = state.Cursor = (static_cast<int32_t>(points.size()) - 1) * 44;
  if (x > chart.BottomMax) {
    chart.BottomMin += 0.5;
    chart.BottomMax += 0.5;
  } else if (x + 0.001 < chart.BottomMin) {
    // BottomMax is moved first, as it needs the old BottomMin: a window of 5 to 15 with x = 3
    // becomes 3 to 13.
    chart.BottomMax -= chart.BottomMin - x;
    chart.BottomMin = x;
  }
  state.Adding = 0;
  chart.Repaint();
}

void ClearWavChart(TWavChartState& state, double axisMax) {
  if (state.Clearing || !state.Chart) return;
  state.Clearing = 1;
  TWavChartView& chart = *state.Chart;
  // Clearing swaps the series: the hidden one is emptied and shown. Both indexes are taken before
  // ShownSeries changes.
  const size_t shown = ShownIndex(state), other = 1 - shown;
  chart.Series[other].clear();
  chart.SeriesActive[other] = true;
  chart.SeriesActive[shown] = false;  // its points stay until it is shown again
  state.ShownSeries = other == 0 ? 1 : 2;
  // With no group open and no points, the next sample starts afresh and the old group's values are
  // not written.
  state.GroupCount = 0;
  state.FollowMode = 0;
  state.InitialAxisMax = axisMax;
  // The shown series is now empty, so this call resets the axis, selection, cursor and Ready; it
  // reads InitialAxisMax, which must be set before.
  UpdateWavChartButtons(state);
  state.Clearing = 0;
  chart.Repaint();
}

std::vector<TChartPoint>* GetWavChartSeries(TWavChartState& state) { return ShownPoints(state); }

int32_t GetWavChartSampleCount(const TWavChartState& state) {
  const std::vector<TChartPoint>* points = ShownPoints(state);
  if (!points) return 0;
  // Positions count the gaps between points: five points give 176 in the pane and 44 elsewhere,
  // the 44 samples of one group at step 1.
  const int32_t length = (static_cast<int32_t>(points->size()) - 1) * 44;
  return state.PaneChart ? length : length / 4;
}

double GetWavChartLastTime(const TWavChartState& state) {
  const std::vector<TChartPoint>* points = ShownPoints(state);
  return points && !points->empty() ? points->back().X : 0;
}

void UpdateWavChartButtons(TWavChartState& state) {
  const std::vector<TChartPoint>* points = ShownPoints(state);
  if (!points || points->empty()) {
    HideWavChartButtons(state);
    SetWavChartRange(state, 0, state.InitialAxisMax);
    state.SelStart = state.SelEnd = state.Cursor = 0;
    state.Selecting = state.Ready = state.FollowMode = 0;
    return;
  }
  const TWavChartView& chart = *state.Chart;
  const double span = chart.BottomMax - chart.BottomMin, last = GetWavChartLastTime(state);
  // Zooming in ends at 250 pixels per unit of x: a plot 1000 wide offers it while the span is over
  // 4.
  Show(state.ZoomInUp, !(chart.Plot.Right - chart.Plot.Left >= 250 * span));
  Show(state.ZoomOutUp, !(span >= 2 * last));
  // Exact comparison works here because a reset stores 0 and this very last x.
  Show(state.ResetUp, chart.BottomMax != last || chart.BottomMin != 0);
  // The down images copy the visibility the up images were just given, so these lines must follow.
  Show(state.ZoomInDown, state.ZoomInUp && state.ZoomInUp->Visible());
  Show(state.ZoomOutDown, state.ZoomOutUp && state.ZoomOutUp->Visible());
  Show(state.ResetDown, state.ResetUp && state.ResetUp->Visible());
  state.Ready = 1;
  if (state.HasExtraImages) {
    const bool hidden = state.PaneChart ? state.HideExtra != 0 : StudyState().StudyMode == 2 && UserSettings().AutoFollow2;
    const bool shown = last >= 0.5 && !hidden;
    Show(state.ExtraImage1, shown);
    Show(state.ExtraImage2, shown);
  }
}

void HideWavChartButtons(TWavChartState& state) {
  for (TChartImage* image : {state.ZoomInDown, state.ZoomInUp, state.ZoomOutDown, state.ZoomOutUp, state.ResetDown,
                             state.ResetUp})
    Show(image, false);
  if (state.HasExtraImages) {
    Show(state.ExtraImage1, false);
    Show(state.ExtraImage2, false);
  }
}

// Called on press and on release. The press hides the up image and returns; the release shows it
// again and does the zoom, so calls must come in pairs.
void ZoomWavChart(TWavChartState& state, TChartImage* image) {
  if (!image || !state.Chart) return;
  image->SetVisible(!image->Visible());
  if (!image->Visible()) return;  // mouse down: the "down" image shows through
  TWavChartView& chart = *state.Chart;
  const int32_t fifth = (chart.Plot.Right - chart.Plot.Left) / 5;
  if (image == state.ResetUp) {
    SetWavChartRange(state, 0, GetWavChartLastTime(state));
  } else if (image == state.ZoomInUp) {
    // Leaving out a fifth on each side keeps three fifths: a span of 10 becomes 6. Zooming out
    // adds a fifth on each side, so 6 becomes 8.4, not 10 again.
    chart.ZoomToColumns(chart.Plot.Left + fifth, chart.Plot.Right - 1 - fifth);
  } else if (image == state.ZoomOutUp) {
    chart.ZoomToColumns(chart.Plot.Left - fifth, chart.Plot.Right - 1 + fifth);
  }
  UpdateWavChartButtons(state);
  chart.Repaint();
}

void SetWavChartRange(TWavChartState& state, double min, double max) {
  if (state.Adding || max < min || !state.Chart) return;
  state.Chart->BottomMin = min;
  state.Chart->BottomMax = max;
  state.Chart->Repaint();
}

void SetWavChartImages(TWavChartState& state, TChartImage* extraImage1, TChartImage* extraImage2) {
  state.ExtraImage1 = extraImage1;
  state.ExtraImage2 = extraImage2;
  state.FollowMode = 0;
  state.HasExtraImages = 1;
  UpdateWavChartButtons(state);
}

void DrawWavChartMarkers(const TWavChartState& state, TChartPainter& painter) {
  if (!state.Chart) return;
  const TPageRect& plot = state.Chart->Plot;
  auto marker = [&](int32_t pos) {
    const int32_t x = WavChartPosToPixel(state, pos);
    if (x >= plot.Left && x < plot.Right) painter.VerticalLine(x, plot.Top, plot.Bottom, kPageBlue);
  };
  marker(state.SelStart);
  marker(state.SelEnd);
  if (state.Cursor > state.SelStart && state.Cursor < state.SelEnd) marker(state.Cursor);
}

void DrawWavChartSelection(const TWavChartState& state, TChartPainter& painter) {
  if (!state.PaneChart) DrawWavChartMarkers(state, painter);
  if (!state.Chart || state.SelStart == state.SelEnd || state.Adding) return;
  if (state.SelStart <= 0 && state.SelEnd >= GetWavChartSampleCount(state)) return;
  const TPageRect& plot = state.Chart->Plot;
  const int32_t a = WavChartPosToPixel(state, state.SelStart), b = WavChartPosToPixel(state, state.SelEnd);
  // During a drag SelStart may exceed SelEnd, hence min and max; the two end columns stay free for
  // the markers.
  for (int32_t x = std::min(a, b) + 1; x < std::max(a, b); ++x)
    if (x >= plot.Left && x < plot.Right) painter.VerticalLine(x, plot.Top + 1, plot.Bottom - 1, kWavSelectionColor);
}

bool WavChartMouseDown(TWavChartState& state, int32_t x, int32_t y) {
  if (!state.Ready || !state.Chart || !InPlot(*state.Chart, x, y)) return false;
  state.Selecting = 1;
  // SelEnd keeps its old value until the first move or the release.
  state.SelStart = WavChartPixelToPos(state, x);
  state.Chart->Repaint();
  state.Cursor = state.SelStart;
  return true;
}

void WavChartMouseMove(TWavChartState& state, int32_t x, int32_t /*y*/) {
  if (!state.Ready || !state.Selecting || !state.Chart) return;
  TWavChartView& chart = *state.Chart;
  bool changed = false;
  if (x >= chart.Plot.Right && GetWavChartLastTime(state) > chart.BottomMax) {
    chart.BottomMin += 0.02;
    chart.BottomMax += 0.02;
    changed = true;
  } else if (x < chart.Plot.Left && chart.BottomMin > 0) {
    chart.BottomMin -= 0.02;
    chart.BottomMax -= 0.02;
    changed = true;
  }
  // Taken after the scrolling, since the axis decides which position lies under x.
  const int32_t end = WavChartPixelToPos(state, x);
  changed = changed || end != state.SelEnd;
  state.SelEnd = end;
  if (changed) chart.Repaint();
}

bool WavChartMouseUp(TWavChartState& state, int32_t x, int32_t /*y*/) {
  if (!state.Ready || !state.Selecting || !state.Chart) return false;
  state.Selecting = 0;
  state.SelEnd = WavChartPixelToPos(state, x);
  if (state.SelStart > state.SelEnd) std::swap(state.SelStart, state.SelEnd);
  const int32_t count = GetWavChartSampleCount(state);
  // A click without a drag selects the whole recording.
  if (state.SelStart == state.SelEnd) {
    state.SelStart = 0;
    state.SelEnd = count;
  }
  state.Cursor = state.SelStart;
  state.Chart->Repaint();
  return state.SelStart <= 0 && state.SelEnd >= count;
}

int32_t WavChartPixelToPos(const TWavChartState& state, int32_t x) {
  int64_t p0, p1, e;
  if (!DataSpan(state, p0, p1, e)) return NoPosition(state);
  const int64_t X = std::clamp<int64_t>(x, p0, p1);
  if (state.PaneChart) {
    // Even positions: a 16-bit sample is two bytes of the pane's audio.
    if (e > 100000) return static_cast<int32_t>((X - p0) * (e / 100) / (p1 - p0) / 2 * 200);
    // Dividing by 2 and multiplying again drops an odd position: 61 becomes 60.
    return static_cast<int32_t>((X - p0) * e / (p1 - p0) / 2 * 2);
  }
  if (e > 100000) return static_cast<int32_t>((e / 256) * (X - p0) / (p1 - p0) * 256);
  const int64_t pos = e * (X - p0) / (p1 - p0);
  return static_cast<int32_t>(pos - pos % 2);
}

int32_t WavChartPosToPixel(const TWavChartState& state, int32_t pos) {
  int64_t p0, p1, e;
  if (!DataSpan(state, p0, p1, e)) return NoPosition(state);
  // A position past the end lands on the last point's pixel, as e maps to exactly p1 in each
  // branch.
  const int64_t p = std::clamp<int64_t>(pos, 0, e);
  if (state.PaneChart) {
    if (e > 100000) return static_cast<int32_t>((p1 - p0) * (p / 100) / (e / 100) + p0);
    return static_cast<int32_t>((p1 - p0) * p / e + p0);
  }
  if (e > 100000) return static_cast<int32_t>(p0 + (p / 256) * (p1 - p0) / (e / 256));
  return static_cast<int32_t>(p0 + p * (p1 - p0) / e);
}

}  // namespace vizu
