// The main window: the study panes' layout (content width from the page width and the
// text size, centred when narrower than its pane, scrolled sideways when wider), the
// text-size buttons and the touch screen's pinch zoom.
#include <QGestureEvent>
#include <QPinchGesture>
#include <cmath>

#include "book/LessonState.h"
#include "book/PageGeometry.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "mainwindow/Form1.h"
#include "mainwindow/StudyState.h"
#include "vcl/Controls.h"

namespace vizu {

namespace {

constexpr int kMinTextSize = 2, kMaxTextSize = 40, kDefaultTextSize = 4;
constexpr int kFixedPaneWidth = 700;  // the sentence pages, which never scroll

// Turns the form's gesture events into the pinch zoom.
class TGestureEvents : public QObject {
 public:
  TGestureEvents(TForm1& form, std::weak_ptr<bool> alive) : QObject(&form), form_(form), alive_(std::move(alive)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Gesture || !alive_.lock() || !*alive_.lock()) return false;
    auto* pinch = static_cast<QPinchGesture*>(static_cast<QGestureEvent*>(event)->gesture(Qt::PinchGesture));
    if (!pinch) return QObject::eventFilter(watched, event);
    if (pinch->state() == Qt::GestureStarted) form_.PinchBegin();
    // The scale since the start stands for the fingers' distance: only its ratio counts.
    if (pinch->state() == Qt::GestureUpdated) form_.PinchZoom(pinch->totalScaleFactor());
    event->accept();
    return true;
  }

 private:
  TForm1& form_;
  std::weak_ptr<bool> alive_;
};

// Clears the layout's guard however the layout ends.
struct TLayoutGuard {
  explicit TLayoutGuard(uint8_t& busy) : busy_(busy) { busy_ = 10; }
  ~TLayoutGuard() { busy_ = 0; }
  TLayoutGuard(const TLayoutGuard&) = delete;
  TLayoutGuard& operator=(const TLayoutGuard&) = delete;
  uint8_t& busy_;
};

}  // namespace

void TForm1::InitLayout() {
  Panel_Operation_Scroll_ = new QWidget(Work_Panel);
  Panel_Operation_Scroll_->setObjectName(QStringLiteral("Panel_Operation_Scroll_"));
  VekScrollbar_Operation_ = new TVekScrollbar(Panel_Operation_Scroll_);
  VekScrollbar_Operation_->setObjectName(QStringLiteral("VekScrollbar_Operation_"));
  VekScrollbar_Operation_->SetKind(sbHorizontal);
  LoadVekScrollbarParts(*VekScrollbar_Operation_, "hscroll");
  VekScrollbar_Operation_->OnChange = [this](QObject*) { ScrollPanesSideways(); };
  Panel_Operation_Scroll_->hide();

  struct TSizeButton {
    TVekImageButton** button;
    const char* name;
    const char* faces;
    std::function<void()> click;
  };
  int top = kTitleBarHeight + 20;
  for (const TSizeButton& b : {TSizeButton{&VekButton_Scale_In, "VekButton_Scale_In", "zoomin",
                                           [this] { VekButton_Scale_InClick(); }},
                               {&VekButton_Scale_Out, "VekButton_Scale_Out", "zoomout",
                                [this] { VekButton_Scale_OutClick(); }},
                               {&VekButton_Scale_Reset, "VekButton_Scale_Reset", "zoomreset",
                                [this] { VekButton_Scale_ResetClick(); }}}) {
    auto* button = new TVekImageButton(Work_Panel);
    button->setObjectName(QString::fromLatin1(b.name));
    button->setGeometry(0, top, 32, 32);
    LoadVekImageButtonFaces(*button, b.faces);
    button->OnClick = [click = b.click](QObject*) { click(); };
    button->hide();
    *b.button = button;
    top += 36;
  }

  grabGesture(Qt::PinchGesture);
  installEventFilter(new TGestureEvents(*this, alive_));
}

// ---- the layout ----

