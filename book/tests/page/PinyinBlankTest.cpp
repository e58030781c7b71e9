// The tone marks of the pinyin row as the letters and digits a learner types.
#include <gtest/gtest.h>

#include "book/PinyinBlank.h"
#include "rtl/Gbk.h"

using namespace vizu;

namespace {

TEST(PinyinBlank, EveryMarkOfThePinyinRowHasItsLetterAndDigitAndOtherTextStays) {
  EXPECT_EQ(ConvertToneMarks(rtl::Gbk("āáǎàēéěèīíǐìōóǒòūúǔùǖǘǚǜü")),
            "a1a2a3a4e1e2e3e4i1i2i3i4o1o2o3o4u1u2u3u4v1v2v3v4vv");
  // Chinese text around a word keeps its bytes, even where a character's second byte
  // and the next character's first would read as a mark.
  const std::string chinese = rtl::Gbk("妈妈是 mā。");
  EXPECT_EQ(ConvertToneMarks(chinese), rtl::Gbk("妈妈是 ma1。"));
  const std::string straddling = std::string("\x81\xA8") + "\xA1\xA1";  // no mark, though A8 A1 is inside
  EXPECT_EQ(ConvertToneMarks(straddling), straddling);
}

}  // namespace
