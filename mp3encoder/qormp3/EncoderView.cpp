/*
 * Draws the control's icon in a child of the container's widget and converts pixel sizes to the
 * container's unit. The child starts hidden; the container then places, clips and shows it. A
 * guarded pointer holds it, so once the parent has destroyed it, later calls do nothing.
 */
#include "EncoderView.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace qormp3 {
namespace {

// The control's icon: a note on a blue tile over the letters of what it makes.
void PaintIcon(QPainter& p, const QRect& at) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(at.topLeft());
  p.scale(at.width() / 32.0, at.height() / 32.0);
  QLinearGradient tile(0, 0, 0, 32);
  tile.setColorAt(0, QColor(40, 110, 200));
  tile.setColorAt(1, QColor(16, 54, 120));
  p.setPen(QPen(QColor(10, 30, 70), 1));
  p.setBrush(tile);
  // The half-unit inset puts the outer edge of the 1-unit pen on 0 and 32, so the border is not
  // cut.
  p.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 5, 5);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(7, 13, 7, 5));
  p.drawRect(QRectF(12.6, 4, 1.6, 11.5));
  QPainterPath flag;
  flag.moveTo(14.2, 4);
  flag.cubicTo(19, 6, 21, 8, 19, 12);
  flag.cubicTo(19.5, 9, 17, 8, 14.2, 8);
  flag.closeSubpath();
  p.drawPath(flag);
  QFont font = p.font();
  font.setPixelSize(9);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(255, 220, 80));
  p.drawText(QRectF(0, 20, 32, 11), Qt::AlignCenter, QStringLiteral("MP3"));
  p.restore();
}

struct TIconWidget final : public QWidget {
  explicit TIconWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MP3Encoder"));
    setAccessibleName(QStringLiteral("MP3Encoder Class"));
    setAutoFillBackground(true);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    PaintIcon(p, QRect(0, 0, kIconPixels, kIconPixels));
  }
};

}  // namespace

TEncoderView::TEncoderView(void* parentQWidget) : widget_(new TIconWidget(static_cast<QWidget*>(parentQWidget))) {
  // An explicit hide keeps the child from appearing along with its parent before Show.
  widget_->hide();
}

TEncoderView::~TEncoderView() { delete widget_.data(); }

void TEncoderView::SetRect(int32_t left, int32_t top, int32_t width, int32_t height) {
  if (QWidget* w = widget_) w->setGeometry(left, top, width, height);
}

void TEncoderView::SetClip(int32_t left, int32_t top, int32_t width, int32_t height) {
  QWidget* w = widget_;
  if (!w) return;
  const QRect clip(left, top, width, height);
  // Both rectangles are in the widget's own coordinates: for a 32x32 widget, (0, 0, 16, 32) leaves
  // the left half visible. The size is read now, so SetRect comes first.
  if (clip.contains(w->rect()))
    w->clearMask();
  else
    w->setMask(QRegion(clip));
}

void TEncoderView::Show() {
  if (QWidget* w = widget_) w->show();
}

int32_t PixelsToHimetric(int32_t pixels) {
  double dpi = 96;
  // Screens exist only under a GUI application; without one, 96 dpi stands.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    if (QScreen* screen = QGuiApplication::primaryScreen()) dpi = screen->logicalDotsPerInchX();
  // 32 pixels at 96 dpi give 846.67, plus 0.5 and floored: 847.
  return static_cast<int32_t>(std::floor(pixels * 2540.0 / dpi + 0.5));
}

}  // namespace qormp3
