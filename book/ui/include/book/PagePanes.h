#pragma once
// The page view's surfaces on the program's widgets (library vizu_book_ui): a canvas
// that measures and draws GBK text with the real fonts (the system's face names
// substituted by installed ones, Chinese text always finding the CJK face), the
// lesson's pictures and the cover bars of the whole-text reading pane; a paint box
// as a text pane or the page box; the skinned scroll bar as the panes' scroll bar;
// a one-line edit and a memo as the answer sheet's text controls.
#include <QFontMetrics>
#include <functional>
#include <optional>

#include "book/PageSurface.h"
#include "vcl/Graphics.h"

class QLineEdit;
class QWidget;
class QPlainTextEdit;

namespace vcl {
class TPaintBox;
}

namespace vizu {

class TVekScrollbar;

class TQtPageCanvas : public TPageCanvas {
 public:
  // target gives the canvas drawn on; it is asked for on every call, so a paint box
  // may hand out its canvas anew each time.
  // noted, when given, hears each text drawn and the part of the canvas it takes.
  explicit TQtPageCanvas(std::function<vcl::TCanvas&()> target,
                         std::function<void(const QRect& at, const QString& text)> noted = nullptr);

  int32_t TextWidth(std::string_view text) override;
  int32_t TextHeight(std::string_view text) override;
  void TextOut(int32_t x, int32_t y, std::string_view text) override;
  void TextRect(const TPageRect& clip, int32_t x, int32_t y, std::string_view text) override;
  void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
  void FillRect(const TPageRect& r) override;
  void DrawLessonPicture(int32_t number, int32_t x, int32_t y) override;
  void DrawLessonPicturePart(int32_t number, int32_t x, int32_t y, int32_t sourceTop, int32_t height) override;
  void DrawCoverBar(const TPageRect& r, int32_t pageX, int32_t pageY) override;

 private:
  // The Qt font of Font and its metrics, made again only when Font changed: layout
  // measures text in the same font many times over.
  const QFont& CurrentFont();
  const QFontMetrics& CurrentMetrics();

  std::function<vcl::TCanvas&()> target_;
  std::function<void(const QRect& at, const QString& text)> noted_;
  std::optional<QRect> clip_;  // TextRect's, while it draws
  TPageFont fontMadeFrom_;
  std::optional<QFont> font_;
  std::optional<QFontMetrics> metrics_;
};

// The font a page canvas draws Font in: the substituted face, and for text of the
// Chinese character set the CJK face behind it for every glyph the face lacks.
QFont PageQFont(const TPageFont& font);

class TPaintBoxPane : public TPagePane {
 public:
  explicit TPaintBoxPane(vcl::TPaintBox& box);

  int32_t Left() const override;
  int32_t Width() const override;
  int32_t Height() const override;
  void SetLeftWidth(int32_t left, int32_t width) override;
  bool Visible() const override;
  void SetVisible(bool visible) override;
  TPageCanvas& Canvas() override { return canvas_; }
  void Refresh() override;

 private:
  vcl::TPaintBox& box_;
  TQtPageCanvas canvas_;
};

class TVekPageScrollbar : public TPageScrollBar {
 public:
  explicit TVekPageScrollbar(TVekScrollbar& bar) : bar_(bar) {}

  int32_t Position() const override;
  void SetPosition(int32_t position) override;
  int32_t Max() const override;
  void SetMax(int32_t max) override;
  void SetLargeChange(int32_t change) override;
  void SetSmallChange(int32_t change) override;
  bool Visible() const override;
  void SetVisible(bool visible) override;

 private:
  TVekScrollbar& bar_;
};

// What the page does with an answer control's widget: place, show, colour, focus.
class TWidgetText : public TTextControl {
 public:
  explicit TWidgetText(QWidget& widget) : widget_(widget) {}
  TPageRect Bounds() const override;
  void SetBounds(const TPageRect& r) override;
  bool Visible() const override;
  void SetVisible(bool visible) override;
  void SetColor(TPageColor color) override;
  void SetFontHeight(int32_t height) override;
  void Focus() override;

 private:
  QWidget& widget_;
};

// A one-line edit box.
class TLineEditText : public TWidgetText {
 public:
  // A word edit draws its word inside a frame and margins of its own: bounds as wide as
  // the word are widened by them, so the whole word shows.
  explicit TLineEditText(QLineEdit& edit, bool wordEdit = false);
  void SetBounds(const TPageRect& r) override;
  bool MultiLine() const override { return false; }
  std::vector<std::string> Lines() const override { return {Text()}; }
  std::string Text() const override;
  void SetText(const std::string& text) override;
  void Clear() override;
  int32_t MaxLength() const override;
  void SetMaxLength(int32_t length) override;

 private:
  QLineEdit& edit_;
  bool wordEdit_;
};

// A memo: its lines are the text's lines, joined by CR LF.
class TMemoText : public TWidgetText {
 public:
  explicit TMemoText(QPlainTextEdit& memo);
  bool MultiLine() const override { return true; }
  std::vector<std::string> Lines() const override;
  std::string Text() const override;
  void SetText(const std::string& text) override;
  void Clear() override;
  // A memo takes any length.
  int32_t MaxLength() const override { return 0; }
  void SetMaxLength(int32_t) override {}

 private:
  QPlainTextEdit& memo_;
};

}  // namespace vizu
