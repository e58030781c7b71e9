#include "book/PinyinBlank.h"

#include <array>
#include <utility>

#include "rtl/Gbk.h"

namespace vizu {

namespace {

// The marked vowels (their GBK bytes) and what the learner types for them.
const std::array<std::pair<std::string, const char*>, 25>& ToneMarks() {
  static const std::array<std::pair<std::string, const char*>, 25> marks = [] {
    const char* const utf8[25][2] = {
        {"ā", "a1"}, {"á", "a2"}, {"ǎ", "a3"}, {"à", "a4"}, {"ē", "e1"}, {"é", "e2"}, {"ě", "e3"},
        {"è", "e4"}, {"ī", "i1"}, {"í", "i2"}, {"ǐ", "i3"}, {"ì", "i4"}, {"ō", "o1"}, {"ó", "o2"},
        {"ǒ", "o3"}, {"ò", "o4"}, {"ū", "u1"}, {"ú", "u2"}, {"ǔ", "u3"}, {"ù", "u4"}, {"ǖ", "v1"},
        {"ǘ", "v2"}, {"ǚ", "v3"}, {"ǜ", "v4"}, {"ü", "vv"}};
    std::array<std::pair<std::string, const char*>, 25> table;
    for (size_t k = 0; k < table.size(); ++k) table[k] = {rtl::Gbk(utf8[k][0]), utf8[k][1]};
    return table;
  }();
  return marks;
}

}  // namespace

std::string ConvertToneMarks(const std::string& Text) {
  std::string result;
  result.reserve(Text.size() + 4);
  // Character by character, so a mark's bytes are never found across two characters.
  for (size_t at = 0; at < Text.size();) {
    const bool wide = rtl::IsGbkLeadByte(static_cast<unsigned char>(Text[at])) && at + 1 < Text.size();
    const std::string c = Text.substr(at, wide ? 2 : 1);
    at += c.size();
    const char* typed = nullptr;
    if (wide)
      for (const auto& [mark, letters] : ToneMarks())
        if (mark == c) typed = letters;
    result += typed ? std::string(typed) : c;
  }
  return result;
}

}  // namespace vizu
