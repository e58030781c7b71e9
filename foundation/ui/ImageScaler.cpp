#include "foundation/ImageScaler.h"

#include <algorithm>
#include <cmath>

namespace vizu {

void TImageScaler::BuildWeights(int sourceWidth, int destWidth, int destHeight) {
  if (sourceWidth == sourceWidth_ && destWidth == destWidth_ && destHeight == destHeight_ && !weights_.empty())
    return;
  sourceWidth_ = sourceWidth;
  destWidth_ = destWidth;
  destHeight_ = destHeight;
  int n = std::max(destWidth, destHeight);
  // The length of one source pixel in output pixels, kept in single precision as the
  // weights were always made: the sums below round exactly this way.
  float ratio = static_cast<float>(double(destWidth) / double(sourceWidth));
  size_t length = static_cast<size_t>(sourceWidth / destWidth + 5);
  int e = 0;
  float pos = 0.0f, carry = 0.0f;
  weights_.assign(static_cast<size_t>(n), {});
  for (int i = 0; i < n; ++i) {
    std::vector<int>& w = weights_[static_cast<size_t>(i)];
    w.assign(length, 0);
    w[0] = e;
    int rest = 16;
    size_t k = 2;
    const double end = i + 1;
    while (end > pos) {
      float o = ratio - carry;
      if (end >= double(pos) + double(o)) {
        // The source pixel ends inside output pixel i.
        carry = 0.0f;
        ++e;
      } else {
        o = static_cast<float>(end - double(pos));
        carry = carry + o;
      }
      int weight = static_cast<int>(std::nearbyintl(static_cast<long double>(o) * 16 + 0.49L));
      if (w.size() < k + 2) w.resize(k + 2, 0);
      w[k] = weight;
      rest -= weight;
      pos = pos + o;
      // The output pixel is complete: its weights add up to 16. With more than 16
      // source pixels to an output pixel the remainder is negative, so weights are
      // signed and every sum is clamped where it is used.
      if (pos >= end) w[k] += rest;
      ++k;
      w[k] = 0;
    }
    w[1] = e;
  }
}

void TImageScaler::ScaleToPng(const QImage& source, QImage& dest) {
  ScaleRectToPng(source, dest, vcl::Rect(0, 0, dest.width() - 1, dest.height() - 1));
}

void TImageScaler::ScaleRectToPng(const QImage& source, QImage& dest, const vcl::TRect& rect) {
  if (!IsScalable(source) || !IsScalable(dest)) return;
  BuildWeights(source.width(), dest.width(), dest.height());
  ScaleRows(source, dest, TSumKind::Png, std::max(rect.Top, 0), std::min(rect.Bottom, dest.height() - 1),
            std::max(rect.Left, 0), std::min(rect.Right, dest.width() - 1));
}

void TImageScaler::ScaleToBitmap(const QImage& source, QImage& dest) {
  if (!IsScalable(source) || !IsScalable(dest)) return;
  BuildWeights(source.width(), dest.width(), dest.height());
  ScaleRows(source, dest, TSumKind::Bitmap, 0, dest.height() - 1, 0, dest.width() - 1);
}

void TImageScaler::ScaleRows(const QImage& sourceImage, QImage& dest, TSumKind kind, int top, int bottom, int left,
                             int right) {
  if (bottom < top || right < left) return;
  const bool png = kind == TSumKind::Png;
  if (png) {
    // The destination carries the colours and their transparency apart.
    if (!dest.hasAlphaChannel()) return;
    if (dest.format() != QImage::Format_ARGB32) dest = dest.convertToFormat(QImage::Format_ARGB32);
  } else if (dest.format() != QImage::Format_RGB32) {
    dest = dest.convertToFormat(QImage::Format_RGB32);
  }
  const QImage source = sourceImage.format() == QImage::Format_RGB32
                            ? sourceImage
                            : sourceImage.convertToFormat(QImage::Format_RGB32);
  const int sw = source.width(), sh = source.height();
  // Outside the source: a missing row is white; a missing column is 0 in the sums of
  // the picture with transparency and white in the bitmap's.
  const int missingColumn = png ? 0 : 255;
  const int columnLimit = png ? 255 : 255 * 16;

  int maxColumn = 0;
  for (int x = left; x <= right; ++x) maxColumn = std::max(maxColumn, weights_[static_cast<size_t>(x)][1]);
  std::vector<int> sums(static_cast<size_t>(maxColumn + 1) * 3);
  std::vector<const QRgb*> rows;

  for (int y = top; y <= bottom; ++y) {
    const std::vector<int>& wy = weights_[static_cast<size_t>(y)];
    int first = wy[0], count = wy[1] - wy[0] + 1;
    rows.assign(static_cast<size_t>(count), nullptr);
    for (int t = 0; t < count; ++t) {
      int r = first + t;
      if (r < sh) rows[static_cast<size_t>(t)] = reinterpret_cast<const QRgb*>(source.constScanLine(r));
    }
    // Each source column's weighted sum down the row band, once per output row.
    for (int c = 0; c <= maxColumn; ++c) {
      int b = 0, g = 0, r = 0;
      for (int t = 0; t < count; ++t) {
        int w = wy[static_cast<size_t>(t + 2)];
        if (c >= sw) {
          b += w * missingColumn;
          g += w * missingColumn;
          r += w * missingColumn;
        } else if (const QRgb* row = rows[static_cast<size_t>(t)]) {
          b += w * qBlue(row[c]);
          g += w * qGreen(row[c]);
          r += w * qRed(row[c]);
        } else {
          b += w * 255;
          g += w * 255;
          r += w * 255;
        }
      }
      if (png) {
        b /= 16;
        g /= 16;
        r /= 16;
      }
      int* s = &sums[static_cast<size_t>(c) * 3];
      s[0] = std::clamp(b, 0, columnLimit);
      s[1] = std::clamp(g, 0, columnLimit);
      s[2] = std::clamp(r, 0, columnLimit);
    }
    QRgb* out = reinterpret_cast<QRgb*>(dest.scanLine(y));
    for (int x = left; x <= right; ++x) {
      const std::vector<int>& wx = weights_[static_cast<size_t>(x)];
      int firstColumn = wx[0], columns = wx[1] - wx[0] + 1;
      int b = 0, g = 0, r = 0;
      for (int t = 0; t < columns; ++t) {
        int w = wx[static_cast<size_t>(t + 2)];
        const int* s = &sums[static_cast<size_t>(firstColumn + t) * 3];
        b += w * s[0];
        g += w * s[1];
        r += w * s[2];
      }
      int divisor = png ? 16 : 256;
      b = std::clamp(b / divisor, 0, 255);
      g = std::clamp(g / divisor, 0, 255);
      r = std::clamp(r / divisor, 0, 255);
      if (!png) {
        out[x] = qRgb(r, g, b);
        continue;
      }
      // Near-white becomes transparent; any other colour is separated from white.
      int alpha = 0;
      if (b < 254 || g < 254 || r < 254) {
        int m = std::min({b, g, r});
        alpha = 255 - m;
        b = (b - m) * 255 / (255 - m);
        g = (g - m) * 255 / (255 - m);
        r = (r - m) * 255 / (255 - m);
      }
      out[x] = qRgba(r, g, b, alpha);
    }
  }
}

}  // namespace vizu
