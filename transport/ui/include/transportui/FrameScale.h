#pragma once
// Fits a tile's pictures into its rectangle: each frame is copied at its own size,
// then shrunk by block averaging when it must shrink; growing is left to the
// painter, which stretches the unscaled copy.
#include <QRect>

#include "media/CodecSetUp.h"
#include "media/FrameBuffer.h"
#include "media/ScaleBitmap.h"

class QPainter;

namespace vizu {

class TFrameScale {
 public:
  explicit TFrameScale(bool ScaleMode);

  // NeedsScale as it was on entry; recomputes only when the tile's even size or
  // the frame format changes.
  bool SetGeometry(const TBitmapInfoHeader& Header, const QRect& Rect);
  // Frame holds a bottom-up 24-bit picture in FrameHeader's size.
  void ScaleFrame(const TFrameBuffer& Frame);
  void DrawTo(QPainter& Canvas, const QRect& Rect) const;
  void DrawOn(QPainter& Canvas) const;

  TBitmapInfoHeader FrameHeader{};
  bool NeedsScale = false;
  bool ScaleMode = false;  // skip the reduction: the painter stretches
  QRect TileRect;
  QRect CenterRect;
  TBmpScaleInfo ScaleInfo;
  TBitmap24 Unscaled;  // top-down
  TBitmap24 Scaled;
};

}  // namespace vizu
