/*
 * Draws button faces as pictures with rounded corners and an overall opacity. DrawButtonFace
 * paints the box, writes the text in a size that FitButtonFontSize found, and paints the same box
 * again as a grey mask that becomes the alpha channel.
 */
#include "classui/ChatPaint.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "vcl/QtText.h"

namespace vizu {

namespace {

// The platform's rounded rectangle from (0, 0) to (Width, Height): the corner size is
// the corners' whole ellipse; outline and fill as the painter's pen and brush say.
void RoundedBox(QPainter& painter, int Width, int Height, int Radius) {
  painter.setRenderHint(QPainter::Antialiasing, false);
  // A one-pixel outline reaches one pixel past the rectangle to the right and below, hence the
  // size less one.
  const QRect box(0, 0, Width - 1, Height - 1);
  if (Radius <= 0)
    painter.drawRect(box);
  else
    painter.drawRoundedRect(box, Radius / 2.0, Radius / 2.0);
}

}  // namespace

TTextWidth QtTextWidth(const vcl::TFont& Font) {
  // The metrics are captured by value, so the returned function does not depend on Font staying
  // alive.
  return [metrics = QFontMetrics(Font.ToQFont())](std::string_view Text) {
    return metrics.horizontalAdvance(vcl::ToQString(Text));
  };
}

int FitButtonFontSize(int Width, int FontSize, const std::function<int(int Size)>& TextWidth) {
  // Two pixels stay free on either side. With Width 60 and text 6 pixels wide per size step, 12
  // shrinks to 9, since 54 fits into 56. The loop gives up at 3 even if the text is still too
  // wide.
  int size = FontSize;
  while (TextWidth(size) > Width - 4 && size >= 4) --size;
  return size;
}

void DrawButtonFace(const std::string& Text, int Width, int Height, vcl::TColor Background, int Opacity,
                    const std::string& FontName, int FontSize, vcl::TColor TextColour, int Radius, vcl::TPicture& Picture,
                    bool Underline, bool Border) {
  Width = std::max(Width, 1);
  Height = std::max(Height, 1);
  QImage face(Width, Height, QImage::Format_RGB32);
  face.fill(vcl::ToQColor(Background));
  {
    QPainter painter(&face);
    painter.setPen(vcl::ToQColor(Border ? TextColour : Background));
    painter.setBrush(vcl::ToQColor(Background));
    RoundedBox(painter, Width, Height, Radius);
  }
  vcl::TBitmap bitmap;
  bitmap.Assign(face);
  vcl::TCanvas& canvas = bitmap.Canvas();
  canvas.Brush.Style = vcl::bsClear;
  canvas.Font.Name = FontName;
  canvas.Font.Charset = vcl::GB2312_CHARSET;
  canvas.Font.Color = TextColour;
  const int size = FitButtonFontSize(Width, FontSize, [&](int points) {
    canvas.Font.SetSize(points);
    return canvas.TextWidth(Text);
  });
  canvas.Font.SetSize(size);
  const vcl::TSize extent = canvas.TextExtent(Text);
  canvas.TextOut((Width - extent.cx) / 2, (Height - extent.cy) / 2, Text);
  if (Underline) {
    canvas.Pen.Color = TextColour;
    canvas.Pen.Style = vcl::psSolid;
    // The line starts and ends Radius pixels from the sides to stay clear of the rounded corners.
    canvas.MoveTo(Radius, Height - 1);
    canvas.LineTo(Width - Radius - 1, Height - 1);
  }
  canvas.Release();

  QImage mask(Width, Height, QImage::Format_Grayscale8);
  // Zero outside the box makes the corners fully transparent; the same size and radius as above
  // keep shape and mask congruent.
  mask.fill(0);
  {
    QPainter painter(&mask);
    const QColor level(Opacity, Opacity, Opacity);
    painter.setPen(level);
    painter.setBrush(level);
    RoundedBox(painter, Width, Height, Radius);
  }
  QImage result = bitmap.Image().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < Height; ++y) {
    QRgb* pixel = reinterpret_cast<QRgb*>(result.scanLine(y));
    const uchar* alpha = mask.constScanLine(y);
    for (int x = 0; x < Width; ++x) pixel[x] = qRgba(qRed(pixel[x]), qGreen(pixel[x]), qBlue(pixel[x]), alpha[x]);
  }
  Picture.Assign(result);
}

}  // namespace vizu
