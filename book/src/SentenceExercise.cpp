/*
 * Saves the lesson's exercise records and lets single words of a sentence be marked for exercise.
 * LayoutExerciseWords gives each word a rectangle, ToggleWordAt finds the one under a point and
 * flips its bit through IsWordMarked and SetWordMark, and SaveSentenceExercises writes the table
 * out. In a record, bytes 2 to 5 switch the four kinds and the bytes from 6 on hold the word
 * marks. ExerciseSummary joins the kinds of all records through a figure that
 * SummarizeSentenceExercises drops, so that call belongs after a change of kinds.
 */
#include "book/SentenceExercise.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "rtl/Log.h"
#include "rtl/Streams.h"

namespace vizu {

bool SaveSentenceExercises() {
  const auto& table = LessonState().SentenceExercises();
  // Held to the slots there are, so a bad count can neither read past Records nor give a negative
  // size.
  const int32_t count = std::clamp<int32_t>(table.Header.Count, 0, kLessonTableSlots);
  std::string bytes(sizeof(TExtraChunkHeader) + size_t(count) * kSentenceExerciseSize, '\0');
  std::memcpy(bytes.data(), &table.Header, sizeof(TExtraChunkHeader));
  for (int32_t k = 0; k < count; ++k)
    std::memcpy(bytes.data() + sizeof(TExtraChunkHeader) + size_t(k) * kSentenceExerciseSize,
                table.Records[static_cast<size_t>(k)].Bytes.data(), kSentenceExerciseSize);
  // Written whole beside the file and renamed over it: a shorter set leaves no old tail.
  const std::string file = LessonState().CurrentBookFileName + "x";
  if (rtl::ReplaceFileBytes(file, bytes)) return true;
  rtl::Log("SaveSentenceExercises " + file + " Err");
  return false;
}

// Word n is bit n % 8 of byte 6 + n / 8: word 11 is bit 3 of byte 7. Numbers past the mask count
// as marked, negative ones as unmarked.
bool IsWordMarked(int wordNumber, const TSentenceExercise& record) {
  if (wordNumber >= kMaskedWords) return true;
  if (wordNumber < 0) return false;
  return (record.Bytes[static_cast<size_t>(6 + wordNumber / 8)] >> (wordNumber % 8)) & 1;
}

void SetWordMark(int wordNumber, TSentenceExercise& record, bool marked) {
  if (wordNumber >= kMaskedWords || wordNumber < 0) return;
  uint8_t& b = record.Bytes[static_cast<size_t>(6 + wordNumber / 8)];
  uint8_t bit = static_cast<uint8_t>(1u << (wordNumber % 8));
  b = marked ? static_cast<uint8_t>(b | bit) : static_cast<uint8_t>(b & ~bit);
}

// A record without a single mark means the whole sentence is dictated, so an empty mask answers
// true for every word.
bool IsDictationWord(int wordNumber, const TSentenceExercise& record) {
  bool any = std::any_of(record.Bytes.begin() + 6, record.Bytes.end(), [](uint8_t b) { return b != 0; });
  return !any || IsWordMarked(wordNumber, record);
}

// The first character goes in the lowest byte: R, I, F, F gives 0x46464952. The casts to uint8_t
// keep a character above 127 from spreading its sign over the higher bytes.
uint32_t MakeFourCC(char a, char b, char c, char d) {
  return static_cast<uint8_t>(a) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

void SummarizeSentenceExercises() { SummarizeSentenceExercises(LessonState()); }

void SummarizeSentenceExercises(TLessonState& lesson) { lesson.ExerciseSummaryFigure.Drop(); }

std::array<uint8_t, 4> TLessonState::ExerciseSummary() const {
  // The four kinds' bytes lie side by side in each record: they are ORed as one word.
  // The records are read one by one as they read, never stored on the way: two
  // threads may ask at once.
  const uint32_t kinds = ExerciseSummaryFigure.Get([this] {
    const TSentenceExercisesTable& exercises = SentenceExercises();
    const size_t n = static_cast<size_t>(std::clamp(exercises.Header.Count, 0, kLessonTableSlots));
    constexpr size_t kFirstKind = 2;  // KindOn(1)'s byte
    uint32_t all = 0;
    for (size_t k = 0; k < n; ++k) {
      uint32_t record;
      std::memcpy(&record, exercises.Records[k].Bytes.data() + kFirstKind, sizeof record);
      all |= record;
    }
    return all;
  });
  std::array<uint8_t, 4> summary;
  // Copied out in the byte order it was copied in, so summary[0] belongs to kind 1 on any machine.
  std::memcpy(summary.data(), &kinds, sizeof kinds);
  return summary;
}

void PrepareExtrasDefaults() {
  LessonState().DefaultSentenceExercise = TSentenceExercise{};
  for (int kind = 1; kind <= 4; ++kind) LessonState().DefaultSentenceExercise.SetKindOn(kind, 1);
  LessonState().LessonSections.Records[0] = TLessonSection{};
  LessonState().LessonSections.Records[0].Bytes[14] = 1;
  LessonState().LessonSections.Records[0].Bytes[25] = 1;
}

std::vector<TWordPlace> LayoutExerciseWords(const std::string& text, int boxWidth,
                                            const std::function<TTextSize(const std::string&)>& measure) {
  std::vector<TWordPlace> places;
  int x = 10, y = 10;
  size_t i = 0;
  while (i <= text.size()) {
    size_t j = text.find(' ', i);
    if (j == std::string::npos) j = text.size();
    std::string word = text.substr(i, j - i);
    i = j + 1;
    if (word.empty()) continue;
    TTextSize size = measure(word);
    // With a box of 100 and words 40 wide and 20 high, the first stands at x 10; the second would
    // need 60 + 40 + 10 = 110, so it goes to x 10, y 10 + 20 + 5 = 35.
    if (boxWidth < x + size.Width + 10) {
      y += size.Height + 5;
      x = 10;
    }
    places.push_back(TWordPlace{word, x, y, size.Width, size.Height});
    x += size.Width + 10;
  }
  return places;
}

bool ToggleWordAt(const std::vector<TWordPlace>& places, int x, int y, TSentenceExercise& record) {
  bool any = false;
  for (size_t k = 0; k < places.size(); ++k) {
    const TWordPlace& p = places[k];
    if (x >= p.X && x < p.X + p.Width && y >= p.Y && y < p.Y + p.Height) {
      // Marks count words from 1 while places counts from 0, so places must be the full,
      // unfiltered list that LayoutExerciseWords made.
      int word = static_cast<int>(k) + 1;
      SetWordMark(word, record, !IsWordMarked(word, record));
      any = true;
    }
  }
  return any;
}

}  // namespace vizu
