#pragma once
// The few values of the main window's shared study state that the book content
// reads and writes. The main window owns them; they live here until its own
// state library exists, which then takes them over under the same names.
#include <array>
#include <cstdint>
#include <string>

namespace vizu {

extern int32_t CurLessonIndex;      // open lesson in the lesson directory; 0 or less: none
extern int32_t LessonKind;          // low three bits of the lesson's Mode in the open book list
extern uint8_t PageLayoutMode;      // 1: the lesson is shown as pages
extern int32_t PageZoom;            // quarters: 4 = 100 %
extern uint8_t StudyMode;           // the study page shown; 0 none
extern int32_t ShownSection;        // the lesson section shown alone; 0 = the whole lesson
extern int32_t ShownHomeworkItem;   // the homework item shown alone; 0 = none
extern int32_t ShownHomeworkHeight; // page height of that item, set by whoever shows it
extern bool DebugMode;
extern int32_t ZoomOffset;          // zoom steps the learner added to the fitted zoom

// The sentence being practised one at a time, and its dictation gap or its pieces
// for sentence building: set by the review picker, drawn by the study boxes.
extern std::array<std::string, 2> CurSentenceTexts;  // English, Chinese
extern int16_t GapPos;       // dictation: byte offset of the gap word; building: the piece dragged
extern std::string GapWord;  // at most 100 characters
struct TSentencePiece {
  int16_t Left, Top, Right, Bottom;  // box coordinates, set when the pieces are drawn
  int16_t First;                     // first character in the English text, from 1
  uint8_t Length;
};
constexpr int kMaxSentencePieces = 300;
extern std::array<TSentencePiece, kMaxSentencePieces> SentencePieces;  // piece k in slot k - 1
extern int32_t PieceCount;

}  // namespace vizu
