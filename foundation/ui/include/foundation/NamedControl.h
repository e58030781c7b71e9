#pragma once
// Forms built in code make their components one way: each carries its name, so tests,
// the log and the debug lines find it.
#include <QString>
#include <QWidget>

namespace vizu {

template <typename T>
T* MakeNamedControl(QWidget* parent, const char* name, int left, int top, int width, int height) {
  T* control = new T(parent);
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(left, top, width, height);
  return control;
}

}  // namespace vizu
