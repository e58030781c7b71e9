/*
 * Mixes the second image into a copy of the first, over the top-left area both cover; the result
 * keeps the first's size and is always RGB888.
 */
#include "foundation/BlendBitmaps.h"

#include <algorithm>
#include <cstdint>

namespace vizu {

QImage BlendBitmaps(const QImage& First, const QImage& Second, int A) {
  QImage out = First.convertToFormat(QImage::Format_RGB888);
  const QImage src = Second.convertToFormat(QImage::Format_RGB888);
  const int h = std::min(out.height(), src.height());
  const int rowBytes = std::min(out.width(), src.width()) * 3;
  for (int y = 0; y < h; ++y) {
    uint8_t* d = out.scanLine(y);
    const uint8_t* s = src.constScanLine(y);
    // A of 0 keeps First and 255 gives Second; A 128 with s 200 over d 100 gives 38300 / 255 =
    // 150.
    for (int i = 0; i < rowBytes; ++i) d[i] = static_cast<uint8_t>((A * s[i] + (255 - A) * d[i]) / 255);
  }
  return out;
}

}  // namespace vizu
