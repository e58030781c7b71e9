/*
 * Judges a typed dictation answer against its gap word, tells when a key should set off that
 * check, and works out the points of a drill answer.
 */
#include "study/DrillAnswers.h"

#include "rtl/Strings.h"

namespace vizu {

bool DictationAnswerRight(const std::string& answer, const std::string& gapWord, TDictationCheck check) {
  // Without this an empty answer would match an empty gap.
  if (gapWord.empty()) return false;
  const std::string expected = ConvertToneMarks(gapWord);
  switch (check) {
    case TDictationCheck::Program:
      return rtl::SameText(ConvertToneMarks(answer), expected);
    case TDictationCheck::PaneKeyPress:
      // The pane checks compare the answer as typed; only Program converts its tone marks first.
      return rtl::SameText(answer, expected);
    case TDictationCheck::PaneKeyRelease:
      return answer == expected;
  }
  return false;
}

bool DictationKeyChecks(int32_t textLength, int32_t maxLength, bool enter) {
  // With a maxLength of 10 the check starts at 9 characters.
  return enter || textLength >= maxLength - 1;
}

bool IsTonedPinyin(const std::string& gapWord) { return ConvertToneMarks(gapWord) != gapWord; }

int32_t DrillAnswerPoints(int mode, const std::array<uint8_t, 4>& showLayers, bool userVoice) {
  // Mode 3 looks at the first layer, other modes at the second. The result is 2, 4 or 6.
  const bool helpHidden = mode == 3 ? showLayers[0] == 0 : showLayers[1] == 0;
  return 2 + (helpHidden ? 2 : 0) + (userVoice ? 2 : 0);
}

}  // namespace vizu
