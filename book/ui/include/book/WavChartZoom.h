#pragma once
// The zoom images of a wave chart (library vizu_book_ui): reset, zoom out and zoom in,
// each a pressed (D) picture under a released (U) one, in a column at the chart's
// right edge. A press hides the released picture so the pressed one shows; the
// release shows it again and zooms (ZoomWavChart). The controller sees them as
// TChartImage, in the order InitWavChart takes them.
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <vector>

#include "book/WavChart.h"
#include "book/WavChartBox.h"

namespace vcl {
class TImage;
}

namespace vizu {

class TWavChartZoomImages : public QObject {
 public:
  // Reset, zoom-out and zoom-in, pressed then released.
  enum : size_t { ResetD, ResetU, OutD, OutU, InD, InU };
  // The six images are made on chart and named names[k]; the object goes with the chart.
  TWavChartZoomImages(TWavChartBox& chart, const std::array<QString, 6>& names);
  // The images made on another widget, size pixels square, where their owner places
  // them (beside the chart rather than in its right column).
  TWavChartZoomImages(TWavChartBox& chart, const std::array<QString, 6>& names, QWidget& parent, int size);

  vcl::TImage* Control(size_t k) const { return controls_[k]; }
  TChartImage* Image(size_t k) { return &images_[k]; }
  // Binds state to the chart with these images.
  void Bind(TWavChartState& state, TPageColor seriesColor);
  // A press or release of a released picture: the owner zooms (ZoomWavChart) the
  // state the chart shows, in its own context. Without it the bound state zooms.
  std::function<void(TChartImage* released)> OnZoom;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Make(QWidget& parent, const std::array<QString, 6>& names, int size);
  void Place();
  TWavChartBox& chart_;
  std::array<vcl::TImage*, 6> controls_{};
  std::vector<TChartImageControl> images_;
  TWavChartState* bound_ = nullptr;
};

}  // namespace vizu
