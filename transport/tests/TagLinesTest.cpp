/*
 * Feeds single lines to the tag parser and checks the code and the value it returns, first over a
 * table of whole and malformed lines, then over every prefix of one line.
 */
#include "transport/TagLines.h"

#include <gtest/gtest.h>

using namespace vizu;

namespace {

TEST(TagLines, TagsGiveTheirCodeAndTheRestOfTheLine) {
  struct TCase {
    std::string Line;
    int Code;
    std::string Value;
  };
  // Text before the tag is skipped, and the value runs to the end of the line, further brackets
  // included. Code 0 means no known tag.
  const TCase cases[] = {
      {"<groupport>8000", 41, "8000"},
      {"<LSserverPort>8000", 41, "8000"},
      {"<LSSERVERIP>10.0.0.2", 42, "10.0.0.2"},
      {"<UserStar>3", 62, "3"},
      {"<UserErr>x", 1, "x"},
      {"<GroupHost>h.example", 53, "h.example"},
      {"<UserOutPort>4000", 28, "4000"},
      {"<GroupName>", 11, ""},
      {"x<GroupID>12<b>", 7, "12<b>"},
      {"<GroupID>a>b", 7, "a>b"},
      {"no tag here", 0, ""},
      {"<Unknown>5", 0, ""},
      {"<GroupID 7", 0, ""},
      {"GroupID>7", 0, ""},
      {"abc<", 0, ""},
      {"<", 0, ""},
      {"", 0, ""},
      {"<>5", 0, ""},
  };
  for (const TCase& c : cases) {
    // Starts non-empty to show that a line without a tag clears the value too.
    std::string value = "stale";
    EXPECT_EQ(ParseTagLine(c.Line, value), c.Code) << c.Line;
    EXPECT_EQ(value, c.Value) << c.Line;
  }
}

TEST(TagLines, ACutLineHasNoTagUntilItsClosingBracket) {
  const std::string line = "x<GroupID>12<b>";
  for (size_t n = 0; n <= line.size(); ++n) {
    std::string value;
    const int code = ParseTagLine(line.substr(0, n), value);
    // "x<GroupID>" is 10 characters: 9 give code 0, 10 give code 7 with an empty value, and 12
    // give "12".
    EXPECT_EQ(code, n >= 10 ? 7 : 0) << n;
    EXPECT_EQ(value, n >= 10 ? line.substr(10, n - 10) : "") << n;
  }
}

}  // namespace
