#pragma once
// The mouse and the keyboard as the window system delivers them: to the top-level
// window, which hands a press to whatever widget lies at that place (and gives it the
// focus as a click does) and keys to its focused control. A control that is hidden or
// lies under another does not get them. For targets that link Qt6::Test.
#include <QCursor>
#include <QWidget>
#include <QWindow>
#include <QtTest/QTest>
#include <optional>

namespace standin {

// A left click at At in Control (its centre when none is given). The widget the window
// had at that place, which got the click; null when the control does not show.
inline QWidget* ClickShown(QWidget* Control, std::optional<QPoint> At = std::nullopt) {
  if (!Control || !Control->isVisible()) return nullptr;
  QWidget* top = Control->window();
  QWindow* handle = top->windowHandle();
  if (!handle) return nullptr;
  const QPoint at = Control->mapTo(top, At.value_or(Control->rect().center()));
  if (!top->rect().contains(at)) return nullptr;
  QWidget* target = top->childAt(at);
  QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, at);
  return target;
}

// The mouse moved over Control (its centre when no place is given), as a hand does
// before it clicks.
inline void MoveMouseOver(QWidget* Control, std::optional<QPoint> At = std::nullopt) {
  QWidget* top = Control->window();
  const QPoint at = Control->mapTo(top, At.value_or(Control->rect().center()));
  QCursor::setPos(top->mapToGlobal(at));
  if (QWindow* handle = top->windowHandle()) QTest::mouseMove(handle, at);
}

// The click reached Control itself or one of its parts.
inline bool ClickReaches(QWidget* Control, std::optional<QPoint> At = std::nullopt) {
  QWidget* got = ClickShown(Control, At);
  return got && (got == Control || Control->isAncestorOf(got));
}

// Text typed on the keyboard into Window's focused control, one key a character.
inline void TypeKeys(QWidget* Window, const QString& Text) {
  for (const QChar c : Text) QTest::keyClick(Window->windowHandle(), c.toLatin1());
}

// One key, with its modifiers held.
inline void PressKey(QWidget* Window, Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
  QTest::keyClick(Window->windowHandle(), Key, Modifiers);
}

}  // namespace standin
