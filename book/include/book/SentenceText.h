#pragma once
// Small text routines every comparison of sentence texts, stored answer and link
// parameter goes through.
#include <cstdint>
#include <string>

namespace vizu {

// The one canonical spacing of a GBK sentence: no blanks or control characters at
// either end, one blank between words, none before ! , . : ; ? and one after them
// before the next word (not after a . or : that follows a digit), nothing added next
// to double-byte characters, full-width spaces dropped. The result is at most 1000
// bytes; a longer one is cut before the character that would not fit.
void NormalizeSentenceText(const std::string& text, std::string& result);

struct TIntPair {
  int32_t X = 0;
  int32_t Y = 0;
};
// "x,y" as stored by the exercise page; false for anything else and for -50000.
bool ParseIntPair(const std::string& text, TIntPair& pair);

// The value of Name in a link's query ("?" or "&" before the name, "=" after it),
// case of the name ignored, case of the value kept; empty when absent.
void GetUrlQueryValue(const std::string& url, const std::string& name, std::string& value);

}  // namespace vizu
