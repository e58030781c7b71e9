/*
 * Draws a soft shadow in a separate window kept behind a form. An event filter on the form leads
 * its moves, resizes, shows and state changes to FormPosChanged, which renders, places and shows
 * or hides that window. Rendering has two stages: RenderShadow blurs the form's shape into
 * intensity_, again only when the size changes or dirty_ is set, and Recompose colours it into
 * layer_, which paintEvent copies out. UpdateFormRegion sets the mask that RenderShadow reads as
 * the shape, so it has to run before the rendering.
 */
#include "foundation/FormShadow.h"

#include <QBitmap>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <array>

#include "vcl/Forms.h"

namespace vizu {

namespace {

// value(i, j) = i * j div 255: premultiplying by a table instead of a multiply and a
// divide per channel.
const std::array<uint8_t, 256 * 256>& PremultiplyTable() {
  // Built on the first call and kept for the rest of the run. The division rounds down: value(128,
  // 100) = 12800 / 255 = 50.
  static const std::array<uint8_t, 256 * 256> table = [] {
    std::array<uint8_t, 256 * 256> t{};
    for (int i = 0; i < 256; ++i)
      for (int j = 0; j < 256; ++j) t[static_cast<size_t>(i * 256 + j)] = static_cast<uint8_t>(i * j / 255);
    return t;
  }();
  return table;
}

// The platform's rounded rectangle region: corners of the given full ellipse size.
QRegion RoundedRegion(const QRect& r, int cornerSize) {
  // Half the ellipse is the radius, so size 6 gives corners of radius 3. Size 1 or less gives a
  // plain rectangle, a region of one rectangle.
  if (cornerSize <= 1) return QRegion(r);
  QPainterPath path;
  path.addRoundedRect(QRectF(r), cornerSize / 2.0, cornerSize / 2.0);
  return QRegion(path.toFillPolygon().toPolygon());
}

}  // namespace

// Replaces each pixel by the mean of its four diagonal neighbours at the given distance, with
// coordinates held at the edges. It works in place, so away from the edges the row above is
// already blurred while the row below is not yet. The image must have 32 bits per pixel; its alpha
// is kept.
void ShadowBlurPass(QImage& image, int radius) {
  int w = image.width(), h = image.height();
  auto clampX = [w](int x) { return x < 0 ? 0 : x >= w ? w - 1 : x; };
  auto clampY = [h](int y) { return y < 0 ? 0 : y >= h ? h - 1 : y; };
  for (int y = 0; y < h; ++y) {
    // Taken before the two const rows: scanLine may detach shared pixels, which would leave
    // earlier pointers on the old copy.
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    const QRgb* above = reinterpret_cast<const QRgb*>(image.constScanLine(clampY(y - radius)));
    const QRgb* below = reinterpret_cast<const QRgb*>(image.constScanLine(clampY(y + radius)));
    for (int x = 0; x < w; ++x) {
      QRgb a = above[clampX(x - radius)], b = above[clampX(x + radius)];
      QRgb c = below[clampX(x - radius)], d = below[clampX(x + radius)];
      int blue = (qBlue(a) + qBlue(b) + qBlue(c) + qBlue(d)) >> 2;
      int green = (qGreen(a) + qGreen(b) + qGreen(c) + qGreen(d)) >> 2;
      int red = (qRed(a) + qRed(b) + qRed(c) + qRed(d)) >> 2;
      row[x] = qRgba(red, green, blue, qAlpha(row[x]));
    }
  }
}

TFormShadow::TFormShadow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint) {
  setAttribute(Qt::WA_TranslucentBackground);
  // Showing the shadow must not take activation from the form; TFormPopup, for one, closes itself
  // on WindowDeactivate.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
}

TFormShadow::~TFormShadow() { SetForm(nullptr); }

