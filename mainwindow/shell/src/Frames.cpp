// The frames of the panes: border pictures along the panes' edges, the book list's
// header with the lesson table's columns, the scroll bars' tracks and the floating
// dictionary panel's caption.
#include <algorithm>

#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "mainwindow/WindowChrome.h"
#include "foundation/StretchedPicture.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"
#include "rtl/Gbk.h"

namespace vizu {

namespace {

const vcl::TColor kFrameGrey = vcl::RGB(237, 237, 237);

// A picture that fails to load leaves the image as it was, so painters may meet an empty one.
void LoadInto(vcl::TImage* image, const char* name) {
  vcl::TPicture picture;
  if (LoadSkinPicture(picture, name)) image->SetPicture(picture);
}

}  // namespace

// Runs after the frames, the title bar's images and the dictionary's close button are made, since
// their pointers are used here unchecked.
void TWindowChrome::InitFrames() {
  const std::pair<vcl::TImage*, const char*> pictures[] = {
      {Image_Right, "frame/right.png"},
      {Image_Book_Right, "frame/book_right.png"},
      {Image_Book_Bottom, "frame/book_bottom.png"},
      {Image_Operation_R, "frame/operation_r.png"},
      {Image_Operation_B, "frame/operation_b.png"},
      {Image_Dict_T, "frame/dict_t.png"},
      {Image_Dict_L, "frame/dict_l.png"},
      {Image_Dict_R, "frame/dict_r.png"},
      {Image_Dict_B, "frame/dict_b.png"},
      {Image_Scroll459, "frame/scroll_v.png"},
      {Image_Scroll440, "frame/scroll_h.png"},
      {Image_Top, "title/logo.png"},
      {Image_Top_Tessel, "title/logo_tessel.png"},
      {Image_LogIn, "login.png"},
      {&window_.SplashPicture(), "splash.png"},
  };
  for (const auto& [image, name] : pictures) LoadInto(image, name);

  PaintBox_Right->OnPaint = [this](QObject*) { PaintBox_RightPaint(); };
  PaintBox_Book_Right->OnPaint = [this](QObject*) { PaintBox_Book_RightPaint(*PaintBox_Book_Right); };
  // Two boxes share one painter. The pointer is captured by value, as the loop variable is gone by
  // the time a paint comes.
  for (vcl::TPaintBox* box : {PaintBox_Book_Bottom, PaintBox_Class_Bottom})
    box->OnPaint = [this, box](QObject*) { PaintBox_Class_BottomPaint(*box); };
  PaintBox_Class_Top->OnPaint = [this](QObject*) { PaintBox_Class_TopPaint(*PaintBox_Class_Top); };
  PaintBox_Operation_R->OnPaint = [this](QObject*) { PaintBox_Operation_RPaint(*PaintBox_Operation_R); };
  PaintBox_BookList_Top->OnPaint = [this](QObject*) { PaintBox_BookList_TopPaint(); };
  PaintBox_BookList_Bottom->OnPaint = [this](QObject*) { PaintBox_BookList_BottomPaint(); };
  PaintBox_Dict_T->OnPaint = [this](QObject*) { PaintBox_Dict_TPaint(); };
  // In these calls the last argument is true for the upright edges and false for those that run
  // across.
  PaintBox_Dict_L->OnPaint = [this](QObject*) {
    PaintStretchedPicture(PaintBox_Dict_L->Canvas(), *PaintBox_Dict_L, Image_Dict_L->Picture(), 20, 30, true);
  };
  PaintBox_Dict_R->OnPaint = [this](QObject*) {
    PaintStretchedPicture(PaintBox_Dict_R->Canvas(), *PaintBox_Dict_R, Image_Dict_R->Picture(), 20, 30, true);
  };
  PaintBox_Dict_B->OnPaint = [this](QObject*) {
    PaintStretchedPicture(PaintBox_Dict_B->Canvas(), *PaintBox_Dict_B, Image_Dict_B->Picture(), 0, 0, false);
  };

  // The dictionary panel is dragged by its caption.
  if (auto* close = dynamic_cast<vcl::TGraphicControl*>(Button_Dict_Close))
    close->OnClick = [this](QObject*) { dictPanel_->hide(); };
  // Keeps the point where the caption was gripped; a Tag of 1 means a drag is on.
  PaintBox_Dict_T->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    dictDragFrom_ = QPoint(x, y);
    PaintBox_Dict_T->Tag = 1;
  };
  PaintBox_Dict_T->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int y) {
    // The caption travels with the panel, so the grip point stays valid for the whole drag.
    // Gripped at (30, 10) with the mouse now at (35, 12), the panel moves by (5, 2) and the mouse
    // is over (30, 10) again.
    if (PaintBox_Dict_T->Tag == 1) dictPanel_->move(dictPanel_->pos() + QPoint(x, y) - dictDragFrom_);
  };
  PaintBox_Dict_T->OnMouseUp = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    PaintBox_Dict_T->Tag = 0;
  };
}

