/*
 * Draws lesson pages through Qt and lets page code drive Qt widgets as panes, scrollbars and text
 * boxes. TQtPageCanvas asks its target function for the canvas at each drawing call, keeps one
 * font with its metrics between calls, and reports drawn text to an optional callback, which
 * TPaintBoxPane connects to its paint box. Lesson pictures come from the shared lesson state and
 * pass through a small static cache of scaled images. The panes and text adapters refer to widgets
 * they do not own, so those widgets must outlive them.
 */
#include "book/PagePanes.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <algorithm>
#include <map>
#include <string_view>

#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/PageGeometry.h"
#include "book/PageView.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekScrollbar.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"

namespace vizu {

namespace {

constexpr int kChineseCharset = 134;

vcl::TFont ToVclFont(const TPageFont& font) {
  vcl::TFont f;
  f.Name = font.Name;
  f.Height = font.Height;
  // Only the three lowest style bits pass: a style of 9 becomes 1.
  f.Style = font.Style & 7;
  f.Color = font.Color;
  f.Charset = font.Charset;
  return f;
}

// A lesson picture decoded and sized as the zoom gave it; the last few are kept, so
// repainting a page does not decode its pictures again.
const QImage& ScaledPicture(const TJpegPicture& picture) {
  // The hash of the encoded bytes stands for the picture, so one picture shown at two zooms takes
  // two entries.
  struct TKey {
    size_t Hash;
    int Width, Height;
    bool operator<(const TKey& o) const {
      return std::tie(Hash, Width, Height) < std::tie(o.Hash, o.Width, o.Height);
    }
  };
  static std::map<TKey, QImage> cache;
  static const QImage none;
  if (picture.Empty() || picture.Width <= 0 || picture.Height <= 0) return none;
  const std::string_view data = picture.Data();
  const TKey key{std::hash<std::string_view>{}(data), picture.Width, picture.Height};
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  // With 16 entries kept, the next new picture empties the whole cache. References returned
  // earlier end here, so a caller must finish drawing one picture before asking for another.
  if (cache.size() >= 16) cache.clear();
  // Bytes that do not decode give a null image. It is cached as well, so the decoding is not tried
  // again at each repaint; callers test isNull.
  QImage image = QImage::fromData(reinterpret_cast<const uchar*>(data.data()), static_cast<int>(data.size()));
  if (!image.isNull() && (image.width() != picture.Width || image.height() != picture.Height))
    image = image.scaled(picture.Width, picture.Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return cache.emplace(key, std::move(image)).first->second;
}

// The three pieces of the bar that covers a sentence until it is recited.
struct TCoverBarPictures {
  vcl::TPicture Left, Middle, Right;
  TCoverBarPictures() {
    LoadSkinPicture(Left, "ll.png");
    LoadSkinPicture(Middle, "mm.png");
    LoadSkinPicture(Right, "rr.png");
  }
  bool Complete() const { return !Left.Empty() && !Middle.Empty() && !Right.Empty(); }
};

}  // namespace

// For the Chinese charset the substitute for SimSun is added as a second family, so Qt can take
// from it the glyphs that the first face lacks.
QFont PageQFont(const TPageFont& font) {
  QFont f = ToVclFont(font).ToQFont();
  if (font.Charset == kChineseCharset) {
    const QString cjk = vcl::SubstituteFaceName("SimSun");
    if (f.family() != cjk) f.setFamilies({f.family(), cjk});
  }
  return f;
}

TQtPageCanvas::TQtPageCanvas(std::function<vcl::TCanvas&()> target,
                             std::function<void(const QRect& at, const QString& text)> noted)
    : target_(std::move(target)), noted_(std::move(noted)) {}

// Rebuilds the Qt font and its metrics together, and only when name, height, style or charset
// differ from the last call, so the two stay in step.
const QFont& TQtPageCanvas::CurrentFont() {
  // The colour is the pen's, not the font's.
  const bool same = font_ && fontMadeFrom_.Name == Font.Name && fontMadeFrom_.Height == Font.Height &&
                    fontMadeFrom_.Style == Font.Style && fontMadeFrom_.Charset == Font.Charset;
  if (!same) {
    fontMadeFrom_ = Font;
    font_ = PageQFont(Font);
    metrics_.emplace(*font_);
  }
  return *font_;
}

const QFontMetrics& TQtPageCanvas::CurrentMetrics() {
  // Called for its effect: it fills or renews metrics_, which is empty before the first use.
  CurrentFont();
  return *metrics_;
}

int32_t TQtPageCanvas::TextWidth(std::string_view text) {
  return CurrentMetrics().horizontalAdvance(vcl::ToQString(text));
}

// The font's line height, whatever the text; an empty text has it too.
int32_t TQtPageCanvas::TextHeight(std::string_view) { return CurrentMetrics().height(); }

void TQtPageCanvas::TextOut(int32_t x, int32_t y, std::string_view text) {
  if (text.empty()) return;
  QPainter& p = target_().Painter();
  const QFont& font = CurrentFont();
  const QFontMetrics& m = CurrentMetrics();
  const QString s = vcl::ToQString(text);
  // The background is as wide as TextWidth reports and one line high, and must go down before the
  // glyphs.
  if (!BrushClear) p.fillRect(QRect(x, y, m.horizontalAdvance(s), m.height()), vcl::ToQColor(BrushColor));
  p.setFont(font);
  p.setPen(vcl::ToQColor(Font.Color));
  // y is the top of the line, while drawText wants the baseline: y 100 with an ascent of 12 draws
  // at 112.
  p.drawText(x, y + m.ascent(), s);
  if (noted_) {
    const QRect at(x, y, m.horizontalAdvance(s), m.height());
    // Inside TextRect the reported place is cut to the clip, so it covers no more than what can be
    // seen.
    noted_(clip_ ? at.intersected(*clip_) : at, s);
  }
}

// The clip is set on the painter and kept in clip_ for the one TextOut call, then both are put
// back. Right and Bottom lie just outside: Left 10 and Right 50 clip to 40 pixels.
void TQtPageCanvas::TextRect(const TPageRect& clip, int32_t x, int32_t y, std::string_view text) {
  QPainter& p = target_().Painter();
  p.save();
  clip_ = QRect(clip.Left, clip.Top, clip.Right - clip.Left, clip.Bottom - clip.Top);
  p.setClipRect(*clip_);
  TextOut(x, y, text);
  clip_.reset();
  p.restore();
}

void TQtPageCanvas::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  QPainter& p = target_().Painter();
  // The saved state keeps the pen and the raster mode from reaching later drawing.
  p.save();
  // Not-xor: a line drawn twice leaves the pixels as they were.
  if (PenNotXor) p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
  p.setPen(QPen(vcl::ToQColor(PenColor), 1));
  p.drawLine(x1, y1, x2, y2);
  p.restore();
}

void TQtPageCanvas::FillRect(const TPageRect& r) {
  if (BrushClear) return;
  target_().Painter().fillRect(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top), vcl::ToQColor(BrushColor));
}

