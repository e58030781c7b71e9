/*
 * Draws a lesson page at the given position into an off-screen image and saves it as a JPEG,
 * returning whether the save succeeded.
 */
#include "book/PageSnapshot.h"

#include <QImage>

#include "book/PagePanes.h"
#include "book/PageView.h"
#include "book/LessonState.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "vcl/Graphics.h"

namespace vizu {

bool RenderPageSnapshot(int32_t position, const std::string& fileName) {
  // Without a page width in the lesson state, 550 pixels are used.
  const int32_t width = LessonState().PageWidth.Size > 0 ? LessonState().PageWidth.Size : 550;
  QImage image(width, kPageSnapshotHeight, QImage::Format_RGB16);
  image.fill(Qt::white);
  {
    vcl::TCanvas target(&image);
    TQtPageCanvas canvas([&]() -> vcl::TCanvas& { return target; });
    DrawPageSnapshot(canvas, width, position);
    // Painting on the image has to end before it is saved.
    target.Release();
  }
  return image.save(QString::fromStdString(rtl::GbkToUtf8(rtl::ChangeFileExt(fileName, ".jpg"))), "JPEG", 80);
}

}  // namespace vizu
