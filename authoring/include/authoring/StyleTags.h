#pragma once
// The maker's text boxes: a payload of percent-encoded runs, each opened by a style
// tag "<a,b,c,size,e,f,g>" that starts a sentence and carries its audio range and
// font. Caret movement and editing work on the encoded payload; the layout breaks
// the decoded text into pieces on a canvas, which are drawn, hit or saved as
// sentence records.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "book/BookFile.h"
#include "book/LessonExtras.h"
#include "book/PageSurface.h"
#include "rtl/StringList.h"

namespace vizu {

struct TTextStyle {
  int32_t AudioStart = 0;  // a: byte offsets into the audio data
  int32_t AudioEnd = 0;    // b
  int32_t Spare = 0;       // c: carried in the text only
  int16_t Size = 16;       // pixel height of the text
  int16_t Face = 0;        // e: 1 LiSu, 2 YouYuan, 3 SimHei, 4 KaiTi, 5 FangSong, else SimSun
  int16_t Style = 0;       // f: 1 bold, 2 italic, 4 underline
  int16_t Exercise = 1;    // g: the sentence is practised
  bool operator==(const TTextStyle&) const = default;
};

// A new text box's payload: six fields, so it reads with no exercise flag.
inline constexpr const char* kNewTextBoxPayload = "<0,0,0,16,0,0>";

TTextStyle DefaultTextStyle();
// Missing or unreadable fields take 0, 0, 0, 16, 0, 0, 0.
TTextStyle ParseStyleTag(std::string_view tag);
std::string FormatStyleTag(const TTextStyle& style);
// The tag at the front of text, removed from it; the defaults (text unchanged) when
// text does not begin with "<", and the defaults with text emptied for a "<" that is
// never closed.
TTextStyle ReadLeadingTag(std::string& text);
// The encoded run before the next tag; text keeps the rest.
std::string SplitTextRun(std::string& text);

// Caret steps over the encoded payload: a tag, an escape or a two-byte character
// is one step.
size_t NextCaretPos(std::string_view payload, size_t caret);
size_t PrevCaretPos(std::string_view payload, size_t caret);

// The caret position at or before `at`: never inside a tag, an escape or a
// two-byte character.
size_t CaretBoundary(std::string_view payload, size_t at);

// Puts the tag at position at (taken back to a caret position), replacing a tag
// that begins there and one that ends just before it. Returns where the new tag
// begins.
size_t WriteTagAt(std::string& payload, size_t at, const TTextStyle& style);

// One item of the maker's page, stored as the 38-byte header of the lesson extras'
// page items followed by the payload.
struct TPageItem {
  enum : int16_t { kText = 0, kPicture = 1 };
  int16_t Kind = kText;
  int32_t Top = 0, Left = 0, Height = 0, Width = 0;
  int16_t Spacing = 4;  // pixels between text lines
  int16_t Unset30 = 0;  // never set by the maker
  int16_t Kept36 = 0;   // kept as read
  std::string Payload;  // tagged text or a JPEG stream

  int32_t Bottom() const { return Top + Height; }
  TPictureItem ToRecord() const;
  static TPageItem FromRecord(const TPictureItem& record);
};

// A text box at top: left 5, 540 wide, 500 high, an empty default payload.
TPageItem NewPageItem(int32_t top);

// Black, height = size, plain.
void ApplyStyleFont(TPageCanvas& canvas, const TTextStyle& style);

// A piece of a line as the layout places it.
struct TTextPiece {
  std::string Text;              // decoded
  int32_t X = 0, Y = 0, Width = 0, Height = 0;
  bool EndsLine = false;         // cut by a carriage return: its line runs to the limit
  bool AtLeftEdge = false;
  std::vector<size_t> CharEnds;  // payload position after each character
  size_t PayloadStart = 0;
  int TagIndex = 0;              // 0 before the first tag, k for the k-th tag
  TTextStyle Style;
};
// Returns false to stop the layout.
using TTextPieceSink = std::function<bool(const TTextPiece&)>;

// Lays the payload out from (left, top), wrapping at left + width, and returns the
// box's height (spacing + tallest line height + last line's y - top).
int32_t LayoutTextBox(TPageCanvas& canvas, const std::string& payload, int32_t left, int32_t top, int32_t width,
                      int32_t spacing, const TTextPieceSink& sink);

// The payload position under a pointer at (x, y), or npos when no piece is hit.
size_t HitTextBox(TPageCanvas& canvas, const TPageItem& item, int32_t x, int32_t y);

// The sentence records of a text box: every tag starts a sentence, a sentence of
// more than four pieces goes on in further records with the same audio range.
// Texts are appended to strings.
void BuildTextBoxSentences(TPageCanvas& canvas, TPageItem& item, std::vector<TSentenceRecord>& sentences,
                           rtl::TStringList& strings);

}  // namespace vizu