void TQtPageCanvas::DrawLessonPicture(int32_t number, int32_t x, int32_t y) {
  // Picture numbers start at 1; a number outside the list draws nothing.
  if (number < 1 || number > static_cast<int32_t>(LessonState().LessonPictures.size())) return;
  const QImage& image = ScaledPicture(DrawnPicture(LessonState().LessonPictures[static_cast<size_t>(number - 1)]));
  if (!image.isNull()) target_().Painter().drawImage(x, y, image);
}

// The part is cut after scaling, so sourceTop and height count rows of the zoomed picture: 100 and
// 50 draw rows 100 to 149, the first of them at y.
void TQtPageCanvas::DrawLessonPicturePart(int32_t number, int32_t x, int32_t y, int32_t sourceTop, int32_t height) {
  if (number < 1 || number > static_cast<int32_t>(LessonState().LessonPictures.size()) || height <= 0) return;
  const QImage& image = ScaledPicture(DrawnPicture(LessonState().LessonPictures[static_cast<size_t>(number - 1)]));
  if (!image.isNull()) target_().Painter().drawImage(x, y, image, 0, sourceTop, image.width(), height);
}

// Works off screen: the page background for this spot is drawn again without the sentence, the bar
// is laid over it, and the finished image replaces the rectangle on the target.
void TQtPageCanvas::DrawCoverBar(const TPageRect& r, int32_t pageX, int32_t pageY) {
  const int w = r.Right - r.Left, h = r.Bottom - r.Top;
  if (w <= 0 || h <= 0) return;
  // The page under the sentence, then a bar of the sentence's shape over it.
  vcl::TBitmap under(w, h);
  TQtPageCanvas underCanvas([&under]() -> vcl::TCanvas& { return under.Canvas(); });
  DrawPageBackground(underCanvas, w, h, pageX, pageY);

  static const TCoverBarPictures pieces;
  // A copy, because the untouched background is read once more below to build the bar.
  QImage shown = under.Image().copy();
  {
    QPainter p(&shown);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (pieces.Complete()) {
      const QImage& left = pieces.Left.Image();
      const QImage& middle = pieces.Middle.Image();
      const QImage& right = pieces.Right.Image();
      const int barHeight = left.height();
      // The bar is built at the height of its left piece and in the sentence's proportions. For a
      // sentence of 300 by 20 and a piece 40 high it is 600 wide, and the last draw halves both.
      // It is never narrower than its two ends together.
      const int barWidth = std::max(w * barHeight / h, left.width() + right.width());
      // Starting from the page background lets the page show wherever the pieces are transparent.
      QImage bar = under.Image().scaled(barWidth, barHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
      {
        QPainter b(&bar);
        b.drawImage(0, 0, left);
        // The middle piece is repeated between the ends and the last one is cut to the room left:
        // with 4 pixels to go, only its first 4 columns are drawn. The step of at least 1 keeps
        // the loop moving.
        for (int x = left.width(); x < barWidth - right.width(); x += std::max(middle.width(), 1))
          b.drawImage(QRect(x, 0, std::min(middle.width(), barWidth - right.width() - x), barHeight), middle,
                      QRect(0, 0, std::min(middle.width(), barWidth - right.width() - x), middle.height()));
        b.drawImage(barWidth - right.width(), 0, right);
      }
      p.drawImage(QRect(0, 0, w, h), bar);
    } else {
      // Without the bar's pictures the sentence is still covered.
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(214, 222, 230));
      p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), h / 2.0, h / 2.0);
    }
  }
  target_().Painter().drawImage(r.Left, r.Top, shown);
}

