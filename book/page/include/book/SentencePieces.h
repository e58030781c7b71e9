#pragma once
// The two one-sentence boxes of dictation and sentence building: the sentence with
// its gap word replaced by the edit box, and the sentence's words as pieces the
// learner drags into order. The pieces and the gap live in the study state
// (SentencePieces, PieceCount, GapPos, GapWord, PieceDropIndex).
#include <cstdint>

#include "book/PageSurface.h"

namespace vizu {

// The English sentence from (x, y) in box, the edit box over the gap word; x and y
// end below the text.
void DrawDictationInput(TPageCanvas& canvas, int32_t& x, int32_t& y, const TPageRect& box, TTextControl* edit);
// The pieces in their order, each one's rectangle kept for the hit tests.
void LayoutSentencePieces(TPageCanvas& canvas, int32_t& x, int32_t& y, const TPageRect& box);
bool FindSentencePieceAt(int32_t& index, int32_t x, int32_t y);
bool FindPieceDropIndex(int32_t& index, int32_t x, int32_t y);
// Moves piece GapPos to PieceDropIndex.
void MoveSentencePiece();

}  // namespace vizu
