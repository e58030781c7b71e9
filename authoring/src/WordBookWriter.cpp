/*
 * Packs a word list into one binary block and replaces the book file with it: a 12-byte header,
 * one fixed-size entry per word, the joined texts, then the sounds.
 */
#include "authoring/WordBookWriter.h"

#include <climits>

#include "book/WordRecords.h"
#include "rtl/ByteRecord.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"

namespace vizu {

namespace {

constexpr size_t kHeaderSize = 12;

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

std::string WordBookBytes(const std::vector<TWordBookWord>& words) {
  rtl::TStringList texts;
  for (const TWordBookWord& w : words) {
    texts.Add(w.Word);
    texts.Add(w.Meaning);
    texts.Add(w.Choice);
  }
  const std::string text = texts.Text();
  const size_t textsAt = kHeaderSize + words.size() * TWordBookEntry::kSize;
  // Counted from the start of the block, and moved on by each sound's size, so the sounds must be
  // appended in the same order as the entries.
  size_t soundAt = textsAt + text.size();

  rtl::TByteWriter out;
  out.I32(static_cast<int32_t>(words.size())).I32(static_cast<int32_t>(textsAt)).I32(static_cast<int32_t>(text.size()));
  for (size_t k = 0; k < words.size(); ++k) {
    TWordBookEntry e;
    e.Link = 0;  // a link into the learner's records exists in memory only
    e.Group = words[k].Group;
    e.WordLine = static_cast<int32_t>(3 * k);
    e.MeaningLine = e.WordLine + 1;
    e.ChoiceLine = e.WordLine + 2;
    e.SoundOffset = static_cast<int32_t>(soundAt);
    e.SoundSize = static_cast<int32_t>(words[k].Sound.size());
    soundAt += words[k].Sound.size();
    out.Bytes(e.Pack());
  }
  out.Bytes(text);
  for (const TWordBookWord& w : words) out.Bytes(w.Sound);
  return out.Data();
}

bool WriteWordBook(const std::string& path, const std::vector<TWordBookWord>& words, std::string* error) {
  for (const TWordBookWord& w : words)
    if (w.Sound.empty()) return Fail(error, "the word \"" + w.Word + "\" has no sound");
  const std::string bytes = WordBookBytes(words);
  // No offset or size exceeds the total, so this one check covers their narrowing to 32 bits
  // before the file is touched.
  if (bytes.size() > INT32_MAX) return Fail(error, "word book beyond 2 GB");
  std::string why;
  if (!rtl::ReplaceFileBytes(path, bytes, 0644, &why)) return Fail(error, why);
  return true;
}

}  // namespace vizu