TPaintBoxPane::TPaintBoxPane(vcl::TPaintBox& box)
    : box_(box),
      canvas_([&box]() -> vcl::TCanvas& { return box.Canvas(); },
              [&box](const QRect& at, const QString& text) { box.NoteDrawnText(at, text); }) {}

int32_t TPaintBoxPane::Left() const { return box_.x(); }
int32_t TPaintBoxPane::Width() const { return box_.width(); }
int32_t TPaintBoxPane::Height() const { return box_.height(); }
void TPaintBoxPane::SetLeftWidth(int32_t left, int32_t width) { box_.setGeometry(left, box_.y(), width, box_.height()); }
bool TPaintBoxPane::Visible() const { return box_.Visible(); }
void TPaintBoxPane::SetVisible(bool visible) { box_.SetVisible(visible); }
// repaint draws before it returns, where update would only queue the painting.
void TPaintBoxPane::Refresh() { box_.repaint(); }

int32_t TVekPageScrollbar::Position() const { return bar_.Position(); }
void TVekPageScrollbar::SetPosition(int32_t position) { bar_.SetPosition(position); }
int32_t TVekPageScrollbar::Max() const { return bar_.Max(); }
void TVekPageScrollbar::SetMax(int32_t max) { bar_.SetMax(max); }
void TVekPageScrollbar::SetLargeChange(int32_t change) { bar_.SetLargeChange(change); }
void TVekPageScrollbar::SetSmallChange(int32_t change) { bar_.SetSmallChange(change); }
bool TVekPageScrollbar::Visible() const { return bar_.Visible(); }
void TVekPageScrollbar::SetVisible(bool visible) { bar_.SetVisible(visible); }

