/*
 * Builds three pairs of zoom pictures for a wave chart and turns left-button presses and releases
 * on them into zoom calls. Make creates the pictures and wires their handlers; a click then goes
 * to OnZoom if it is set, else to the state given to Bind, and does nothing when there is neither.
 * Pictures made on the chart itself are also moved again whenever it resizes.
 */
#include "book/WavChartZoom.h"

#include <QEvent>

#include "foundation/SkinPictures.h"
#include "vcl/Controls.h"

namespace vizu {

namespace {

// Indexed by the same k as the ResetD..InU enum, so the order must match it.
constexpr const char* kPictures[] = {"skin/zoomreset_over.png", "skin/zoomreset_default.png",
                                     "skin/zoomout_over.png",   "skin/zoomout_default.png",
                                     "skin/zoomin_over.png",    "skin/zoomin_default.png"};
constexpr int kImageSize = 32, kSpacing = 34;

}  // namespace

TWavChartZoomImages::TWavChartZoomImages(TWavChartBox& chart, const std::array<QString, 6>& names)
    : QObject(&chart), chart_(chart) {
  Make(chart, names, kImageSize);
  chart.installEventFilter(this);
  Place();
}

TWavChartZoomImages::TWavChartZoomImages(TWavChartBox& chart, const std::array<QString, 6>& names, QWidget& parent,
                                         int size)
    : QObject(&chart), chart_(chart) {
  Make(parent, names, size);
}

void TWavChartZoomImages::Make(QWidget& parent, const std::array<QString, 6>& names, int size) {
  images_.reserve(controls_.size());
  for (size_t k = 0; k < controls_.size(); ++k) {
    auto* image = new vcl::TImage(&parent);
    image->setObjectName(names[k]);
    image->resize(size, size);
    vcl::TPicture picture;
    if (LoadSkinPicture(picture, kPictures[k])) image->SetPicture(picture);
    // Nothing shows before the chart has data to zoom.
    image->hide();
    controls_[k] = image;
    images_.emplace_back(*image);
  }
  // Runs after images_ is full, since the handlers keep addresses of its elements. k takes 1, 3
  // and 5, the released pictures; k - 1 is the pressed partner.
  for (size_t k = ResetU; k < controls_.size(); k += 2) {
    TChartImage* released = &images_[k];
    auto zoom = [this, released](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
      if (button != Qt::LeftButton) return;
      if (OnZoom)
        OnZoom(released);
      else if (bound_)
        ZoomWavChart(*bound_, released);
    };
    controls_[k]->OnMouseDown = zoom;
    controls_[k]->OnMouseUp = zoom;
    // The pressed picture is what lies under the pointer once the released one hides:
    // the release may come to it.
    controls_[k - 1]->OnMouseUp = [this, k, zoom](QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                                                  int x, int y) {
      // With the released picture still showing, no press is under way and the release is ignored.
      if (!controls_[k]->Visible()) zoom(sender, button, shift, x, y);
    };
  }
}

void TWavChartZoomImages::Bind(TWavChartState& state, TPageColor seriesColor) {
  // Kept as a pointer, so state must outlive the clicks.
  bound_ = &state;
  InitWavChart(state, chart_.View, seriesColor, Image(ResetD), Image(ResetU), Image(OutD), Image(OutU), Image(InD),
               Image(InU));
}

bool TWavChartZoomImages::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &chart_ && event->type() == QEvent::Resize) Place();
  // False lets the chart handle the resize too.
  return false;
}

// Each pair stands in one place: the released picture over the pressed one.
void TWavChartZoomImages::Place() {
  for (size_t k = 0; k < controls_.size(); ++k) {
    // k / 2 gives both pictures of a pair one row: tops 2, 36 and 70.
    controls_[k]->move(chart_.width() - kImageSize - 2, 2 + static_cast<int>(k / 2) * kSpacing);
    if (k % 2 == 1) controls_[k]->raise();
  }
}

}  // namespace vizu
