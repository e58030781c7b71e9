// The window's answers to the exercise-page tests, and the mode tabs and operation
// bar buttons that lead to them.
#include "foundation/VekButton.h"
#include "mainwindow/Form1.h"
#include "mainwindow/OperationBar.h"
#include "Form1Parts.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/PageTests.h"
#include "mainwindow/UploadPanel.h"
#include "mainwindow/ReadingModes.h"

namespace vizu {

// Fits the exercise-page tests, modes 9 and 10, into the main window. The adapter answers what
// TPageTests asks of the lesson panels, the bar, the uploads and the reading modes, and
// InitPageTest makes the part and points tabs and bar buttons at it. The lesson panels, the bar
// and the uploads must exist before InitPageTest, which uses them at once, while the reading modes
// are looked up only when the adapter is called.
class TForm1PageTestWindow : public IPageTestWindow {
 public:
  explicit TForm1PageTestWindow(TForm1& form) : form_(form) {}
  void ResetStudyPanels() override { form_.Lesson().ResetStudyPanels(); }
  void PrepareModeEntry() override { form_.Lesson().PrepareModeEntry(); }
  // Any mode other than 9 is taken as 10, here and in DisableModeTabs.
  void UpdateOpButtons(int mode) override {
    if (mode == 9) form_.UpdateOpButtons9();
    else form_.UpdateOpButtons10();
  }
  void RefreshModeButtons(int mode) override { form_.OpBar().RefreshModeButtons(mode); }
  void UpdateModeTabs() override { form_.Lesson().UpdateModeTabs(); }
  void DisplayHint() override { form_.DisplayHint(); }
  void HideSidePanels() override { form_.HideSidePanels(); }
  void DisableModeTabs(int mode) override {
    // Both branches name std::array because a conditional cannot choose between two bare braced
    // lists. The chosen array lives until the loop ends.
    for (TVekButton* tab : mode == 9 ? std::array{form_.Lesson().VekButton_9_T, form_.Lesson().VekButton_9A_T}
                                     : std::array{form_.Lesson().VekButton_10_T, form_.Lesson().VekButton_10A_T}) {
      tab->SetActiveLight(false);
      tab->setEnabled(false);
    }
  }
  // Leaves through the panel's own exit handler rather than a plain hide(), so what the handler
  // does on leaving is done too. A panel already hidden is left alone.
  void CloseUploadPanel() override {
    if (form_.Panel_Upload->isVisible()) form_.Uploads().VekButton_UploadexitClick();
  }
  void EnterContinuousPlay() override { form_.Reading().Image_1HClick(); }
  void RepaintReaderPanes() override {
    form_.Reading().PbEnglish_1->update();
    form_.Reading().PbChinese_1->update();
  }
  void AddLessonProgress(int Points) override { form_.Lesson().AddLessonProgress(Points); }

 private:
  TForm1& form_;
};

void TForm1::InitPageTest() {
  parts_->pageTestWindow_ = std::make_unique<TForm1PageTestWindow>(*this);
  parts_->pageTests_ = std::make_unique<TPageTests>(*Panel_9, *Panel_10, *OpBar().VekScrollbar_Operation, Uploads(), *parts_->pageTestWindow_);
  TPageTests& tests = PageTests();
  // The capture binds to the part held in parts_ and not to the local name, so the handlers still
  // work after this function has returned.
  for (TVekButton* tab : {Lesson().VekButton_9_T, Lesson().VekButton_9A_T}) tab->OnClick = [&tests](QObject*) { tests.VekButton_9_TClick(); };
  for (TVekButton* tab : {Lesson().VekButton_10_T, Lesson().VekButton_10A_T})
    tab->OnClick = [&tests](QObject*) { tests.VekButton_10_TClick(); };
  Lesson().VekImageButton_T[9]->OnClick = [&tests](QObject*) { tests.VekButton_9_TClick(); };
  Lesson().VekImageButton_T[10]->OnClick = [&tests](QObject*) { tests.VekButton_10_TClick(); };
  // Turns a member function pointer into the plain call a bar button takes. The pointer f is
  // captured by value because the parameter is gone once m returns.
  auto m = [&tests](void (TPageTests::*f)()) { return std::function<void()>([&tests, f] { (tests.*f)(); }); };
  OpBar().ModeButtons[9].Play = m(&TPageTests::Vek_Start_9Click);
  OpBar().ModeButtons[9].Stop = m(&TPageTests::Vek_Stop_9Click);
  OpBar().ModeButtons[9].Handle = m(&TPageTests::Vek_Handle_9Click);
  OpBar().ModeButtons[10].Play = m(&TPageTests::Vek_Start_10Click);
  OpBar().ModeButtons[10].Stop = m(&TPageTests::Vek_Stop_10Click);
  OpBar().ModeButtons[10].Handle = m(&TPageTests::Vek_Handle_10Click);
}

}  // namespace vizu
