#pragma once
// The open lesson's sentences laid out as positioned text items, one table per
// display layer (1 English, 2 Chinese; 3 and 4 stay empty): flowing text broken
// into the width of a pane byte-wise over GBK text with full-width marks kept off
// the start of a line, or page layout with each sentence's word boxes placed on the
// page pictures. Also the item fonts and two wrapping text painters.
// There is one lesson page per process: all of this is unit-level state.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "book/BookFile.h"
#include "book/PageSurface.h"
#include "rtl/StringList.h"

namespace vizu {

struct TTextItem {
  uint8_t Kind = 0;  // the sentence kind's low byte; 6 role label; 255 sentence picture; 0 page end marker
  uint8_t Tag = 0;   // the sentence's role; a role label's is the negated role
  int32_t Start = 0;   // audio start of the sentence: the key joining items to their sentence
  int32_t Length = 0;  // its audio length
  // Layer coordinates, unscrolled, in pixels at the zoom: a long lesson or a large
  // zoom reaches beyond what a page value holds.
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  std::string Text;         // at most 99 bytes
  int32_t FontHeight = 0;   // a sentence picture's item holds the picture number here
  uint8_t StyleBits = 0;    // 1 bold, 2 italic, 4 underline
  uint8_t FontCode = 0;     // page layout: the face
  TPageColor Color = kPageBlack;
  int16_t NoteNumber = 0;   // line of LessonNotes the text belongs to, from 1; 0 none
};

constexpr int kTextLayers = 4;
constexpr int kMaxLayerItems = 2000;
constexpr size_t kMaxItemText = 99;

// Item n of layer L, or nullptr outside the layer.
TTextItem* TextItem(int layer, int n);
int32_t LayerItemCount(int layer);

struct TLayoutCursor {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t LineBottom = 0;  // lowest bottom so far: the layer's extent when layout ends
  int32_t SentenceTag = 0;
  int32_t RightLimit = 0;  // the pane width minus 5
};

void FreeLayerItems(int layer);
// Appends an item for text at the layer's cursor and moves the cursor on; nullptr
// when the layer is full.
TTextItem* AddTextItem(TPageCanvas& canvas, int layer, const std::string& text, int32_t noteNumber);
// Style 0 plain, 1 italic, 2 bold.
void LayoutParagraph(TPageCanvas& canvas, int layer, int style, int32_t noteNumber);
void PlacePageSentence(TPagePane& pane, int layer, int32_t noteNumber);
void LayoutLessonText(TPagePane& pane, int layer);
void LayoutParallelText(TPagePane& englishPane, TPagePane& chinesePane);

// "LiSu", "YouYuan", "SimHei", "KaiTi_GB2312", "FangSong_GB2312" for codes 1 to 5,
// "SimSun" for any other.
std::string PageFontFace(uint8_t fontCode);
// The text colour of sentence n's operation record.
TPageColor SentenceTextColor(int32_t sentence);
void SetItemFont(TPageCanvas& canvas, int layer, int itemNumber);
void SetPageSentenceFont(TPageCanvas& canvas, int32_t sentence);
void SetPageSentenceFont(int32_t sentence);  // on the page box's canvas

// Draws text from (x, y) broken at the pane's width; x and y end where the next text
// goes. A single character wider than the line still takes a line of its own.
void DrawWrappedText(int32_t& x, int32_t& y, TPageCanvas& canvas, bool endLine, int32_t lineGap,
                     const std::string& text, TPagePane& pane);
// The text typed into an edit control: every line of a memo followed by CR LF, the
// text of a one-line edit; nothing without a control.
void GetEditText(const TTextControl* edit, std::string& text);

void DrawWrappedTextInRect(int32_t& x, int32_t& y, TPageCanvas& canvas, bool endLine, int32_t lineGap,
                           const std::string& text, const TPageRect& rect);

}  // namespace vizu
