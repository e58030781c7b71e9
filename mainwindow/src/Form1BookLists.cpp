// The window's answers to the book lists.
#include <QLabel>
#include <QLineEdit>

#include "mainwindow/BookLists.h"
#include "mainwindow/Form1.h"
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
  void MarkIntakeStep(int step) override { form_.Button3->Tag = step; }
  std::string InstalledDiscListId() override {
    return form_.InstalledListIds.Count() > 0 ? form_.InstalledListIds[0] : std::string();
  }

 private:
  TForm1& form_;
};

void TForm1::MakeBookLists() {
  listsWindow_ = std::make_unique<TForm1BookListsWindow>(*this);
  lists_ = std::make_unique<TBookLists>(*listsWindow_, *Panel_BookList, *Panel_BookList_Bottom);
}

void TForm1::InitBookLists() {
  lists_->InitBookTable(*Work_Panel, *Panel_LogIn, Shelf());
  // The mirror box shares the header with the list-transfer label, which shows only
  // while a list is fetched.
  Label_TypeList->hide();
}

}  // namespace vizu
