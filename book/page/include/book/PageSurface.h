#pragma once
// What the page view needs of the surfaces it lays out and paints on: a canvas that
// measures and draws GBK text in a font, the paint boxes of the text panes and of
// the page, a scroll bar and the text controls of the answer sheet. The program
// binds them to its widgets (book/ui); tests bind them to fixed-width stand-ins,
// so the layout rules are checked to the pixel without a font.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vizu {

using TPageColor = int32_t;  // 0x00BBGGRR, as the system numbers colours
constexpr TPageColor kPageBlack = 0x000000;
constexpr TPageColor kPageBlue = 0xFF0000;
constexpr TPageColor kPageWhite = 0xFFFFFF;

// Right and Bottom lie just outside the rectangle.
struct TPageRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct TPageFont {
  std::string Name = "Times New Roman";  // GBK face name; the canvas substitutes an installed one
  int32_t Height = 19;                   // pixels; the whole cell, as the system's positive heights
  uint8_t Style = 0;                     // 1 bold, 2 italic, 4 underline
  TPageColor Color = kPageBlack;
  int32_t Charset = 134;
};

class TPageCanvas {
 public:
  virtual ~TPageCanvas() = default;

  TPageFont Font;
  bool BrushClear = true;  // text leaves what is under it
  TPageColor BrushColor = kPageWhite;
  TPageColor PenColor = kPageBlack;
  bool PenNotXor = false;  // a line inverts what it crosses: drawing it twice removes it

  virtual int32_t TextWidth(std::string_view text) = 0;
  virtual int32_t TextHeight(std::string_view text) = 0;
  // The text's top-left corner at (x, y).
  virtual void TextOut(int32_t x, int32_t y, std::string_view text) = 0;
  // The same, showing only what falls inside clip.
  virtual void TextRect(const TPageRect& clip, int32_t x, int32_t y, std::string_view text) = 0;
  virtual void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
  // The brush colour over r, no outline.
  virtual void FillRect(const TPageRect& r) = 0;
  // Lesson picture `number` (from 1) at the size the zoom gave it, top-left at (x, y).
  virtual void DrawLessonPicture(int32_t number, int32_t x, int32_t y) = 0;
  // Only its rows [sourceTop, sourceTop + height), the first of them at (x, y). A
  // canvas that cannot cut a picture draws it whole from where it would begin.
  virtual void DrawLessonPicturePart(int32_t number, int32_t x, int32_t y, int32_t sourceTop, int32_t height) {
    (void)height;
    DrawLessonPicture(number, x, y - sourceTop);
  }
  // A sentence hidden until it is recited: the page background under page point
  // (pageX, pageY) with the cover bar over it, filling r.
  virtual void DrawCoverBar(const TPageRect& r, int32_t pageX, int32_t pageY) = 0;
};

// A paint box: the text panes and the page box.
class TPagePane {
 public:
  virtual ~TPagePane() = default;
  virtual int32_t Left() const = 0;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  virtual void SetLeftWidth(int32_t left, int32_t width) = 0;
  virtual bool Visible() const = 0;
  virtual void SetVisible(bool visible) = 0;
  // Drawing outside the box's paint handler lands where the box shows it.
  virtual TPageCanvas& Canvas() = 0;
  // Repaints the box now (its paint handler runs).
  virtual void Refresh() = 0;
};

class TPageScrollBar {
 public:
  virtual ~TPageScrollBar() = default;
  virtual int32_t Position() const = 0;
  virtual void SetPosition(int32_t position) = 0;
  virtual int32_t Max() const = 0;
  virtual void SetMax(int32_t max) = 0;
  virtual void SetLargeChange(int32_t change) = 0;
  virtual void SetSmallChange(int32_t change) = 0;
  virtual bool Visible() const = 0;
  virtual void SetVisible(bool visible) = 0;
};

// An edit box or a memo of the main window.
class TTextControl {
 public:
  virtual ~TTextControl() = default;
  virtual bool MultiLine() const = 0;                   // a memo
  virtual std::vector<std::string> Lines() const = 0;  // a one-line edit gives one line
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual void Clear() = 0;
  // Where the page places it over an answer field, in the page box's coordinates.
  virtual TPageRect Bounds() const = 0;
  virtual void SetBounds(const TPageRect& r) = 0;
  virtual bool Visible() const = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual int32_t MaxLength() const = 0;  // 0: unlimited
  virtual void SetMaxLength(int32_t length) = 0;
  virtual void SetColor(TPageColor color) = 0;
  virtual void SetFontHeight(int32_t height) = 0;
  // Brought in front of the page and given the keyboard.
  virtual void Focus() = 0;
};

}  // namespace vizu
