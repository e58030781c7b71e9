// The main window's answers to the operation bar: the bar made on the study page at its
// place among the window's controls, what each mode's bar buttons do where the mode's
// part does not bind them itself, and the modes' own panes the layout fits.
#include "book/BokInfos.h"
#include "mainwindow/AccountPanel.h"
#include "mainwindow/Form1.h"
#include "Form1Parts.h"
#include "mainwindow/HomeworkPanel.h"
#include "mainwindow/LessonColumn.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/OperationBar.h"
#include "mainwindow/PageLesson.h"
#include "mainwindow/PageTests.h"
#include "mainwindow/ReadingModes.h"
#include "mainwindow/ScoreOverlay.h"
#include "mainwindow/SentenceDrills.h"
#include "mainwindow/StudyCharts.h"
#include "mainwindow/UploadPanel.h"
#include "mainwindow/WholeTextModes.h"
#include "mainwindow/WindowChrome.h"
#include "mainwindow/WordDrill.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"

namespace vizu {

// Joins the operation bar to the rest of the main window. The adapter turns each request of the
// bar into calls on the part that owns the matter, MakeOperationBar hands the bar this adapter and
// the widgets it arranges, and InitOpPanel fills the bar's table of button handlers. The adapter
// keeps just a reference to the form and looks a part up at each call, so it can be made before
// the parts it names. MakeOperationBar has to run before InitOpPanel, which also needs the
// reading, drill, whole-text and chart parts in place.
struct TForm1::TOperationBarWindow : IOperationBarWindow {
  explicit TOperationBarWindow(TForm1& form) : form_(form) {}
  void RefreshModeButtons(int mode) override {
    switch (mode) {
      case 1: form_.Reading().UpdateOpButtons1(); break;
      case 2: form_.Reading().UpdateOpButtons2(); break;
      case 3: form_.Drills().UpdateOpButtons3(); break;
      case 4: form_.Drills().UpdateOpButtons4(); break;
      case 5: form_.Drills().UpdateOpButtons5(); break;
      case 6: form_.WholeText().UpdateOpButtons6(); break;
      case 7: form_.WholeText().UpdateOpButtons7(); break;
      case 8: form_.WholeText().UpdateOpButtons8(); break;
      case 12:
      case 14: form_.UpdateOpButtonsList(); break;
      // Modes 9 and 10 end here with nothing done: the page tests update their buttons through
      // UpdateOpButtons of their own adapter.
      default: break;
    }
  }
  void HideSidePanels() override { form_.HideSidePanels(); }
  void ShowRecordSettings() override { form_.Score().Vek_Set_TClick(); }
  void StopPlayCycle() override {
    // The four timers belong to three different parts, so no single part could stop them all. One
    // left running would still fire after the cycle has been stopped.
    for (rtl::TTimer* t : {&form_.Reading().Timer1, &form_.Reading().Timer2, &form_.WholeText().Timer3, &form_.Score().Timer4})
      t->SetEnabled(false);
    TLessonPanels::StopPlayCycle();
  }
  void ShowLoginPanel() override { form_.Account().ShowLoginPanelToUpload(); }
  void ShowUploadPanel() override { form_.Uploads().ShowUploadPanel(); }
  void SwitchAutoFollow() override { form_.Reading().ImgAutoFollow_2Click(); }
  void OperationPageMouseDown(Qt::MouseButton button, int X, int Y) override {
    form_.PageLesson().PaintBox_Main_OpMouseDown(button, X, Y);
  }
  void LayoutLessonList() override {
    // The pointer is tested and not the accessor, because LessonColumn() dereferences it without a
    // check and a layout can be asked for before the column is made.
    if (form_.parts_->lessonColumn_) form_.LessonColumn().LayoutLessonList();
  }
  // Homework, drills and page tests are passed over while their pointers are empty. The page
  // lesson, reading, whole-text and word parts are used without a test, so they must exist before
  // the first layout.
  void LayoutModePanels(int studyWidth, int studyHeight) override {
    if (form_.parts_->homework_) form_.Homework().LayoutHomeworkPanel();
    // The timed query's button and hint keep to the study area, clear of the scroll bar and
    // the mode column that lie over the operation pane's right part.
    TPageLesson& lesson = form_.PageLesson();
    // At a study width of 800 the button's left edge comes to 670 and the hint below is made 660
    // wide. The y position and the hint's height are kept as they are.
    if (lesson.VekButton_TimeQuery) lesson.VekButton_TimeQuery->move(studyWidth - 130, lesson.VekButton_TimeQuery->y());
    if (lesson.PaintBox_TimeQuery_Hint)
      lesson.PaintBox_TimeQuery_Hint->resize(studyWidth - 140, lesson.PaintBox_TimeQuery_Hint->height());
    // Continuous play's viewport ends above the mode's own buttons, which keep to the
    // panel's bottom; its switches keep to its right end.
    TReadingModes& reading = form_.Reading();
    // Everything along the bottom is measured from this line. At a height of 600 it is 536: play
    // and stop sit at 536, the switches at 548, the count at 557, and the viewport is 532 high,
    // which leaves a gap of 4 above the buttons.
    const int buttonsTop = studyHeight - 64;
    for (QWidget* big : {static_cast<QWidget*>(reading.Vek_Play_1), static_cast<QWidget*>(reading.Vek_Stop_1)})
      big->move(big->x(), buttonsTop);
    for (QWidget* option : {static_cast<QWidget*>(reading.Vek_Reading_Mode_1), static_cast<QWidget*>(reading.Vek_Reading_Ring_1)})
      option->move(option->x(), buttonsTop + 12);
    reading.PaintBox_Reading_Count_1->move(reading.PaintBox_Reading_Count_1->x(), buttonsTop + 21);
    reading.Panel_1_->setGeometry(0, 0, studyWidth, buttonsTop - 4);
    // The two language switches are placed from the right edge, so they follow a change of width:
    // at 800 they stand at x 724 and 760.
    reading.ImgEnglish_1->move(studyWidth - 76, buttonsTop + 12);
    reading.ImgChinese_1->move(studyWidth - 40, buttonsTop + 12);
    reading.LayoutFollowReadingPanel(studyWidth, studyHeight);
    if (form_.parts_->drills_) form_.Drills().LayoutDrillPanels(studyWidth, studyHeight);
    form_.WholeText().LayoutRolePlayPanel(studyWidth, studyHeight);
    form_.WholeText().LayoutWholeTextPanels(studyWidth, studyHeight);
    if (form_.parts_->pageTests_) form_.PageTests().LayoutPageTestPanels(studyWidth, studyHeight);
    form_.WordDrill().LayoutWordPanel(studyWidth, studyHeight);
  }
  // Any mode but 1 gets the panes of mode 6, so there is no empty answer for a mode without such
  // panes. The braces fill TTextPanes by position, and both returns must keep to the order of its
  // members.
  TTextPanes TextPanes(int mode) override {
    if (mode == 1) {
      TReadingModes& r = form_.Reading();
      return {r.Panel_1_, r.Panel_1__, r.PbEnglish_1, r.PbChinese_1, r.ImgScbSep_1};
    }
    TWholeTextModes& w = form_.WholeText();
    return {w.Panel_6_, w.Panel_6__, w.PbEnglish_6, w.PbChinese_6, w.ImgScbSep_6};
  }
  void SetScrollHeight(TVekScrollbar& Scrollbar, int Height) override { form_.Chrome().SetScrollHeight(Scrollbar, Height); }
  void SetScrollWidth(TVekScrollbar& Scrollbar, int Width) override { form_.Chrome().SetScrollWidth(Scrollbar, Width); }
  bool IsRoomPageShown() const override { return form_.IsRoomPageShown(); }
  void RaiseRoomPage() override { form_.RaiseRoomPage(); }
  void HideScorePanel() override { form_.Score().HideScorePanel(); }
  // Only the mode being studied is arranged anew, and only while a lesson is open. The repaint
  // that follows goes to the panes of the other listed modes as well, whether a lesson is open or
  // not.
  void TextSizeChanged() override {
    if (StudyState().StudyMode == 1 && LessonIsOpen()) form_.Reading().ArrangeReaderPanes();
    if (StudyState().StudyMode == 6 && LessonIsOpen()) form_.WholeText().ArrangeRolePanes();
    if ((StudyState().StudyMode == 7 || StudyState().StudyMode == 8) && LessonIsOpen())
      form_.WholeText().ArrangeWholeTextPane(StudyState().StudyMode);
    // The casts give the braced list one element type whatever classes the panes have. The null
    // test covers a pane but not its owner, so each part named here must already be made. Qt
    // ignores update() on a hidden widget, so panes of modes off screen cost no painting.
    for (QWidget* box : {static_cast<QWidget*>(form_.Reading().PbEnglish_1), static_cast<QWidget*>(form_.Reading().PbChinese_1),
                         static_cast<QWidget*>(form_.WholeText().PbEnglish_6), static_cast<QWidget*>(form_.WholeText().PbChinese_6),
                         static_cast<QWidget*>(form_.Reading().PbSentenDisp_2), static_cast<QWidget*>(form_.WholeText().PBDisplay_7),
                         static_cast<QWidget*>(form_.WholeText().PbDisplay_8), static_cast<QWidget*>(form_.PageTests().PbDisplay_9),
                         static_cast<QWidget*>(form_.PageTests().PbDisplay_10), static_cast<QWidget*>(form_.WordDrill().PaintBox_Word)})
      if (box) box->update();
  }

