/*
 * Draws a picture along one axis in three pieces, with both ends at their own size and the middle
 * stretched, and uses that to give a scrollbar a track of a new length. SetScrollTrackLength makes
 * a blank bitmap, sizes the template control to it and has PaintStretchedPicture fill it before
 * the scrollbar takes it. Vertical picks the axis in both.
 */
#include "foundation/StretchedPicture.h"

#include <QImage>
#include <QPainter>

#include "foundation/VekScrollbar.h"

namespace vizu {

void PaintStretchedPicture(vcl::TCanvas& Canvas, QWidget& Control, const vcl::TPicture& Picture, int EndA,
                           int EndB, bool Vertical) {
  if (Picture.Empty()) return;
  const int thickness = Vertical ? Picture.Width() : Picture.Height();
  if ((Vertical ? Control.width() : Control.height()) != thickness) {
    if (Vertical)
      Control.resize(thickness, Control.height());
    else
      Control.resize(Control.width(), thickness);
    return;
  }
  const int pictureLength = Vertical ? Picture.Height() : Picture.Width();
  const int controlLength = Vertical ? Control.height() : Control.width();
  // A span along the axis, full thickness across it.
  auto span = [&](int from, int length) {
    return Vertical ? QRect(0, from, thickness, length) : QRect(from, 0, length, thickness);
  };
  QPainter& painter = Canvas.Painter();
  const QImage& image = Picture.Image();
  if (EndB > 0) painter.drawImage(span(0, EndB), image, span(0, EndB));
  // A picture 30 long with ends of 10 on a control of 100: the 10 middle pixels fill 80, from 10
  // to 90, and the far end goes at 90.
  const int middle = pictureLength - EndB - EndA;
  const int stretched = controlLength - EndB - EndA;
  if (middle > 0 && stretched > 0) painter.drawImage(span(EndB, stretched), image, span(EndB, middle));
  if (EndA > 0) painter.drawImage(span(controlLength - EndA, EndA), image, span(pictureLength - EndA, EndA));
}

bool SetScrollTrackLength(TVekScrollbar& Scrollbar, vcl::TImage& Template, int Length, bool Vertical) {
  if ((Vertical ? Scrollbar.height() : Scrollbar.width()) == Length) return false;
  const vcl::TPicture& up = Scrollbar.PictureArrowUp();
  const vcl::TPicture& down = Scrollbar.PictureArrowDn();
  const int track = Length - (Vertical ? up.Height() + down.Height() : up.Width() + down.Width());
  const vcl::TPicture& shape = Template.Picture();
  if (track < 1 || shape.Empty()) return false;
  // Kept transparent, so a rail with soft edges lies on whatever is behind the bar.
  QImage blank(Vertical ? shape.Width() : track, Vertical ? track : shape.Height(),
               QImage::Format_ARGB32_Premultiplied);
  blank.fill(Qt::transparent);
  vcl::TBitmap bitmap;
  bitmap.Assign(blank);
  // Must come before the paint call, which resizes the control and draws nothing when its
  // thickness differs from the picture's.
  Template.resize(bitmap.Width(), bitmap.Height());
  PaintStretchedPicture(bitmap.Canvas(), Template, shape, kScrollTrackEnd, kScrollTrackEnd, Vertical);
  Scrollbar.SetPictureScroll(bitmap);
  Scrollbar.Paint();
  return true;
}

}  // namespace vizu
