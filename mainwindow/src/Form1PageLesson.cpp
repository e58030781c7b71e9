// The main window's answers to the page lessons' operation page (mode 12).
#include "foundation/VekButton.h"
#include "mainwindow/AccountPanel.h"
#include "mainwindow/Form1.h"
#include "Form1Parts.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/WindowChrome.h"
#include "mainwindow/PageLesson.h"
#include "mainwindow/PageTests.h"
#include "mainwindow/ReadingModes.h"
#include "mainwindow/StudyCharts.h"
#include "mainwindow/UploadPanel.h"
#include "mainwindow/WholeTextModes.h"
#include "foundation/VekScrollbar.h"

namespace vizu {

namespace {

// Lets the page lesson act on the rest of the main window without knowing its parts. TPageLesson
// calls the interface, and the adapter passes each call to the form or to the part that owns the
// control or flag. MakePageLesson builds the adapter, gathers the widgets the page works on and
// makes the page from both. The flags set through the adapter are the owning parts' own members,
// so those parts see a change at once.
class TForm1PageLessonWindow : public IPageLessonWindow {
 public:
  explicit TForm1PageLessonWindow(TForm1& form) : form_(form) {}
  void AttachOperationPage() override { form_.AttachOperationPage(); }
  void BindRecordChart() override { form_.BindRecordChart(); }
  void UpdateOpButtonsList() override { form_.UpdateOpButtonsList(); }
  QWidget* StudyPanel(int k) override { return form_.StudyPanel(k); }
  void ShowRecordSettings() override { form_.Vek_Set_TClick(); }
  void ClickFirstModeTab() override { form_.Lesson().VekButton_1_T->Click(); }
  void DimReaderPlay() override { form_.Reading().Vek_Play_1->SetActiveLight(false); }
  void EnableReaderStop(bool enabled) override { form_.Reading().Vek_Stop_1->setEnabled(enabled); }
  void ToggleLessonPlay(TVekButton* stop) override { form_.Reading().ToggleLessonPlay(stop); }
  // Only the timers are switched off here; the operation bar's StopPlayCycle goes further and ends
  // the play cycle too.
  void StopModeFollowers() override {
    for (rtl::TTimer* t : {&form_.Reading().Timer1, &form_.Reading().Timer2, &form_.WholeText().Timer3, &form_.Timer4})
      t->SetEnabled(false);
  }
  void SetPageTestResume(int32_t pos) override { form_.PageTests().ResumePos = pos; }
  void PageTestPlayStarted() override { form_.PageTests().PlayStopped = 0; }
  void NormalSpeed() override { form_.Charts().VekScrollbar_Speed_->SetPosition(0); }
  // Returned by reference, so what the page assigns to it changes the form's picture and not a
  // copy.
  vcl::TPicture& WindowSnapshot() override { return form_.WindowSnapshot; }
  // Either flag alone makes the channel busy. If UploadBusy is cleared while Mp3Converting is
  // still set, the answer stays true until the other setter clears that one as well.
  bool UploadChannelBusy() override { return form_.Uploads().UploadBusy || form_.Uploads().Mp3Converting; }
  void SetMp3Converting(bool converting) override { form_.Uploads().Mp3Converting = converting; }
  void SetUploadBusy(bool busy) override { form_.Uploads().UploadBusy = busy; }
  void ShowLoginPanel() override { form_.Account().ShowLoginPanel(true); }

 private:
  TForm1& form_;
};

}  // namespace

void TForm1::MakePageLesson() {
  parts_->pageLessonWindow_ = std::make_unique<TForm1PageLessonWindow>(*this);
  TPageLessonPanels panels;
  panels.Work = Work_Panel;
  panels.Lessons = Panel_Lessons;
  panels.Operation = Panel_Operation;
  panels.OperationBottom = Panel_Operation_Bottom;
  panels.MainOp = Panel_Main_Op;
  panels.Page = PaintBox_Main_Op;
  panels.Edit = Edit_Main_Op;
  panels.Memo = Memo_Main_Op;
  panels.Record = Panel_Record;
  // The frame pieces are members of the chrome, which must be made before this. TParts lists the
  // chrome ahead of the page lesson, so it is still there while the page goes.
  panels.FrameTop = Chrome().Image_Dict_T;
  panels.FrameLeft = Chrome().Image_Dict_L;
  panels.FrameRight = Chrome().Image_Dict_R;
  panels.FrameBottom = Chrome().Image_Dict_B;
  parts_->pageLesson_ = std::make_unique<TPageLesson>(StudyPage(), *parts_->pageLessonWindow_, panels);
}

}  // namespace vizu
