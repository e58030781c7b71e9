// The window's answers to the book lists.
#include <QLabel>
#include <QLineEdit>

#include "mainwindow/BookLists.h"
#include "foundation/AppGlobals.h"
#include "mainwindow/Form1.h"
#include "Form1Parts.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/WindowChrome.h"
#include "mainwindow/WebPanels.h"
#include "vcl/Controls.h"
#include "study/StudyState.h"

namespace vizu {

class TForm1BookListsWindow : public IBookListsWindow {
 public:
  explicit TForm1BookListsWindow(TForm1& form) : form_(form) {}
  void EnterLesson(int32_t lessonIndex) override {
    form_.Edit1->setFocus();
    StudyState().RecordingUploaded = {};
    StudyState().CurLessonIndex = lessonIndex;
    form_.EnterMode(0);
  }
  void EnterPendingLessonSoon() override { form_.Timer12.SetEnabled(true); }
  void MarkIntakeStep(int step) override { form_.Lesson().Button3->Tag = step; }
  std::string InstalledDiscListId() override {
    return form_.InstalledListIds.Count() > 0 ? form_.InstalledListIds[0] : std::string();
  }
  void LoadBookPathLinks(int32_t listId) override { form_.Web().LoadBookPathLinks(listId); }
  void ShowBookPage(int32_t listId) override {
    form_.Web().NavigateBrowser(form_.Web().WebBrowser_Book_UI,
                                ProgramState().ClientServiceUrl + "book/" + std::to_string(listId) + "/index.aspx",
                                true);
  }
  void ShowLessonListPage() override { form_.ShowLessonListPage(); }
  void ShowLocalCourseList() override {
    form_.Lesson().Vek_List_TClick(nullptr);
    form_.Chrome().LessonPanelAvailable = true;
    form_.Timer12.SetEnabled(true);
    form_.Panel_Lessons->raise();
    form_.Panel_BookList->raise();
    form_.Panel_Main->raise();
    form_.Chrome().NavigationState = 3;
    RepaintBars();
  }
  void ShowAndEnterLesson(int32_t lessonIndex) override {
    // Leaving a lesson hid the lessons panel (the maker's button leaves one too): in front
    // but hidden, the page would show whatever lies beneath through its bare parts.
    form_.Panel_Lessons->show();
    form_.Panel_Lessons->raise();
    form_.Panel_BookList->raise();
    form_.Lists().DrawGrid_BookList->hide();
    form_.Panel_Main->raise();
    form_.Chrome().LessonPanelAvailable = true;
    form_.Chrome().NavigationState = 3;
    form_.Chrome().PaintBox_Left->update();
    form_.Chrome().PaintBox_Top->update();
    EnterConvertedLesson(lessonIndex);
  }
  void EnterConvertedLesson(int32_t lessonIndex) override {
    StudyState().CurLessonIndex = lessonIndex;
    form_.EnterMode(0);
  }
  void RepaintTitleBar() override { form_.Chrome().PaintBox_Top->update(); }
  void AddDebugLine(const std::string& line) override { form_.AddDebugLine(line); }

 private:
  // The left and title bars and the table's header show where the learner is.
  void RepaintBars() {
    form_.Chrome().PaintBox_Left->update();
    form_.Chrome().PaintBox_Top->update();
    form_.Chrome().PaintBox_BookList_Top->update();
  }
  TForm1& form_;
};

// The lesson list in front (unless the room is), no lesson open, the left bar's
// lessons button on and the list's timer running.
void TForm1::ShowLessonListPage() {
  TWindowChrome& chrome = Chrome();
  if (chrome.NavigationState != 4) {
    Panel_Lessons->raise();
    chrome.NavigationState = 3;
  }
  Lesson().Vek_List_TClick(nullptr);
  chrome.LessonPanelAvailable = true;
  chrome.PaintBox_Left->update();
  chrome.PaintBox_Top->update();
  chrome.PaintBox_BookList_Top->update();
  Timer12.SetEnabled(true);
}

void TForm1::MakeBookLists() {
  parts_->listsWindow_ = std::make_unique<TForm1BookListsWindow>(*this);
  parts_->lists_ = std::make_unique<TBookLists>(*parts_->listsWindow_, *Panel_BookList, *Panel_BookList_Bottom);
}

void TForm1::InitLists() { Lists().InitLists(); }

void TForm1::InitBookLists() { Lists().InitBookTable(*Work_Panel, *Panel_LogIn, Shelf()); }

}  // namespace vizu
