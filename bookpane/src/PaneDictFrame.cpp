/*
 * Draws the dictionary window's border and lets its title strip move the window. The constructor
 * adds side strips, a bottom strip and a close button to the panel the sheets own, and hooks the
 * title strip already there; paint, mouse and click handlers run through book_.Enter. Geometry
 * comes from two places: a resize of the panel places the strips, while the title's paint places
 * the close button. The title text is read from the title strip's tooltip at each paint.
 */
#include "PaneDictFrame.h"

#include <QEvent>
#include <QWidget>

#include "Book.h"
#include "PaneChrome.h"
#include "PaneControls.h"
#include "PaneWebSheets.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "foundation/WebBrowserWithUI.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"

namespace bookpane {

namespace {

constexpr int kSide = 4;  // the side strips' width

vcl::TPaintBox* Strip(QWidget* parent, const char* name) {
  auto* box = MakeControl<vcl::TPaintBox>(parent, name, 0, 0, kSide, kSide);
  box->Color = vcl::clWhite;
  return box;
}

}  // namespace

// Tries one character more each round and stops at the first that reaches the limit. With width
// 100 the limit is 60: at 8 pixels a byte, three two-byte characters (48) stay and a fourth (64)
// is left out.
std::string ShownDictTitle(const std::string& title, int width, const std::function<int(const std::string&)>& textWidth) {
  std::string shown;
  for (size_t at = 0; at < title.size();) {
    // A high byte that ends the text has no partner and counts as one byte, so the index never
    // passes the end.
    const size_t length = static_cast<unsigned char>(title[at]) >= 128 && at + 1 < title.size() ? 2 : 1;
    const std::string longer = shown + title.substr(at, length);
    if (textWidth(longer) >= width - 40) break;
    shown = longer;
    at += length;
  }
  return shown;
}

TPaneDictFrame::TPaneDictFrame(TBook& book, TPaneWebSheets& sheets) : book_(book), sheets_(sheets) {
  QWidget* dict = sheets_.Panel_Dict;
  vizu::LoadSkinPicture(top_, "frame/dict_t.png");
  vizu::LoadSkinPicture(leftPicture_, "frame/dict_l.png");
  vizu::LoadSkinPicture(rightPicture_, "frame/dict_r.png");
  vizu::LoadSkinPicture(bottomPicture_, "frame/dict_b.png");
  left_ = Strip(dict, "PaintBox_Dict_L");
  right_ = Strip(dict, "PaintBox_Dict_R");
  bottom_ = Strip(dict, "PaintBox_Dict_B");
  // Left 0 is provisional: the title's paint moves the button to the right end and keeps this top
  // of 4.
  close_ = MakeControl<vizu::TVekButton>(dict, "Button_Dict_Close", 0, 4, 16, 16);
  vizu::LoadVekButtonFaces(*close_, "dialog_close");
  close_->OnClick = [this](QObject*) { book_.Enter([&] { Button_Dict_CloseClick(); }); };

  vcl::TPaintBox* title = sheets_.PaintBox_Dict_T;
  title->OnPaint = [this](QObject*) { book_.Enter([&] { PaintBox_Dict_TPaint(); }); };
  title->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    book_.Enter([&] { PaintBox_Dict_TMouseDown(x, y); });
  };
  title->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int y) {
    book_.Enter([&] { PaintBox_Dict_TMouseMove(x, y); });
  };
  title->OnMouseUp = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    book_.Enter([&] { PaintBox_Dict_TMouseUp(); });
  };
  left_->OnPaint = [this](QObject*) { book_.Enter([&] { PaintBox_Dict_LPaint(); }); };
  right_->OnPaint = [this](QObject*) { book_.Enter([&] { PaintBox_Dict_RPaint(); }); };
  bottom_->OnPaint = [this](QObject*) { book_.Enter([&] { PaintBox_Dict_BPaint(); }); };
  dict->installEventFilter(this);
}

vizu::TVekButton* TPaneDictFrame::Button_Dict_Close() const { return close_; }

bool TPaneDictFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == sheets_.Panel_Dict && event->type() == QEvent::Resize) Layout();
  // False lets the panel go on to handle its own resize.
  return false;
}

// The page lies inside the strips: the title above it, a side strip either side and
// the bottom strip under it.
void TPaneDictFrame::Layout() {
  const QWidget* dict = sheets_.Panel_Dict;
  const QWidget* page = sheets_.WebBrowser_Dict_UI;
  if (!dict || !page) return;
  const int top = sheets_.PaintBox_Dict_T->height();
  left_->setGeometry(0, top, kSide, page->height());
  right_->setGeometry(dict->width() - kSide, top, kSide, page->height());
  // At least one pixel high: a panel of 300 with a title of 24 and a page of 272 leaves 4, a page
  // of 276 would leave 0.
  bottom_->setGeometry(0, top + page->height(), dict->width(), std::max(dict->height() - top - page->height(), 1));
  close_->raise();
}

void TPaneDictFrame::PaintBox_Dict_TPaint() {
  vcl::TPaintBox& strip = *sheets_.PaintBox_Dict_T;
  vcl::TCanvas& c = strip.Canvas();
  DrawSkinStrip(c, strip, top_, false, 0, 0);
  close_->move(strip.width() - close_->width() - 5, close_->y());
  const std::string title = vcl::FromQString(strip.toolTip());
  // Cleared before the early return, so an empty title doesn't leave the previous one to be
  // reported.
  shownTitle_.clear();
  if (title.empty()) return;
  c.Brush.Style = vcl::bsClear;
  c.Font.Name = "SimSun";
  c.Font.Charset = 134;
  c.Font.SetSize(10);
  c.Font.Color = vcl::clWhite;
  // The font must be set by now, since the measuring uses this canvas. Text drawn from 10 ends
  // before width - 30, clear of a 16-pixel button that starts at width - 21.
  shownTitle_ = ShownDictTitle(title, strip.width(), [&](const std::string& t) { return c.TextWidth(t); });
  c.TextOut(10, 5, shownTitle_);
}

void TPaneDictFrame::PaintBox_Dict_LPaint() { DrawSkinStrip(left_->Canvas(), *left_, leftPicture_, true, 30, 20); }
void TPaneDictFrame::PaintBox_Dict_RPaint() { DrawSkinStrip(right_->Canvas(), *right_, rightPicture_, true, 30, 20); }
void TPaneDictFrame::PaintBox_Dict_BPaint() { DrawSkinStrip(bottom_->Canvas(), *bottom_, bottomPicture_, false, 0, 0); }

void TPaneDictFrame::Button_Dict_CloseClick() { sheets_.Panel_Dict->hide(); }

void TPaneDictFrame::PaintBox_Dict_TMouseDown(int X, int Y) {
  DictDragOrigin = QPoint(X, Y);
  sheets_.PaintBox_Dict_T->Tag = 1;
}

void TPaneDictFrame::PaintBox_Dict_TMouseMove(int X, int Y) {
  if (sheets_.PaintBox_Dict_T->Tag != 1) return;
  QWidget* dict = sheets_.Panel_Dict;
  // X and Y are relative to the strip, which moves along with the panel, so the origin stays fixed
  // during a drag. Pressed at (50, 10) and now at (53, 12), a panel at (100, 100) goes to (103,
  // 102).
  dict->move(dict->pos() + QPoint(X, Y) - DictDragOrigin);
}

void TPaneDictFrame::PaintBox_Dict_TMouseUp() { sheets_.PaintBox_Dict_T->Tag = 0; }

}  // namespace bookpane
