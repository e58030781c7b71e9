#pragma once
// What the one-sentence drills decide without a window: the pinyin a learner types
// for a tone-marked word, whether a dictation answer is right, and what a right
// answer adds to the lesson's progress.
#include <array>
#include <cstdint>
#include <string>

#include "book/PinyinBlank.h"

namespace vizu {

// How a dictation answer is held against the gap word, whose tone marks are always
// typed out as digits (ConvertToneMarks). The program takes the answer's own marks
// too and ignores letter case. The pane compares the answer as typed: letter case
// aside when a key press checks it, letter case counting when a key release checks a
// word that begins with a Chinese byte (a marked pinyin letter).
enum class TDictationCheck { Program, PaneKeyPress, PaneKeyRelease };

bool DictationAnswerRight(const std::string& answer, const std::string& gapWord,
                          TDictationCheck check = TDictationCheck::Program);

// Whether a key typed into the dictation edit checks the answer: Enter always, any
// other key once the text has reached one short of the edit's maximum length.
bool DictationKeyChecks(int32_t textLength, int32_t maxLength, bool enter);

// Whether the pinyin of a gap word needs the typed check: it carries a tone mark.
bool IsTonedPinyin(const std::string& gapWord);

// Progress points (times the lesson's step) of a right answer in drill mode 3, 4 or
// 5: 2, 2 more when the language that helps is hidden (mode 3 picks in the Chinese
// text, so English; modes 4 and 5 the Chinese line), 2 more from one's own voice.
int32_t DrillAnswerPoints(int mode, const std::array<uint8_t, 4>& showLayers, bool userVoice);

}  // namespace vizu
