#pragma once
// Each sentence's exercise settings: which of four sentence exercises it offers and
// which of its words a dictation blanks out; the book-wide summary of the kinds;
// the chunk tag builder of the lesson extras; the extras' default records.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vizu {

constexpr int kSentenceExerciseSize = 56;

struct TSentenceExercise {
  std::array<uint8_t, kSentenceExerciseSize> Bytes{};
  // Kinds 1..4: follow-reading, listen and identify, dictation, sentence building.
  uint8_t KindOn(int kind) const { return Bytes[static_cast<size_t>(1 + kind)]; }
  void SetKindOn(int kind, uint8_t on) { Bytes[static_cast<size_t>(1 + kind)] = on; }
};
static_assert(sizeof(TSentenceExercise) == kSentenceExerciseSize);

constexpr int kMaskedWords = 400;

// Word k (from 1) is bit k mod 8 of byte 6 + k div 8; words from 400 on count as marked.
bool IsWordMarked(int wordNumber, const TSentenceExercise& record);
void SetWordMark(int wordNumber, TSentenceExercise& record, bool marked);
// With no word marked every word is a dictation word.
bool IsDictationWord(int wordNumber, const TSentenceExercise& record);

uint32_t MakeFourCC(char a, char b, char c, char d);

// The summary (TLessonState::ExerciseSummary) ORs every record of the lesson's SEEX
// chunk: after a change of the records it is worked out anew when next asked, for the
// open lesson or the given one.
void SummarizeSentenceExercises();
struct TLessonState;
void SummarizeSentenceExercises(TLessonState& lesson);

// Writes the open lesson's exercise table (its chunk header and records) to the
// exercise file beside its book file (the book file's name followed by "x"); false,
// with the file as it was, when it cannot be written.
bool SaveSentenceExercises();

// The default exercise record the extras are reset from (their other records reset
// to zeros), and the page's section 0 (its bytes 14 and 25 set; byte 25 marks the
// section open).
void PrepareExtrasDefaults();

// Where the words of a sentence go in the exercise dialog: split at single blanks
// (empty words skipped), placed from (10, 10) left to right, a new line when the
// next word would not end 10 short of the box's width.
struct TWordPlace {
  std::string Word;
  int X, Y, Width, Height;
};
struct TTextSize {
  int Width, Height;
};
std::vector<TWordPlace> LayoutExerciseWords(const std::string& text, int boxWidth,
                                            const std::function<TTextSize(const std::string&)>& measure);
// Toggles the marks of the words whose rectangle holds the point; true when any did.
bool ToggleWordAt(const std::vector<TWordPlace>& places, int x, int y, TSentenceExercise& record);

}  // namespace vizu
