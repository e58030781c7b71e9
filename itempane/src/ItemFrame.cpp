#include "ItemFrame.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>
#include <algorithm>
#include <string>

#include "Book.h"
#include "BookPage.h"
#include "OperationPanel.h"
#include "PaneChrome.h"
#include "book/LessonState.h"
#include "book/WavChartBox.h"
#include "foundation/SkinPictures.h"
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

QWidget* Panel(QWidget* parent, const char* name) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(QString::fromLatin1(name));
  return panel;
}

template <class T = QWidget>
T* Child(QWidget* parent, const char* name) {
  return parent ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

}  // namespace

TItemFrame::TItemFrame(bookpane::TBook& form) : form_(form) {
  bookpane::TBookPage& page = form_.Page();
  panel_ = page.Panel_Main_Op();
  // The e-book pane's zoom bar has no room under the item's folded bottom strip.
  if (auto* bar = panel_->findChild<QWidget*>(QStringLiteral("PaintBox_Main_Op_B"), Qt::FindDirectChildrenOnly)) {
    bar->hide();
    bar->setObjectName(QStringLiteral("Panel_Full_"));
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

  viewport_ = Panel(panel_, "Panel_Main_Op_");
  inner_ = Panel(viewport_, "Panel_Main_Op__");
  paint_ = Panel(inner_, "Panel_Main_Op_Paint");
  // The page box and its editors move onto the panel that carries the page.
  vcl::TPaintBox* box = page.PaintBox_Main_Op();
  box->setParent(paint_);
  box->move(0, 0);
  box->show();
  page.Edit_Main_Op()->setParent(paint_);
  page.Memo_Main_Op()->setParent(paint_);

  vizu::TVekScrollbar* bar = page.VekScrollbar_Main_Op();
  bar->resize(std::max(bar->PictureScroll().Width(), 12), bar->height());
  hbar_ = new vizu::TVekScrollbar(panel_);
  hbar_->setObjectName(QStringLiteral("VekScrollbar_Main_Op_"));
  hbar_->SetKind(vizu::sbHorizontal);
  vizu::LoadVekScrollbarParts(*hbar_, "hscroll");
  hbar_->SetLargeChange(400);
  hbar_->resize(hbar_->width(), std::max(hbar_->PictureScroll().Height(), 12));
  hbar_->hide();
  hbar_->OnChange = [this](QObject*) { form_.Enter([&] { VekScrollbar_Main_Op_Change(); }); };

  // The record panel's upload and its thresholds are the e-book pane's: the item's
  // answer goes up when the page reads it.
  QWidget* record = form_.Operation().Panel_Record();
  for (const char* name : {"VekButton_Upload", "VekButton_RecSet"})
    if (QWidget* w = Child(record, name)) w->hide();

  page.OnLayout = [this] { form_.Enter([&] {
    AlignFrame();
    SetOperationPosition();
  }); };
  panel_->installEventFilter(this);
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
  return false;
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
  // The horizontal bar gets a row of its own between the page and what lies below
  // it: laid over the folded bottom strip it would lie over a voice item's recording
  // panel, or outside the frame.
  barRoom_ = HorizontalBarRoom();
  int below = bottom_->height();
  QWidget* record = form_.Operation().Panel_Record();
  if (record && !record->isHidden()) {
    record->setGeometry(0, height - below - record->height(), width, record->height());
    below += record->height();
    PlaceRecordPanel();
  }
  below += barRoom_;
  const int middle = std::max(height - top_->height() - below, 0);
  left_->setGeometry(0, top_->height(), left_->width(), middle);
  right_->setGeometry(width - right_->width(), top_->height(), right_->width(), middle);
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

int TItemFrame::HorizontalBarRoom() const {
  const int viewWidth = right_->x() - left_->width() - form_.Page().VekScrollbar_Main_Op()->width();
  return PageWidth() > viewWidth ? hbar_->height() : 0;
}

void TItemFrame::SetOperationPosition() {
  if (LayoutGuard > 5 || !panel_) return;
  vizu::TVekScrollbar* bar = form_.Page().VekScrollbar_Main_Op();
  // A new zoom may need the bar's row under the page, or free it.
  if (HorizontalBarRoom() != barRoom_) AlignFrame();
  const int32_t pageWidth = PageWidth();
  // A strip that folded after the last layout moved the viewport's corner too.
  if (viewport_->pos() == QPoint(left_->width(), top_->height()) &&
      viewport_->width() == right_->x() - viewport_->x() - bar->width() && viewport_->height() == left_->height() &&
      paint_->width() == pageWidth)
    return;
  LayoutGuard = 10;
  viewport_->setGeometry(left_->width(), top_->height(), std::max(right_->x() - left_->width() - bar->width(), 0),
                         left_->height());
  const int viewWidth = viewport_->width(), viewHeight = viewport_->height();
  QWidget* record = form_.Operation().Panel_Record();
  if (QWidget* close = Child(record, "PaintBox_Record_Close"))
    if (QWidget* back = Child(record, "PaintBox_Record_Back")) close->move(back->width() - 23 + left_->width(), 6);

  bar->move(right_->x() - bar->width(), viewport_->y());
  form_.Chrome().SetScrollHeight(*bar, viewHeight);
  bar->resize(bar->width(), viewHeight);

  hbar_->move(viewport_->x(), viewport_->y() + viewHeight);
  form_.Chrome().SetScrollWidth(*hbar_, viewWidth);
  hbar_->resize(viewWidth, hbar_->height());
  const bool scrolls = pageWidth > viewWidth;
  hbar_->setVisible(scrolls);
  if (scrolls) hbar_->raise();
  hbar_->SetMax(pageWidth - viewWidth);
  hbar_->SetPosition(0);

  const int innerWidth = scrolls ? viewWidth + hbar_->Position() : (viewWidth + pageWidth) / 2;
  inner_->setGeometry(viewWidth - innerWidth, 0, innerWidth, viewHeight);
  paint_->setGeometry(0, 0, pageWidth, viewHeight);
  form_.Page().PaintBox_Main_Op()->setGeometry(0, 0, pageWidth, viewHeight);
  LayoutGuard = 0;
}

void TItemFrame::VekScrollbar_Main_Op_Change() {
  if (!viewport_ || hbar_->isHidden()) return;
  const int innerWidth = viewport_->width() + hbar_->Position();
  inner_->setGeometry(viewport_->width() - innerWidth, 0, innerWidth, viewport_->height());
}

// The strip folds to a pixel; the page takes its room.
void TItemFrame::Fold(vcl::TPaintBox* strip, bool width) {
  if (width) {
    strip->resize(1, strip->height());
  } else {
    strip->resize(strip->width(), 1);
    strip->Canvas().TextOut(0, 0, std::to_string(strip->height()));
  }
  // They stay under the bottom strip, out of the item's view.
  for (QLabel* label : scoreLabels_)
    if (label) label->move(label->x(), bottom_->y() + 10);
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
