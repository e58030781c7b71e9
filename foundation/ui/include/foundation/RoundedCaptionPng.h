#pragma once
#include <string>

#include "vcl/Graphics.h"

namespace vizu {

// A button face of width x height: the caption (GBK) centred in fontColor on
// backColor, cut to a rounded rectangle with corners of size cornerRadius; grey is the
// rectangle's transparency (0 = opaque), the outside is fully transparent.
void MakeRoundedCaptionPng(const std::string& text, int width, int height, vcl::TColor backColor,
                           vcl::TColor fontColor, int grey, int cornerRadius, vcl::TPicture& picture);

}  // namespace vizu
