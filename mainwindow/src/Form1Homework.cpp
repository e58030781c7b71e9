// The window's answers to the homework panel and to the uploads, and the closing of a
// lesson where no lesson page follows.
#include <QLabel>

#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonSections.h"
#include "book/StudyRecord.h"
#include "book/WavChartBox.h"
#include "book/WordRecords.h"
#include "foundation/VekButton.h"
#include "mainwindow/AccountPanel.h"
#include "mainwindow/BookLists.h"
#include "mainwindow/Form1.h"
#include "mainwindow/OperationBar.h"
#include "Form1Parts.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/WindowChrome.h"
#include "mainwindow/PageLesson.h"
#include "mainwindow/HomeworkPanel.h"
#include "mainwindow/PageTests.h"
#include "mainwindow/UploadPanel.h"
#include "mainwindow/WebPanels.h"
#include "mainwindow/WholeTextModes.h"
#include "mainwindow/ReadingModes.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"

namespace vizu {

// Lets the homework and upload panels work on the main window through two narrow interfaces, so
// that they need not know the form. One class implements both, and its only state is a reference
// to the form: the two instances made by InitHomework and InitUploads see the same homework
// fields, timers and pages, and a change made through one shows through the other. Calls are
// mostly passed straight on to the page that owns the function. CloseCurBok, separate from these,
// shuts a lesson down in a fixed order: play stops, records are saved, and only then is the
// lesson's data freed.
class TForm1HomeworkWindow : public IHomeworkWindow, public IUploadWindow {
 public:
  explicit TForm1HomeworkWindow(TForm1& form) : form_(form) {}

  int32_t HomeworkAct() const override { return form_.HomeworkAct; }
  bool HomeworkComposing() const override { return form_.HomeworkComposing; }
  const std::string& HomeworkActUrl() const override { return form_.HomeworkActUrl; }
  const std::string& HomeworkPlayerUrl() const override { return form_.HomeworkPlayerUrl; }
  // Resets the fields that describe the current set, so HomeworkAct 0 with an empty address means
  // that none is chosen. HomeworkPlayerUrl is not part of the set and keeps its value.
  void ForgetHomeworkSet() override {
    form_.HomeworkComposing = false;
    form_.HomeworkAct = 0;
    form_.HomeworkActUrl.clear();
    form_.HomeworkFileHost.clear();
    form_.HomeworkTitle.clear();
  }
  void NavigateBrowser(TWebBrowserWithUI* Browser, const std::string& Url, bool Replace) override {
    form_.Web().NavigateBrowser(Browser, Url, Replace);
  }
  void AddDebugLine(const std::string& line) override { form_.AddDebugLine(line); }
  void StopStudyPlay() override {
    // The timers go first, so that none is left to fire and carry on a play cycle that has just
    // been stopped.
    StopModeTimers();
    TLessonPanels::StopPlayCycle();
    NotePlayStopped();
  }
  void ResetStudyPanels() override { form_.Lesson().ResetStudyPanels(); }
  void PrepareModeEntry() override { form_.Lesson().PrepareModeEntry(); }
  void RefreshModeButtons(int mode) override { form_.OpBar().RefreshModeButtons(mode); }
  void UpdateOpButtons(int mode) override {
    // Only 7 is tested; any other mode is treated as 8, so callers should pass one of these two.
    if (mode == 7) form_.WholeText().UpdateOpButtons7();
    else form_.WholeText().UpdateOpButtons8();
  }
  bool EnterCurBok_LoadFile(int Flag) override { return form_.EnterCurBok_LoadFile(Flag); }
  bool SetUpWholeTextSentence(int32_t From, int mode, bool WithAudio) override {
    return form_.WholeText().SetUpWholeTextSentence(From, mode, WithAudio);
  }
  bool PickWholeTextSentence(int X, int Y, int mode) override { return form_.WholeText().PickWholeTextSentence(X, Y, mode); }
  int32_t WholeTextSegment() const override { return form_.WholeText().WholeTextSegment; }
  void RecordWholeTextSentence(int mode) override { form_.WholeText().RecordWholeTextSentence(mode); }
  void ImgStop_7Click() override { form_.WholeText().ImgStop_7Click(); }
  void ImgStop_8Click() override { form_.WholeText().ImgStop_8Click(); }
  // Hands out the form's own timer, not a copy, so starting or stopping it acts on the page
  // itself. A number other than 1 or 7 falls to the lesson page's Timer14; 8, for example, gets
  // that one too.
  rtl::TTimer& PlayTimer(int n) override {
    switch (n) {
      case 1: return form_.Reading().Timer1;
      case 7: return form_.WholeText().Timer7;
      default: return form_.PageLesson().Timer14;
    }
  }
  // A reference, so that the panel can set the page's flag as well as read it.
  uint8_t& RecordingActive() override { return form_.PageLesson().RecordingActive; }
  int RecordChartWidth() const override { return form_.PageLesson().Chart_Record->width(); }
  void CloseRecordPanel() override { form_.PageLesson().CloseRecordPanel(); }
  void PlayClickedPageRange(vcl::TPaintBox* Page) override { form_.PageLesson().PlayClickedPageRange(Page); }
  void LogPageStep() override { form_.PageLesson().LogPageStep(); }
  int RightColumnLeft() const override { return form_.Panel_Operation_Right->x(); }
  void SetScrollHeight(TVekScrollbar& Scrollbar, int Height) override {
    form_.Chrome().SetScrollHeight(Scrollbar, Height);
  }
  void SetScrollWidth(TVekScrollbar& Scrollbar, int Width) override { form_.Chrome().SetScrollWidth(Scrollbar, Width); }
  void RepaintOperationFrame() override { form_.Chrome().PaintBox_Operation_R->update(); }
  void ShowBookListPage() override {
    form_.Panel_Main->raise();
    form_.Lists().ShowBookList();
  }
  void LeaveHomeworkLesson() override {
    // Acts as a click on the list button, with no sender to pass.
    form_.Lesson().Vek_List_TClick(nullptr);
    for (QWidget* w : {form_.Chrome().PaintBox_Left, form_.Chrome().PaintBox_Top, form_.Chrome().PaintBox_BookList_Top})
      w->update();
    form_.LeaveLessonPanel();
  }
  void ShowBookPanel() override { form_.Chrome().VekButton_Panel_Book->Click(); }
  // Only the flag changes here; no widget is hidden.
  void LessonPanelGone() override { form_.Chrome().LessonPanelAvailable = false; }

