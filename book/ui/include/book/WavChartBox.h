#pragma once
// The wave chart on screen (library vizu_book_ui): the plot of what the wave chart
// controller holds (book/WavChart.h): the shown series as a line over a time axis in
// seconds, the selection band and markers the controller draws before the series,
// and the controller's repaints. The zoom images beside it are picture controls,
// seen by the controller as TChartImageControl.
#include <QString>
#include <functional>
#include <vector>

#include "book/WavChart.h"
#include "vcl/Controls.h"

namespace vizu {

class TWavChartBox : public vcl::TGraphicControl {
 public:
  explicit TWavChartBox(QWidget* parent = nullptr);

  TWavChartView View;
  // Runs before the series is drawn, with a painter on the plot; the main window
  // draws the selection there (DrawWavChartSelection).
  std::function<void(TChartPainter& painter)> OnBeforeDrawSeries;
  // Runs after the series is drawn, on the same plot: what is drawn here lies over it.
  std::function<void(TChartPainter& painter)> OnAfterDrawSeries;

  // The plot's margins: room for the time labels under it and a frame around it.
  static constexpr int kMarginLeft = 6, kMarginTop = 6, kMarginRight = 6, kMarginBottom = 18;

  // The time axis's labels in seconds, each at its pixel column: as many decimals as
  // their step needs, so no two read the same; none on an axis of no length.
  struct TTimeLabel {
    int X;
    QString Text;
  };
  std::vector<TTimeLabel> TimeLabels() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FitPlot();
};

class TChartImageControl : public TChartImage {
 public:
  explicit TChartImageControl(vcl::TGraphicControl& control) : control_(control) {}
  bool Visible() const override { return control_.Visible(); }
  void SetVisible(bool visible) override { control_.SetVisible(visible); }

 private:
  vcl::TGraphicControl& control_;
};

}  // namespace vizu
