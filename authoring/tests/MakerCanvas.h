#pragma once
// A canvas of fixed-width text for the maker's layout: every byte 10 pixels wide,
// lines as high as the font, so the line breaking is checked to the pixel.
#include <string>
#include <utility>
#include <vector>

#include "book/PageSurface.h"

namespace vizu::testing {

class TMakerCanvas : public TPageCanvas {
 public:
  static constexpr int32_t kByteWidth = 10;
  std::vector<std::pair<int32_t, std::string>> Drawn;  // y, text

  int32_t TextWidth(std::string_view text) override { return static_cast<int32_t>(text.size()) * kByteWidth; }
  int32_t TextHeight(std::string_view) override { return Font.Height; }
  void TextOut(int32_t, int32_t y, std::string_view text) override { Drawn.emplace_back(y, std::string(text)); }
  void TextRect(const TPageRect&, int32_t x, int32_t y, std::string_view text) override { TextOut(x, y, text); }
  void Line(int32_t, int32_t, int32_t, int32_t) override {}
  void FillRect(const TPageRect&) override {}
  void DrawLessonPicture(int32_t, int32_t, int32_t) override {}
  void DrawCoverBar(const TPageRect&, int32_t, int32_t) override {}
};

}  // namespace vizu::testing
