// The stock avatars as the program folder holds them, and a folder that lost one.
#include "classui/AvatarImages.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <filesystem>

#include "classlogic/Avatars.h"
#include "rtl/Paths.h"
#include "testing/TempFolder.h"
#include "vcl/Forms.h"

using namespace vizu;

namespace {

const std::string kProgramIcons = rtl::ExecutableFolder() + "lib/UserIcons/";

TEST(AvatarImages, TheProgramFolderHoldsAllOfThemAtOneSize) {
  vcl::Application().Initialize();
  const TAvatarImages& images = AvatarImages();
  ASSERT_EQ(images.Count(), kAvatarCount);
  EXPECT_EQ(QSize(images.Width, images.Height), QSize(40, 40));
  for (int32_t i = 0; i < kAvatarCount; ++i) {
    EXPECT_EQ(images.Picture(i).size(), QSize(40, 40)) << AvatarFileName(i);
    // The see-through grey fills the corners the tiles take their key from.
    EXPECT_EQ(images.Picture(i).pixel(0, 39) & 0xFFFFFF, qRgb(242, 242, 242) & 0xFFFFFF) << i;
  }
  // No two alike.
  for (int32_t i = 1; i < kAvatarCount; ++i) EXPECT_NE(images.Picture(i), images.Picture(i - 1)) << i;
}

TEST(AvatarImages, AMissingPictureLeavesItsPlaceBlank) {
  vcl::Application().Initialize();
  standin::TTempFolder folder;
  std::filesystem::copy(kProgramIcons, folder.Path());
  std::filesystem::remove(folder.Path() + "/ml05.bmp");
  TAvatarImages images;
  images.LoadAvatars(folder.Path() + "/");
  EXPECT_EQ(images.Count(), kAvatarCount);
  EXPECT_TRUE(images.Picture(5).isNull());
  const TAvatarImages& whole = AvatarImages();
  for (int32_t i : {4, 6, 7, 160}) EXPECT_EQ(images.Picture(i), whole.Picture(i)) << i;
  EXPECT_EQ(images.Picture(AvatarIndex(AvatarCode("ml06"))), whole.Picture(6));

  // Drawing the blank one draws nothing; the grey of the others is see-through.
  QImage canvas(40, 40, QImage::Format_ARGB32);
  canvas.fill(Qt::red);
  QPainter p(&canvas);
  images.Draw(p, 0, 0, 5);
  EXPECT_EQ(canvas.pixel(20, 20), QColor(Qt::red).rgba());
  images.Draw(p, 0, 0, 6);
  p.end();
  EXPECT_EQ(canvas.pixel(0, 39), QColor(Qt::red).rgba());
  EXPECT_NE(canvas.pixel(20, 20), QColor(Qt::red).rgba());
}

}  // namespace
