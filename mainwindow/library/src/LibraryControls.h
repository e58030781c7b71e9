#pragma once
// The library's controls are made the way the window makes its own: each carries its
// name, so tests and the debug lines find it.
#include <QWidget>

#include "foundation/SkinPictures.h"
#include "foundation/WindowControl.h"

namespace vizu {

template <typename T>
T* Make(QWidget* parent, const char* name, int left, int top, int width, int height) {
  return MakeWindowControl<T>(parent, name, left, top, width, height);
}

inline TVekButton* MakeFacedButton(QWidget* parent, const char* name, const char* faces, int left, int top, int width,
                                   int height) {
  auto* button = Make<TVekButton>(parent, name, left, top, width, height);
  LoadVekButtonFaces(*button, faces);
  return button;
}

}  // namespace vizu
