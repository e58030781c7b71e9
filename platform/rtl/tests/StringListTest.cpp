#include <gtest/gtest.h>

#include "rtl/StringList.h"

using namespace rtl;

TEST(StringList, TextPutsCrLfAfterEveryLine) {
  TStringList l{"a", "", "b"};
  EXPECT_EQ(l.Text(), "a\r\n\r\nb\r\n");
  EXPECT_EQ(TStringList().Text(), "");
}

TEST(StringList, LoadingSplitsAtEveryLineEndAndStopsAtZero) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\r\n", {"a"}},
      {"a\n\nb", {"a", "", "b"}},
      {std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    TStringList l;
    l.SetText(c.text);
    EXPECT_EQ(l.Lines(), c.lines) << c.text;
  }
}

TEST(StringList, ValuesIndexOfAndFindIgnoreCase) {
  TStringList l{"Host=a", "port=80", "x"};
  EXPECT_EQ(l.Values("HOST"), "a");
  EXPECT_EQ(l.Values("none"), "");
  EXPECT_EQ(l.IndexOf("X"), 2);
  EXPECT_EQ(l.IndexOf("y"), -1);

  TStringList sorted{"alpha", "Beta", "gamma"};
  int i;
  EXPECT_TRUE(sorted.Find("BETA", i));
  EXPECT_EQ(i, 1);
  EXPECT_FALSE(sorted.Find("delta", i));
  EXPECT_EQ(i, 2);
}
