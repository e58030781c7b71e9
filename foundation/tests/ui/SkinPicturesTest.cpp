#include "foundation/SkinPictures.h"

#include <QImage>
#include <gtest/gtest.h>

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

}  // namespace
