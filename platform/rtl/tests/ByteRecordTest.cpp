#include <gtest/gtest.h>

#include "rtl/ByteRecord.h"

using namespace rtl;

TEST(ByteRecord, WritesLittleEndianAndShortStringFields) {
  TByteWriter w;
  w.I32(0x01020304).ShortString("abc", 5).I16(-2).ShortString("toolong", 4);
  const std::string& d = w.Data();
  ASSERT_EQ(d.size(), 4u + 5 + 2 + 4);
  EXPECT_EQ(d.substr(0, 4), std::string("\x04\x03\x02\x01", 4));
  EXPECT_EQ(d.substr(4, 5), std::string("\x03" "abc\0", 5));
  EXPECT_EQ(d.substr(9, 2), std::string("\xFE\xFF", 2));
  EXPECT_EQ(d.substr(11, 4), std::string("\x03" "too", 4));

  TByteReader r(d);
  EXPECT_EQ(r.I32(), 0x01020304);
  EXPECT_EQ(r.ShortString(5), "abc");
  EXPECT_EQ(r.I16(), -2);
  EXPECT_EQ(r.ShortString(4), "too");
  EXPECT_TRUE(r.Ok());
}

TEST(ByteRecord, ShortReadsAreReportedAndDamagedLengthsClamped) {
  const std::string shortRecord("\x01\x02", 2);
  TByteReader r(shortRecord);
  EXPECT_EQ(r.I32(), 0);
  EXPECT_FALSE(r.Ok());

  // A length byte of 200 in a 4-byte field reads only the field.
  const std::string damaged("\xC8xyz!", 5);
  TByteReader s(damaged);
  EXPECT_EQ(s.ShortString(4), "xyz");
  EXPECT_EQ(s.U8(), '!');
  EXPECT_TRUE(s.Ok());
}
