// The window's answers to the staff's tools, and the books on this machine after a
// book was taken in by hand.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTableWidget>

#include "book/BokInfos.h"
#include "foundation/VekButton.h"
#include "mainwindow/BookShelf.h"
#include "mainwindow/BookTable.h"
#include "mainwindow/Classroom.h"
#include "mainwindow/BookLists.h"
#include "mainwindow/Form1.h"
#include "Form1Parts.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/WindowChrome.h"
#include "mainwindow/WebPanels.h"
#include "mainwindow/StaffTools.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"

namespace vizu {

struct TForm1::TStaffWindow : IStaffWindow {
  explicit TStaffWindow(TForm1& form) : form_(form) {}
  QWidget& Window() override { return form_; }
  QPlainTextEdit& DebugMemo() override { return *form_.Memo1; }
  void ShowDebugMemo() override { form_.ShowDebugMemo(); }
  void AddDebugLine(const std::string& line) override { form_.AddDebugLine(line); }
  void EnterDebugMode() override {
    StudyState().DebugMode = true;
    form_.ShowDebugMemo();
    form_.Chrome().VekButton_Panel_Maker->show();
    form_.Chrome().PaintBox_Left->update();  // the bar finds the places of the buttons shown with it
  }
  // After the Ctrl double click took a book in: the open lesson is left and the lessons
  // tab lists the books on this machine, the new one among them; the search box waits.
  void ShowLocalBookList(const std::string& added) override;
  void ShowBookList() override { form_.Lists().ShowBookList(); }
  void VekButton_DownloadClick() override { form_.Lists().VekButton_DownloadClick(); }
  void RepaintBookTable() override { form_.Lists().DrawGrid_BookList->viewport()->update(); }
  void HideBookTableSidePanels() override {
    for (QWidget* w : {form_.Shelf().Panel_MyBooks, form_.Shelf().Panel_MyFavorite, form_.Lists().Panel_TypeList,
                       static_cast<QWidget*>(form_.Shelf().ListBox_DownLoadPath)})
      w->hide();
  }
  bool DownloadsQueued() const override { return BookTableState().QueueCount >= 0; }
  bool EnterCurBok_LoadFile(int Flag) override { return form_.EnterCurBok_LoadFile(Flag); }
  void DispatchLinkAction(const std::string& link) override { form_.DispatchLinkAction(link); }

 private:
  TForm1& form_;
};

void TForm1::InitStaffTools() {
  parts_->staffWindow_ = std::make_unique<TStaffWindow>(*this);
  parts_->staff_ = std::make_unique<TStaffTools>(*parts_->staffWindow_, *Panel_BookList_Bottom, *Chrome().Left_Panel,
                                                  *Chrome().PBCheat);
}

void TForm1::TStaffWindow::ShowLocalBookList(const std::string& added) {
  form_.Lists().Label_TypeList->hide();
  form_.Lists().HideLibraryPanels();
  IClassroomFrame& frame = ClassroomFrame();
  frame.SetFrameWidth(205);
  form_.Lesson().VekButton_Return->hide();
  if (LessonIsOpen()) form_.Lesson().CloseLesson();
  form_.Web().BookTakenInByHand = added;
  form_.Panel_BookList->raise();
  const bool log = StudyState().DebugMode;
  if (log) form_.AddDebugLine("Start");
  form_.Web().VekButton_Panel_LessonClick();  // no lesson open: the books on this machine
  if (log) form_.AddDebugLine("ok");
  frame.SetNavigationState(form_.Chrome().NavigationState);
  form_.Edit_Search->setFocus();
}

}  // namespace vizu

