// The study panes' layout (content width from the page width and the
// text size, centred when narrower than its pane, scrolled sideways when wider) and the
// text-size buttons.
#include <functional>
#include <string>

#include "book/LessonState.h"
#include "book/PageGeometry.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "mainwindow/OperationBar.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"

namespace vizu {

namespace {

constexpr int kMinTextSize = 2, kMaxTextSize = 40, kDefaultTextSize = 4;
constexpr int kFixedPaneWidth = 700;  // the sentence pages, which never scroll

// Clears the layout's guard however the layout ends.
struct TLayoutGuard {
  explicit TLayoutGuard(uint8_t& busy) : busy_(busy) { busy_ = 10; }
  ~TLayoutGuard() { busy_ = 0; }
  TLayoutGuard(const TLayoutGuard&) = delete;
  TLayoutGuard& operator=(const TLayoutGuard&) = delete;
  uint8_t& busy_;
};

}  // namespace

void TOperationBar::InitLayout() {
  struct TSizeButton {
    TVekImageButton** button;
    const char* name;
    const char* faces;
    std::function<void()> click;
  };
  Panel_Scale = new QWidget(area_.Work_Panel);
  Panel_Scale->setObjectName(QStringLiteral("Panel_Scale"));
  Panel_Scale->setAutoFillBackground(true);
  Panel_Scale->hide();
  // The buttons are the column's: with it, they go under whatever page stands over the
  // lesson pages.
  int top = 20;
  for (const TSizeButton& b : {TSizeButton{&VekButton_Scale_In, "VekButton_Scale_In", "zoomin",
                                           [this] { VekButton_Scale_InClick(); }},
                               {&VekButton_Scale_Out, "VekButton_Scale_Out", "zoomout",
                                [this] { VekButton_Scale_OutClick(); }},
                               {&VekButton_Scale_Reset, "VekButton_Scale_Reset", "zoomreset",
                                [this] { VekButton_Scale_ResetClick(); }}}) {
    auto* button = new TVekImageButton(Panel_Scale);
    button->setObjectName(QString::fromLatin1(b.name));
    button->setGeometry(0, top, 32, 32);
    LoadVekImageButtonFaces(*button, b.faces);
    button->OnClick = [click = b.click](QObject*) { click(); };
    button->hide();
    *b.button = button;
    top += 36;
  }
}

// ---- the layout ----

void TOperationBar::LayoutStudyPanes() {
  if (LayoutBusy > 5) return;
  TLayoutGuard guard(LayoutBusy);
  TStudyState& s = StudyState();

  // The lesson pages fill the height below the title bar; the operation bar keeps to the
  // page's bottom band, the right column and the page's scroll bar to its right.
  const int pageHeight = area_.Work_Panel->height() - area_.TitleBarHeight;
  const int barHeight = area_.Panel_Operation_Bottom->height();
  area_.Panel_Lessons->resize(area_.Panel_Main->width(), pageHeight);
  // The study area takes the lesson pages' width right of the lesson list; in the
  // whole-lesson overlay it is the overlay's.
  const bool atHome = area_.Panel_Operation->parentWidget() == area_.Panel_Lessons;
  area_.Panel_Operation->resize(atHome ? area_.Panel_Lessons->width() - area_.Panel_Operation->x() : area_.Panel_Operation->width(),
                          pageHeight);
  window_.LayoutLessonList();
  area_.Panel_Right->move(area_.Panel_Main->width() - area_.Panel_Right->width(), 0);
  area_.PaintBox_Operation_R->move(area_.Panel_Operation->width() - area_.PaintBox_Operation_R->width(), 0);
  area_.Panel_Operation_Bottom->move(0, pageHeight - barHeight);
  for (QWidget* pane : {area_.Panel_Main_Op, area_.Panel_HomeWork}) pane->resize(area_.Panel_Operation->width(), pageHeight - barHeight);
  for (QWidget* pane : {area_.Panel_Operation_Right, Panel_Operation_Scroll})
    pane->resize(pane->width(), pageHeight - barHeight);
  for (QWidget* edge : {area_.Panel_Right, static_cast<QWidget*>(area_.PaintBox_Right), static_cast<QWidget*>(area_.PaintBox_Operation_R)})
    edge->resize(edge->width(), pageHeight);

  // The study panels are the page's content: what the bar, the scroll bar and the column
  // leave of it, so none of them lies under a panel.
  const int studyWidth = area_.Panel_Operation->width() - area_.Panel_Operation_Right->width() - VekScrollbar_Operation->width();
  const int studyHeight = pageHeight - barHeight;
  for (int k = 1; k <= 10; ++k) area_.StudyPanels[k]->setGeometry(0, 0, studyWidth, studyHeight);
  PaintBox_Main_Op->resize(studyWidth, studyHeight);
  area_.Panel_Word->setGeometry(0, 0, studyWidth, studyHeight);
  // The scroll bars size themselves by their track pictures: a new length needs a new track.
  if (VekScrollbar_Operation->height() != studyHeight) window_.SetScrollHeight(*VekScrollbar_Operation, studyHeight);
  LayoutOperationFrame(studyWidth);
  window_.LayoutModePanels(studyWidth, studyHeight);


  // Continuous play's and whole-text reading's panels hold their own sideways bar, along
  // the foot of their text's viewport; the other pages' bar lies just over the operation bar.
  // A page's panes lie in its own study panel: looked for there, not through every
  // widget of the window, which a layout would walk a dozen times for panes not made.
  const auto namedPanel = [this](int mode, const char* suffix) {
    const QObject* page = mode >= 1 && mode <= 10 ? area_.StudyPanels[static_cast<size_t>(mode)] : area_.Form;
    return page->findChild<QWidget*>(QString::fromStdString("Panel_" + std::to_string(mode) + suffix));
  };
  QWidget* viewport = s.StudyMode == 1                         ? window_.TextPanes(1).Outer
                      : s.StudyMode == 7 || s.StudyMode == 8 ? namedPanel(s.StudyMode, "_")
                                                               : nullptr;
  QWidget* barHome = viewport ? viewport->parentWidget() : area_.Panel_Operation;
  const QRect barRect = viewport ? QRect(viewport->x(), viewport->geometry().bottom() - 11, viewport->width(), 12)
                                 : QRect(0, area_.Panel_Operation_Bottom->y() - 12, studyWidth, 12);
  if (Panel_Operation_Scroll_->parentWidget() != barHome) Panel_Operation_Scroll_->setParent(barHome);
  Panel_Operation_Scroll_->setGeometry(barRect);
  if (VekScrollbar_Operation_->width() != barRect.width()) window_.SetScrollWidth(*VekScrollbar_Operation_, barRect.width());

  const int32_t w = LessonState().PageWidth.Size * s.PageZoom / 4;
  struct TPaneRow {
    int mode;
    bool fixed;  // 700 wide, never scrolled
  };
  for (const TPaneRow& row : {TPaneRow{12, false}, {1, false}, {2, true}, {3, false}, {4, true}, {5, true},
                              {6, false}, {7, false}, {8, false}, {9, false}, {10, false}, {11, true}}) {
    if (row.mode == 1 || row.mode == 6) {
      // The two text panes side by side: continuous play's and role play's.
      const TTextPanes panes = window_.TextPanes(row.mode);
      QWidget* outer = panes.Outer;
      QWidget* inner = panes.Inner;
      vcl::TPaintBox* english = panes.English;
      vcl::TPaintBox* chinese = panes.Chinese;
      const int h = outer->height();
      inner->resize(inner->width(), h);
      SetOperationScroll(w, outer, row.mode, false, english, chinese, nullptr, inner);
      // The sideways bar lies along the viewport's foot: the panes end above it, so no
      // line of the text lies under the bar.
      const bool sideways = row.mode == s.StudyMode && !Panel_Operation_Scroll_->isHidden();
      const int paneHeight = sideways ? h - Panel_Operation_Scroll_->height() : h;
      for (QWidget* box : {static_cast<QWidget*>(english), static_cast<QWidget*>(chinese)})
        box->resize(box->width(), paneHeight);
      panes.Separator->setGeometry(s.PageZoom * 315 / 4, 0, 1, paneHeight);
      continue;
    }
    if (row.mode == 12) {
      SetOperationScroll(w, nullptr, 12, false, PaintBox_Main_Op, nullptr, nullptr, nullptr);
      continue;
    }
    // The other pages' panes, by their names, once their pages have them.
    QWidget* outer = namedPanel(row.mode, "_");
    QWidget* inner = namedPanel(row.mode, "__");
    if (row.mode == 7 || row.mode == 8) {
      // Whole-text reading's text: one box in its viewport, above the sideways bar when
      // that shows.
      QWidget* box = inner ? inner->findChild<vcl::TPaintBox*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
      SetOperationScroll(w, outer, row.mode, false, box, nullptr, nullptr, inner);
      const bool sideways = row.mode == s.StudyMode && !Panel_Operation_Scroll_->isHidden();
      if (box && outer) box->resize(box->width(), outer->height() - (sideways ? Panel_Operation_Scroll_->height() : 0));
      continue;
    }
    SetOperationScroll(row.fixed ? kFixedPaneWidth : w, outer, row.mode, row.fixed, nullptr, nullptr, nullptr, inner);
  }

  // The text-size buttons stand in the free column right of the lesson pages, on a ground
  // of their own: the start page lies under the lesson pages and would show through. They
  // stay while the lesson is entered, also while a dialog over it (the recording
  // threshold's) holds the mode at 0.
  const bool studying = s.EnteredLesson > 0 && area_.Panel_Lessons->isVisibleTo(area_.Form);
  const int columnLeft = area_.Panel_Main->x() + area_.Panel_Main->width();
  Panel_Scale->setGeometry(columnLeft, area_.TitleBarHeight, area_.Work_Panel->width() - columnLeft, pageHeight);
  Panel_Scale->setVisible(studying);
  Panel_Scale->stackUnder(area_.Panel_Main);
  int top = 20;
  for (TVekImageButton* b : {VekButton_Scale_In, VekButton_Scale_Out, VekButton_Scale_Reset}) {
    b->move((area_.NavigationBarWidth - b->width()) / 2, top);
    b->setVisible(studying);
    top += 36;
  }
  // A lesson opened in a class stays under the room.
  if (window_.IsRoomPageShown()) window_.RaiseRoomPage();
}

// ---- text size ----

void TOperationBar::SetTextSize(int Size) {
  window_.HideScorePanel();
  SetPageZoom(Size);
  LayoutStudyPanes();
  window_.TextSizeChanged();
  if (PaintBox_Main_Op) PaintBox_Main_Op->update();
  LayoutStudyPanes();
}

void TOperationBar::VekButton_Scale_InClick() {
  if (StudyState().PageZoom < kMaxTextSize) SetTextSize(StudyState().PageZoom + 1);
}

void TOperationBar::VekButton_Scale_OutClick() {
  if (StudyState().PageZoom > kMinTextSize) SetTextSize(StudyState().PageZoom - 1);
}

void TOperationBar::VekButton_Scale_ResetClick() { SetTextSize(kDefaultTextSize); }

}  // namespace vizu
