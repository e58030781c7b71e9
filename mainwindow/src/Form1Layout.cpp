// The main window: the study panes' layout (content width from the page width and the
// text size, centred when narrower than its pane, scrolled sideways when wider) and the
// text-size buttons.
#include "book/LessonState.h"
#include "book/PageGeometry.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "mainwindow/Form1.h"
#include "mainwindow/ScoreOverlay.h"
#include "Form1Parts.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/PageLesson.h"
#include "mainwindow/SentenceDrills.h"
#include "mainwindow/WordDrill.h"
#include "mainwindow/PageTests.h"
#include "mainwindow/HomeworkPanel.h"
#include "mainwindow/LessonColumn.h"
#include "mainwindow/WholeTextModes.h"
#include "mainwindow/ReadingModes.h"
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

void TForm1::InitLayout() {
  struct TSizeButton {
    TVekImageButton** button;
    const char* name;
    const char* faces;
    std::function<void()> click;
  };
  Panel_Scale = new QWidget(Work_Panel);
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

void TForm1::LayoutStudyPanes() {
  if (LayoutBusy > 5) return;
  TLayoutGuard guard(LayoutBusy);
  TStudyState& s = StudyState();

  // The lesson pages fill the height below the title bar; the operation bar keeps to the
  // page's bottom band, the right column and the page's scroll bar to its right.
  const int pageHeight = Work_Panel->height() - kTitleBarHeight;
  const int barHeight = Panel_Operation_Bottom->height();
  Panel_Lessons->resize(Panel_Main->width(), pageHeight);
  // The study area takes the lesson pages' width right of the lesson list; in the
  // whole-lesson overlay it is the overlay's.
  const bool atHome = Panel_Operation->parentWidget() == Panel_Lessons;
  Panel_Operation->resize(atHome ? Panel_Lessons->width() - Panel_Operation->x() : Panel_Operation->width(),
                          pageHeight);
  if (parts_->lessonColumn_) LessonColumn().LayoutLessonList();
  Panel_Right->move(Panel_Main->width() - Panel_Right->width(), 0);
  PaintBox_Operation_R->move(Panel_Operation->width() - PaintBox_Operation_R->width(), 0);
  Panel_Operation_Bottom->move(0, pageHeight - barHeight);
  for (QWidget* pane : {Panel_Main_Op, Panel_HomeWork}) pane->resize(Panel_Operation->width(), pageHeight - barHeight);
  for (QWidget* pane : {Panel_Operation_Right, Panel_Operation_Scroll})
    pane->resize(pane->width(), pageHeight - barHeight);
  if (parts_->homework_) Homework().LayoutHomeworkPanel();
  for (QWidget* edge : {Panel_Right, static_cast<QWidget*>(PaintBox_Right), static_cast<QWidget*>(PaintBox_Operation_R)})
    edge->resize(edge->width(), pageHeight);

  // The study panels are the page's content: what the bar, the scroll bar and the column
  // leave of it, so none of them lies under a panel.
  const int studyWidth = Panel_Operation->width() - Panel_Operation_Right->width() - VekScrollbar_Operation->width();
  const int studyHeight = pageHeight - barHeight;
  for (int k = 1; k <= 10; ++k) StudyPanel(k)->setGeometry(0, 0, studyWidth, studyHeight);
  PaintBox_Main_Op->resize(studyWidth, studyHeight);
  // The timed query's button and hint keep to the study area, clear of the scroll bar and
  // the mode column that lie over the operation pane's right part.
  if (PageLesson().VekButton_TimeQuery) PageLesson().VekButton_TimeQuery->move(studyWidth - 130, PageLesson().VekButton_TimeQuery->y());
  if (PageLesson().PaintBox_TimeQuery_Hint)
    PageLesson().PaintBox_TimeQuery_Hint->resize(studyWidth - 140, PageLesson().PaintBox_TimeQuery_Hint->height());
  Panel_Word->setGeometry(0, 0, studyWidth, studyHeight);
  // The scroll bars size themselves by their track pictures: a new length needs a new track.
  if (VekScrollbar_Operation->height() != studyHeight) SetScrollHeight(*VekScrollbar_Operation, studyHeight);
  LayoutOperationFrame(studyWidth);

  // Continuous play's viewport ends above the mode's own buttons, which keep to the
  // panel's bottom; its switches keep to its right end.
  const int buttonsTop = studyHeight - 64;
  for (QWidget* big : {static_cast<QWidget*>(Reading().Vek_Play_1), static_cast<QWidget*>(Reading().Vek_Stop_1)})
    big->move(big->x(), buttonsTop);
  for (QWidget* option : {static_cast<QWidget*>(Reading().Vek_Reading_Mode_1), static_cast<QWidget*>(Reading().Vek_Reading_Ring_1)})
    option->move(option->x(), buttonsTop + 12);
  Reading().PaintBox_Reading_Count_1->move(Reading().PaintBox_Reading_Count_1->x(), buttonsTop + 21);
  Reading().Panel_1_->setGeometry(0, 0, studyWidth, buttonsTop - 4);
  Reading().ImgEnglish_1->move(studyWidth - 76, buttonsTop + 12);
  Reading().ImgChinese_1->move(studyWidth - 40, buttonsTop + 12);
  Reading().LayoutFollowReadingPanel(studyWidth, studyHeight);
  if (parts_->drills_) Drills().LayoutDrillPanels(studyWidth, studyHeight);
  WholeText().LayoutRolePlayPanel(studyWidth, studyHeight);
  WholeText().LayoutWholeTextPanels(studyWidth, studyHeight);
  if (parts_->pageTests_) PageTests().LayoutPageTestPanels(studyWidth, studyHeight);
  WordDrill().LayoutWordPanel(studyWidth, studyHeight);

  // Continuous play's panel holds its own sideways bar, at the bottom of its viewport;
  // the other pages' bar lies just over the operation bar.
  const bool reading = s.StudyMode == 1;
  QWidget* barHome = reading ? Panel_1 : Panel_Operation;
  if (Panel_Operation_Scroll_->parentWidget() != barHome) Panel_Operation_Scroll_->setParent(barHome);
  Panel_Operation_Scroll_->setGeometry(0, (reading ? Reading().Panel_1_->height() : Panel_Operation_Bottom->y()) - 12,
                                       studyWidth, 12);
  if (VekScrollbar_Operation_->width() != studyWidth) SetScrollWidth(*VekScrollbar_Operation_, studyWidth);

  const int32_t w = LessonState().PageWidth.Size * s.PageZoom / 4;
  struct TPaneRow {
    int mode;
    bool fixed;  // 700 wide, never scrolled
  };
  for (const TPaneRow& row : {TPaneRow{12, false}, {1, false}, {2, true}, {3, false}, {4, true}, {5, true},
                              {6, false}, {7, false}, {8, false}, {9, false}, {10, false}, {11, true}}) {
    if (row.mode == 1 || row.mode == 6) {
      // The two text panes side by side: continuous play's and role play's.
      const bool reader = row.mode == 1;
      QWidget* outer = reader ? Reading().Panel_1_ : WholeText().Panel_6_;
      QWidget* inner = reader ? Reading().Panel_1__ : WholeText().Panel_6__;
      vcl::TPaintBox* english = reader ? Reading().PbEnglish_1 : WholeText().PbEnglish_6;
      vcl::TPaintBox* chinese = reader ? Reading().PbChinese_1 : WholeText().PbChinese_6;
      const int h = outer->height();
      inner->resize(inner->width(), h);
      SetOperationScroll(w, outer, row.mode, false, english, chinese, nullptr, inner);
      for (QWidget* box : {static_cast<QWidget*>(english), static_cast<QWidget*>(chinese)})
        box->resize(box->width(), h);
      (reader ? Reading().ImgScbSep_1 : WholeText().ImgScbSep_6)->setGeometry(s.PageZoom * 315 / 4, 0, 1, h);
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

  // The text-size buttons stand in the free column right of the lesson pages, on a ground
  // of their own: the start page lies under the lesson pages and would show through.
  const bool studying = s.EnteredLesson > 0 && s.StudyMode > 0 && Panel_Lessons->isVisibleTo(this);
  const int columnLeft = Panel_Main->x() + Panel_Main->width();
  Panel_Scale->setGeometry(columnLeft, kTitleBarHeight, Work_Panel->width() - columnLeft, pageHeight);
  Panel_Scale->setVisible(studying);
  Panel_Scale->stackUnder(Panel_Main);
  int top = 20;
  for (TVekImageButton* b : {VekButton_Scale_In, VekButton_Scale_Out, VekButton_Scale_Reset}) {
    b->move((kNavigationBarWidth - b->width()) / 2, top);
    b->setVisible(studying);
    top += 36;
  }
  // A lesson opened in a class stays under the room.
  if (IsRoomPageShown()) RaiseRoomPage();
}

// ---- text size ----

void TForm1::SetTextSize(int Size) {
  Score().HideScorePanel();
  SetPageZoom(Size);
  LayoutStudyPanes();
  if (StudyState().StudyMode == 1 && LessonIsOpen()) Reading().ArrangeReaderPanes();
  if (StudyState().StudyMode == 6 && LessonIsOpen()) WholeText().ArrangeRolePanes();
  for (QWidget* box : {static_cast<QWidget*>(Reading().PbEnglish_1), static_cast<QWidget*>(Reading().PbChinese_1),
                       static_cast<QWidget*>(WholeText().PbEnglish_6), static_cast<QWidget*>(WholeText().PbChinese_6),
                       static_cast<QWidget*>(Reading().PbSentenDisp_2), static_cast<QWidget*>(WholeText().PBDisplay_7),
                       static_cast<QWidget*>(WholeText().PbDisplay_8), static_cast<QWidget*>(PageTests().PbDisplay_9),
                       static_cast<QWidget*>(PageTests().PbDisplay_10), static_cast<QWidget*>(WordDrill().PaintBox_Word),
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

}  // namespace vizu
