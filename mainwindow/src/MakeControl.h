#pragma once
// The main window's units make their components the same way: each carries its name,
// so tests and the debug lines find it.
#include <QString>
#include <QWidget>
#include <type_traits>

#include "foundation/NamedControl.h"
#include "foundation/VekButton.h"

namespace vizu {

template <typename T>
T* Make(QWidget* parent, const char* name, int left, int top, int width, int height) {
  T* control = MakeNamedControl<T>(parent, name, left, top, width, height);
  if constexpr (std::is_same_v<T, TVekButton>) KeepCaptionCentred(control);
  return control;
}

}  // namespace vizu
