#pragma once
// The study pages' paint boxes keep their image between paints: each paint starts from
// a clean white page, so nothing of an earlier size or zoom stays behind.
#include "vcl/Controls.h"

namespace vizu {

inline void ClearPane(vcl::TPaintBox& box) {
  vcl::TCanvas& canvas = box.Canvas();
  canvas.Brush = vcl::TBrush{vcl::clWhite, vcl::bsSolid};
  canvas.FillRect(vcl::TRect{0, 0, box.width(), box.height()});
}

}  // namespace vizu
