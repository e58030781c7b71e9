// The frames of the panes: border pictures along the panes' edges, the book list's
// header with the lesson table's columns, the scroll bars' tracks and the floating
// dictionary panel's caption.
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <algorithm>

#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "mainwindow/BookLists.h"
#include "mainwindow/Form1.h"
#include "mainwindow/OperationBar.h"
#include "mainwindow/WebPanels.h"
#include "mainwindow/Shell.h"
#include "mainwindow/WordDrill.h"
#include "foundation/StretchedPicture.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"
#include "rtl/Gbk.h"

namespace vizu {

namespace {

// Loads the frame pictures into image controls once, at start, and hooks up paint handlers that
// take them from there whenever a pane's edge is repainted. Some of those handlers also lay out:
// painting the class strip or the operation frame runs the study panes' layout, and painting the
// book list's header refits the lesson table and its scroll track. InitFrames has to run after the
// controls and the word drill exist, since it dereferences them. The dictionary panel's drag is
// kept in dictDragFrom_ and the caption's Tag between the mouse handlers.
const vcl::TColor kFrameGrey = vcl::RGB(237, 237, 237);

// A picture that fails to load leaves the control as it was, possibly with none;
// PaintBox_Operation_RPaint therefore tests its corner picture before drawing.
void LoadInto(vcl::TImage* image, const char* name) {
  vcl::TPicture picture;
  if (LoadSkinPicture(picture, name)) image->SetPicture(picture);
}


// The word drill's list items: the Chinese face, the text clipped to the item at
// (left + 3, top + 1).
class TComboItems : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem item = option;
    item.text.clear();
    QStyledItemDelegate::paint(painter, item, index);
    // The view uses one painter for all its items, so the clip, font and pen set here must not
    // carry over to the next one.
    painter->save();
    painter->setClipRect(option.rect);
    painter->setFont(vcl::TFont{"SimSun", -12, vcl::clBlack, vcl::GB2312_CHARSET}.ToQFont());
    painter->setPen(option.state & QStyle::State_Selected ? option.palette.highlightedText().color()
                                                           : option.palette.text().color());
    const QFontMetrics metrics(painter->font());
    // drawText takes the baseline, not the top, hence the ascent: with the item's top at 20 and an
    // ascent of 10 the baseline is at 31.
    painter->drawText(option.rect.left() + 3, option.rect.top() + 1 + metrics.ascent(),
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
  }
};

}  // namespace

void TForm1::InitFrames() {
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
      {Image_Head, "splash.png"},
  };
  for (const auto& [image, name] : pictures) LoadInto(image, name);

  // The handlers look up the picture when they run, so a picture replaced later shows at the next
  // repaint.
  PaintBox_Right->OnPaint = [this](QObject*) { PaintBox_RightPaint(); };
  PaintBox_Book_Right->OnPaint = [this](QObject*) { PaintBox_Book_RightPaint(*PaintBox_Book_Right); };
  // Both boxes share one painter, so box is captured by value: the loop variable is gone by the
  // time a repaint comes.
  for (vcl::TPaintBox* box : {PaintBox_Book_Bottom, PaintBox_Class_Bottom})
    box->OnPaint = [this, box](QObject*) { PaintBox_Class_BottomPaint(*box); };
  PaintBox_Class_Top->OnPaint = [this](QObject*) { PaintBox_Class_TopPaint(*PaintBox_Class_Top); };
  PaintBox_Operation_R->OnPaint = [this](QObject*) { PaintBox_Operation_RPaint(*PaintBox_Operation_R); };
  PaintBox_BookList_Top->OnPaint = [this](QObject*) { PaintBox_BookList_TopPaint(); };
  PaintBox_BookList_Bottom->OnPaint = [this](QObject*) { PaintBox_BookList_BottomPaint(); };
  PaintBox_Dict_T->OnPaint = [this](QObject*) { PaintBox_Dict_TPaint(); };
  PaintBox_Dict_L->OnPaint = [this](QObject*) {
    PaintStretchedPicture(PaintBox_Dict_L->Canvas(), *PaintBox_Dict_L, Image_Dict_L->Picture(), 20, 30, true);
  };
  PaintBox_Dict_R->OnPaint = [this](QObject*) {
    PaintStretchedPicture(PaintBox_Dict_R->Canvas(), *PaintBox_Dict_R, Image_Dict_R->Picture(), 20, 30, true);
  };
  PaintBox_Dict_B->OnPaint = [this](QObject*) {
    PaintStretchedPicture(PaintBox_Dict_B->Canvas(), *PaintBox_Dict_B, Image_Dict_B->Picture(), 0, 0, false);
  };

  // Each box gets a delegate of its own, with the box as parent, so the two are deleted together;
  // Qt advises against sharing one delegate between combo boxes.
  for (QComboBox* combo : {WordDrill().ComboBox_Range, WordDrill().ComboBox_QueeType, WordDrill().ComboBox_Timer})
    combo->setItemDelegate(new TComboItems(combo));

  // The dictionary panel is dragged by its caption.
  if (auto* close = dynamic_cast<vcl::TGraphicControl*>(Button_Dict_Close))
    close->OnClick = [this](QObject*) { Panel_Dict->hide(); };
  // Any mouse button starts the drag. The point is kept in the caption's own coordinates, and Tag
  // 1 marks the drag as running.
  PaintBox_Dict_T->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    dictDragFrom_ = QPoint(x, y);
    PaintBox_Dict_T->Tag = 1;
  };
  PaintBox_Dict_T->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int y) {
    // The caption moves along with the panel, so the press point stays the reference throughout.
    // Pressed at (30, 8) with the pointer now at (35, 10), the panel moves by (5, 2), which puts
    // the pointer back at (30, 8) of the caption.
    if (PaintBox_Dict_T->Tag == 1) Panel_Dict->move(Panel_Dict->pos() + QPoint(x, y) - dictDragFrom_);
  };
  PaintBox_Dict_T->OnMouseUp = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    PaintBox_Dict_T->Tag = 0;
  };
}

