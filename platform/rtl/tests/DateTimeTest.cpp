/*
 * Checks dates held as a day count with the time as its fraction: encoding, text in both
 * directions and seconds of the day.
 */
#include <gtest/gtest.h>

#include "rtl/DateTime.h"

using namespace rtl;

TEST(DateTime, DaysSince18991230) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(EncodeDate(2030, 1, 1), 47484.0);
  int y, m, d;
  // 60 is 28 February 1900 and 61 is 1 March, since 1900 was no leap year.
  for (TDateTime t : {0.0, 59.0, 60.0, 61.0, 36526.0, 47484.0, 73050.0}) {
    DecodeDate(t, y, m, d);
    EXPECT_EQ(EncodeDate(y, m, d), t);
  }
  EXPECT_EQ(DayOfWeek(EncodeDate(2030, 1, 1)), 3);  // Tuesday
  EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7);  // Saturday
}

TEST(DateTime, TextFormatRoundTrips) {
  TDateTime t = EncodeDate(2026, 1, 5) + EncodeTime(9, 5, 3, 0);
  EXPECT_EQ(DateTimeToStr(t), "2026/1/5 9:05:03");
  EXPECT_EQ(DateTimeToStr(EncodeDate(2026, 12, 31)), "2026/12/31");
  TDateTime back;
  ASSERT_TRUE(TryStrToDateTime("2026/1/5 9:05:03", back));
  EXPECT_NEAR(back, t, 1e-9);
  ASSERT_TRUE(TryStrToDateTime("2026-01-05 09:05", back));
  EXPECT_NEAR(back, EncodeDate(2026, 1, 5) + EncodeTime(9, 5, 0, 0), 1e-9);
  // Each text breaks one thing, such as month 13, 30 February, hour 25 or trailing characters.
  for (const char* bad : {"", "soon", "2026/13/1", "2026/2/30", "2026/1/5 25:00", "2026/1/5 9:05 x"})
    EXPECT_FALSE(TryStrToDateTime(bad, back)) << bad;
}

TEST(DateTime, SecondsOfTimePartDropWholeDays) {
  // 1 * 3600 + 2 * 60 + 3 = 3723.
  EXPECT_EQ(SecondsOfTimePart(EncodeTime(1, 2, 3, 0)), 3723);
  EXPECT_EQ(SecondsOfTimePart(1.0 + EncodeTime(0, 0, 20, 0)), 20);
}
