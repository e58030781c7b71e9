/*
 * Checks how dictionary module text becomes entries, how entries become a list of English
 * headwords with Chinese translations, and how long lines of text are cut. Each test runs one of
 * these steps alone on small hand-written data, so the output of one is not fed into the next.
 * Word texts are held in GBK, and a helper turns them into UTF-8 for comparison with the literals.
 */
#include <gtest/gtest.h>

#include "authoring/DictionaryMaker.h"
#include "rtl/Gbk.h"

using namespace vizu;

namespace {

std::string TextOf(const std::vector<TDictWord>& words, const std::string& word) {
  for (const TDictWord& w : words)
    if (w.Word == word) return rtl::GbkToUtf8(w.Text);
  return "<none>";
}

TEST(DictionaryMaker, ReadsThePackagesModule) {
  std::vector<TCedictEntry> entries;
  std::string error;
  ASSERT_TRUE(ParseCedictModule(
      R"(export default {"all":[["走","走","zou3",["to walk","to go"],[],[]],["書","书","shu1","book",[],[]],[1,2]]};)",
      entries, error))
      << error;
  // The row [1,2] is skipped without failing the parse, so two of the three rows remain.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Simplified, "走");
  EXPECT_EQ(entries[0].Glosses, (std::vector<std::string>{"to walk", "to go"}));
  EXPECT_EQ(entries[1].Pinyin, "shu1");
  EXPECT_FALSE(ParseCedictModule("export default {\"all\": []}", entries, error));
  EXPECT_FALSE(ParseCedictModule("not a module", entries, error));
}

TEST(DictionaryMaker, EveryGlossWordIsAHeadwordWithItsClosestTranslationsFirst) {
  const std::vector<TCedictEntry> entries = {
      {"散步", "san4 bu4", {"to take a walk", "to go for a walk"}},
      {"躞", "xie4", {"to walk"}},
      {"走", "zou3", {"to walk", "to go", "to run"}},
      {"跑", "pao3", {"variant of 走[zou3]"}},  // points elsewhere: no words
      {"𠀀", "he1", {"walk (rare)"}},          // no GBK form: left out
      {"安娜", "An1 na4", {"Anna (name)"}},
  };
  const std::vector<TDictWord> words = MakeDictionaryWords(entries);
  const std::string walk = TextOf(words, "walk");
  // An exact gloss beats a mention; of two exact ones the word of more senses leads.
  EXPECT_EQ(walk,
            "走 [zou3] to walk; to go; to run\r\n"
            "躞 [xie4] to walk\r\n"
            "散步 [san4 bu4] to take a walk; to go for a walk\r\n");
  EXPECT_EQ(TextOf(words, "variant"), "<none>");
  EXPECT_EQ(TextOf(words, "rare"), "<none>");
  EXPECT_EQ(TextOf(words, "Anna"), "安娜 [An1 na4] Anna (name)\r\n");
  // "take" occurs only inside a longer gloss, so a mention alone is enough to make a headword.
  EXPECT_NE(TextOf(words, "take"), "<none>");
}

TEST(DictionaryMaker, LongLinesWrapAtSpacesAndNeverInsideACharacter) {
  std::string words;
  while (words.size() < 600) words += "walking ";
  words.pop_back();
  const auto english = WrapDictLine(words);
  ASSERT_EQ(english.size(), 3u);
  for (const auto& piece : english) {
    EXPECT_LE(piece.size(), kDictLineMax);
    EXPECT_EQ(piece.back(), 'g');  // broken at a space, which goes
  }

  std::string chinese = "a";  // every character starts at an odd byte
  for (int i = 0; i < 200; ++i) chinese += rtl::Gbk("书");
  const auto pieces = WrapDictLine(chinese);
  ASSERT_EQ(pieces.size(), 2u);
  // The 401 bytes split after 1 + 127 * 2 = 255, which leaves 73 characters, or 146 bytes, for the
  // second piece.
  EXPECT_EQ(pieces[0].size(), 255u);
  EXPECT_EQ(pieces[0] + pieces[1], chinese);
  EXPECT_EQ(rtl::Utf8ToGbk(rtl::GbkToUtf8(pieces[1])), pieces[1]);  // whole characters only
}

}  // namespace
