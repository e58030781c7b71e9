/*
 * Writes a dictionary as two files, the scrambled texts in Dict.lib and a sorted table of
 * fixed-size entries in Dict.idx. Each entry holds a text's offset, which is also needed to
 * unscramble it.
 */
#include "book/DictionaryFile.h"

#include <algorithm>
#include <cstring>

#include "rtl/ByteRecord.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"

namespace vizu {

// One key byte, derived from the offset, covers the whole text, and a second call with the same
// arguments restores it: 0x41 with key 0x0F gives 0x4E and back.
void ScrambleDictText(std::string& bytes, int32_t offset, uint8_t keyBase) {
  const uint8_t key = DictKeyByte(offset, keyBase);
  for (char& c : bytes) c = static_cast<char>(static_cast<uint8_t>(c) ^ key);
}

bool ReadDictKeyBase(std::string_view header, uint8_t& keyBase) {
  if (header.size() < kDictTextHeaderSize || std::memcmp(header.data(), kDictTextMagic, sizeof kDictTextMagic) != 0)
    return false;
  keyBase = static_cast<uint8_t>(header[sizeof kDictTextMagic]);
  return true;
}

// The words come by value, so sorting leaves the caller's list alone. folder must end with a
// separator.
bool WriteDictionary(const std::string& folder, std::vector<TDictWord> words, uint8_t keyBase, std::string& error) {
  for (const TDictWord& w : words) {
    if (w.Word.empty() || w.Word.size() > kDictWordMax) {
      error = "word \"" + w.Word + "\" is empty or longer than 30 bytes";
      return false;
    }
    if (w.Text.size() > kDictTextMax) {
      error = "the text of \"" + w.Word + "\" is longer than 32767 bytes";
      return false;
    }
  }
  // The look-up compares upper-cased words byte by byte.
  std::stable_sort(words.begin(), words.end(), [](const TDictWord& a, const TDictWord& b) {
    return rtl::UpperCase(a.Word) < rtl::UpperCase(b.Word);
  });
  // Of words equal but for case, the first one given survives, thanks to the stable sort.
  words.erase(std::unique(words.begin(), words.end(),
                          [](const TDictWord& a, const TDictWord& b) {
                            return rtl::UpperCase(a.Word) == rtl::UpperCase(b.Word);
                          }),
              words.end());

  std::string lib(kDictTextMagic, sizeof kDictTextMagic);
  lib.push_back(static_cast<char>(keyBase));
  rtl::TByteWriter idx;
  // An entry takes 31 + 4 + 2 = 37 bytes; the blank entry 0 makes the first word entry 1, at 41.
  idx.I32(static_cast<int32_t>(words.size())).Zeros(37);  // entry n lies at 4 + n x 37
  for (const TDictWord& w : words) {
    // Offsets count from the file's start, header included.
    const auto offset = static_cast<int32_t>(lib.size());
    std::string text = w.Text;
    ScrambleDictText(text, offset, keyBase);
    lib += text;
    idx.ShortString(w.Word, kDictWordMax + 1).I32(offset).I16(static_cast<int16_t>(w.Text.size()));
  }
  if (!rtl::ReplaceFileBytes(folder + "Dict.lib", lib) || !rtl::ReplaceFileBytes(folder + "Dict.idx", idx.Data())) {
    error = "cannot write the dictionary into " + folder;
    return false;
  }
  return true;
}

}  // namespace vizu
