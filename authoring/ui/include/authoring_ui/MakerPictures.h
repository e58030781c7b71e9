#pragma once
// The program's pictures for the maker's page, through Qt's image reader: JPEG, PNG
// and BMP files come in, and a picture goes into the book as a JPEG of the size the
// author gave it on the page. The program installs it at start; without it the maker
// takes JPEG files only and keeps them at their own size.
#include <QImage>
#include <string>

#include "authoring/MivoMaker.h"

namespace vizu {

// The image as a JPEG stream; quality -1 is the writer's default.
std::string JpegBytes(const QImage& image, int quality = -1);

class TQtMakerPictures : public IMakerPictures {
 public:
  bool Load(const std::string& path, std::string& jpeg, int32_t& width, int32_t& height) override;
  std::string Stretched(const std::string& jpeg, int32_t width, int32_t height) override;
};

}  // namespace vizu
