/*
 * Turns the state of the open exercise or word drill into the strings and scores an item reports.
 * Written answers are read from the lesson's fields and the study record side by side, normalised
 * the same way as their keys, and given a verdict each. Word answers go another way: a step is
 * chosen by the help used, applied to the word's record and tally, and the records are later
 * joined into statistics. A separate check decides from a file's bytes whether it can be opened as
 * a word list at all.
 */
#include "ItemAnswerRules.h"

#include <algorithm>

#include "book/BookFile.h"
#include "book/LessonState.h"
#include "book/SentenceText.h"
#include "book/StudyRecord.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"

namespace itempane {

using namespace vizu;

namespace {

std::string Normalized(const std::string& text) {
  std::string r;
  NormalizeSentenceText(text, r);
  return r;
}

// Clamped so that a negative or oversized group count can't lead the field loop outside the table
// slots.
int32_t FieldCount() {
  return std::clamp<int32_t>(LessonState().ExerciseCounts.GroupCount(), 0, kLessonTableSlots);
}

// The key of a field whose key index lies outside the lesson's texts reads as one
// space: nothing a learner types matches it.
std::string FieldKey(const TExerciseGroup& g) {
  const int32_t k = g.KeyIndex();
  if (k < 0 || k >= LessonState().LessonStrings.Count()) return " ";
  return Normalized(std::string(LessonState().LessonStrings.View(k)));
}

// Looks at the first character only, and lower case doesn't count.
bool IsKeyLetter(const std::string& key) {
  return !key.empty() && std::string_view("ABCDE0").find(key[0]) != std::string_view::npos;
}

// Little-endian, whatever the host's byte order. The caller must have checked that four bytes
// exist at this offset.
int32_t I32At(const std::string& bytes, size_t at) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
                              static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
                              static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
                              static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
}

}  // namespace

// One entry per field, joined by ";", each an answer, "_" and a verdict: 1 right, 0 wrong, 2 not
// judged here. Reading has a side effect, as blank choices are stored as "0".
std::string FieldAnswerString() {
  std::string text;
  for (int32_t i = 1; i <= FieldCount(); ++i) {
    const TExerciseGroup* g = LessonState().ExerciseGroups[static_cast<size_t>(i - 1)].get();
    TExerciseResult* r = StudyRecordState().ExerciseResults[static_cast<size_t>(i - 1)].get();
    // The first field without a group or result ends the string, so later fields are not reported.
    if (!g || !r) break;
    const std::string key = FieldKey(*g);
    if (!text.empty()) text += ";";
    const int kind = g->Kind();
    std::string answer = r->AnswerText();
    if (kind <= -8 && kind >= -12 && (answer.empty() || answer == " ")) {
      answer = "0";
      r->SetAnswerText(answer);
    }
    const std::string normal = Normalized(answer);
    const std::string flag = "_";
    if (kind >= 1 && kind <= 5) {
      text += rtl::UpperCase(normal) + flag + (rtl::UpperCase(normal) == rtl::UpperCase(key) ? "1" : "0");
    } else if (kind == -4) {
      // Reported in upper case but compared case-sensitively, unlike kinds 1 to 5.
      text += rtl::UpperCase(normal) + flag + (normal == key ? "1" : "0");
    } else if (kind == 0) {
      text += rtl::HttpEncode(normal) + flag + (normal == key ? "1" : "0");
    } else if (kind == -1 || kind == -3) {
      text += rtl::HttpEncode(normal) + flag + "2";
    } else if (kind == -2) {
      TIntPair at;
      const int32_t left = g->X() + g->FieldX(), top = g->Top() + g->FieldY();
      // Right and bottom edges are outside: with left 10 and width 5, X from 10 to 14 is a hit.
      const bool inside = ParseIntPair(answer, at) && at.X >= left && at.X < left + g->FieldWidth() && at.Y >= top &&
                          at.Y < top + g->FieldHeight();
      text += normal + flag + (inside ? "1" : "0");
    } else if (kind <= -8 && kind >= -12) {
      // With key "B", answer "B" gives "B_1" and "C" gives "C_0"; a key starting with anything
      // else gives "B_2".
      const char* judged = !IsKeyLetter(key) ? "2" : normal == key ? "1" : "0";
      text += rtl::UpperCase(normal) + flag + judged;
    }
  }
  return text;
}

