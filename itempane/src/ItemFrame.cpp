#include "ItemFrame.h"

#include <QEvent>
#include <QWheelEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <string>

#include "Book.h"
#include "BookPage.h"
#include "OperationPanel.h"
#include "PageViewport.h"
#include "PaneChrome.h"
#include "book/LessonState.h"
#include "book/PageGeometry.h"
#include "book/WavChartBox.h"
#include "foundation/SkinPictures.h"
#include "foundation/UiMap.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"

namespace itempane {

namespace {

// The strips as the form draws them before they first paint.
constexpr int kTopHeight = 49, kBottomHeight = 32, kLeftWidth = 33, kRightWidth = 35;
// A voice item's recording panel.
constexpr int kRecordHeight = 80;
// The page width of a lesson that gives none.
constexpr int32_t kDefaultPageWidth = 550;

vcl::TPaintBox* Strip(QWidget* parent, const char* name, int width, int height) {
  auto* box = new vcl::TPaintBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->Color = vcl::clWhite;
  box->resize(width, height);
  return box;
}

template <class T = QWidget>
T* Child(QWidget* parent, const char* name) {
  return parent ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

}  // namespace

TItemFrame::TItemFrame(bookpane::TBook& form) : form_(form) {
  bookpane::TBookPage& page = form_.Page();
  panel_ = page.Panel_Main_Op();
  // The e-book pane's zoom bar has no room under the item's folded bottom strip, and
  // the item folds strips of its own in place of the pane's.
  if (auto* bar = panel_->findChild<QWidget*>(QStringLiteral("PaintBox_Main_Op_B"), Qt::FindDirectChildrenOnly)) {
    bar->hide();
    bar->setObjectName(QStringLiteral("Panel_Full_"));
  }
  for (const char* name : {"PaintBox_Main_Op_T", "PaintBox_Main_Op_L", "PaintBox_Main_Op_R"})
    if (auto* strip = panel_->findChild<QWidget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly)) {
      strip->hide();
      strip->setObjectName(strip->objectName() + QStringLiteral("_Pane"));
    }
  top_ = Strip(panel_, "PaintBox_Main_Op_T", 0, kTopHeight);
  bottom_ = Strip(panel_, "PaintBox_Main_Op_B", 0, kBottomHeight);
  left_ = Strip(panel_, "PaintBox_Main_Op_L", kLeftWidth, 0);
  right_ = Strip(panel_, "PaintBox_Main_Op_R", kRightWidth, 0);
  top_->OnPaint = [this](QObject*) { form_.Enter([&] { PaintBox_Main_Op_TPaint(); }); };
  bottom_->OnPaint = [this](QObject*) { form_.Enter([&] { PaintBox_Main_Op_BPaint(); }); };
  left_->OnPaint = [this](QObject*) { form_.Enter([&] { PaintBox_Main_Op_LPaint(); }); };
  for (const char* name : {"Label_CurScore_", "LblScore_CurBok_", "LblScore_Record_"}) {
    auto* label = new QLabel(panel_);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(0, kTopHeight, 80, 20);
    scoreLabels_.emplace_back(label);
  }

  // The page's viewport and its sideways bar are the pane's.
  viewport_ = Child(panel_, "Panel_Main_Op_");
  // What of the page lies past the viewport is scrolled out of sight: the map gives the
  // part in sight.
  viewport_->setProperty(vizu::kMapViewportProperty, true);
  inner_ = Child(panel_, "Panel_Main_Op__");
  paint_ = Child(panel_, "Panel_Main_Op_Paint");
  hbar_ = Child<vizu::TVekScrollbar>(panel_, "VekScrollbar_Main_Op_");
  // The page box's editors move onto the panel that carries the page.
  page.Edit_Main_Op()->setParent(paint_);
  page.Memo_Main_Op()->setParent(paint_);
  // The page scrolls sideways to the field whose editor the learner types in, left or
  // right: Enter going on to a field scrolled out of the viewport would leave the
  // learner typing blind.
  for (QWidget* editor : {static_cast<QWidget*>(page.Edit_Main_Op()), static_cast<QWidget*>(page.Memo_Main_Op())}) {
    editor->installEventFilter(this);
    editors_.emplace_back(editor);
  }
  hbar_->OnChange = [this](QObject*) { form_.Enter([&] { VekScrollbar_Main_Op_Change(); }); };

  // The record panel's upload and its thresholds are the e-book pane's: the item's
  // answer goes up when the page reads it.
  // The card spans the panel, framed by the item's own strips: the pane's side
  // pictures are not the item's, and the panel is laid out here, before it paints.
  QWidget* record = form_.Operation().Panel_Record();
  for (const char* name : {"VekButton_Upload", "VekButton_RecSet", "PaintBox_Record_Left", "PaintBox_Record_Right"})
    if (QWidget* w = Child(record, name)) w->hide();
  form_.Operation().RecordPanelPlacedByOwner = true;
  // The item page stands in the form's place: the pane's user name box and drill
  // sheet beneath it are never the item's to show, nor to read through its page.
  for (const char* name : {"PbUserName", "Panel_Operation"})
    if (QWidget* w = Child(form_.Window(), name)) w->hide();
  // The item has no full screen, and no book list to go back to: the page's head
  // buttons for them are the e-book pane's.
  for (const char* name : {"VekButton_Full_Main_OP", "Vek_List_T_2"})
    if (QWidget* w = Child(panel_, name)) w->hide();

