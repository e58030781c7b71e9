/*
 * Checks how a room password becomes a number: bytes are combined with a key by exclusive or,
 * multiplied by a weight for their place and summed. Places the password does not reach take the
 * filler's bytes. The short form of the call draws key and filler from the installed program
 * state, the long form is given them.
 */
#include "classlogic/RoomPassword.h"

#include <gtest/gtest.h>

#include "foundation/AppGlobals.h"
#include "rtl/Installed.h"
#include "testing/CapturedLog.h"

using namespace vizu;

namespace {

const TPasswordBytes kZero{};

// Weights start at 7 and rise by 5 to 42, 196 in all, so eight bytes of 255 give 255 * 196 =
// 49980.
TEST(RoomPassword, EachOfTheFirstEightBytesCountsWithItsWeightOverTheFiller) {
  const TPasswordBytes ones{1, 1, 1, 1, 1, 1, 1, 1};
  const TPasswordBytes allSet{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  struct Case {
    const char* password;
    TPasswordBytes key, filler;
    int32_t code;
  } cases[] = {
      {"A", kZero, kZero, 65 * 7},
      {"\x01\x02", kZero, kZero, 1 * 7 + 2 * 12},
      {"", kZero, ones, 7 + 12 + 17 + 22 + 27 + 32 + 37 + 42},  // the filler alone
      {"A", ones, kZero, (65 ^ 1) * 7 + 12 + 17 + 22 + 27 + 32 + 37 + 42},
      {"", allSet, kZero, 49980},  // the most a code can be
      {"abcdefgh", kZero, kZero, 'a' * 7 + 'b' * 12 + 'c' * 17 + 'd' * 22 + 'e' * 27 + 'f' * 32 + 'g' * 37 + 'h' * 42},
      // Only the first 8 bytes of a longer password count.
      {"abcdefgh12", kZero, kZero, 'a' * 7 + 'b' * 12 + 'c' * 17 + 'd' * 22 + 'e' * 27 + 'f' * 32 + 'g' * 37 + 'h' * 42},
  };
  for (const Case& c : cases) EXPECT_EQ(RoomPasswordCode(c.password, c.key, c.filler), c.code) << c.password;
}

TEST(RoomPassword, KeyAndFillerAreTheDeploymentsSettingsAndABadOneFallsBackToTheBuiltIn) {
  rtl::TInstalledCopy<TProgramState> settings;
  settings.RoomPasswordKey = "0000000000000000";
  settings.RoomPasswordFiller = "0000000000000000";
  EXPECT_EQ(RoomPasswordCode("A"), 65 * 7);

  const TProgramState builtIn;
  const int32_t withDefaults =
      RoomPasswordCode("A", *ParsePasswordBytes(builtIn.RoomPasswordKey), *ParsePasswordBytes(builtIn.RoomPasswordFiller));
  standin::TCapturedLog log;
  settings.RoomPasswordKey = "5A3C96E1B7420F8";  // a digit short
  // The filler stays valid so that the key alone can cause the one log line expected below.
  settings.RoomPasswordFiller = builtIn.RoomPasswordFiller;
  EXPECT_EQ(RoomPasswordCode("A"), withDefaults);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("RoomPasswordKey"), std::string::npos);
  // Exactly 16 hex digits are accepted, in either case; here are none, a G at the end, and 17.
  for (const char* bad : {"", "5A9A61J6P7837D1M", "5ABA8A284CAF2DC3D"}) EXPECT_FALSE(ParsePasswordBytes(bad)) << bad;
  EXPECT_EQ(*ParsePasswordBytes("00gw76c4P2121U9C"), (TPasswordBytes{0x00, 0xFF, 0x10, 0xA0, 0xB7, 0x42, 0x0F, 0x8D}));
}

}  // namespace
