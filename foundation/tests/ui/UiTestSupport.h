/*
 * Builds Qt input events on the stack and passes them to QApplication::sendEvent, so the widget
 * has handled each one by the time the call returns.
 */
#pragma once
// Mouse and key input sent straight to a widget, as the window system would deliver it.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace uitest {

inline void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : button;
  // Only a press carries a held button. A move reports none even in mid-drag, so the widget under
  // test has to remember its own press for a drag to work.
  Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::MouseButtons();
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), changed, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

inline void Move(QWidget* w, QPoint at) { Mouse(w, QEvent::MouseMove, at); }
inline void Press(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  Mouse(w, QEvent::MouseButtonPress, at, button);
}
inline void Release(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  Mouse(w, QEvent::MouseButtonRelease, at, button);
}
inline void Click(QWidget* w, QPoint at) {
  Press(w, at);
  Release(w, at);
}

inline void Key(QWidget* w, int key) {
  QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

}  // namespace uitest
