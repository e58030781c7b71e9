#pragma once
// The sentence being practised, drawn as far as it has been spoken, its words in
// the colours of their online scores.
#include <cstdint>

#include "book/PageSurface.h"
#include "rtl/StringList.h"

namespace vizu {

// Draws language 1 (English) or 2 (Chinese) of CurSentenceTexts on canvas, from
// (x, y) inside box; x and y end after the text. English shows the part spoken by
// position (a negative one shows it all) against the current sentence's length;
// with alignment (the "score,word" lines of an online score) its words take their
// score's colour. Nothing for an empty text.
void DrawDictationText(TPageCanvas& canvas, int32_t& x, int32_t& y, const TPageRect& box,
                       const rtl::TStringList* alignment, int32_t position, int language);

// How many bytes of a text of length bytes are shown at position of a sentence
// duration long; all of them for a negative position.
int32_t SpokenTextLength(int32_t length, int32_t position, int32_t duration);

}  // namespace vizu
