#include <gtest/gtest.h>

#include "rtl/Gbk.h"

using namespace rtl;

TEST(Gbk, RoundTripsChineseAndKeepsAscii) {
  std::string gbk = Gbk("程序员：墨舟3");
  EXPECT_EQ(gbk.size(), 13u);  // six double-byte characters and one digit
  EXPECT_EQ(GbkToUtf8(gbk), "程序员：墨舟3");
  EXPECT_EQ(Gbk("abc/1"), "abc/1");
  EXPECT_EQ(GbkToUtf16(Gbk("中")), u"中");
}

TEST(Gbk, BadBytesBecomeQuestionMarks) {
  EXPECT_EQ(GbkToUtf8(std::string("a\xFF") + "b"), "a?b");
}
