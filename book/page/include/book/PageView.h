#pragma once
// The lesson page in the study modes: the English pane (text layer 1) and the
// Chinese pane (layers 2 to 4) arranged for the shown layers and the zoom, their
// items painted with the sentence being played highlighted, the current sentence
// kept in view, play positions mapped to sentences and back, clicks turned into a
// play range, the English word under the mouse, the spoken part of a sentence
// coloured while it plays, and the whole-text reading pane whose sentences stay
// covered until recited. Positions given to the hit tests are layer coordinates
// (the caller adds the layer's scroll offset).
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "book/PageSurface.h"
#include "book/TextLayout.h"
#include "rtl/Installed.h"
#include "rtl/StringList.h"

namespace vizu {

constexpr TPageColor kHighlightColor = 3092447;  // red 223, green 47, blue 47

// The voice form's read-along scores, installed by the voice engine's owner
// (rtl::TInstalled): a shown sentence's entry (id 0 when it is not read along) and
// the alignment lines of the online scores ("score,word"). The default has none.
struct TReadAlongScore {
  uint16_t SentenceId = 0;
  uint16_t BestSum = 0;
  uint16_t WordCount = 0;
  uint16_t FirstLine = 0;
};
class IReadAlongScores {
 public:
  virtual ~IReadAlongScores() = default;
  virtual TReadAlongScore ReadAlongScoreOf(int32_t sentence) = 0;
  virtual const rtl::TStringList* ReadAlongLines() = 0;
  static IReadAlongScores& Default();
};

void ArrangeTextPanes(TPagePane& chinesePane, TPagePane& englishPane, TPageScrollBar& scrollBar);
void UpdateTextScrollbar(int layer);
void PaintTextLayer(int layer);
void PaintHomeworkLayer(int layer);
void PaintPagePictures(int layer);
// The shown page's pictures alone, the page's top-left at the canvas's: a section
// shown alone gives the part of them it was cut from.
void DrawShownPagePictures(TPageCanvas& canvas);
// The page background at page position (x, y) into a picture of width x height.
void DrawPageBackground(TPageCanvas& bitmap, int32_t width, int32_t height, int32_t x, int32_t y);
// Colour 0 gives each item back its own colour.
void HighlightSentenceText(int32_t sentenceKey, TPageColor color, int layer);
void ScrollToCurrentSentence();
void LocateTextItemAtPosition(int32_t position);
void LocateSentenceAtPosition(int32_t position);
// Where sentence n lies on the page, in page units from its page y: from the highest
// of 0, its line box and the word boxes of the language its operation shows, to the
// line box's bottom.
void PageSentenceExtent(int32_t sentence, int32_t& top, int32_t& bottom);
bool SelectSentenceAtPoint(int32_t x, int32_t y, int layer);
int32_t GetTextItemLinkAtPoint(int32_t x, int32_t y, int layer);
void GetWordAtPoint(int32_t x, int32_t y, std::string& word);
void GetSentenceItemsText(int32_t firstItem, int layer, std::string& text);
int32_t GetCurrentSentenceCharTime();
int32_t GetPageSentenceCharTime();
void PaintReadingProgress(TPagePane& pane, int32_t position);
void SetScoreFontColor(TPageCanvas& canvas, int32_t score);
// The English layer at play position `position` as a snapshot shows it: scrolled
// as a reader following the audio from its start would have scrolled it, on a
// picture kPageSnapshotHeight high; the current sentence in red, its read part in
// blue. Both give the scroll offset taken.
constexpr int32_t kPageSnapshotHeight = 450;
int32_t PageSnapshotOffset(int32_t position);
int32_t DrawPageSnapshot(TPageCanvas& canvas, int32_t width, int32_t position);
// The lesson to open when the learner starts studying: along the learner's recent
// lessons, the first that is at most half done; when the list ends first, the
// position where it ends; when all are past half, the first of the list.
int32_t NextLessonToStudy();

}  // namespace vizu