// Scores are cut to tenths: a meaning score of 85 with 3 right of 4 tries and a spelling score of
// 40 with 2 of 5 give "8_3_4_4_2_5".
std::string WordItemStatistics(int32_t contentId) {
  std::string text;
  if (contentId < 0) return text;
  for (const TWordRecord& r : WordState().WordRecords) {
    if (r.Group != contentId) continue;
    if (!text.empty()) text += ";";
    for (int v : {r.Counter2 / 10, int{r.MeaningRight}, int{r.MeaningTries}, r.Counter1 / 10, int{r.SpellRight},
                  int{r.SpellTries}})
      text += std::to_string(v) + "_";
    text.pop_back();
  }
  return text;
}

bool IsWordList(const std::string& fileName, int32_t contentId) {
  constexpr int32_t kMaxWords = 3000;
  constexpr size_t kHeader = 12, kRecord = 28;
  if (contentId < 0 || !rtl::FileExists(fileName)) return false;
  std::string bytes;
  if (!rtl::ReadFileBytes(fileName, bytes) || bytes.size() < kHeader) return false;
  const int32_t count = I32At(bytes, 0), textsAt = I32At(bytes, 4), textsSize = I32At(bytes, 8);
  if (count < 0 || count > kMaxWords) return false;
  if (kHeader + static_cast<size_t>(count) * kRecord > bytes.size()) return false;
  // Summed in 64 bits, since two large int32 values would overflow before the comparison.
  if (textsAt < 0 || textsSize < 0 || static_cast<uint64_t>(textsAt) + static_cast<uint64_t>(textsSize) > bytes.size())
    return false;
  rtl::TStringList texts;
  texts.SetText(std::string_view(bytes).substr(static_cast<size_t>(textsAt), static_cast<size_t>(textsSize)));
  // Ids 0 and 1 accept any well-formed list; a higher id needs at least one record carrying it, so
  // an empty list fails.
  bool ofBook = contentId <= 1;
  for (int32_t k = 0; k < count; ++k) {
    const size_t at = kHeader + static_cast<size_t>(k) * kRecord;
    for (size_t field : {8u, 12u, 16u}) {
      const int32_t line = I32At(bytes, at + field);
      if (line < 0 || line >= texts.Count()) return false;
    }
    if (I32At(bytes, at + 4) == contentId) ofBook = true;
  }
  return ofBook;
}

int32_t WordAnswerStep(bool help1, bool help2) {
  const int shown = int{help1} + int{help2};
  return shown == 2 ? 5 : shown == 1 ? 7 : 10;
}

// A score stays within 0 to 100, which fits its int8_t. The Passed counts are net: 28 plus 5 gives
// 33 and raises Passed30, and a later miss at step 10 gives 23 and lowers it again.
void CountWordAnswer(TWordRecord& record, bool meaning, bool right, int32_t step, TWordTally& tally) {
  int8_t& score = meaning ? record.Counter2 : record.Counter1;
  uint8_t& tries = meaning ? record.MeaningTries : record.SpellTries;
  uint8_t& rights = meaning ? record.MeaningRight : record.SpellRight;
  const int32_t before = score;
  const int32_t after = std::clamp(before + (right ? step : -step), 0, 100);
  score = static_cast<int8_t>(after);
  tries = static_cast<uint8_t>(std::min(tries + 1, 100));
  if (right) rights = static_cast<uint8_t>(std::min(rights + 1, 100));
  if (before < 10 && after >= 10) ++tally.Passed10;
  if (before < 30 && after >= 30) ++tally.Passed30;
  if (before >= 10 && after < 10) --tally.Passed10;
  if (before >= 30 && after < 30) --tally.Passed30;
  ++tally.Count;
  if (right) ++tally.RightCount;
}

}  // namespace itempane
