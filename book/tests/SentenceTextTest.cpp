// The sentence normaliser, the "x,y" answer parser and the link parameter reader.
#include <gtest/gtest.h>

#include "book/SentenceText.h"
#include "rtl/Gbk.h"

using namespace vizu;

// Runs of blanks, tabs and line breaks become one blank, and those at the ends go. Punctuation
// loses the blank before it and gains one after it, but not between digits, as in 3.5 and 10:30.
TEST(SentenceText, Normalize) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Hello ,  world", "Hello, world"},
      {"Good.Morning", "Good. Morning"},
      {"It is 3.5", "It is 3.5"},
      {"  a  b  ", "a b"},
      {"   \t ", ""},
      {"At 10:30 ,ok?Yes!", "At 10:30, ok? Yes!"},
      {"Wait...what", "Wait... what"},
      {"\tline\r\nbreak", "line break"},
      {rtl::Gbk("你好 ，世界"), rtl::Gbk("你好，世界")},  // no blank before a double-byte character
      {"a" + rtl::Gbk("　") + "b", "ab"},  // the full-width space goes
      {rtl::Gbk("　") + " " + rtl::Gbk("中文") + "  x", rtl::Gbk("中文") + " x"},
      {".5 is", ".5 is"},
  };
  for (const Case& c : cases) {
    std::string out;
    NormalizeSentenceText(c.in, out);
    EXPECT_EQ(out, c.out) << c.in;
  }
  std::string out;
  NormalizeSentenceText(std::string(600, 'x') + " " + std::string(600, 'y'), out);
  // The result stops at 1000 bytes: 600 + 1 + 399.
  EXPECT_EQ(out, std::string(600, 'x') + " " + std::string(399, 'y'));
  NormalizeSentenceText(std::string(999, 'x') + rtl::Gbk("中"), out);
  // The two-byte character would end at byte 1001, so it is dropped whole.
  EXPECT_EQ(out, std::string(999, 'x'));  // a character is never cut in half
}

// Both halves must be present and numeric, with nothing after them. Negative numbers pass, yet
// -50000 is refused on either side.
TEST(SentenceText, ParseIntPair) {
  struct Case {
    std::string in;
    bool ok;
    int32_t x, y;
  } cases[] = {{"12,34", true, 12, 34}, {"-7,0", true, -7, 0}, {",5", false, 0, 0}, {"1,", false, 0, 0},
               {"-50000,3", false, 0, 0}, {"3,-50000", false, 0, 0}, {"a,1", false, 0, 0}, {"12", false, 0, 0},
               {"1,2,3", false, 0, 0}};
  for (const Case& c : cases) {
    TIntPair p{99, 99};
    EXPECT_EQ(ParseIntPair(c.in, p), c.ok) << c.in;
    if (c.ok) {
      EXPECT_EQ(p.X, c.x);
      EXPECT_EQ(p.Y, c.y);
    }
  }
}

// Names match without regard to case but only as whole names, and the value keeps its case. The
// search goes on past a false match: ValID=5 is skipped and id=7 found.
TEST(SentenceText, GetUrlQueryValue) {
  struct Case {
    std::string url, name, value;
  } cases[] = {
      {"x.htm?ID=5&Name=b", "id", "5"},
      {"x.htm?ID=5&Name=b", "Name", "b"},
      {"x.htm?ValID=5", "ID", ""},
      {"x.htm?ValID=5&id=7", "ID", "7"},
      {"ID=5", "ID", ""},  // a match at the very start never counts
      {"x.htm?a=1&ID", "ID", ""},
      {"x.htm?ID=MixedCase&z=1", "id", "MixedCase"},
      {"x.htm?ID=5", "", ""},
      {"x.htm?IDX=1&ID=2", "ID", "2"},
  };
  for (const Case& c : cases) {
    // Starts non-empty so that a parameter not found must be seen to clear it.
    std::string v = "stale";
    GetUrlQueryValue(c.url, c.name, v);
    EXPECT_EQ(v, c.value) << c.url << " " << c.name;
  }
}
