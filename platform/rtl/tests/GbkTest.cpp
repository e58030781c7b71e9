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

// Text for the screen shows what cannot be decoded as the replacement mark, never as
// the empty boxes of characters without a picture.
TEST(Gbk, WhatCannotBeDecodedShowsAsTheReplacementMark) {
  const struct {
    std::string gbk;
    std::u16string shown;
  } cases[] = {
      {std::string("a\xFF") + "b", u"a\uFFFDb"},           // no lead byte
      {Gbk("中") + std::string("\x81\x7F"), u"中\uFFFD\uFFFD"},  // a lead byte before a byte that cannot trail it
      {std::string("T\x01tle\x1F") + Gbk("课"), u"T\uFFFDtle\uFFFD课"},  // control characters
      {"a\tb\r\nc", u"a\tb\r\nc"},                       // tab and line ends stay
      {std::string("x\x7Fy"), u"x\uFFFDy"},
  };
  for (const auto& c : cases) EXPECT_EQ(GbkToUtf16(c.gbk), c.shown) << c.gbk;
}

// What GBK cannot hold is marked once per character; bytes that are no UTF-8
// character are marked one by one.
TEST(Gbk, EachCharacterGbkCannotHoldIsOneQuestionMark) {
  const struct {
    std::string utf8, gbk;
  } cases[] = {
      {"x\u0E01y", "x?y"},                        // a Thai letter, three bytes
      {"\u00E9t\u00E9", Gbk("\u00E9") + "t" + Gbk("\u00E9")},  // in GBK: kept
      {"a\U0001F600b", "a?b"},                    // four bytes
      {"\u0E01\u0E02中", "??" + Gbk("中")},
      {std::string("a\xFF\xFE") + "b", "a??b"},     // no UTF-8 at all
      {std::string("a\xE0\xB8") + "b", "a??b"},     // a character cut short
      {std::string("a\xE0\x80\x80") + "b", "a???b"},  // an overlong form
      {std::string("a\xED\xA0\x80") + "b", "a???b"},  // a surrogate
      {std::string("z\xE0\xB8"), "z??"},          // cut short at the end
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk) << c.utf8;
}

TEST(Gbk, CutKeepsCharactersWhole) {
  const std::string zhong = Gbk("中"), wen = Gbk("文");
  struct Case {
    std::string In;
    size_t N;
    std::string Out;
  } cases[] = {
      {"abc", 5, "abc"},
      {"abc", 2, "ab"},
      {zhong + wen, 4, zhong + wen},
      {zhong + wen, 3, zhong},  // the cut would fall inside the second character
      {"a" + zhong, 2, "a"},
      {zhong + std::string("\xD6"), 9, zhong},  // a lone lead byte left by an earlier bad cut
      {"", 3, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CutGbk(c.In, c.N), c.Out) << c.In.size() << " " << c.N;
}
