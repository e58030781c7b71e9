#include "authoring_ui/MakerPictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include "book/LessonData.h"

namespace vizu {

namespace {

// Pictures are stretched for the page and stored once: kept close to what was placed.
constexpr int kPictureQuality = 90;

// JPEG has no transparency: what shows through in a picture shows the white page.
QImage OnWhite(const QImage& image) {
  if (!image.hasAlphaChannel()) return image;
  QImage flat(image.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  QPainter painter(&flat);
  painter.drawImage(0, 0, image);
  return flat;
}

}  // namespace

std::string JpegBytes(const QImage& image, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", quality);
  return bytes.toStdString();
}

bool TQtMakerPictures::Load(const std::string& path, std::string& jpeg, int32_t& width, int32_t& height) {
  QFile file(QFile::decodeName(path.c_str()));
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  QBuffer buffer;
  buffer.setData(bytes);
  // The contents tell the kind, whatever the file is called.
  QImageReader reader(&buffer);
  const QImage image = reader.read();
  if (image.isNull()) return false;
  // A JPEG the readers of books take goes in as it is, never coded again.
  TJpegPicture asStored;
  const bool keep = reader.format() == "jpeg" && asStored.LoadFromBytes(bytes.toStdString()) &&
                    asStored.Width == image.width() && asStored.Height == image.height();
  jpeg = keep ? bytes.toStdString() : JpegBytes(OnWhite(image), kPictureQuality);
  if (jpeg.empty()) return false;
  width = image.width();
  height = image.height();
  return true;
}

std::string TQtMakerPictures::Stretched(const std::string& jpeg, int32_t width, int32_t height) {
  QImage image;
  if (width <= 0 || height <= 0 ||
      !image.loadFromData(reinterpret_cast<const uchar*>(jpeg.data()), static_cast<int>(jpeg.size())) ||
      image.size() == QSize(width, height))
    return jpeg;
  return JpegBytes(image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), kPictureQuality);
}

}  // namespace vizu
