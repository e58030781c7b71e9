#pragma once
// Shrinking 24-bit pictures by averaging whole blocks of source pixels, for the
// video tiles and the screen-region capture. Integer only; the tables are built
// once per geometry and kept in the caller's info record.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vizu {

// A 24-bit picture: rows of Width BGR pixels, each row padded to 4 bytes.
struct TBitmap24 {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Bits;

  static int32_t StrideOf(int32_t width) { return (width * 3 + 3) & ~3; }
  int32_t Stride() const { return StrideOf(Width); }
  void SetSize(int32_t width, int32_t height);
  uint8_t* Row(int32_t y) { return Bits.data() + static_cast<size_t>(y) * Stride(); }
  const uint8_t* Row(int32_t y) const { return Bits.data() + static_cast<size_t>(y) * Stride(); }
};

struct TBmpScaleInfo {
  int32_t Step = 0;  // source pixels per destination pixel in 1/18; 0: no reduction pass
  int32_t SrcW = 0;
  int32_t SrcH = 0;
  int32_t DstW = 0;  // the requested size on entry, the result's on return
  int32_t DstH = 0;
  std::vector<int32_t> Starts;  // the first source index per destination index
  std::vector<int32_t> Counts;  // the extra source pixels per destination index
  std::vector<const uint8_t*> Rows;
};

// Sizes Dest to the largest even size within the requested one that keeps the
// aspect ratio and averages Source into it. When the picture would grow, Dest gets
// the enlarged size, Step is 0 and nothing is drawn: the painter stretches Source.
void ScaleBitmap(const TBitmap24& Source, TBitmap24& Dest, TBmpScaleInfo& Info);
// The sizes and tables alone, for owners that must know the result's size before
// the first picture.
void ScaleBitmapSetup(const TBitmap24& Source, TBitmap24& Dest, TBmpScaleInfo& Info);

}  // namespace vizu
