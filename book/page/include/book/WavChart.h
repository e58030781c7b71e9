#pragma once
// The wave charts of the study pages: the model sentence and the learner's take.
// Samples stream in from the voice engine's blocks and are drawn as an envelope on a
// time axis in seconds; six small images zoom the chart and a mouse drag selects a
// stretch that the study modes play. The controller here computes the points, the
// axis, the zoom images' visibility and the selection; a widget of the program
// (book/ui) draws what it holds. Main thread only: the hub hands samples over.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "book/PageSurface.h"

namespace vizu {

struct TChartPoint {
  double X = 0;
  double Y = 0;
};

// A small image beside the chart.
class TChartImage {
 public:
  virtual ~TChartImage() = default;
  virtual bool Visible() const = 0;
  virtual void SetVisible(bool visible) = 0;
};

// What is drawn in the plot besides the series.
class TChartPainter {
 public:
  virtual ~TChartPainter() = default;
  virtual void VerticalLine(int32_t x, int32_t top, int32_t bottom, TPageColor color) = 0;
};

// The chart the controller drives: two line series, the bottom axis in seconds,
// the left axis in percent of full scale, and the plot rectangle in pixels.
class TWavChartView {
 public:
  std::array<std::vector<TChartPoint>, 2> Series;  // SeriesA, SeriesB
  std::array<bool, 2> SeriesActive{};
  TPageColor SeriesColor = kPageBlue;
  double BottomMin = 0, BottomMax = 10;
  double LeftMin = -100, LeftMax = 100;
  TPageRect Plot{0, 0, 400, 100};  // the bottom axis runs from its first pixel column to its last
  bool AllowZoom = false;
  std::function<void()> OnRepaint;  // the widget repaints

  int32_t XToPixel(double x) const;
  double PixelToX(int32_t pixel) const;
  int32_t YToPixel(double y) const;
  // The bottom axis takes the values under the pixel columns left..right.
  void ZoomToColumns(int32_t left, int32_t right);
  void Repaint() const {
    if (OnRepaint) OnRepaint();
  }
};

struct TWavChartState {
  TWavChartView* Chart = nullptr;
  int32_t ShownSeries = 0;  // 1: SeriesA shown, otherwise SeriesB
  uint8_t Selecting = 0;
  uint8_t Ready = 0;
  int16_t GroupCount = 0;
  int16_t GroupFirst = 0, GroupMax = 0, GroupMin = 0, GroupLast = 0;
  TChartImage* ZoomInDown = nullptr;
  TChartImage* ZoomInUp = nullptr;
  TChartImage* ZoomOutDown = nullptr;
  TChartImage* ZoomOutUp = nullptr;
  TChartImage* ResetDown = nullptr;
  TChartImage* ResetUp = nullptr;
  uint8_t FollowMode = 0;  // a take plays back: samples only move the cursor
  uint8_t HasExtraImages = 0;
  int32_t Cursor = 0;
  int32_t SelStart = 0, SelEnd = 0;
  TChartImage* ExtraImage2 = nullptr;
  TChartImage* ExtraImage1 = nullptr;
  double InitialAxisMax = 10;
  uint8_t Clearing = 0;
  uint8_t Adding = 0;
  // The e-book pane's chart (taken from PaneRules() at InitWavChart): groups of 176 div
  // step samples 8 ms apart, the last 4000 points kept, positions counted in samples
  // of the 22050 Hz audio, and the owner's HideExtra for the two extra images.
  uint8_t PaneChart = 0;
  uint8_t HideExtra = 0;
};

// The pane's chart keeps this many points, the last 1000 groups (8 s).
constexpr size_t kPaneChartPoints = 4000;

constexpr TPageColor kWavSelectionColor = 3245971;
constexpr int kMaxSamplesPerBlock = 2048;

void InitWavChart(TWavChartState& state, TWavChartView& chart, TPageColor seriesColor, TChartImage* resetDown,
                  TChartImage* resetUp, TChartImage* zoomOutDown, TChartImage* zoomOutUp, TChartImage* zoomInDown,
                  TChartImage* zoomInUp);
void AddWavChartSamples(TWavChartState& state, const int16_t* samples, int32_t count, uint8_t step);
void ClearWavChart(TWavChartState& state, double axisMax);
std::vector<TChartPoint>* GetWavChartSeries(TWavChartState& state);
// The shown length in positions: the program counts a quarter of the pane's
// (points - 1) x 44.
int32_t GetWavChartSampleCount(const TWavChartState& state);
double GetWavChartLastTime(const TWavChartState& state);
void UpdateWavChartButtons(TWavChartState& state);
void HideWavChartButtons(TWavChartState& state);
// Mouse down and mouse up of one of the three zoom "up" images.
void ZoomWavChart(TWavChartState& state, TChartImage* image);
void SetWavChartRange(TWavChartState& state, double min, double max);
void SetWavChartImages(TWavChartState& state, TChartImage* extraImage1, TChartImage* extraImage2);
// The program's selection draws the markers with it; the pane draws them apart, after
// the series.
void DrawWavChartSelection(const TWavChartState& state, TChartPainter& painter);
void DrawWavChartMarkers(const TWavChartState& state, TChartPainter& painter);
bool WavChartMouseDown(TWavChartState& state, int32_t x, int32_t y);
void WavChartMouseMove(TWavChartState& state, int32_t x, int32_t y);
bool WavChartMouseUp(TWavChartState& state, int32_t x, int32_t y);
// Without a mapping (no data, or the data spans no pixels) the program's answer 0,
// the pane's -1.
int32_t WavChartPixelToPos(const TWavChartState& state, int32_t x);
int32_t WavChartPosToPixel(const TWavChartState& state, int32_t pos);

}  // namespace vizu
