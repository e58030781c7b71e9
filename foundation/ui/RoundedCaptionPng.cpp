#include "foundation/RoundedCaptionPng.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "vcl/QtText.h"

namespace vizu {

void MakeRoundedCaptionPng(const std::string& text, int width, int height, vcl::TColor backColor,
                           vcl::TColor fontColor, int grey, int cornerRadius, vcl::TPicture& picture) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  vcl::TFont font;
  font.Name = "Microsoft YaHei";
  font.Height = 14;
  QFont f = font.ToQFont();
  QString caption = vcl::ToQString(text);
  int x = (width - QFontMetrics(f).horizontalAdvance(caption)) / 2;
  int y = (height - 14) / 2;

  // The face: the caption on the background colour.
  QImage face(width, height, QImage::Format_ARGB32);
  face.fill(vcl::ToQColor(backColor));
  QPainter p(&face);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(f);
  p.setPen(vcl::ToQColor(fontColor));
  QRect box(x, y, width, 14);
  p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, caption);
  p.end();

  // Its opacity: 255 minus a grey mask that is white outside, Grey inside the rounded
  // rectangle and black under the caption.
  QImage mask(width, height, QImage::Format_Grayscale8);
  mask.fill(255);
  QPainter m(&mask);
  // The outline as the platform's rounded rectangle fills it, without smoothing: the
  // corners stay wholly transparent.
  m.setRenderHint(QPainter::Antialiasing, false);
  m.setPen(Qt::NoPen);
  m.setBrush(QColor(grey, grey, grey));
  QPainterPath outline;
  // The corner size is the corners' full ellipse, as the platform's rounded shapes take it.
  double r = cornerRadius / 2.0;
  outline.addRoundedRect(QRectF(0, 0, width, height), r, r);
  m.drawPath(outline);
  m.setFont(f);
  m.setPen(Qt::black);
  m.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, caption);
  m.end();

  for (int row = 0; row < height; ++row) {
    QRgb* px = reinterpret_cast<QRgb*>(face.scanLine(row));
    const uchar* level = mask.constScanLine(row);
    for (int col = 0; col < width; ++col) px[col] = qRgba(qRed(px[col]), qGreen(px[col]), qBlue(px[col]), 255 - level[col]);
  }
  picture.Assign(face);
}

}  // namespace vizu
