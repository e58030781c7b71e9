#include "foundation/SkinPictures.h"

#include <QImage>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "foundation/AppGlobals.h"
#include "rtl/Installed.h"
#include "rtl/Paths.h"
#include "testing/TempFolder.h"
#include "vcl/Forms.h"

namespace {

// A face read again is the file as it is now: after it changed, after it went, after it came back.
TEST(SkinPicturesTest, AFaceReadAgainIsTheFileAsItIsNow) {
  vcl::Application().Initialize();
  rtl::TInstalledCopy<vizu::TProgramState> program;
  standin::TTempFolder folder;
  program.AppRootPath = folder.Path() + "/";
  rtl::ForceDirectories(program.AppRootPath + "lib/Images/skin");
  const std::string file = program.AppRootPath + "lib/Images/skin/face_up.png";
  struct TStep {
    int width;  // the file's picture, 0 for no file
    const char* asked;
  };
  for (const TStep& step : {TStep{12, "skin/face_up.png"}, {12, "skin/FACE_UP.png"}, {30, "skin/face_up.png"},
                            {0, "skin/face_up.png"}, {7, "skin/face_up.png"}}) {
    std::remove(file.c_str());
    if (step.width > 0) {
      ASSERT_TRUE(QImage(step.width, 5, QImage::Format_RGB32).save(QString::fromStdString(file)));
    }
    vcl::TPicture picture;
    EXPECT_EQ(vizu::LoadSkinPicture(picture, step.asked), step.width > 0) << step.width;
    EXPECT_EQ(picture.Width(), step.width) << step.asked;
  }
}

// A face spelled in another letter case is found in the folder as it is now, though
// the folder's listing is kept between looks: the first listing lacks it, then it
// comes, goes and comes back.
TEST(SkinPicturesTest, AFaceInAnyLetterCaseIsLookedForInTheFolderAsItIsNow) {
  vcl::Application().Initialize();
  rtl::TInstalledCopy<vizu::TProgramState> program;
  standin::TTempFolder folder;
  program.AppRootPath = folder.Path() + "/";
  const std::string skin = program.AppRootPath + "lib/Images/skin";
  rtl::ForceDirectories(skin);
  const std::string file = skin + "/Face_Off.png";
  for (const int width : {0, 12, 0, 7}) {
    std::remove(file.c_str());
    if (width > 0) {
      ASSERT_TRUE(QImage(width, 5, QImage::Format_RGB32).save(QString::fromStdString(file)));
    }
    // The folder stamped an hour ago, as an installed skin is: its listing can be kept.
    const timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, skin.c_str(), old, 0), 0);
    for (const char* asked : {"skin/face_off.png", "skin/FACE_OFF.png"}) {
      vcl::TPicture picture;
      EXPECT_EQ(vizu::LoadSkinPicture(picture, asked), width > 0) << asked << " " << width;
      EXPECT_EQ(picture.Width(), width) << asked;
    }
  }
}

}  // namespace
