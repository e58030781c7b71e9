#pragma once
// The program's English-Chinese dictionary: the index "Dict.idx" (entries sorted by
// the upper-cased word, read by LookupDictionary) and the text file "Dict.lib" that
// holds each word's explanation, scrambled. Dict.lib is ours: it begins with a short
// header that records the key base of its scrambling, so no key lives in the program;
// an entry's key byte is the low byte of its text offset plus that base.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vizu {

constexpr char kDictTextMagic[7] = {'V', 'Z', 'D', 'I', 'C', 'T', '1'};
constexpr int32_t kDictTextHeaderSize = 8;  // the magic, then the key base byte
constexpr size_t kDictWordMax = 30;         // the index's short string
constexpr size_t kDictTextMax = 32767;      // the index's signed 16-bit length

inline uint8_t DictKeyByte(int32_t offset, uint8_t keyBase) {
  return static_cast<uint8_t>((offset & 0xFF) + keyBase);
}

// Scrambles or unscrambles (the same operation) bytes of the entry whose text starts
// at offset.
void ScrambleDictText(std::string& bytes, int32_t offset, uint8_t keyBase);

// The key base of a Dict.lib from its first bytes; false when they are not ours.
bool ReadDictKeyBase(std::string_view header, uint8_t& keyBase);

struct TDictWord {
  std::string Word;  // GBK, at most kDictWordMax bytes
  std::string Text;  // GBK lines ended by CR LF, at most kDictTextMax bytes
};

// Writes folder + "Dict.lib" and folder + "Dict.idx" from the words (any order; the
// first of words equal when upper-cased is kept). False with error set when a word or
// a text does not fit the format or a file cannot be written.
bool WriteDictionary(const std::string& folder, std::vector<TDictWord> words, uint8_t keyBase, std::string& error);

}  // namespace vizu