void TFormShadow::SetForm(QWidget* form) {
  if (form == form_) return;
  if (form_) form_->removeEventFilter(this);
  form_ = form;
  if (form_) form_->installEventFilter(this);
  UpdateFormRegion();
  // A new form can have the same size as the last, which RenderShadow would take for an unchanged
  // shape without this.
  dirty_ = true;
  RefreshFrame();
}

void TFormShadow::SetShadowVisible(bool on) {
  if (on == shadowVisible_) return;
  shadowVisible_ = on;
  RefreshFrame();
}

// The blur does not depend on the colour, so only the second stage runs again; before a first
// rendering Recompose returns at once and the colour is just kept.
void TFormShadow::SetColor(vcl::TColor color) {
  if (color == color_) return;
  color_ = color;
  Recompose();
}

void TFormShadow::SetRoundSize(int size) {
  if (size == roundSize_) return;
  roundSize_ = size;
  UpdateFormRegion();
  Recompose();
}

bool TFormShadow::FormStateNormal() const {
  return form_ && !(form_->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

void TFormShadow::UpdateFormRegion() {
  if (!form_) return;
  // A maximized form fills its area with square corners, so it loses the mask until it is
  // restored.
  if (form_->windowState() & Qt::WindowMaximized)
    form_->clearMask();
  else
    form_->setMask(RoundedRegion(QRect(0, 0, form_->width(), form_->height()), roundSize_));
}

void TFormShadow::RefreshFrame() {
  if (form_) FormPosChanged();
}

bool TFormShadow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == form_) {
    switch (event->type()) {
      case QEvent::Hide:
        hide();
        break;
      case QEvent::WindowStateChange:
        if (!FormStateNormal()) hide();
        FormPosChanged();
        break;
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
        FormPosChanged();
        break;
      default:
        break;
    }
  }
  // The event is only observed here and still goes on to the form.
  return QWidget::eventFilter(watched, event);
}

void TFormShadow::FormPosChanged() {
  if (!form_) return;
  if (!(form_->windowState() & Qt::WindowMaximized)) RenderShadow();
  // The layer reaches shadowSize_ beyond the form on each side, and Offset then shifts it. With a
  // shadowSize_ of 5 and an Offset of 1, a form at (100, 100) puts it at (96, 96).
  QPoint at = form_->pos() + QPoint(Offset - shadowSize_, Offset - shadowSize_);
  setGeometry(QRect(at, layer_.isNull() ? QSize(1, 1) : layer_.size()));
  // Without a compositor the translucent layer would reach the screen as an opaque
  // dark frame: no shadow then.
  if (shadowVisible_ && FormStateNormal() && form_->isVisible() && vcl::DesktopComposites()) {
    if (!isVisible()) show();
    // Directly behind the form.
    form_->raise();
  } else {
    hide();
  }
}

void TFormShadow::RenderShadow() {
  if (!shadowVisible_ || !form_) return;
  QSize size(form_->width() + 2 * shadowSize_, form_->height() + 2 * shadowSize_);
  // A form of 200 by 100 with a shadowSize_ of 5 needs an image of 210 by 110; the black margin is
  // the room the blur fades into. A mere move keeps the size and ends at the dirty_ test.
  if (intensity_.size() != size) {
    intensity_ = QImage(size, QImage::Format_RGB32);
    dirty_ = true;
  }
  if (!dirty_) return;
  dirty_ = false;
  // The form's shape in white on black, blurred.
  intensity_.fill(Qt::black);
  QPainter p(&intensity_);
  QRegion region = form_->mask();
  QRect shape;
  // More than one rectangle means a shaped mask, which then clips the white fill. No mask or a
  // plain one takes the form's whole rectangle.
  if (!region.isEmpty() && region.rectCount() > 1) {
    region.translate(shadowSize_, shadowSize_);
    p.setClipRegion(region);
    shape = region.boundingRect();
  } else {
    shape = QRect(shadowSize_, shadowSize_, form_->width(), form_->height());
  }
  p.fillRect(shape, Qt::white);
  p.end();
  ShadowBlurPass(intensity_, 1);
  ShadowBlurPass(intensity_, 2);
  Recompose();
}

