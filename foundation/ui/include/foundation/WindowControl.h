#pragma once
// The main window and its parts make their controls one way: each carries its name, so
// tests and the debug lines find it, and a button keeps its caption centred as it is
// resized.
#include <type_traits>

#include "foundation/NamedControl.h"
#include "foundation/VekButton.h"

namespace vizu {

template <typename T>
T* MakeWindowControl(QWidget* parent, const char* name, int left, int top, int width, int height) {
  T* control = MakeNamedControl<T>(parent, name, left, top, width, height);
  if constexpr (std::is_same_v<T, TVekButton>) KeepCaptionCentred(control);
  return control;
}

}  // namespace vizu