  page.OnLayout = [this] { form_.Enter([&] {
    AlignFrame();
    SetOperationPosition();
  }); };
  panel_->installEventFilter(this);
  viewport_->installEventFilter(this);
  // The strips fold before they first paint: a fold inside a paint would lay the page
  // and the recording panel out again while the window is being drawn.
  top_->resize(top_->width(), 1);
  bottom_->resize(bottom_->width(), 1);
  left_->resize(1, left_->height());
  AlignFrame();
}

TItemFrame::~TItemFrame() {
  if (panel_) panel_->removeEventFilter(this);
  form_.Page().OnLayout = nullptr;
}

bool TItemFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panel_ && event->type() == QEvent::Resize) form_.Enter([&] {
      AlignFrame();
      SetOperationPosition();
    });
  if (watched == viewport_ && event->type() == QEvent::Wheel) {
    // Three lines of the page a notch, as a wheel moves a page that has a bar.
    const int notches = static_cast<QWheelEvent*>(event)->angleDelta().y() / 120;
    if (notches != 0) {
      form_.Enter([&] { ScrollPageTo(pageTop_ - notches * 3 * 12); });
      return true;
    }
  }
  // The page places its editor while it paints: the page moves after the paint.
  const QEvent::Type type = event->type();
  if ((type == QEvent::Move || type == QEvent::Show || type == QEvent::Resize) &&
      std::any_of(editors_.begin(), editors_.end(), [watched](const QPointer<QWidget>& e) { return e.data() == watched; }))
    QMetaObject::invokeMethod(this, [this, editor = QPointer<QWidget>(static_cast<QWidget*>(watched))] {
      if (editor) form_.Enter([&] { FollowEditor(*editor); });
    }, Qt::QueuedConnection);
  return false;
}

void TItemFrame::FollowEditor(QWidget& editor) {
  if (editor.isHidden() || !viewport_ || !hbar_ || !viewport_->isAncestorOf(&editor)) return;
  const QRect r(editor.mapTo(viewport_, QPoint(0, 0)), editor.size());
  if (r.top() < 0)
    ScrollPageTo(pageTop_ + r.top());
  else if (r.bottom() >= viewport_->height())
    ScrollPageTo(pageTop_ + std::min(r.bottom() + 1 - viewport_->height(), r.top()));
  if (hbar_->isHidden()) return;
  int position = hbar_->Position();
  if (r.left() < 0)
    position += r.left();
  else if (r.right() >= viewport_->width())
    // Its left edge stays in view where the field is wider than the viewport.
    position += std::min(r.right() + 1 - viewport_->width(), r.left());
  position = std::clamp(position, 0, std::max(hbar_->Max(), 0));
  if (position != hbar_->Position()) hbar_->SetPosition(position);
}

int32_t TItemFrame::PageWidth() const {
  const int32_t size = vizu::LessonState().PageWidth.Size;
  return static_cast<int32_t>(int64_t{size > 0 ? size : kDefaultPageWidth} * vizu::StudyState().PageZoom / 4);
}

void TItemFrame::AlignFrame() {
  if (!panel_) return;
  const int width = panel_->width(), height = panel_->height();
  top_->setGeometry(0, 0, width, top_->height());
  bottom_->setGeometry(0, height - bottom_->height(), width, bottom_->height());
  right_->move(width - right_->width(), right_->y());
  int below = bottom_->height();
  QWidget* record = form_.Operation().Panel_Record();
  if (record && !record->isHidden()) {
    record->setGeometry(0, height - below - record->height(), width, record->height());
    below += record->height();
    PlaceRecordPanel();
  }
  const int middle = std::max(height - top_->height() - below, 0);
  left_->setGeometry(0, top_->height(), left_->width(), middle);
  right_->setGeometry(width - right_->width(), top_->height(), right_->width(), middle);
  // The form's score labels stay under the bottom strip, out of the item's view.
  for (QLabel* label : scoreLabels_)
    if (label) label->move(label->x(), bottom_->y() + 10);
}

