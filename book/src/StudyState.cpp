/*
 * Holds the study view's shared state, with the values it starts from.
 */
#include "book/StudyState.h"

namespace vizu {

int32_t CurLessonIndex = 0;
int32_t LessonKind = 0;
uint8_t PageLayoutMode = 0;
// Counted in quarters: 4 shows the page at its stored size.
int32_t PageZoom = 4;
uint8_t StudyMode = 0;
int32_t ShownSection = 0;
int32_t ShownHomeworkItem = 0;
int32_t ShownHomeworkHeight = 0;
bool DebugMode = false;
int32_t ZoomOffset = 0;

std::array<std::string, 2> CurSentenceTexts;
int16_t GapPos = 0;
std::string GapWord;
std::array<TSentencePiece, kMaxSentencePieces> SentencePieces{};
int32_t PieceCount = 0;

}  // namespace vizu
