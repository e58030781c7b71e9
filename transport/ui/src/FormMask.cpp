/*
 * Draws a one-pixel frame around a rectangle, in a screen-sized tool window that takes no input or
 * focus. The setters and the event filter on the followed form lead to FollowFrame, which
 * refreshes the bitmap and then shows or hides the window. Dirty marks a bitmap that no longer
 * matches the rectangle, so plain moves of the form do not repaint it.
 */
#include "transportui/FormMask.h"

#include <QEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>

namespace vizu {

TFormMask::TFormMask(QWidget* Owner)
    : QWidget(Owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint |
                         Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

TFormMask::~TFormMask() { SetCaptureForm(nullptr); }

void TFormMask::SetCaptureForm(QWidget* Form) {
  if (CaptureForm == Form) return;
  if (CaptureForm) CaptureForm->removeEventFilter(this);
  CaptureForm = Form;
  if (!Form) return;
  Form->installEventFilter(this);
  Dirty = true;
  NotifyFrame();
}

void TFormMask::SetMaskVisible(bool Value) {
  if (MaskVisible == Value) return;
  MaskVisible = Value;
  NotifyFrame();
}

void TFormMask::SetMaskRect(const QRect& Rect) {
  InnerRect = Rect;
  // The frame lies just outside the region: x from 100 to 419 gives an outer rectangle from 99 to
  // 420.
  OuterRect = Rect.adjusted(-1, -1, 1, 1);
  Dirty = true;
  NotifyFrame();
}

void TFormMask::SetFrameColor(int32_t Color) { FrameColor = Color; }

void TFormMask::NotifyFrame() {
  if (CaptureForm) FollowFrame();
}

bool TFormMask::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == CaptureForm) {
    switch (Event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::WindowStateChange:
        FollowFrame();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

// Needs a CaptureForm: NotifyFrame and eventFilter both check for it before calling.
void TFormMask::FollowFrame() {
  const Qt::WindowStates state = CaptureForm->windowState();
  const bool normal = !(state & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
  // While the form is maximized Dirty stays set, so the redraw waits until the form leaves that
  // state.
  if (!(state & Qt::WindowMaximized)) RefreshBitmap();
  if (MaskVisible && normal && CaptureForm->isVisible() && !InnerRect.isEmpty()) {
    if (QScreen* screen = CaptureForm->screen()) setGeometry(screen->geometry());
    show();
    raise();
  } else {
    hide();
  }
}

void TFormMask::RefreshBitmap() {
  if (!MaskVisible || !CaptureForm) return;
  QScreen* screen = CaptureForm->screen();
  if (!screen) return;
  // A new QImage holds undefined pixels, so a change of screen size has to force a redraw.
  if (MaskBitmap.size() != screen->geometry().size()) {
    MaskBitmap = QImage(screen->geometry().size(), QImage::Format_ARGB32_Premultiplied);
    Dirty = true;
  }
  if (!Dirty) return;
  Dirty = false;
  Redraw();
}

void TFormMask::Redraw() {
  // The window is only its frame: a desktop that does not blend translucent windows
  // would otherwise show the screen-sized window's clear pixels as black, over the very
  // region being copied.
  const QRegion ring = QRegion(OuterRect).subtracted(QRegion(InnerRect)).intersected(QRegion(MaskBitmap.rect()));
  // An empty ring, as when the frame lies wholly off the bitmap, leaves the earlier window mask in
  // place.
  if (!ring.isEmpty()) setMask(ring);
  MaskBitmap.fill(Qt::transparent);
  const QRgb blue = qRgba(0, 100, 255, 255);
  // Clipping to the bitmap keeps the raw row writes below within its memory when the rectangle
  // reaches past the screen.
  const QRect lit = OuterRect.intersected(MaskBitmap.rect());
  for (int y = lit.top(); y <= lit.bottom(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(MaskBitmap.scanLine(y));
    for (int x = lit.left(); x <= lit.right(); ++x)
      if (!InnerRect.contains(x, y)) row[x] = blue;
  }
  update();
}

void TFormMask::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Source mode replaces the pixels along with their alpha, so the clear parts overwrite what was
  // there instead of blending with it.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(0, 0, MaskBitmap);
}

}  // namespace vizu
