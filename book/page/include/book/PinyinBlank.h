#pragma once
// The learner types pinyin with tone digits where the text has tone marks: "ma1" for
// "mā", "lvv" for "lü". Dictation of a pinyin word (mode 4's blank) compares the
// typed text with the word converted here.
#include <string>

namespace vizu {

// Every tone-marked vowel of the GB2312 pinyin row (GBK text) as its letter and tone
// digit: "ā" "a1" .. "ù" "u4", "ǖ" "v1" .. "ǜ" "v4", and a plain "ü" as "vv". Other
// characters, double-byte ones included, stay as they are.
std::string ConvertToneMarks(const std::string& Text);

}  // namespace vizu
