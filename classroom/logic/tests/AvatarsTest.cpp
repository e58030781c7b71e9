/*
 * Checks that avatar codes lead to picture indexes and that indexes lead to file names, first with
 * picked values and then round trip over the range.
 */
#include "classlogic/Avatars.h"

#include <gtest/gtest.h>

using namespace vizu;

TEST(Avatars, CodesGiveTheIndexOfTheirPicture) {
  // Pictures come in blocks of twenty: ms05 lies in the third block, so it is 40 + 5. Case does
  // not matter, and mlxy without a number gives 0.
  const struct {
    const char* code;
    int32_t index;
  } cases[] = {{"ml01", 1}, {"ML01", 1}, {"ms05", 45}, {"mx07", 7}, {"wz20", 160},
               {"Wq11", 111}, {"mlxy", 0}, {"mq01", 21}, {"wl01", 81}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const char text[5] = {c.code[0], c.code[1], c.code[2], c.code[3], 0};
    EXPECT_EQ(AvatarIndex(AvatarCode(text)), c.index);
  }
}

TEST(Avatars, IndicesNameTheirPictureFiles) {
  // Covers both edges: 160 is the last picture, while 161 and -1 give an empty name.
  const struct {
    int32_t index;
    const char* file;
  } cases[] = {{0, "01.bmp"},     {1, "ml01.bmp"},  {20, "ml20.bmp"}, {21, "mq01.bmp"}, {45, "ms05.bmp"},
               {80, "mz20.bmp"},  {81, "wl01.bmp"}, {160, "wz20.bmp"}, {161, ""},       {-1, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(AvatarFileName(c.index), c.file);
  }
  // Every picture's own code leads back to it.
  for (int32_t i = 1; i < kAvatarCount; ++i) {
    const std::string name = AvatarFileName(i);
    const char text[5] = {name[0], name[1], name[2], name[3], 0};
    EXPECT_EQ(AvatarIndex(AvatarCode(text)), i) << name;
  }
}