TPageRect TWidgetText::Bounds() const {
  const QRect g = widget_.geometry();
  // Right and Bottom lie just outside the widget. QRect::right() is one less, so the edges are
  // added up: left 10 and width 40 give 50, not 49.
  return TPageRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}
void TWidgetText::SetBounds(const TPageRect& r) {
  widget_.setGeometry(r.Left, r.Top, std::max(r.Right - r.Left, 0), std::max(r.Bottom - r.Top, 0));
}
// isHidden tells the widget's own state; isVisible would also be false while a parent is hidden.
bool TWidgetText::Visible() const { return !widget_.isHidden(); }
void TWidgetText::SetVisible(bool visible) { widget_.setVisible(visible); }
void TWidgetText::SetColor(TPageColor color) {
  QPalette p = widget_.palette();
  p.setColor(QPalette::Base, vcl::ToQColor(color));
  widget_.setPalette(p);
}
void TWidgetText::SetFontHeight(int32_t height) {
  QFont f = widget_.font();
  // Qt takes only pixel sizes above 0.
  f.setPixelSize(std::max(height, 1));
  widget_.setFont(f);
}
void TWidgetText::Focus() {
  widget_.raise();
  widget_.setFocus();
}

TLineEditText::TLineEditText(QLineEdit& edit, bool wordEdit) : TWidgetText(edit), edit_(edit), wordEdit_(wordEdit) {}
// For a word edit, r is the room the text itself needs, and the widget is made wider on the right
// to hold it; the other edges stay.
void TLineEditText::SetBounds(const TPageRect& r) {
  if (!wordEdit_) {
    TWidgetText::SetBounds(r);
    return;
  }
  // What the edit adds around its text (its size hint is 17 "x" wide plus that), the
  // caret after the text and a pixel for the text's width rounded, and the room the edit
  // keeps for glyphs that reach past their advance at either end.
  const QFontMetrics metrics(edit_.font());
  // With a size hint of 130, an "x" 7 wide and no overhanging glyphs this is 130 - 119 + 2 = 13.
  const int chrome = edit_.sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x')) + 2 +
                     std::max(0, -metrics.minLeftBearing()) + std::max(0, -metrics.minRightBearing());
  TWidgetText::SetBounds(TPageRect{r.Left, r.Top, r.Right + std::max(chrome, 0), r.Bottom});
}
// 32767 is Qt's own default length and is reported as 0, meaning no limit; SetMaxLength turns 0
// back into it.
int32_t TLineEditText::MaxLength() const { return edit_.maxLength() >= 32767 ? 0 : edit_.maxLength(); }
// The page sets the length at every paint: setting it anew puts the text back and drops
// the learner's selection (a Ctrl+A before the next key), so only a change is set.
void TLineEditText::SetMaxLength(int32_t length) {
  const int wanted = length > 0 ? length : 32767;
  if (edit_.maxLength() != wanted) edit_.setMaxLength(wanted);
}
TMemoText::TMemoText(QPlainTextEdit& memo) : TWidgetText(memo), memo_(memo) {}

std::string TLineEditText::Text() const { return vcl::FromQString(edit_.text()); }
void TLineEditText::SetText(const std::string& text) { edit_.setText(vcl::ToQString(text)); }
void TLineEditText::Clear() { edit_.clear(); }

std::vector<std::string> TMemoText::Lines() const {
  std::vector<std::string> lines;
  const QString text = memo_.toPlainText();
  // Splitting an empty text would give one empty line; an empty memo has none.
  if (text.isEmpty()) return lines;
  for (const QString& line : text.split(QLatin1Char('\n'))) lines.push_back(vcl::FromQString(line));
  return lines;
}

// Joins the lines with CR LF and puts none after the last; SetText turns the pairs back into the
// single line feeds that Lines splits at.
std::string TMemoText::Text() const {
  std::string text;
  const std::vector<std::string> lines = Lines();
  for (size_t k = 0; k < lines.size(); ++k) text += (k ? "\r\n" : "") + lines[k];
  return text;
}

void TMemoText::SetText(const std::string& text) {
  QString plain = vcl::ToQString(text);
  plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  memo_.setPlainText(plain);
}

void TMemoText::Clear() { memo_.clear(); }

}  // namespace vizu
