// The drills' answer rules: pinyin typed with tone digits, and the progress a right
// answer brings.
#include <gtest/gtest.h>

#include "study/DrillAnswers.h"
#include "rtl/Gbk.h"

using namespace vizu;

TEST(DrillAnswers, ToneMarksBecomeLettersWithTheirToneDigits) {
  const struct {
    const char* text;  // UTF-8
    const char* typed;
  } cases[] = {
      {"mā", "ma1"},           {"má", "ma2"},          {"mǎ", "ma3"},         {"mà", "ma4"},
      {"lǜ", "lv4"},           {"lü", "lvv"},          {"nǚ", "nv3"},         {"Běijīng", "Be3iji1ng"},
      {"xuéxí hǎo", "xue2xi2 ha3o"}, {"ēéěèīíǐìōóǒòūúǔùǖǘ", "e1e2e3e4i1i2i3i4o1o2o3o4u1u2u3u4v1v2"},
      {"mother", "mother"},    {"妈妈 mā", "妈妈 ma1"},
  };
  for (const auto& c : cases) EXPECT_EQ(ConvertToneMarks(rtl::Gbk(c.text)), rtl::Gbk(c.typed)) << c.text;
}

// A character ending in the pinyin row's byte, before one beginning with a mark's
// second byte, does not make a mark between them.
TEST(DrillAnswers, MarksAreFoundOnlyOnCharacterBoundaries) {
  const std::string text = std::string("\xB0\xA8") + "\xA1\xA2";  // a Chinese character, then "、"
  EXPECT_EQ(ConvertToneMarks(text), text);
}

TEST(DrillAnswers, ADictationAnswerIgnoresCaseAndTakesMarksOrDigits) {
  const struct {
    const char* answer;
    const char* gap;
    bool right;
  } cases[] = {
      {"ma1", "mā", true},     {"MA1", "mā", true},  {"mā", "mā", true},   {"lvv", "lü", true},
      {"ma2", "mā", false},    {"ma", "mā", false},  {"ma1 ", "mā", false}, {"Letter", "letter", true},
      {"letters", "letter", false}, {"", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DictationAnswerRight(rtl::Gbk(c.answer), rtl::Gbk(c.gap)), c.right) << c.answer << " / " << c.gap;
  EXPECT_TRUE(IsTonedPinyin(rtl::Gbk("mā")));
  EXPECT_FALSE(IsTonedPinyin(rtl::Gbk("mother")));
}

// The pane holds the answer as typed against the word with its marks typed out: a key
// press ignores letter case, the key release of a Chinese-led word counts it.
TEST(DrillAnswers, ThePanesChecksTakeTheAnswerAsTypedWithLetterCaseByCheck) {
  using C = TDictationCheck;
  const struct {
    const char* answer;
    const char* gap;  // UTF-8 here, GBK to the check
    C check;
    bool right;
  } cases[] = {
      {"a4i", "ài", C::PaneKeyRelease, true},  {"A4I", "ài", C::PaneKeyRelease, false},
      {"a4i", "ài", C::PaneKeyPress, true},    {"A4I", "ài", C::PaneKeyPress, true},
      {"ài", "ài", C::PaneKeyPress, false},    {"ài", "ài", C::Program, true},
      {"lvv", "lü", C::PaneKeyRelease, true},  {"nv3", "nǚ", C::PaneKeyPress, true},
      {"Word ", "word", C::PaneKeyPress, false}, {"WORD", "word", C::PaneKeyPress, true},
      {"a", "", C::PaneKeyPress, false},
      // The digit follows its vowel, where the mark was.
      {"ha3o", "hǎo", C::PaneKeyPress, true},  {"hao3", "hǎo", C::PaneKeyPress, false},
      {"Xie4", "xiè", C::PaneKeyPress, true},  {"zho1ng", "zhōng", C::PaneKeyPress, true},
      {"ba4ba", "bàba", C::PaneKeyPress, true}, {"lv3", "lǚ", C::PaneKeyPress, true},
      {"lv", "lü", C::PaneKeyPress, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DictationAnswerRight(rtl::Gbk(c.answer), rtl::Gbk(c.gap), c.check), c.right)
        << c.answer << " / " << c.gap << " check " << static_cast<int>(c.check);
}

// An edit of at most five characters checks the key that would make the fifth; with
// fewer characters only Enter checks.
TEST(DrillAnswers, AKeyChecksTheDictationOnceTheTextIsOneShortOfTheEditsMaximum) {
  const struct {
    int32_t length, maxLength;
    bool enter, checks;
  } cases[] = {
      {4, 5, false, true}, {3, 5, false, false}, {3, 5, true, true}, {0, 5, true, true}, {5, 5, false, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DictationKeyChecks(c.length, c.maxLength, c.enter), c.checks) << c.length << " enter " << c.enter;
}

TEST(DrillAnswers, ARightAnswerEarnsTwoMoreStepsPerHelpLeftOut) {
  using L = std::array<uint8_t, 4>;
  const struct {
    int mode;
    L layers;  // English, Chinese
    bool ownVoice;
    int32_t points;
  } cases[] = {
      {3, L{1, 0, 0, 0}, false, 2}, {3, L{0, 1, 0, 0}, false, 4}, {3, L{0, 1, 0, 0}, true, 6},
      {4, L{1, 1, 0, 0}, false, 2}, {4, L{1, 0, 0, 0}, false, 4}, {4, L{1, 0, 0, 0}, true, 6},
      {5, L{1, 1, 0, 0}, true, 4},  {5, L{1, 0, 0, 0}, true, 6},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DrillAnswerPoints(c.mode, c.layers, c.ownVoice), c.points) << c.mode << " " << c.ownVoice;
}