void TForm1::SetOperationScroll(int ContentWidth, QWidget* Panel, int Mode, bool NoScroll, QWidget* Box,
                                QWidget* Box2, QWidget* Extra, QWidget* Inner) {
  if (Mode != StudyState().StudyMode) return;
  if (NoScroll) {
    VekScrollbar_Operation->hide();
    Panel_Operation_Scroll_->hide();
  }
  sidewaysBoxes_ = {Box, Box2};
  sidewaysOuter_ = Panel;
  sidewaysInner_ = Inner;
  if (!Panel) return;
  const int outerWidth = Panel->width();
  const bool sideways = !NoScroll && ContentWidth > outerWidth;
  if (sideways) {
    const int range = ContentWidth - outerWidth;
    // A new range starts at the left; a resize that keeps it keeps the place.
    if (VekScrollbar_Operation_->Max() != range) {
      VekScrollbar_Operation_->SetMax(range);
      VekScrollbar_Operation_->SetPosition(0);
    }
    VekScrollbar_Operation_->SetLargeChange(std::max(1, outerWidth / 2));
    VekScrollbar_Operation_->SetSmallChange(12);
    const QPoint at = Panel->mapTo(Work_Panel, QPoint(0, Panel->height() - 12));
    Panel_Operation_Scroll_->setGeometry(at.x(), at.y(), outerWidth, 12);
    VekScrollbar_Operation_->setGeometry(0, 0, outerWidth, 12);
    Panel_Operation_Scroll_->show();
    Panel_Operation_Scroll_->raise();
  } else {
    Panel_Operation_Scroll_->hide();
  }
  if (Inner) {
    // The inner panel keeps to the right edge: its width alone centres or scrolls it.
    const int innerWidth =
        sideways ? VekScrollbar_Operation_->Position() + outerWidth : (outerWidth + ContentWidth) / 2;
    Inner->setGeometry(outerWidth - innerWidth, 0, innerWidth, Panel->height());
  }
  if (Extra) Extra->resize(ContentWidth + 120, Extra->height());
}

void TForm1::ScrollPanesSideways() {
  if (!sidewaysOuter_ || !sidewaysInner_ || Panel_Operation_Scroll_->isHidden()) return;
  const int innerWidth = VekScrollbar_Operation_->Position() + sidewaysOuter_->width();
  sidewaysInner_->setGeometry(sidewaysOuter_->width() - innerWidth, 0, innerWidth, sidewaysOuter_->height());
  for (QWidget* box : sidewaysBoxes_)
    if (box) box->update();
}

void TForm1::LayoutStudyPanes() {
  if (LayoutBusy > 5) return;
  TLayoutGuard guard(LayoutBusy);
  TStudyState& s = StudyState();

  // The lesson pages and the study panels fill the height below the title bar; the
  // operation bar stays at the bottom.
  const int pageHeight = Work_Panel->height() - kTitleBarHeight;
  const int barHeight = Panel_Operation_Bottom->height();
  Panel_Lessons->resize(Panel_Main->width(), pageHeight);
  Panel_Operation->resize(Panel_Operation->width(), pageHeight);
  Panel_Operation_Bottom->move(Panel_Operation_Bottom->x(), pageHeight - barHeight);
  for (QWidget* pane : {Panel_Operation_Right, Panel_Main_Op, Panel_HomeWork, static_cast<QWidget*>(VekScrollbar_Operation)})
    pane->resize(pane->width(), pageHeight - barHeight);
  for (QWidget* edge : {Panel_Right, static_cast<QWidget*>(PaintBox_Right), static_cast<QWidget*>(PaintBox_Operation_R)})
    edge->resize(edge->width(), pageHeight);
  for (int k = 1; k <= 10; ++k) StudyPanel(k)->resize(StudyPanel(k)->width(), pageHeight);
  Panel_Word->resize(Panel_Word->width(), pageHeight);

  // Continuous play's viewport ends where the shared scroll bar begins, above the
  // mode's own buttons, which keep to the bottom; its switches keep to its right end.
  const int buttonsTop = pageHeight - 76;
  for (QWidget* big : {static_cast<QWidget*>(Vek_Play_1), static_cast<QWidget*>(Vek_Stop_1)})
    big->move(big->x(), buttonsTop);
  for (QWidget* option : {static_cast<QWidget*>(Vek_Reading_Mode_1), static_cast<QWidget*>(Vek_Reading_Ring_1)})
    option->move(option->x(), buttonsTop + 12);
  PaintBox_Reading_Count_1->move(PaintBox_Reading_Count_1->x(), buttonsTop + 21);
  const int viewWidth = VekScrollbar_Operation->mapTo(Work_Panel, QPoint(0, 0)).x() - Panel_1->x();
  if (viewWidth > 0) {
    Panel_1->resize(viewWidth, pageHeight);
    Panel_1_->setGeometry(0, 0, viewWidth, buttonsTop - 4);
    ImgEnglish_1->move(viewWidth - 76, pageHeight - 50);
    ImgChinese_1->move(viewWidth - 40, pageHeight - 50);
  }

  const int32_t w = LessonState().PageWidth.Size * s.PageZoom / 4;
  struct TPaneRow {
    int mode;
    bool fixed;  // 700 wide, never scrolled
  };
  for (const TPaneRow& row : {TPaneRow{12, false}, {1, false}, {2, true}, {3, false}, {4, true}, {5, true},
                              {6, false}, {7, false}, {8, false}, {9, false}, {10, false}, {11, true}}) {
    if (row.mode == 1) {
      SetOperationScroll(w, Panel_1_, 1, false, PbEnglish_1, PbChinese_1, nullptr, Panel_1__);
      const int h = Panel_1_->height();
      for (QWidget* box : {static_cast<QWidget*>(PbEnglish_1), static_cast<QWidget*>(PbChinese_1)})
        box->resize(box->width(), h);
      ImgScbSep_1->setGeometry(s.PageZoom * 315 / 4, 0, 1, h);
      continue;
    }
    if (row.mode == 12) {
      SetOperationScroll(w, nullptr, 12, false, PaintBox_Main_Op, nullptr, nullptr, nullptr);
      continue;
    }
    // The other pages' panes, by their names, once their pages have them.
    const std::string name = "Panel_" + std::to_string(row.mode) + "_";
    QWidget* outer = findChild<QWidget*>(QString::fromStdString(name));
    QWidget* inner = findChild<QWidget*>(QString::fromStdString(name + "_"));
    SetOperationScroll(row.fixed ? kFixedPaneWidth : w, outer, row.mode, row.fixed, nullptr, nullptr, nullptr, inner);
  }

  // The text-size buttons stand in the free column right of the lesson pages.
  const bool studying = s.EnteredLesson > 0 && s.StudyMode > 0 && Panel_Lessons->isVisibleTo(this);
  int top = kTitleBarHeight + 20;
  for (TVekImageButton* b : {VekButton_Scale_In, VekButton_Scale_Out, VekButton_Scale_Reset}) {
    b->move(Panel_Main->x() + Panel_Main->width() + (kNavigationBarWidth - b->width()) / 2, top);
    b->setVisible(studying);
    b->raise();
    top += 36;
  }
}

