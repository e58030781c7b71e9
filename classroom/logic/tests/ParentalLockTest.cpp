// The parental lock's code is kept in a form that opens with the code only.
#include "classlogic/ParentalLock.h"

#include <gtest/gtest.h>

using namespace vizu;

TEST(ParentalLock, TheKeptFormOpensWithItsCodeOnly) {
  const std::string sealed = SealLockCode("8642");
  EXPECT_EQ(sealed.find("8642"), std::string::npos);
  EXPECT_NE(SealLockCode("8642"), sealed) << "each code gets its own salt";
  struct TCase {
    std::string Stored, Typed;
    bool Opens;
  };
  for (const TCase& c : {TCase{sealed, "8642", true}, TCase{sealed, "8643", false}, TCase{sealed, "", false},
                         TCase{sealed, sealed, false},
                         // A code kept plainly by an older version still opens with itself.
                         TCase{"1234", "1234", true}, TCase{"1234", "12345", false},
                         TCase{"pbkdf2-sha256$x$00$00", "", false}})
    EXPECT_EQ(LockCodeMatches(c.Stored, c.Typed), c.Opens) << c.Stored << " / " << c.Typed;
}
