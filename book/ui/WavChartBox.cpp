#include "book/WavChartBox.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "vcl/Graphics.h"

namespace vizu {

namespace {

class TQtChartPainter : public TChartPainter {
 public:
  explicit TQtChartPainter(QPainter& painter) : painter_(painter) {}
  void VerticalLine(int32_t x, int32_t top, int32_t bottom, TPageColor color) override {
    painter_.setPen(QPen(vcl::ToQColor(color), 1, Qt::SolidLine, Qt::FlatCap));
    painter_.drawLine(QPointF(x + 0.5, top), QPointF(x + 0.5, bottom));
  }

 private:
  QPainter& painter_;
};

// Seconds between time labels: the smallest of 1, 2, 5 times a power of ten that
// keeps labels at least minPixels apart.
double LabelStep(double span, int pixels, int minPixels) {
  if (span <= 0 || pixels <= 0) return 1;
  const double least = span * minPixels / pixels;
  double step = std::pow(10.0, std::floor(std::log10(least)));
  for (double f : {1.0, 2.0, 5.0, 10.0})
    if (step * f >= least) return step * f;
  return step * 10;
}

}  // namespace

TWavChartBox::TWavChartBox(QWidget* parent) : vcl::TGraphicControl(parent) {
  View.OnRepaint = [this] { update(); };
  FitPlot();
}

void TWavChartBox::FitPlot() {
  View.Plot = TPageRect{kMarginLeft, kMarginTop, std::max(width() - kMarginRight, kMarginLeft + 1),
                        std::max(height() - kMarginBottom, kMarginTop + 1)};
}

void TWavChartBox::resizeEvent(QResizeEvent*) { FitPlot(); }

std::vector<TWavChartBox::TTimeLabel> TWavChartBox::TimeLabels() const {
  std::vector<TTimeLabel> out;
  const double span = View.BottomMax - View.BottomMin;
  if (!(span > 0)) return out;
  const double step = LabelStep(span, View.Plot.Right - View.Plot.Left, 56);
  // A step of 1, 2 or 5 times 10^-n needs n decimals.
  const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  for (double t = std::ceil(View.BottomMin / step) * step; t <= View.BottomMax + 1e-9; t += step)
    out.push_back({View.XToPixel(t), QString::number(t, 'f', decimals) + QStringLiteral("s")});
  return out;
}

void TWavChartBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  const TPageRect& plot = View.Plot;
  const QRect area(plot.Left, plot.Top, plot.Right - plot.Left, plot.Bottom - plot.Top);
  p.fillRect(area, QColor(250, 251, 253));

  // Time grid and labels in seconds.
  QFont labels(vcl::SubstituteFaceName("Arial"));
  labels.setPixelSize(10);
  p.setFont(labels);
  const QFontMetrics fm(labels);
  for (const TTimeLabel& label : TimeLabels()) {
    p.setPen(QColor(232, 236, 240));
    p.drawLine(label.X, area.top(), label.X, area.bottom());
    p.setPen(QColor(128, 138, 148));
    const int w = fm.horizontalAdvance(label.Text);
    p.drawText(std::clamp(label.X - w / 2, 0, std::max(width() - w, 0)), area.bottom() + 3 + fm.ascent(), label.Text);
  }
  p.setPen(QColor(222, 227, 232));
  const int zero = View.YToPixel(0);
  p.drawLine(area.left(), zero, area.right(), zero);

  p.save();
  p.setClipRect(area);
  if (OnBeforeDrawSeries) {
    TQtChartPainter painter(p);
    OnBeforeDrawSeries(painter);
  }
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(vcl::ToQColor(View.SeriesColor), 1));
  for (size_t k = 0; k < View.Series.size(); ++k) {
    if (!View.SeriesActive[k]) continue;
    const std::vector<TChartPoint>& points = View.Series[k];
    // Only what lies on the axis, with one point either side so the line reaches the edges.
    size_t from = 0;
    while (from + 1 < points.size() && points[from + 1].X < View.BottomMin) ++from;
    QPainterPath path;
    for (size_t i = from; i < points.size(); ++i) {
      const QPointF at(View.XToPixel(points[i].X), View.YToPixel(points[i].Y) + 0.5);
      if (i == from) {
        path.moveTo(at);
      } else {
        path.lineTo(at);
      }
      if (points[i].X > View.BottomMax) break;
    }
    p.drawPath(path);
  }
  if (OnAfterDrawSeries) {
    p.setRenderHint(QPainter::Antialiasing, false);
    TQtChartPainter painter(p);
    OnAfterDrawSeries(painter);
  }
  p.restore();
  // The frame lies around the plot: on its first or last column it would hide a marker
  // there, the end of a range played whole.
  p.setPen(QColor(213, 219, 225));
  p.drawRect(area.adjusted(-1, -1, 0, 0));
}

}  // namespace vizu
