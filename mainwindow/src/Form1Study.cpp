// The main window: the routines every study mode shares (the reset before a mode
// is entered, the mode tabs, the operation buttons per mode, progress and study
// time) and the ring tone.
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

#include <utility>

#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/LessonData.h"
#include "book/LessonSections.h"
#include "book/LessonState.h"
#include "book/PageViewState.h"
#include "book/StudyRecord.h"
#include "book/StudySteps.h"
#include "book/WavChart.h"
#include "foundation/AppGlobals.h"
#include "foundation/VekButton.h"
#include "mainwindow/AccountPanel.h"
#include "mainwindow/BookLists.h"
#include "mainwindow/Classroom.h"
#include "mainwindow/Form1.h"
#include "mainwindow/LinkDispatcher.h"
#include "mainwindow/OperationBar.h"
#include "Form1Parts.h"
#include "mainwindow/HintPanel.h"
#include "mainwindow/LessonColumn.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/WindowChrome.h"
#include "mainwindow/PageLesson.h"
#include "mainwindow/StudyCharts.h"
#include "mainwindow/SentenceDrills.h"
#include "mainwindow/WordDrill.h"
#include "mainwindow/PageTests.h"
#include "mainwindow/WholeTextModes.h"
#include "mainwindow/ReadingModes.h"
#include "mainwindow/ScoreOverlay.h"
#include "study/StudyRules.h"
#include "study/StudyState.h"
#include "rtl/Services.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "vcl/Controls.h"
#include "voice/VizuVoiceControl.h"
#include "voice/XaudioPlayerThread.h"

namespace vizu {

void TForm1::InitStudy() {
  Lesson().MakeListButton(*Panel_Operation_Bottom);
}

// ---- the operation buttons per mode ----

namespace {

// Every change of the operation buttons in this unit goes through here. In mode 12 the play button
// is lit while nothing plays; the light is set after the buttons are shown and before the refresh,
// so the refresh already finds it.
void ApplyOpButtons(TForm1& f, const TOpButtons& b) {
  f.OpBar().ShowOpButtons(b);
  const int mode = StudyState().StudyMode;
  if (mode == 12) f.PageLesson().VekButton_play_12->SetActiveLight(!StudyState().PlayingFlag);
  f.OpBar().RefreshOpButtons();
}

}  // namespace

// Exactly one of the two layers is on: ListShowEnglish puts 1 in ShowLayers[0] and 0 in
// ShowLayers[1], and its absence the reverse. The same choice goes to the buttons, so page and
// buttons agree.
void TForm1::UpdateOpButtonsList() {
  auto& s = StudyState();
  s.ShowLayers[1] = s.ListShowEnglish ? 0 : 1;
  s.ShowLayers[0] = s.ListShowEnglish ? 1 : 0;
  ApplyOpButtons(*this, ContinuousPlay(s.PlayingFlag, s.ListShowEnglish, !s.ListShowEnglish));
}

void TForm1::UpdateOpButtons9() {
  auto& s = StudyState();
  // Layer 0 becomes the opposite of layer 1: a 1 there gives 0 here, a 0 gives 1. One of the two
  // is thus shown whatever the mode before left behind.
  s.ShowLayers[0] = s.ShowLayers[1] ? 0 : 1;
  TOpButtons b;
  b.Play = true;
  b.English = true;
  b.Handle = true;
  ApplyOpButtons(*this, b);
}

void TForm1::UpdateOpButtons10() { UpdateOpButtons9(); }

void TForm1::ShowToolBar(bool Show) {
  // Show alone is not enough: the tool panel appears only while the room page is the shown one.
  // The list button below is shown in either case.
  Chrome().PnlTool->setVisible(Show && IsRoomPageShown());
  Lesson().Vek_List_T->show();
}

// ---- the room page and the side panels ----

bool TForm1::IsRoomPageShown() const { return vizu::IsRoomPageShown(Chrome().NavigationState); }

// Each raise puts its widget above its siblings, so the order of the calls is the stacking order:
// the tool panel lowest, then the menu, then the login panel. A panel that is not shown is left
// where it is.
void TForm1::RaiseRoomPage() {
  Chrome().PnlTool->raise();
  // The title bar's menu, open while the room page comes up (a room entered, a lesson
  // the class opens), stays over it: under the page it could be neither seen nor clicked.
  if (Account().PanelUserPop->isVisible()) Account().PanelUserPop->raise();
  // A learner logged out in the room must reach the name and password fields.
  if (Panel_LogIn->isVisibleTo(this)) Panel_LogIn->raise();
}

void TForm1::HideSidePanels() {
  Panel_Dict->hide();
  Panel_Noice_Control->hide();
}

// ---- the study page as the modes ask it ----

namespace {

// Gives the study modes their view of the window and passes each request to the part that does the
// work. It holds only a reference, so the form must outlive it.
class TForm1StudyPage : public IStudyPage {
 public:
  explicit TForm1StudyPage(TForm1& form) : form_(form) {}
  void ResetStudyPanels() override { form_.Lesson().ResetStudyPanels(); }
  void PrepareModeEntry() override { form_.Lesson().PrepareModeEntry(); }
  void UpdateModeTabs() override { form_.Lesson().UpdateModeTabs(); }
  void RaiseRoomPage() override { form_.RaiseRoomPage(); }
  void HideSidePanels() override { form_.HideSidePanels(); }
  void LayoutStudyPanes() override { form_.OpBar().LayoutStudyPanes(); }
  void DisplayHint() override { form_.DisplayHint(); }
  void ShowOpButtons(const TOpButtons& buttons) override { ApplyOpButtons(form_, buttons); }
  // The mode is used directly as the index, without a check, so callers must pass one that
  // ModeButtons has an entry for.
  TModeButtons& ModeButtons(int mode) override { return form_.OpBar().ModeButtons[static_cast<size_t>(mode)]; }
  void LogStudyAction(int32_t score) override { form_.LogStudyAction(score); }
  void AddLessonProgress(int Points) override { form_.Lesson().AddLessonProgress(Points); }
  TVekScrollbar& TextScrollBar() override { return *form_.OpBar().VekScrollbar_Operation; }
  // This is the same Timer4 that HideModePanels and StopLessonTimers switch off, so a next step
  // still waiting is dropped when the lesson window is cleared.
  rtl::TTimer& NextStepTimer() override { return form_.Score().Timer4; }
  void RepaintOperationBoxes() override {
    // The right box is repainted only while its Tag is 0; the bottom bar is redrawn on each call.
    if (form_.Chrome().PaintBox_Operation_R->Tag == 0) form_.Chrome().PaintBox_Operation_R->update();
    form_.OpBar().VekPaintBox_Operation_BottomPaint();
  }
  void LightAllModeTabs() override { form_.Lesson().LightAllModeTabs(); }
  void MakeLearnerZoomImages(int mode, TWavChartBox* chart) override { form_.Charts().MakeLearnerZoomImages(mode, chart); }
  void BindLearnerChart(int mode, TWavChartBox* chart) override { form_.Charts().BindLearnerChart(mode, chart); }
  int WindowHeight() const override { return form_.height(); }

