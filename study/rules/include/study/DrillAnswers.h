#pragma once
// What the one-sentence drills decide without a window: the pinyin a learner types
// for a tone-marked word, whether a dictation answer is right, and what a right
// answer adds to the lesson's progress.
#include <array>
#include <cstdint>
#include <string>

#include "book/PinyinBlank.h"

namespace vizu {

// A dictation answer is right when it spells the gap word, letter case aside, with
// its tone marks typed as digits or as marks.
bool DictationAnswerRight(const std::string& answer, const std::string& gapWord);

// Whether the pinyin of a gap word needs the typed check: it carries a tone mark.
bool IsTonedPinyin(const std::string& gapWord);

// Progress points (times the lesson's step) of a right answer in drill mode 3, 4 or
// 5: 2, 2 more when the language that helps is hidden (mode 3 picks in the Chinese
// text, so English; modes 4 and 5 the Chinese line), 2 more from one's own voice.
int32_t DrillAnswerPoints(int mode, const std::array<uint8_t, 4>& showLayers, bool userVoice);

}  // namespace vizu