void TFormShadow::Recompose() {
  if (!form_ || intensity_.isNull()) return;
  const auto& premultiply = PremultiplyTable();
  // The form's opacity is applied to the whole shadow window at the end, not to the pixels: 0.5
  // becomes 127 of 255.
  int constantAlpha = form_->windowOpacity() < 1.0 ? static_cast<int>(form_->windowOpacity() * 255) : 255;
  // The form's present picture at its place in the layer.
  QImage work(intensity_.size(), QImage::Format_ARGB32);
  work.fill(form_->palette().color(form_->backgroundRole()));
  {
    QPainter p(&work);
    // A snapshot of this moment: later repaints of the form do not reach the layer until the next
    // Recompose.
    p.drawPixmap(shadowSize_, shadowSize_, form_->grab(QRect(0, 0, form_->width(), form_->height())));
  }
  QRegion inner = RoundedRegion(
      QRect(shadowSize_, shadowSize_, work.width() - 2 * shadowSize_, work.height() - 2 * shadowSize_), roundSize_);
  QImage insideMask(work.size(), QImage::Format_Grayscale8);
  insideMask.fill(0);
  {
    QPainter p(&insideMask);
    // Clipping to a region has no smooth edge, so each mask pixel is 0 or 255 and the loop below
    // can test it as yes or no.
    p.setClipRegion(inner);
    p.fillRect(insideMask.rect(), Qt::white);
  }
  QColor shade = vcl::ToQColor(color_);
  layer_ = QImage(work.size(), QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < work.height(); ++y) {
    const QRgb* formRow = reinterpret_cast<const QRgb*>(work.constScanLine(y));
    const QRgb* blurRow = reinterpret_cast<const QRgb*>(intensity_.constScanLine(y));
    const uchar* inside = insideMask.constScanLine(y);
    QRgb* out = reinterpret_cast<QRgb*>(layer_.scanLine(y));
    for (int x = 0; x < work.width(); ++x) {
      if (inside[x]) {
        out[x] = qRgba(qRed(formRow[x]), qGreen(formRow[x]), qBlue(formRow[x]), 255);
        continue;
      }
      // Blue stands for all three channels, since the blurred image holds only greys. White gives
      // a full shadow and black none.
      int a = qBlue(blurRow[x]);
      auto pm = [&](int channel) { return premultiply[static_cast<size_t>(channel * 256 + a)]; };
      // The premultiplied format needs colour channels no larger than alpha, which the table
      // ensures: channel 128 at alpha 100 is stored as 50.
      out[x] = qRgba(pm(shade.red()), pm(shade.green()), pm(shade.blue()), a);
    }
  }
  setWindowOpacity(constantAlpha / 255.0);
  update();
}

void TFormShadow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Source replaces the window's pixels, alpha included, instead of blending the layer over what
  // was there.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(0, 0, layer_);
}

std::unique_ptr<TFormShadow> MakeWindowShadow(QWidget* form) {
  auto shadow = std::make_unique<TFormShadow>();
  shadow->SetForm(form);
  shadow->SetShadowVisible(false);
  shadow->SetColor(8421504);
  shadow->SetRoundSize(6);
  return shadow;
}

// The shadow that moves between the forms of the log-out path, made on first use.
void ShowWithSharedShadow(QWidget* form) {
  // Released from its owner, so this one shadow lasts until the program ends.
  static TFormShadow* shared = MakeWindowShadow(nullptr).release();
  // Hidden while the filter still watches it, so that its Hide event takes the shadow away too. A
  // null form stops after this and the detaching.
  if (shared->Form() && shared->Form() != form) shared->Form()->hide();
  shared->SetForm(form);
  if (!form) return;
  // Turned on before the form is shown, so the form's Show event brings the shadow up.
  shared->SetShadowVisible(true);
  form->show();
}

}  // namespace vizu
