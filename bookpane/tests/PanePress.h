#pragma once
// A mouse button pressed on a pane's widget at a point of its own, as the user does.
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace bookpane_test {

inline void Press(QWidget& widget, int x, int y, Qt::MouseButton button = Qt::LeftButton) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y), widget.mapToGlobal(QPointF(x, y)), button, button,
                    Qt::NoModifier);
  QApplication::sendEvent(&widget, &press);
}

}  // namespace bookpane_test