// The panel's row: the state line over the three buttons and the uploads link, the
// chart beside them with its zoom images in the last 80 pixels.
void TItemFrame::PlaceRecordPanel() {
  bookpane::TOperationPanel& op = form_.Operation();
  QWidget* record = op.Panel_Record();
  const int width = record->width(), height = record->height();
  if (QWidget* back = Child(record, "PaintBox_Record_Back")) {
    back->setGeometry(0, 0, width, height);
    back->lower();
  }
  if (QLabel* label = op.Label_Record()) label->setGeometry(16, 6, 120, 18);
  int x = 16;
  for (QWidget* button : {static_cast<QWidget*>(op.VekButton_Record_Start()),
                          static_cast<QWidget*>(op.VekButton_Record_Play()),
                          static_cast<QWidget*>(op.VekButton_Record_Stop())}) {
    if (button) button->setGeometry(x, 26, 32, 32);
    x += 40;
  }
  if (QWidget* link = Child(record, "Label_ViewUpload_")) link->setGeometry(16, 60, 120, 18);
  constexpr int kChartLeft = 140;
  if (vizu::TWavChartBox* chart = op.Chart_Record())
    chart->setGeometry(kChartLeft, 4, std::max(width - kChartLeft - 80, 80), height - 8);
  struct TZoomPlace {
    const char* up;
    const char* down;
  };
  int top = 6;
  for (const TZoomPlace& z : {TZoomPlace{"ImgZoomIn1U_Record", "ImgZoomIn1D_Record"},
                              {"ImgZoomOut1U_Record", "ImgZoomOut1D_Record"},
                              {"ImgZoomReset1U_Record", "ImgZoomReset1D_Record"}}) {
    for (const char* name : {z.down, z.up})
      if (QWidget* image = Child(record, name)) image->move(width - 72, top);
    top += 24;
  }
}

bookpane::TPageViewport TItemFrame::Viewport() const {
  bookpane::TPageViewport v;
  v.Left = left_;
  v.Top = top_;
  v.Right = right_;
  v.Viewport = viewport_;
  v.Inner = inner_;
  v.Paint = paint_;
  v.Box = form_.Page().PaintBox_Main_Op();
  v.VBar = form_.Page().VekScrollbar_Main_Op();
  v.HBar = hbar_;
  // The horizontal bar gets a row of its own between the page and what lies below
  // it only while the page scrolls: laid over the folded bottom strip it would lie
  // over a voice item's recording panel, or outside the frame.
  v.BarRoom = bookpane::TPageViewport::TBarRoom::WhileScrolling;
  return v;
}

void TItemFrame::SetOperationPosition() {
  if (LayoutGuard > 5 || !panel_) return;
  const bookpane::TPageViewport v = Viewport();
  const int32_t pageWidth = PageWidth();
  // A strip that folded after the last layout moved the viewport's corner too.
  if (v.Unchanged(pageWidth)) return FitPageHeight();
  LayoutGuard = 10;
  QWidget* record = form_.Operation().Panel_Record();
  if (QWidget* close = Child(record, "PaintBox_Record_Close"))
    if (QWidget* back = Child(record, "PaintBox_Record_Back")) close->move(back->width() - 23 + left_->width(), 6);
  v.LayOut(form_.Chrome(), pageWidth);
  LayoutGuard = 0;
  FitPageHeight();
}

void TItemFrame::FitPageHeight() {
  QWidget* box = form_.Page().PaintBox_Main_Op();
  if (!viewport_ || !paint_ || !box) return;
  const int view = viewport_->height();
  const int page = vizu::LessonState().PageHeight > 0 ? vizu::PageToScreenY(vizu::LessonState().PageHeight, 4) : 0;
  const int extent = std::max(view, page);
  if (paint_->height() != extent) paint_->resize(paint_->width(), extent);
  if (box->height() != extent) box->resize(box->width(), extent);
  ScrollPageTo(pageTop_);
}

void TItemFrame::ScrollPageTo(int top) {
  if (!viewport_ || !paint_) return;
  pageTop_ = std::clamp(top, 0, std::max(paint_->height() - viewport_->height(), 0));
  if (paint_->y() != -pageTop_) paint_->move(paint_->x(), -pageTop_);
}

void TItemFrame::VekScrollbar_Main_Op_Change() { Viewport().Scroll(); }

// The strip folds to a pixel; the page takes its room.
void TItemFrame::Fold(vcl::TPaintBox* strip, bool width) {
  if ((width ? strip->width() : strip->height()) == 1) {
    if (!width) strip->Canvas().TextOut(0, 0, "1");
    return;
  }
  if (width) {
    strip->resize(1, strip->height());
  } else {
    strip->resize(strip->width(), 1);
    strip->Canvas().TextOut(0, 0, std::to_string(strip->height()));
  }
  AlignFrame();
  SetOperationPosition();
}

QLabel* TItemFrame::ScoreLabel(const char* name) const { return Child<QLabel>(panel_, name); }

void TItemFrame::PaintBox_Main_Op_TPaint() { Fold(top_, false); }
void TItemFrame::PaintBox_Main_Op_BPaint() { Fold(bottom_, false); }
void TItemFrame::PaintBox_Main_Op_LPaint() { Fold(left_, true); }

void TItemFrame::ShowRecordPanel(bool shown) {
  QWidget* record = form_.Operation().Panel_Record();
  if (!record) return;
  if (shown) {
    record->resize(record->width(), kRecordHeight);
    record->show();
    record->raise();
  } else {
    record->hide();
  }
  AlignFrame();
  SetOperationPosition();
}

}  // namespace itempane