 private:
  TForm1& form_;
};

}  // namespace

// ---- what entering and leaving a lesson asks of the window ----

struct TForm1::TLessonWindow : ILessonWindow {
  // The lesson code reaches the window through this object, which owns nothing and must not be
  // used after the form is gone.
  explicit TLessonWindow(TForm1& form) : form_(form) {}
  void HideModePanels() override {
    for (int k = 1; k <= 10; ++k) form_.StudyPanel(k)->hide();
    form_.Panel_Word->hide();
    // Hiding a panel does not stop its mode: a timer left running would go on working for a mode
    // no longer on screen. These seven belong to the modes; StopLessonTimers stops them and five
    // more.
    for (rtl::TTimer* t : {&form_.Reading().Timer1, &form_.Reading().Timer2, &form_.WholeText().Timer3, &form_.Score().Timer4,
                           &form_.PageTests().Timer5, &form_.WordDrill().Timer6, &form_.WholeText().Timer7})
      t->SetEnabled(false);
    for (QWidget* marks : {form_.PaintBox_Right_3, form_.PaintBox_Right_4, form_.PaintBox_Right_5}) marks->hide();
    // The record panel can sit under another parent at this point. It is brought back to
    // Panel_Main_Op before it is hidden, and setParent is left out when it is already there.
    if (form_.Panel_Record->parentWidget() != form_.Panel_Main_Op) form_.Panel_Record->setParent(form_.Panel_Main_Op);
    form_.Panel_Record->hide();
  }
  void HideScorePanel() override { form_.Score().HideScorePanel(); }
  void LayoutStudyPanes() override { form_.OpBar().LayoutStudyPanes(); }
  void ShowLessonProgress(const std::string& text) override {
    form_.OpBar().LblScore_CurBok_->setText(QString::fromStdString(text));
  }
  void ShowAverageRecordScore(int score) override {
    form_.OpBar().LblScore_Record_->setText(QString::fromUtf8("录音平均得分：") + QString::number(score));
  }
  bool HomeworkSetOpen() const override { return form_.Links().HomeworkAct != 0; }
  void StopStudyTimers() override { form_.StopStudyTimers(); }
  // Goes further than HideModePanels and also stops the timers of the title bar, the hint and the
  // page lesson. Timer12 is among them, so a run started by ReportSiteGone ends here too.
  void StopLessonTimers() override {
    for (rtl::TTimer* t : {&form_.Reading().Timer1, &form_.Reading().Timer2, &form_.WholeText().Timer3, &form_.Score().Timer4,
                           &form_.PageTests().Timer5, &form_.WordDrill().Timer6, &form_.WholeText().Timer7, &form_.Chrome().Timer9,
                           &form_.Hint().Timer10, &form_.Timer12, &form_.PageLesson().Timer14, &form_.PageLesson().Timer15})
      t->SetEnabled(false);
  }
  void ResetModePane(int mode) override { form_.ResetModePane(mode); }
  void ShowOperationPage() override {
    // Both pages are moved in the stacking order only; neither is shown or hidden by this.
    form_.Panel_Main_Op->raise();
    form_.Panel_HomeWork->lower();
  }
  void UpdateOpButtonsList() override { form_.UpdateOpButtonsList(); }
  void SyncClassroomBook() override { vizu::SyncClassroomBook(); }
  void DisplayHint() override { form_.DisplayHint(); }
  void ShowLessonPages() override {
    // Panel_Main is raised first. On the room page RaiseRoomPage then lifts the tool panel, the
    // open menu and the login panel again; in the other order the lesson page would cover them.
    form_.Panel_Main->show();
    form_.Panel_Main->raise();
    if (form_.IsRoomPageShown()) {
      form_.Chrome().PnlTool->show();
      form_.RaiseRoomPage();
    }
  }
  // Leaves the lesson list as well when it came from a local course or has no rows. Otherwise only
  // the lesson panel goes, and the list stays to choose from.
  void LeaveLessonPage() override {
    if (form_.Lists().LessonListFromLocalCourse || BookListState().LessonRowCount <= 0) {
      // The mark is cleared before the exit handler runs, so it counts for one leave only and the
      // handler already finds it false.
      form_.Lists().LessonListFromLocalCourse = false;
      form_.VekButton_Exit_LessonClick();
    }
    form_.Panel_Lessons->hide();
    // The flag is set before the two bars are updated, so their next painting sees the lesson
    // panel as gone.
    form_.Chrome().LessonPanelAvailable = false;
    form_.Chrome().PaintBox_Left->update();
    form_.Chrome().PaintBox_Top->update();
  }
  void SetLessonRowCount(int rows) override { form_.Lists().SetRowCount(rows); }
  void ShowLessonList() override { form_.LessonColumn().ShowLessonList(); }

