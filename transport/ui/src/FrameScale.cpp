/*
 * Turns bottom-up 24-bit frames into top-down bitmaps and paints them fitted to a tile.
 * SetGeometry sizes the buffers and works out the centred rectangle, ScaleFrame then fills them,
 * and the draw methods paint the result. There is no locking here, so callers must keep filling
 * and painting apart.
 */
#include "transportui/FrameScale.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstring>

namespace vizu {

namespace {

int Even(int v) { return v - v % 2; }

// The QImage wraps the bitmap's memory without copying, so the bitmap must outlive it.
QImage ImageOf(const TBitmap24& b) {
  return QImage(b.Bits.data(), b.Width, b.Height, b.Stride(), QImage::Format_BGR888);
}

}  // namespace

TFrameScale::TFrameScale(bool scaleMode) : ScaleMode(scaleMode) {
  Unscaled.SetSize(320, 240);
  Scaled.SetSize(320, 240);
}

// Returns NeedsScale as it was before the call. Sizes are compared after rounding to even, so a
// tile going from 320 to 321 pixels wide counts as unchanged.
bool TFrameScale::SetGeometry(const TBitmapInfoHeader& Header, const QRect& Rect) {
  const bool was = NeedsScale;
  // A format no decoder makes keeps the tile as it was.
  if (!PictureSizeTaken(Header.biWidth, std::abs(Header.biHeight))) return was;
  const int w = Even(Rect.width()), h = Even(Rect.height());
  if (w == Even(TileRect.width()) && h == Even(TileRect.height()) && Header.biWidth == FrameHeader.biWidth &&
      Header.biHeight == FrameHeader.biHeight && Header.biBitCount == FrameHeader.biBitCount &&
      Header.biCompression == FrameHeader.biCompression)
    return was;
  TileRect = Rect;
  FrameHeader = Header;
  Unscaled.SetSize(Header.biWidth, std::abs(Header.biHeight));
  ScaleInfo.DstW = w;
  ScaleInfo.DstH = h;
  ScaleInfo.SrcW = 0;
  ScaleBitmapSetup(Unscaled, Scaled, ScaleInfo);
  NeedsScale = ScaleInfo.Step != 18;
  // Half of the unused space goes on each side: w 320 with a fitted DstW of 300 leaves 10 pixels
  // on the left.
  CenterRect = QRect(Rect.left() + (w - ScaleInfo.DstW) / 2, Rect.top() + (h - ScaleInfo.DstH) / 2, ScaleInfo.DstW,
                     ScaleInfo.DstH);
  return was;
}

void TFrameScale::ScaleFrame(const TFrameBuffer& Frame) {
  // The decoder and the camera write rows packed, as the frame format's image size says.
  const int32_t stride = Unscaled.Width * 3;
  // A short frame fills only the whole rows it holds: at width 320 a row takes 960 bytes, so
  // 100000 bytes give 104 rows. The remaining rows keep their earlier contents.
  const int32_t rows = std::min<int32_t>(Unscaled.Height, stride > 0 ? Frame.Length / stride : 0);
  // Bottom-up in, top-down kept, so the painter takes rows as they are.
  for (int32_t y = 0; y < rows; ++y)
    std::memcpy(Unscaled.Row(Unscaled.Height - 1 - y), Frame.Data + static_cast<size_t>(y) * stride,
                static_cast<size_t>(Unscaled.Width) * 3);
  if (!ScaleMode) ScaleBitmap(Unscaled, Scaled, ScaleInfo);
}

void TFrameScale::DrawTo(QPainter& Canvas, const QRect& Rect) const {
  // With ScaleMode set, ScaleFrame does not fill Scaled, so Unscaled is used and drawImage
  // stretches it to Rect.
  const TBitmap24& b = (ScaleMode || ScaleInfo.Step <= 18) ? Unscaled : Scaled;
  if (b.Width <= 0 || b.Height <= 0) return;
  Canvas.drawImage(Rect, ImageOf(b));
}

void TFrameScale::DrawOn(QPainter& Canvas) const { DrawTo(Canvas, CenterRect); }

}  // namespace vizu