 private:
  TForm1& form_;
};

// The chrome and the lesson panels must be made before this runs, because their paint boxes and
// tabs are read into the area here.
void TForm1::MakeOperationBar() {
  parts_->opBarWindow_ = std::make_unique<TOperationBarWindow>(*this);
  TOperationBar::TStudyArea area;
  area.Form = this;
  area.Work_Panel = Work_Panel;
  area.Panel_Main = Panel_Main;
  area.Panel_Lessons = Panel_Lessons;
  area.Panel_Operation = Panel_Operation;
  area.Panel_Operation_Right = Panel_Operation_Right;
  area.Panel_Operation_Right_1 = Panel_Operation_Right_1;
  area.Panel_Operation_Right_2 = Panel_Operation_Right_2;
  area.Panel_Operation_Bottom = Panel_Operation_Bottom;
  area.Panel_Main_Op = Panel_Main_Op;
  area.Panel_HomeWork = Panel_HomeWork;
  area.Panel_Right = Panel_Right;
  area.PaintBox_Right = Chrome().PaintBox_Right;
  area.PaintBox_Operation_R = Chrome().PaintBox_Operation_R;
  // Slot k holds StudyPanel(k), so slots 1 to 10 are filled and slot 0 stays as the struct made
  // it.
  for (int k = 1; k <= 10; ++k) area.StudyPanels[static_cast<size_t>(k)] = StudyPanel(k);
  area.Panel_Word = Panel_Word;
  const TLessonPanels& lesson = Lesson();
  area.Tabs = lesson.VekImageButton_T;
  area.Tab_1 = lesson.VekImageButton_T_1;
  area.Tab_2 = lesson.VekImageButton_T_2;
  area.Tab_1_ = lesson.VekImageButton_T_1_;
  area.Tab_2_ = lesson.VekImageButton_T_2_;
  // These are the form's own constants; Form1Shell.cpp checks at compile time that they equal the
  // chrome's.
  area.TitleBarHeight = kTitleBarHeight;
  area.NavigationBarWidth = kNavigationBarWidth;
  parts_->opBar_ = std::make_unique<TOperationBar>(*parts_->opBarWindow_, area);
}

void TForm1::InitOpPanel() {
  // A reference, so the handlers land in the bar's own table. The index is the mode number:
  // fifteen slots give 0 to 14.
  std::array<TModeButtons, 15>& buttons = OpBar().ModeButtons;
  TReadingModes& reading = Reading();
  // One handler serves both buttons and is not told which was pressed, so it must work out by
  // itself whether to start or to pause.
  buttons[1].Play = buttons[1].Pause = [&reading] { reading.ImgPlay_1Click(); };
  buttons[1].Stop = [&reading] { reading.ImgStop_1Click(); };
  // The drills start from Play and go on from NextSent alike.
  TSentenceDrills& drills = Drills();
  buttons[3].Play = buttons[3].NextSent = [&drills] { drills.ImgStart_3Click(); };
  buttons[4].Play = buttons[4].NextSent = [&drills] { drills.ImgStart_4Click(); };
  buttons[5].Play = buttons[5].NextSent = [&drills] { drills.ImgStart_5Click(); };
  // Follow-reading tells Play (the sentence at the cursor) from NextSent (the one after).
  buttons[2].Play = [&reading] { reading.ImgStart_2Click(nullptr); };
  // The argument is what tells the two buttons apart. Vek_Next_2 is read at the click and not now,
  // since the lambda holds the part and not the button.
  buttons[2].NextSent = [&reading] { reading.ImgStart_2Click(reading.Vek_Next_2); };
  buttons[2].Stop = [&reading] { reading.ImgStop_2Click(); };
  // Both language buttons run the same handler, which is not told which of them was pressed.
  buttons[2].English = buttons[2].Chinese = [&reading] { reading.ImgChinese_2Click(); };
  buttons[2].Circle = [&reading] { reading.ImgCompare_2Click(); };
  // This is the bar's method of the same name, not a call to itself. It is given dereferenced
  // pointers, so both scroll bars and the page's paint box must exist by now.
  OpBar().InitOpPanel(*Charts().VekScrollbar_Speed_, *Charts().VekScrollbar_Noise_1, *PaintBox_Main_Op);
  // The leading button: the reading options of the modes that read after the model.
  buttons[1].Leading = [&reading] {
    // The click's handler runs first, so ShowReadingOptions1 works on the state the click has
    // left.
    reading.Vek_Reading_Mode_1Click();
    reading.ShowReadingOptions1();
  };
  buttons[2].Leading = [&reading] { reading.Vek_Reading_Mode_2Click(); };
  TWholeTextModes& wholeText = WholeText();
  // The mode is captured by value, so each button keeps its own number and the one in slot 7 calls
  // with 7. A captured reference would dangle once the loop is over.
  for (int mode : {6, 7, 8}) buttons[static_cast<size_t>(mode)].Leading = [&wholeText, mode] { wholeText.Vek_Reading_ModeClick(mode); };
  // The operation page leads with the list's reading switch, which its play cycle reads.
  buttons[12].Leading = [&reading] { reading.ToggleListReading(true); };
}

}  // namespace vizu
