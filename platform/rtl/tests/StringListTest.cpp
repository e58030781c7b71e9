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

// A list that held lines before takes the new text as a fresh one would: none of the
// old lines stays, whether the new text has fewer lines or more.
TEST(StringList, LoadingOverHeldLinesKeepsNoneOfThem) {
  for (const std::string& text : {std::string("one\r\n"), std::string("a\nb\nc\nd\ne\nf"), std::string()}) {
    TStringList fresh, held{"an old line longer than a short string holds", "", "x", "y"};
    fresh.SetText(text);
    held.SetText(text);
    EXPECT_EQ(held, fresh) << text;
  }
}

// Lines of every length up to a few words, each ended by CR LF, LF or CR in turn, so
// that every line end falls at every place within a word of the text.
TEST(StringList, LongerLinesSplitAtEveryKindOfLineEnd) {
  std::vector<std::string> lines;
  std::string text;
  const char* ends[] = {"\r\n", "\n", "\r"};
  for (int k = 0; k < 60; ++k) {
    lines.push_back(std::string(static_cast<size_t>(1 + k % 23), static_cast<char>('a' + k % 26)));
    text += lines.back() + ends[k % 3];
  }
  TStringList l;
  l.SetText(text);
  EXPECT_EQ(l.Lines(), lines);
}

// The text is looked at in blocks of 64 bytes: a CR LF, a CR CR or an LF CR falls on
// every place around the first block's end and the last short block.
TEST(StringList, LineEndsAcrossTheBlocksTheTextIsLookedAtIn) {
  for (size_t lead = 0; lead < 140; ++lead)
    for (const char* end : {"\r\n", "\r\r", "\n\r"}) {
      const std::string first(lead, 'a');
      TStringList l;
      l.SetText(first + end + "b\r\nc");
      std::vector<std::string> lines{first, "", "b", "c"};
      if (std::string_view(end) == "\r\n") lines.erase(lines.begin() + 1);
      EXPECT_EQ(l.Lines(), lines)
          << lead << " " << (end[0] == '\r' ? "CR" : "LF") << (end[1] == '\r' ? " CR" : " LF");
    }
}

// The length a loaded text comes to is counted over vectors of bytes, each looking at
// the byte behind it: every kind of line end falls on every place around the vectors'
// ends and the bytes counted one by one at the text's end, and long runs of ends
// outgrow a byte's count.
TEST(StringList, TextLengthIsCountedWithoutSplittingTheText) {
  std::vector<std::string> texts{std::string(20000, '\n'), std::string(20000, '\r')};
  for (int k = 0; k < 10000; ++k) texts.back() += k % 3 == 0 ? "\r" : "\r\n";
  for (size_t lead = 0; lead < 140; ++lead)
    for (const char* end : {"\r\n", "\r", "\n", "\r\r\n", "\n\r", "\r\n\n"})
      for (const char* tail : {"", "b", "b\r\n", "\r"}) texts.push_back(std::string(lead, 'a') + end + tail);
  for (const std::string& text : texts) {
    TStringList l;
    l.SetText(text);
    EXPECT_EQ(SplitLinesTextLength(text), l.TextLength()) << text.size() << " bytes";
  }
}

// A lesson's texts are measured, as a list loading them would, in the pass that finds
// the zero ending them: the zero falls on every place around the 64-byte steps, right
// behind every kind of line end, and the line ends behind it belong to no text. Long
// runs of ends outgrow a byte's count.
TEST(StringList, TextBeforeZeroIsMeasuredAsTheTextItEnds) {
  const std::string lines = "ab\rc\nd\r\ne\n\rf\r\n\ng";
  std::vector<std::string> texts{std::string(40000, '\r'), std::string(40000, '\n')};
  for (size_t lead = 0; lead < 200; ++lead)
    for (const char* end : {"", "\r", "\n", "\r\n", "\n\r"}) {
      std::string text;
      while (text.size() < lead) text += lines;
      texts.push_back(text.substr(0, lead) + end);
    }
  for (const std::string& text : texts)
    for (const char* behind : {"\n", "\r\n\r"}) {
      TStringList loaded;
      loaded.SetText(text);
      std::string bytes = text;
      bytes += '\0';
      bytes += behind;
      bytes += std::string(130, '\n');
      std::string_view found;
      size_t length = 0;
      ASSERT_TRUE(TextBeforeZero(bytes, found, length)) << text.size() << " bytes";
      EXPECT_EQ(found.size(), text.size());
      EXPECT_EQ(length, loaded.TextLength()) << text.size() << " bytes";
    }
  std::string_view found;
  size_t length = 0;
  EXPECT_FALSE(TextBeforeZero(std::string(300, '\n'), found, length));
  EXPECT_FALSE(TextBeforeZero({}, found, length));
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