void TForm1::PaintBox_RightPaint() {
  PaintStretchedPicture(PaintBox_Right->Canvas(), *PaintBox_Right, Image_Right->Picture(), 40, 400, true);
}

void TForm1::PaintBox_Book_RightPaint(vcl::TPaintBox& box) {
  PaintStretchedPicture(box.Canvas(), box, Image_Book_Right->Picture(), 40, 400, true);
}

void TForm1::PaintBox_Class_BottomPaint(vcl::TPaintBox& box) {
  PaintStretchedPicture(box.Canvas(), box, Image_Book_Bottom->Picture(), 0, 0, false);
}

void TForm1::PaintBox_Class_TopPaint(vcl::TPaintBox& box) {
  box.Canvas().Brush.Color = kFrameGrey;
  box.Canvas().FillRect(vcl::Rect(0, 0, box.width(), box.height()));
  // The layout is run from the paint handler, so a repaint of this strip is enough to bring the
  // panes to their current sizes.
  OpBar().LayoutStudyPanes();
}

void TForm1::PaintBox_Operation_RPaint(vcl::TPaintBox& box) {
  PaintStretchedPicture(box.Canvas(), box, Image_Operation_R->Picture(), 0, 250, true);
  const vcl::TPicture& corner = Image_Operation_B->Picture();
  // Drawn after the stretched frame so that it lies over it, flush with the bottom right: in a box
  // of 40 by 600 a corner of 12 by 12 starts at (28, 588).
  if (!corner.Empty()) box.Canvas().Draw(box.width() - corner.Width(), box.height() - corner.Height(), corner);
  OpBar().LayoutStudyPanes();
}

void TForm1::PaintBox_BookList_TopPaint() {
  vcl::TCanvas& canvas = PaintBox_BookList_Top->Canvas();
  const int width = PaintBox_BookList_Top->width();
  canvas.Brush.Color = kFrameGrey;
  canvas.FillRect(vcl::Rect(0, 0, width, 2));
  Web().PaintBookPathLinks(canvas);

  // The lesson table under the header: its track follows its height.
  Lists().FitBookTable(width);
  SetScrollHeight(*Lists().VekScrollbar1, Lists().DrawGrid_BookList->height());
}

void TForm1::PaintBox_BookList_BottomPaint() {
  // Draws nothing and only holds the panel at 90 high with its width kept. Once the size is right,
  // Qt ignores the resize, so repeated paints cause no further change.
  Panel_BookList_Bottom->resize(Panel_BookList_Bottom->width(), 90);
}

void TForm1::PaintBox_Dict_TPaint() {
  vcl::TCanvas& canvas = PaintBox_Dict_T->Canvas();
  const int width = PaintBox_Dict_T->width();
  PaintStretchedPicture(canvas, *PaintBox_Dict_T, Image_Dict_T->Picture(), 0, 0, false);
  // Keeps the close button 5 from the right edge whatever the panel's width: at 300 wide, a button
  // of 20 stands at 275.
  Button_Dict_Close->move(width - Button_Dict_Close->width() - 5, Button_Dict_Close->y());
  // The caption text is stored as the box's tool tip; when there is none, the handler ends with
  // the frame and the button in place.
  const std::string caption = vcl::FromQString(PaintBox_Dict_T->toolTip());
  if (caption.empty()) return;
  canvas.Font = vcl::TFont{"SimSun", -13, vcl::clWhite, vcl::GB2312_CHARSET};
  // Has to follow the assignment above, which replaces the whole font, size included.
  canvas.Font.SetSize(10);
  // Without a brush the text gets no filled ground, and the caption picture stays visible behind
  // it.
  canvas.Brush.Style = vcl::bsClear;
  // Whole characters while what is taken stays narrower than the caption's room.
  std::string shown;
  // The width is tested before a character is added, so the last one may pass the limit. At width
  // 200 the limit is 160: twelve characters of 13 make 156, a thirteenth is still taken, and the
  // text ends up 169 wide. At width 40 or less nothing is taken.
  for (size_t at = 0; at < caption.size() && canvas.TextWidth(shown) < width - 40;) {
    // The length is in bytes, so a two-byte character is never cut in half. It must be at least 1,
    // or the loop would not advance.
    const size_t n = rtl::GbkCharLength(caption, at);
    shown += caption.substr(at, n);
    at += n;
  }
  canvas.TextOut(10, 5, shown);
}

void TForm1::SetScrollHeight(TVekScrollbar& Scrollbar, int Height) {
  // The track picture comes from the image filled in InitFrames, so that has to run first; the
  // last argument tells the vertical track from the horizontal one in SetScrollWidth.
  SetScrollTrackLength(Scrollbar, *Image_Scroll459, Height, true);
}

void TForm1::SetScrollWidth(TVekScrollbar& Scrollbar, int Width) {
  SetScrollTrackLength(Scrollbar, *Image_Scroll440, Width, false);
}

}  // namespace vizu
