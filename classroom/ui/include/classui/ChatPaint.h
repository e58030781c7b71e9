#pragma once
// The classroom's own painting: labelled button faces (a caption on a plain or
// rounded face, optionally outlined and underlined, given as a picture with alpha
// for an image button, so rounded corners show what lies behind) and the measure
// its user lists cut names with. Skins stretched along a bar are drawn with
// DrawThreeSlice (foundation/StretchedPicture.h).
#include <functional>
#include <string>

#include "classlogic/UserInfoList.h"
#include "vcl/Graphics.h"

namespace vizu {

// Draws the face into Picture (replacing it): Background inside the rounded
// rectangle (corner size Radius, 0 square), outlined in TextColour when Border,
// Text (GBK) centred in TextColour, the font shrunk a point at a time until the
// text fits in Width - 4 (not below 3 points), a line under it all when Underline.
// Alpha is Opacity inside the rounded rectangle, 0 in the cut corners.
void DrawButtonFace(const std::string& Text, int Width, int Height, vcl::TColor Background, int Opacity,
                    const std::string& FontName, int FontSize, vcl::TColor TextColour, int Radius, vcl::TPicture& Picture,
                    bool Underline, bool Border);

// The size a caption is drawn at: FontSize, lowered while TextWidth(size) is wider
// than Width - 4 and the size is 4 or more.
int FitButtonFontSize(int Width, int FontSize, const std::function<int(int Size)>& TextWidth);

// The width of a GBK text in Font, as the lists' rows draw it.
TTextWidth QtTextWidth(const vcl::TFont& Font);

}  // namespace vizu
