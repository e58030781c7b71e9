#pragma once
// The library's controls are made the way the window makes its own: each carries its
// name, so tests and the debug lines find it.
#include <QString>
#include <QWidget>
#include <string>

#include "foundation/SkinPictures.h"
#include "foundation/WindowControl.h"
#include "rtl/Gbk.h"
#include "vcl/QtText.h"

namespace vizu {

// G turns a text of these sources (UTF-8) into the GBK the program keeps; Q shows GBK on a control.
inline QString Q(const std::string& gbk) { return vcl::ToQString(gbk); }
inline std::string G(const char* utf8) { return rtl::Gbk(utf8); }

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
