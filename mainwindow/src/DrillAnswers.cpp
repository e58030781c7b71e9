/*
 * Rewrites GB2312 pinyin letters with tone marks as a plain letter and tone digit, so that a
 * dictation answer typed either way compares equal, and works out the points of a right drill
 * answer.
 */
#include "mainwindow/DrillAnswers.h"

#include <iterator>

#include "rtl/Strings.h"

namespace vizu {

namespace {

// The GB2312 pinyin row from 0xA8A1 on, in its order: a, e, i, o, u in tones 1 to 4,
// the four tones of ü, then plain ü.
constexpr const char* kToneSpellings[] = {"a1", "a2", "a3", "a4", "e1", "e2", "e3", "e4", "i1",
                                          "i2", "i3", "i4", "o1", "o2", "o3", "o4", "u1", "u2",
                                          "u3", "u4", "v1", "v2", "v3", "v4", "vv"};
constexpr unsigned char kPinyinRow = 0xA8, kFirstMark = 0xA1;
// 25 spellings counted from 0xA1 end at 0xB9.
constexpr unsigned char kLastMark = kFirstMark + std::size(kToneSpellings) - 1;

}  // namespace

std::string ConvertToneMarks(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // A lead byte standing last is copied as it is, so the read of its trail byte stays inside the
    // text.
    if (lead < 0x80 || i + 1 >= text.size()) {
      out += text[i++];
      continue;
    }
    const auto trail = static_cast<unsigned char>(text[i + 1]);
    if (lead == kPinyinRow && trail >= kFirstMark && trail <= kLastMark)
      out += kToneSpellings[trail - kFirstMark];
    else
      out.append(text, i, 2);
    i += 2;
  }
  return out;
}

bool DictationAnswerRight(const std::string& answer, const std::string& gapWord) {
  // An empty gap word has no right answer, not even an empty one.
  return !gapWord.empty() && rtl::SameText(ConvertToneMarks(answer), ConvertToneMarks(gapWord));
}

bool IsTonedPinyin(const std::string& gapWord) { return ConvertToneMarks(gapWord) != gapWord; }

int32_t DrillAnswerPoints(int mode, const std::array<uint8_t, 4>& showLayers, bool userVoice) {
  // Mode 3 looks at layer 0, other modes at layer 1; the sum is 2, 4 or 6.
  const bool helpHidden = mode == 3 ? showLayers[0] == 0 : showLayers[1] == 0;
  return 2 + (helpHidden ? 2 : 0) + (userVoice ? 2 : 0);
}

}  // namespace vizu