 private:
  TForm1& form_;
};

// Each call makes a new object, and the caller owns it.
std::unique_ptr<ILessonWindow> TForm1::MakeLessonWindow() { return std::make_unique<TLessonWindow>(*this); }

// Made on the first call and then shared, so the word drill, the sentence drills and the
// whole-text modes all get the same object and may be set up in any order. Only parts_ has to
// exist before.
IStudyPage& TForm1::StudyPage() {
  if (!parts_->studyPage_) parts_->studyPage_ = std::make_unique<TForm1StudyPage>(*this);
  return *parts_->studyPage_;
}

void TForm1::InitWordDrill() {
  // The panel and the tab buttons are dereferenced here, so the lesson panels must have been made
  // already.
  parts_->wordDrill_ = std::make_unique<TWordDrill>(StudyPage(), *Panel_Word, *Lesson().VekButton_11_T, *Lesson().VekImageButton_T[11]);
}

void TForm1::InitDrills() {
  // The three entries stand for modes 3, 4 and 5 in that order, each with its panel, its tab
  // button, its tab picture and its marks box. All of them must exist by now.
  parts_->drills_ = std::make_unique<TSentenceDrills>(
      StudyPage(), std::array<TSentenceDrills::TModePage, 3>{{{Panel_3, Lesson().VekButton_3_T, Lesson().VekImageButton_T[3], PaintBox_Right_3},
                                                             {Panel_4, Lesson().VekButton_4_T, Lesson().VekImageButton_T[4], PaintBox_Right_4},
                                                             {Panel_5, Lesson().VekButton_5_T, Lesson().VekImageButton_T[5], PaintBox_Right_5}}});
}

}  // namespace vizu