// ---- text size ----

void TForm1::SetTextSize(int Size) {
  HideScorePanel();
  SetPageZoom(Size);
  LayoutStudyPanes();
  if (StudyState().StudyMode == 1 && LessonIsOpen()) ArrangeReaderPanes();
  for (QWidget* box : {static_cast<QWidget*>(PbEnglish_1), static_cast<QWidget*>(PbChinese_1),
                       static_cast<QWidget*>(PbSentenDisp_2), static_cast<QWidget*>(PBDisplay_7),
                       static_cast<QWidget*>(PbDisplay_8), static_cast<QWidget*>(PbDisplay_9),
                       static_cast<QWidget*>(PbDisplay_10), static_cast<QWidget*>(PaintBox_Word),
                       static_cast<QWidget*>(PaintBox_Main_Op)})
    if (box) box->update();
  LayoutStudyPanes();
}

void TForm1::VekButton_Scale_InClick() {
  if (StudyState().PageZoom < kMaxTextSize) SetTextSize(StudyState().PageZoom + 1);
}

void TForm1::VekButton_Scale_OutClick() {
  if (StudyState().PageZoom > kMinTextSize) SetTextSize(StudyState().PageZoom - 1);
}

void TForm1::VekButton_Scale_ResetClick() { SetTextSize(kDefaultTextSize); }

// ---- the pinch zoom ----

void TForm1::PinchBegin() {
  pinchStartZoom_ = StudyState().PageZoom;
  pinchFirstDistance_ = 0;
}

void TForm1::PinchZoom(double distance) {
  if (pinchFirstDistance_ == 0) pinchFirstDistance_ = distance;
  if (pinchFirstDistance_ <= 0) return;
  // A third of the fingers' change: the text grows slower than the hand moves.
  const double factor = (distance / pinchFirstDistance_ - 1) / 3 + 1;
  int z = static_cast<int>(std::trunc(pinchStartZoom_ * factor));
  z = std::min(z, 2 * pinchStartZoom_);
  z = std::max(z, pinchStartZoom_ / 2);
  z = std::clamp(z, 3, kMaxTextSize);
  if (z != StudyState().PageZoom) SetTextSize(z);
}

}  // namespace vizu
