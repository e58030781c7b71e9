/*
 * Loads the numbered avatar pictures into a list of one common size and draws them with their
 * background colour see-through. Default() fills the shared list on its first call. Draw and
 * Masked go through Picture, which answers a null image for an index outside the list, so a
 * missing avatar draws nothing.
 */
#include "classui/AvatarImages.h"

#include <QPainter>

#include "classlogic/Avatars.h"
#include "foundation/AppGlobals.h"
#include "rtl/Paths.h"
#include "vcl/Graphics.h"

namespace vizu {

namespace {

// The avatars' see-through colour.
const QRgb kMaskColour = qRgb(242, 242, 242);

}  // namespace

TAvatarImages& TAvatarImages::Default() {
  static TAvatarImages images = [] {
    TAvatarImages loaded;
    const std::string root =
        ProgramState().AppRootPath.empty() ? rtl::ExecutableFolder() : ProgramState().AppRootPath;
    loaded.LoadAvatars(root + "lib/UserIcons/");
    return loaded;
  }();
  return images;
}

void TAvatarImages::LoadAvatars(const std::string& Folder) {
  pictures_.clear();
  Width = Height = 0;
  for (int32_t i = 0; i < kAvatarCount; ++i) LoadAvatar(Folder, i);
}

void TAvatarImages::LoadAvatar(const std::string& Folder, int32_t Index) {
  if (Index < 0) return;
  if (Count() <= Index) pictures_.resize(static_cast<size_t>(Index) + 1);
  vcl::TBitmap bitmap;
  if (!bitmap.LoadFromFile(Folder + AvatarFileName(Index))) return;
  // The first picture that loads sets the size for the whole list. A file that fails to load
  // leaves a null image in its slot, so the other indexes keep their places.
  if (Width == 0) {
    Width = bitmap.Width();
    Height = bitmap.Height();
  }
  // The list is of one size: a picture of another is fitted to it.
  QImage picture = bitmap.Image().convertToFormat(QImage::Format_RGB888);
  if (picture.width() != Width || picture.height() != Height) picture = picture.scaled(Width, Height);
  pictures_[static_cast<size_t>(Index)] = std::move(picture);
}

const QImage& TAvatarImages::Picture(int32_t Index) const {
  static const QImage none;
  return Index >= 0 && Index < Count() ? pictures_[static_cast<size_t>(Index)] : none;
}

QImage TAvatarImages::Masked(int32_t Index) const {
  const QImage& picture = Picture(Index);
  if (picture.isNull()) return {};
  QImage masked = picture.convertToFormat(QImage::Format_ARGB32);
  // The match is exact: a pixel of 242, 242, 242 turns clear, while 241, 242, 242 stays. The alpha
  // byte is left out of the test.
  for (int y = 0; y < masked.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
    for (int x = 0; x < masked.width(); ++x)
      if ((line[x] & 0xFFFFFF) == (kMaskColour & 0xFFFFFF)) line[x] = 0;
  }
  return masked;
}

void TAvatarImages::Draw(QPainter& Canvas, int X, int Y, int32_t Index) const {
  const QImage masked = Masked(Index);
  if (!masked.isNull()) Canvas.drawImage(X, Y, masked);
}

}  // namespace vizu
