// The window's answers to the link dispatcher: each kind of link handed to the part
// that owns it.
#include <QLabel>
#include <utility>

#include "book/LessonSections.h"
#include "foundation/VekButton.h"
#include "mainwindow/AccountPanel.h"
#include "mainwindow/BookLists.h"
#include "mainwindow/BookTable.h"
#include "mainwindow/ClassroomHost.h"
#include "mainwindow/Form1.h"
#include "Form1Parts.h"
#include "mainwindow/OperationBar.h"
#include "mainwindow/WindowChrome.h"
#include "mainwindow/HomeworkPanel.h"
#include "mainwindow/LinkDispatcher.h"
#include "mainwindow/WebPanels.h"

namespace vizu {

// Turns the link dispatcher's requests into calls on the window's parts, so the dispatcher works
// through an interface and not through the form itself. The adapter keeps no state but a reference
// to the form; the pending link lives in the form, and true or false answers from the parts go
// back unchanged. InitLinks builds the adapter and then the dispatcher on top of it.
struct TForm1::TLinkWindow : ILinkWindow {
  explicit TLinkWindow(TForm1& form) : form_(form) {}
  // The namespace qualifier is needed: a plain PackageConverting() would find this member first
  // and call itself without end.
  bool PackageConverting() const override { return vizu::PackageConverting(); }
  bool OpenLocalCourseLink(const std::string& link) override { return form_.Lists().OpenLocalCourseLink(link); }
  bool OpenPanelLink(const std::string& link, bool fromOutside) override {
    return form_.Web().OpenPanelLink(link, fromOutside);
  }
  void OpenBookPageLink(const std::string& last) override { form_.Web().OpenBookPageLink(last); }
  // The account is logged out before the login panel is shown, so the panel never opens over a
  // session still in use.
  void ShowLogin(const std::string& debugLine) override {
    form_.Account().LogOutAccount();
    form_.AddDebugLine(debugLine);
    form_.Account().ShowLoginPanel(true);
  }
  void StartMachineLogin() override { form_.Account().StartMachineLogin(); }
  void EnterClassLink(const std::string& link) override { form_.Classroom().EnterClassLink(link); }
  void PlayRecordToRoomLink(const std::string& link) override { form_.Classroom().PlayRecordToRoomLink(link); }
  void PlayLocalRecordLink(const std::string& link) override { form_.Classroom().PlayLocalRecordLink(link); }
  void OpenUserChatLink(const std::string& link) override { form_.Classroom().OpenUserChatLink(link); }
  void OpenLocalCoursePage(const std::string& link, const std::string& last) override {
    form_.Classroom().OpenLocalCoursePage(link, last);
  }
  void StartHelperProgram(const std::string& name) override { form_.StartHelperProgram(name); }
  // Reads and empties the pending link in one step, so a second call gets an empty string and the
  // same link is not handed out twice.
  std::string TakePendingLink() override { return std::exchange(form_.PendingLink, std::string()); }
  bool OutsideLinkAllowed(const std::string& link) const override { return form_.OutsideLinkAllowed(link); }
  void ShowHomeworkSet(int32_t fatherItemNumber) override {
    form_.Lists().Label_TypeList->hide();
    form_.Lists().HideLibraryPanels();
    form_.Lists().ShowBookList();
    form_.ShowLessonListPage();
    ShowLessonSection(0);
    form_.Homework().DisplayHomework(fatherItemNumber);
  }
  void ClickBookButton() override { form_.Chrome().VekButton_Panel_Book->Click(); }
  void LayoutStudyPanes() override { form_.OpBar().LayoutStudyPanes(); }

 private:
  TForm1& form_;
};

// The dispatcher's constructor takes a reference to the adapter, so the adapter must exist first.
void TForm1::InitLinks() {
  parts_->linkWindow_ = std::make_unique<TLinkWindow>(*this);
  parts_->links_ = std::make_unique<TLinkDispatcher>(*parts_->linkWindow_);
}

}  // namespace vizu
