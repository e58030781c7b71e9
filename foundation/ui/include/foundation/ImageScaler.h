#pragma once
// Shrinks a picture by area averaging with integer weights in sixteenths. The weights
// of every output column are kept for as long as the source width and the destination
// size stay the same, so a board redrawn many times at one size pays only for the
// sums. Into a picture with an alpha channel near-white becomes transparent and the
// colours are separated from white, so the shrunk page can lie over any background.
// Meant for proportional scaling: the rows use the horizontal ratio too, and rows
// past the source's bottom count as white.
#include <QImage>
#include <vector>

#include "vcl/Graphics.h"

namespace vizu {

class TImageScaler {
 public:
  // Into dest, which must have an alpha channel (otherwise it is left as it is).
  void ScaleToPng(const QImage& source, QImage& dest);
  // Only dest's rows Top..Bottom and columns Left..Right (both ends included),
  // clipped to dest.
  void ScaleRectToPng(const QImage& source, QImage& dest, const vcl::TRect& rect);
  void ScaleToBitmap(const QImage& source, QImage& dest);

  // Entry i of the weight table: first source index, last source index, then the
  // weights of the source pixels first, first + 1, ..., ending in 0. The weights add
  // up to 16; the last one may be negative.
  const std::vector<int>& WeightEntry(int i) const { return weights_[i]; }
  int WeightEntryCount() const { return static_cast<int>(weights_.size()); }
  // Builds the table for these sizes unless it is already built for them.
  void BuildWeights(int sourceWidth, int destWidth, int destHeight);

  static bool IsScalable(const QImage& image) { return !image.isNull() && image.width() >= 4 && image.height() >= 4; }

 private:
  enum class TSumKind { Png, Bitmap };
  void ScaleRows(const QImage& source, QImage& dest, TSumKind kind, int top, int bottom, int left, int right);

  int sourceWidth_ = 0, destWidth_ = 0, destHeight_ = 0;
  std::vector<std::vector<int>> weights_;
};

}  // namespace vizu
