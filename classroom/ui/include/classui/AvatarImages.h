#pragma once
// The stock avatars as the classroom's windows draw them: the 161 pictures of the
// program folder's lib/UserIcons, loaded once, by index (classlogic/Avatars.h
// turns a user's avatar code into one).
//
// A missing picture leaves its place empty: every other picture keeps its index,
// so a lost file blanks one avatar rather than shifting every later one.
#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Installed.h"

class QPainter;

namespace vizu {

class TAvatarImages {
 public:
  // Loaded from the program folder's lib/UserIcons on first use.
  static TAvatarImages& Default();

  // Folder ends in "/". Loads every index in order.
  void LoadAvatars(const std::string& Folder);
  void LoadAvatar(const std::string& Folder, int32_t Index);

  int32_t Count() const { return static_cast<int32_t>(pictures_.size()); }
  // The bitmap as loaded; null when the index has no picture.
  const QImage& Picture(int32_t Index) const;
  // The picture with the light grey of its background see-through; null as above.
  QImage Masked(int32_t Index) const;
  // Draws picture Index at (X, Y) with its background see-through; nothing for an
  // index without a picture.
  void Draw(QPainter& Canvas, int X, int Y, int32_t Index) const;

  // The size the list's pictures have (that of the first one loaded).
  int Width = 0;
  int Height = 0;

 private:
  std::vector<QImage> pictures_;
};

inline TAvatarImages& AvatarImages() { return rtl::TInstalled<TAvatarImages>::Get(); }

}  // namespace vizu
