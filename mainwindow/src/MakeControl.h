#pragma once
// The main window's units make their components the same way: each carries its name,
// so tests and the debug lines find it.
#include <QString>
#include <QWidget>
#include <type_traits>

#include "foundation/VekButton.h"

namespace vizu {

// A captioned button's caption sits in the middle of its face, and stays there when
// the face is resized or the caption or its font changes. Buttons that place their
// caption beside an icon set their own position and are not given this.
void KeepCaptionCentred(TVekButton* button);

template <typename T>
T* Make(QWidget* parent, const char* name, int left, int top, int width, int height) {
  T* control = new T(parent);
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(left, top, width, height);
  if constexpr (std::is_same_v<T, TVekButton>) KeepCaptionCentred(control);
  return control;
}

}  // namespace vizu
