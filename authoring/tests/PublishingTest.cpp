/*
 * Checks the size of page taken for a cover, the reading of an upload's reply and the address that
 * publishes a courseware.
 */
#include "authoring_tools/Publishing.h"

#include <gtest/gtest.h>

#include "rtl/Gbk.h"

using namespace vizu;

namespace {

TEST(Publishing, CoverIsDrawnFromTheTopOfThePageWithinItsRatio) {
  struct Case {
    int32_t w, h, num, den;
    TCoverSize source;
  };
  // The height is at most width * num / den, rounded down: 550 * 4 / 3 gives 733. A shorter page
  // keeps its height, and so does one of width 0.
  for (const Case& c : {Case{550, 1000, 4, 3, {550, 733}}, Case{550, 500, 4, 3, {550, 500}},
                        Case{550, 2000, 2, 1, {550, 1100}}, Case{0, 300, 4, 3, {0, 300}}}) {
    EXPECT_EQ(CoverSourceSize(c.w, c.h, c.num, c.den), c.source) << c.w << "x" << c.h;
  }
  EXPECT_EQ(kCoverSize, (TCoverSize{180, 240}));
}

TEST(Publishing, AddressesStartAtHttpAndTheRequestEncodesTheTitle) {
  EXPECT_EQ(UploadedAddress(true, {"saved: http://file.example/a.jpg", "more"}), "http://file.example/a.jpg");
  EXPECT_EQ(UploadedAddress(true, {"/up/a.jpg\r\nsaved"}), "/up/a.jpg");
  EXPECT_EQ(UploadedAddress(false, {"http://file.example/a.jpg"}), "Mp3err");
  EXPECT_EQ(UploadedAddress(true, {}), "Mp3err");
  // The title is encoded from its GBK bytes, so one Chinese character becomes %bf%ce.
  EXPECT_EQ(CoursewarePublishUrl("http://f", rtl::Gbk("My 课"), "http://f/a.jpg", "Mp3err"),
            "http://f/Tool/Client/Courseware/publish/?name=My%20%bf%ce&imgUrl=http%3a%2f%2ff%2fa.jpg&fileUrl=Mp3err");
}

}  // namespace
