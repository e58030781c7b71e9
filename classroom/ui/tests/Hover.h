#pragma once
// The pointer moved with no button held, as the window system reports it: straight
// to the widget, so that no cursor an earlier case left on the spot swallows the move.
#include <QApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QWidget>

namespace vizu::classtest {

inline void Hover(QWidget* Widget, QPoint At) {
  QMouseEvent e(QEvent::MouseMove, QPointF(At), Widget->mapToGlobal(QPointF(At)), Qt::NoButton, Qt::NoButton,
                Qt::NoModifier);
  QApplication::sendEvent(Widget, &e);
}

}  // namespace vizu::classtest