  void StopModeTimers() override {
    // The same four timers are stopped in CloseCurBok; a timer added to one list belongs in the
    // other as well.
    for (rtl::TTimer* timer : {&form_.Reading().Timer1, &form_.Reading().Timer2, &form_.WholeText().Timer3, &form_.Timer4}) timer->SetEnabled(false);
  }
  void NotePlayStopped() override { form_.PageTests().PlayStopped = 1; }
  bool AccountActive() const override { return form_.Account().AccountActive(); }
  void ShowLoginPanel(bool Enable) override { form_.Account().ShowLoginPanel(Enable); }
  void ShowRecordState(const std::string& text) override { form_.PageLesson().Label_Record->setText(vcl::ToQString(text)); }

 private:
  TForm1& form_;
};

void TForm1::InitHomework() {
  // Made before the panel, which is given a reference to it, and has to outlive the panel.
  // LayoutStudyPanes tests homework_ first, so a layout may come before this call.
  parts_->homeworkWindow_ = std::make_unique<TForm1HomeworkWindow>(*this);
  parts_->homework_ = std::make_unique<THomeworkPanel>(*Panel_HomeWork, *parts_->homeworkWindow_);
}

void TForm1::InitUploads() {
  parts_->uploadWindow_ = std::make_unique<TForm1HomeworkWindow>(*this);
  // The three buttons are dereferenced here, so the whole-text pages must have been built before
  // the uploads are set up.
  parts_->uploads_ = std::make_unique<TUploadPanel>(*Panel_Upload, *Label_Upload, *parts_->uploadWindow_, *WholeText().Vek_Chinese_6, *WholeText().Vek_Stop_7,
                                            *WholeText().Vek_Compare_8);
}

void TForm1::CloseCurBok() {
  // With no lesson open there is nothing to save or free, so the call is harmless then.
  if (!LessonIsOpen()) return;
  for (QWidget* w : {PageLesson().Panel_OP, PageLesson().Panel_OP_Hide, static_cast<QWidget*>(Lesson().VekButton_Return)}) {
    w->hide();
    w->lower();
  }
  // Stopped before anything is saved or freed, so that no tick starts a sentence of a lesson that
  // is going away.
  for (rtl::TTimer* timer : {&Reading().Timer1, &Reading().Timer2, &WholeText().Timer3, &Timer4}) timer->SetEnabled(false);
  TLessonPanels::StopPlayCycle();
  Lesson().ResetStudyPanels();
  auto& s = StudyState();
  // With mode 0, LayoutStudyPanes no longer counts the learner as studying and hides the text-size
  // buttons at its next run.
  s.StudyMode = 0;
  // The study record keeps the whole lesson's entries, not those of a part shown alone.
  ShowLessonSection(0);
  // Both records are saved while the lesson's data is still loaded; after FreeLessonData it would
  // be too late.
  SaveStudyRecord();
  SaveWordRecords();
  // Needs the index of the open lesson, so the index is cleared only afterwards: for lesson 3, the
  // data of 3 is freed and then the index becomes 0.
  FreeLessonData(s.CurLessonIndex);
  s.CurLessonIndex = 0;
  s.HintKind = 0;
  // Comes last, so that the hint is brought up to date with the lesson already closed: mode,
  // lesson index and hint kind are all 0 by now.
  DisplayHint();
}

}  // namespace vizu
