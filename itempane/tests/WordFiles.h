#pragma once
// Word lists as the item pane downloads them: the header, 28-byte records (word-book
// id, three text numbers, a sound), the texts and the sounds.
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/ByteRecord.h"

namespace itempane_test {

struct TWordFileRecord {
  int32_t Book, Word, Meaning, Choice;
};

// count and textsSize, when given, are written in place of the true ones.
inline std::string WordFile(const std::vector<TWordFileRecord>& records, const std::vector<std::string>& texts,
                            int32_t count = INT32_MIN, int32_t textsSize = -1) {
  std::string textBytes;
  for (const std::string& t : texts) textBytes += t + "\r\n";
  const int32_t textsAt = 12 + 28 * static_cast<int32_t>(records.size());
  rtl::TByteWriter w;
  w.I32(count != INT32_MIN ? count : static_cast<int32_t>(records.size()));
  w.I32(textsAt);
  w.I32(textsSize >= 0 ? textsSize : static_cast<int32_t>(textBytes.size()));
  const int32_t soundsAt = textsAt + static_cast<int32_t>(textBytes.size());
  for (size_t k = 0; k < records.size(); ++k)
    for (int32_t v : {0, records[k].Book, records[k].Word, records[k].Meaning, records[k].Choice,
                      soundsAt + static_cast<int32_t>(k) * 4, 4})
      w.I32(v);
  return w.Data() + textBytes + std::string(4 * records.size(), '\x11');
}

}  // namespace itempane_test
