#pragma once
// The exercise page of a page lesson drawn on the operation panel: the page text
// items with their pictures, the pen marks, the answer items in the state the test
// is in (empty, being worked, marked against the key, keys shown), each section's
// sentences with their pictures, the sentence playing and the part already spoken;
// and the edit box or memo placed over the answer being edited. The same item
// painting serves the text panes' overlay and the export of the page to a picture.
#include <cstdint>

#include "book/BookFile.h"
#include "book/PageSurface.h"

namespace vizu {

// clYellow: the answer fields' fill when the lesson gives none.
constexpr TPageColor kDefaultAnswerFill = 0x00FFFF;

// Kind 1 fills the background first; kind 2 is the panel's repaint.
void PaintExercisePage(TPagePane& pageBox, TTextControl* edit, TTextControl* memo, int kind,
                       TPageScrollBar* scrollBar);
// The page text items, pictures and pen marks on a text pane (its y unfolded).
void PaintExerciseItemsOnBox(TPagePane& box);
// The same at page position, unscrolled, onto any canvas.
void PaintExerciseItems(TPageCanvas& canvas);
// Page text item `item` (picture and pieces) with its origin at (x, y).
void PaintExerciseItem(TPageCanvas& canvas, int32_t boxHeight, int32_t item, int32_t x, int32_t y);
// Section 0: the sentences outside any section.
void PaintSectionContent(int32_t section);
void HighlightPageSentence(int32_t sentenceStart, TPageColor color);
void PaintPageSentenceProgress(int32_t position);
// The whole operation panel: background, sections, exercise layer and homework overlays.
void RefreshExercisePage();
// How many characters the answer editor takes for a field: its key's length when
// that is 1 to 3, else any number (0).
int32_t AnswerEditMaxLength(const TExerciseGroup& g);

}  // namespace vizu
