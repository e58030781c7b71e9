#pragma once
#include <QPalette>
#include <QWidget>

#include "vcl/Graphics.h"

namespace vcl {

// A form's or panel's Color: the ground it is filled with.
inline void SetWindowColor(QWidget* control, TColor color) {
  QPalette pal = control->palette();
  pal.setColor(QPalette::Window, ToQColor(color));
  control->setPalette(pal);
  control->setAutoFillBackground(true);
}

}  // namespace vcl