void TWindowChrome::PaintBox_RightPaint() {
  PaintStretchedPicture(PaintBox_Right->Canvas(), *PaintBox_Right, Image_Right->Picture(), 40, 400, true);
}

void TWindowChrome::PaintBox_Book_RightPaint(vcl::TPaintBox& box) {
  PaintStretchedPicture(box.Canvas(), box, Image_Book_Right->Picture(), 40, 400, true);
}

void TWindowChrome::PaintBox_Class_BottomPaint(vcl::TPaintBox& box) {
  PaintStretchedPicture(box.Canvas(), box, Image_Book_Bottom->Picture(), 0, 0, false);
}

void TWindowChrome::PaintBox_Class_TopPaint(vcl::TPaintBox& box) {
  box.Canvas().Brush.Color = kFrameGrey;
  box.Canvas().FillRect(vcl::Rect(0, 0, box.width(), box.height()));
  // The study panes are laid out from the paint handler, here and in PaintBox_Operation_RPaint, so
  // the layout follows a repaint of either strip. A layout that changed these boxes each time
  // would keep causing new paints.
  window_.LayoutStudyPanes();
}

void TWindowChrome::PaintBox_Operation_RPaint(vcl::TPaintBox& box) {
  PaintStretchedPicture(box.Canvas(), box, Image_Operation_R->Picture(), 0, 250, true);
  const vcl::TPicture& corner = Image_Operation_B->Picture();
  // Drawn after the edge so that it lies on top, flush with the bottom right: in a box 40 by 600,
  // a corner of 40 by 30 goes to (0, 570).
  if (!corner.Empty()) box.Canvas().Draw(box.width() - corner.Width(), box.height() - corner.Height(), corner);
  window_.LayoutStudyPanes();
}

void TWindowChrome::PaintBox_BookList_TopPaint() {
  vcl::TCanvas& canvas = PaintBox_BookList_Top->Canvas();
  const int width = PaintBox_BookList_Top->width();
  canvas.Brush.Color = kFrameGrey;
  // Only the top two pixel rows are filled here; the window paints the rest of the header on the
  // same canvas.
  canvas.FillRect(vcl::Rect(0, 0, width, 2));
  window_.BookListHeaderPainted(canvas, width);
}

void TWindowChrome::PaintBox_BookList_BottomPaint() {
  // Nothing is drawn: the paint only holds the foot panel at 90 px high and keeps its width. Once
  // the height is right, the resize changes nothing, so it does not set off further paints.
  bookListBottom_->resize(bookListBottom_->width(), 90);
}

void TWindowChrome::PaintBox_Dict_TPaint() {
  vcl::TCanvas& canvas = PaintBox_Dict_T->Canvas();
  const int width = PaintBox_Dict_T->width();
  PaintStretchedPicture(canvas, *PaintBox_Dict_T, Image_Dict_T->Picture(), 0, 0, false);
  // Placed at each paint, so the button keeps 5 px from the right edge when the width changes: at
  // width 300, a button 20 wide goes to 275.
  Button_Dict_Close->move(width - Button_Dict_Close->width() - 5, Button_Dict_Close->y());
  // The caption's text is kept as the box's tool tip, so changing the tool tip changes the
  // caption. With none, the frame and button are still done.
  const std::string caption = vcl::FromQString(PaintBox_Dict_T->toolTip());
  if (caption.empty()) return;
  canvas.Font = vcl::TFont{"SimSun", -13, vcl::clWhite, vcl::GB2312_CHARSET};
  canvas.Font.SetSize(10);
  // A clear brush lets the frame picture show through behind the letters.
  canvas.Brush.Style = vcl::bsClear;
  // Whole characters while what is taken stays narrower than the caption's room.
  std::string shown;
  // The width is tested before a character is added, so the last one may pass the limit. At width
  // 200 the limit is 160: text of 154 still takes a character of 12 and ends at 166.
  for (size_t at = 0; at < caption.size() && canvas.TextWidth(shown) < width - 40;) {
    // GBK characters can take two bytes; stepping by the character's length keeps one from being
    // cut in half.
    const size_t n = rtl::GbkCharLength(caption, at);
    shown += caption.substr(at, n);
    at += n;
  }
  canvas.TextOut(10, 5, shown);
}

void TWindowChrome::SetScrollHeight(TVekScrollbar& Scrollbar, int Height) {
  // The track is made from the template picture that InitFrames loads, so that must have run
  // first; SetScrollWidth does the same with the horizontal one.
  SetScrollTrackLength(Scrollbar, *Image_Scroll459, Height, true);
}

void TWindowChrome::SetScrollWidth(TVekScrollbar& Scrollbar, int Width) {
  SetScrollTrackLength(Scrollbar, *Image_Scroll440, Width, false);
}

}  // namespace vizu
