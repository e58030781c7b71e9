/*
 * Draws a row of three captioned cells and reports when a watched widget gets focus by the Tab
 * key.
 */
#include "book/SheetParts.h"

#include <QFocusEvent>
#include <QPainter>

#include "vcl/Graphics.h"

namespace vizu {

void DrawThreeParts(vcl::TCanvas& canvas, int x, int y, int partWidth, int height, const char* const (&captions)[3],
                    bool lit) {
  QPainter& painter = canvas.Painter();
  for (int part = 0; part < 3; ++part) {
    // Each cell stops 2 pixels short of the next: a partWidth of 50 gives cells 48 wide.
    const QRect r(x + part * partWidth, y, partWidth - 2, height);
    painter.fillRect(r, QColor(lit ? 0xFFE0A0 : 0xE8E8E8));
    painter.setPen(Qt::black);
    // drawRect reaches one pixel past its rectangle, hence the smaller one.
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    painter.drawText(r, Qt::AlignCenter, QString::fromUtf8(captions[part]));
  }
}

bool TTabStopTrap::eventFilter(QObject*, QEvent* e) {
  // Only the learner's Tab: focus passed on by a hidden widget is no answer.
  if (e->type() != QEvent::FocusIn) return false;
  const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
  if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) onEnter_();
  // False lets the widget handle the event as well.
  return false;
}

}  // namespace vizu
