/*
 * Pins down the string helpers with tables of inputs and expected results. Text is handled as
 * bytes, with GBK characters among the samples. The two URL codecs are not interchangeable:
 * HttpEncode writes a space as "+" and escapes in upper case, while PercentEncode writes "%20" and
 * lower case.
 */
#include <gtest/gtest.h>

#include "rtl/Gbk.h"
#include "rtl/Strings.h"

using namespace rtl;

TEST(Strings, StrToIntDefReadsWholeNumbersOnly) {
  // The default of -1 marks a rejected text. A leading space is accepted but a trailing one is
  // not, and 2147483648, one past the largest int32_t, is rejected rather than wrapped.
  struct {
    const char* text;
    int32_t want;
  } cases[] = {{"42", 42}, {" -7", -7}, {"+3", 3}, {"$1F", 31}, {"0x10", 16}, {"", -1},
               {"12a", -1}, {"2147483647", 2147483647}, {"2147483648", -1}, {"-2147483648", INT32_MIN},
               {"4 ", -1}, {"-", -1}};
  for (const auto& c : cases) EXPECT_EQ(StrToIntDef(c.text, -1), c.want) << c.text;
}

TEST(Strings, CaseAndTrimTouchAsciiOnly) {
  std::string gbk = "\xD6\xD0";  // a Chinese character
  EXPECT_EQ(UpperCase("ab" + gbk), "AB" + gbk);
  EXPECT_TRUE(SameText("Http://", "hTTP://"));
  EXPECT_EQ(Trim(" \t x y \r\n"), "x y");
  EXPECT_EQ(ReplaceAll("a/n/nb", "/n", "\r\n"), "a\r\n\r\nb");
  // Halves go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4.
  EXPECT_EQ(Round(2.5), 2);
  EXPECT_EQ(Round(3.5), 4);
  EXPECT_EQ(Round(-2.5), -2);
}

TEST(Strings, HttpEncodeKeepsTheSafeSetAndRoundTrips) {
  EXPECT_EQ(rtl::HttpEncode("a b!$'()*-._@~/\xC4\xE3"), "a+b!$'()*-._@%7E%2F%C4%E3");
  // The cut-off "%4" at the end stays as text here, whereas PercentDecode turns it into byte 4.
  EXPECT_EQ(rtl::HttpDecode("a+b%7e%2F%C4%E3%4"), "a b~/\xC4\xE3%4");
  std::string all;
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  EXPECT_EQ(rtl::HttpDecode(rtl::HttpEncode(all)), all);
}

TEST(Strings, PercentEncodeKeepsOnlyTheSafeSetAndEscapesInLowerCase) {
  const std::pair<std::string, std::string> cases[] = {
      {"a b/c_~", "a%20b%2fc%5f%7e"},   {"AZaz09!$'()*-.@", "AZaz09!$'()*-.@"}, {rtl::Gbk("中"), "%d6%d0"},
      {"&=?#+%", "%26%3d%3f%23%2b%25"}, {std::string("\0\xff", 2), "%00%ff"},   {"", ""},
      {"a\rb<1,2>", "a%0db%3c1%2c2%3e"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(PercentEncode(in), out) << in;
}

// A broken escape takes the two characters after the percent sign with it: "%zzB" leaves only "B".
TEST(Strings, PercentDecodeDropsZeroAndBrokenEscapes) {
  // The one digit left at the end still counts; "+" is no space here.
  const std::pair<std::string, std::string> cases[] = {
      {"%41", "A"}, {"x%00y", "xy"}, {"%zzB", "B"}, {"%4", "\x04"}, {"ab%0", "ab"}, {"ab%", "ab"}, {"%4z", ""},
      {"%d6%D0", rtl::Gbk("中")}, {"a%0db", "a\rb"}, {"%41%42c", "ABc"}, {"a+b", "a+b"}, {"plain.txt", "plain.txt"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(PercentDecode(in), out) << in;
  std::string all;
  // Starts at 1 because PercentDecode drops "%00", so a zero byte would not survive the round
  // trip.
  for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
  EXPECT_EQ(PercentDecode(PercentEncode(all)), all);
}

TEST(Strings, XmlEscapeKeepsEntitiesSingle) {
  // A known entity keeps its ampersand, "&apos;" becomes the numeric form, and the unlisted
  // "&copy;" is escaped as plain text.
  struct TCase {
    const char *In, *Out;
  } cases[] = {
      {"a<b & c>", "a&lt;b &amp; c&gt;"},
      {"&amp; &lt; &quot;", "&amp; &lt; &quot;"},
      {"it's \"x\"", "it&#039;s &quot;x&quot;"},
      {"&apos;", "&#039;"},
      {"&copy;", "&amp;copy;"},
  };
  for (auto& c : cases) EXPECT_EQ(XmlEscape(c.In), c.Out) << c.In;
}
