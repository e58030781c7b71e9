/*
 * Shrinks 24-bit bitmaps by averaging windows of source pixels. ScaleBitmap first runs the setup,
 * which turns the wanted size in the info record into a step and tables of window starts and
 * counts; the averaging pass then reads those tables. The setup replaces the wanted size with the
 * one really used and returns early while the sizes stay the same, so an info record belongs to
 * one pair of bitmaps. A step of 0 means the averaging pass is skipped.
 */
#include "media/ScaleBitmap.h"

#include <algorithm>

namespace vizu {

// An unchanged size keeps the pixels; a new one clears them all to zero.
void TBitmap24::SetSize(int32_t width, int32_t height) {
  if (width == Width && height == Height) return;
  Width = std::max(0, width);
  Height = std::max(0, height);
  Bits.assign(static_cast<size_t>(Stride()) * static_cast<size_t>(Height), 0);
}

namespace {

// Rounding the step up keeps the result inside the wanted box.
int32_t CeilDiv(int32_t a, int32_t b) { return (a + b - 1) / b; }

void Identity(const TBitmap24& Source, TBitmap24& Dest, TBmpScaleInfo& Info) {
  Info.DstW = Source.Width;
  Info.DstH = Source.Height;
  Dest.SetSize(Info.DstW, Info.DstH);
  Info.Step = 0;
}

}  // namespace

void ScaleBitmapSetup(const TBitmap24& Source, TBitmap24& Dest, TBmpScaleInfo& Info) {
  if (Source.Width == Info.SrcW && Source.Height == Info.SrcH && Dest.Width == Info.DstW && Dest.Height == Info.DstH)
    return;
  Info.SrcW = Source.Width;
  Info.SrcH = Source.Height;
  if (Info.DstW < 2 || Info.DstH < 2 || Info.SrcW < 1 || Info.SrcH < 1) return Identity(Source, Dest, Info);
  // The step is the source distance per destination pixel in eighteenths, and the larger axis wins
  // to keep the proportions. 640x480 into 320x240 gives 36, two source pixels.
  Info.Step = std::max(CeilDiv(Info.SrcW * 18, Info.DstW), CeilDiv(Info.SrcH * 18, Info.DstH));
  // Below 18 the source is smaller than the box on both axes. The destination gets the largest
  // size in proportion, and no averaging tables are built.
  if (Info.Step < 18) {
    const float r = std::max(static_cast<float>(Info.SrcW) / Info.DstW, static_cast<float>(Info.SrcH) / Info.DstH);
    Info.DstW = static_cast<int32_t>(Info.SrcW / r);
    Info.DstH = static_cast<int32_t>(Info.SrcH / r);
    Dest.SetSize(Info.DstW, Info.DstH);
    Info.Step = 0;
    return;
  }
  Info.DstW = Info.SrcW * 18 / Info.Step;
  Info.DstH = Info.SrcH * 18 / Info.Step;
  if (Info.DstW < 2 || Info.DstH < 2) return Identity(Source, Dest, Info);
  const int32_t n = std::max(Info.DstW, Info.DstH);
  // Both axes share the tables, so the longer side sets their length. The extra entry is there
  // because Resample reads starts[x + 1].
  Info.Starts.assign(static_cast<size_t>(n) + 1, 0);
  Info.Counts.assign(static_cast<size_t>(n) + 1, 0);
  int32_t most = 0;
  for (int32_t i = 0; i <= n; ++i) {
    int32_t start = Info.Step * i / 18;
    // The share of the first source pixel that belongs to this destination pixel: a
    // sliver of a third or less is left to the neighbour.
    const int32_t r = (start + 1) * 18 - Info.Step * i;
    // The count leaves out the window's first pixel. With step 27, entry 1 has start 1 and r = 9,
    // so count is 29 / 18 = 1 and the window covers pixels 1 and 2. With step 30, r is 6: the
    // sliver is dropped, leaving start 2 and count 0.
    int32_t count = (Info.Step - r + 11) / 18;
    if (r <= 6) {
      count -= 1;
      start += 1;
    }
    Info.Starts[static_cast<size_t>(i)] = start;
    Info.Counts[static_cast<size_t>(i)] = count;
    most = std::max(most, count);
  }
  Info.Rows.assign(static_cast<size_t>(std::max(1, most)) + 1, nullptr);
  // Rounding down to even sizes after the tables are built only leaves spare entries in them.
  Info.DstW &= ~1;
  Info.DstH &= ~1;
  Dest.SetSize(Info.DstW, Info.DstH);
}

static void Resample(const TBitmap24& Source, TBitmap24& Dest, TBmpScaleInfo& Info) {
  const int32_t* starts = Info.Starts.data();
  const int32_t* counts = Info.Counts.data();
  for (int32_t y = 0; y < Info.DstH; ++y) {
    // One more than the count, cut short where the window would pass the last source row.
    const int32_t rows = std::min(counts[y] + 1, Info.SrcH - std::min(starts[y], Info.SrcH - 1));
    for (int32_t k = 0; k < rows; ++k) Info.Rows[static_cast<size_t>(k)] = Source.Row(starts[y] + k);
    uint8_t* out = Dest.Row(y);
    int32_t pos = 0;  // the walk along the rows, window after window from column 0
    for (int32_t x = 0; x < Info.DstW; ++x) {
      const int32_t width = std::min(counts[x] + 1, Info.SrcW - std::min(pos, Info.SrcW - 1));
      const int32_t from = std::min(pos, Info.SrcW - 1);
      uint32_t b = 0, g = 0, r = 0;
      for (int32_t k = 0; k < rows; ++k) {
        const uint8_t* p = Info.Rows[static_cast<size_t>(k)] + static_cast<size_t>(from) * 3;
        for (int32_t m = 0; m < width; ++m, p += 3) {
          b += p[0];
          g += p[1];
          r += p[2];
        }
      }
      const uint32_t area = static_cast<uint32_t>(width * rows);
      out[3 * x] = static_cast<uint8_t>(b / area);
      out[3 * x + 1] = static_cast<uint8_t>(g / area);
      out[3 * x + 2] = static_cast<uint8_t>(r / area);
      pos += counts[x] + 1;
      // With step 27 the walk goes 0, 1, 3: windows 0 and 1 share pixel 1, windows 1 and 2 share
      // none.
      if (starts[x + 1] - starts[x] <= counts[x]) pos -= 1;  // neighbouring windows share a pixel
    }
  }
}

void ScaleBitmap(const TBitmap24& Source, TBitmap24& Dest, TBmpScaleInfo& Info) {
  ScaleBitmapSetup(Source, Dest, Info);
  if (Info.Step != 0) Resample(Source, Dest, Info);
}

}  // namespace vizu
