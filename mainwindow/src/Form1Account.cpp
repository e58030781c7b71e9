// The window's answers to the account: its layout, its web panels, the classroom frame
// and the books a log-in brings.
#include <QPlainTextEdit>
#include <QTableWidget>

#include "book/BookListFile.h"
#include "book/ClientSettings.h"
#include "classui/WaveDeviceSelect.h"
#include "foundation/VekButton.h"
#include "mainwindow/AccountPanel.h"
#include "mainwindow/Classroom.h"
#include "mainwindow/ClassroomHost.h"
#include "mainwindow/BookLists.h"
#include "mainwindow/Form1.h"
#include "Form1Parts.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/WindowChrome.h"
#include "mainwindow/WebPanels.h"
#include "rtl/Log.h"
#include "study/Account.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"

namespace vizu {

namespace {

// The classroom client's room server, as the server choice reaches it.
class TFrameHostSwitch : public IRoomHostSwitch {
 public:
  // Asks for the classroom frame on each call and keeps no pointer to it, so the switch itself
  // holds no state.
  std::string GetCustomHost() override { return ClassroomFrame().GetCustomHost(); }
  void SetCustomHost(const std::string& host) override { ClassroomFrame().SetCustomHost(host); }
};

// Carries the account panel's requests to the window's parts. It holds only a reference to the
// form and looks the parts up at each call, so it can be made before some of them, but a method
// may be called only once the part it uses exists.
class TForm1AccountWindow : public IAccountWindow {
 public:
  explicit TForm1AccountWindow(TForm1& form) : form_(form) {}
  QWidget& Window() override { return form_; }
  void AddDebugLine(const std::string& line) override { form_.AddDebugLine(line); }
  void ScreenResize() override { form_.ScreenResize(); }
  // Refits a splash on show to the window's present size: the panel takes the whole window, the
  // picture is centred in it and shrunk if it is too wide.
  void FitStartSplash() override {
    // A first start's splash still playing covers the window at its new size.
    vcl::TImage& head = *form_.Image_Head;
    // isVisibleTo asks whether the panel would show with the form, so this also works while the
    // form itself is not on screen yet.
    if (!form_.Panel1->isVisibleTo(&form_) || head.Picture().Empty()) return;
    form_.Panel1->setGeometry(form_.rect());
    const QSize picture(head.Picture().Width(), head.Picture().Height());
    // Only the width decides. A 1600 x 900 picture in a 1200 x 800 window becomes 1200 x 675 and
    // is placed at 0, 62; a narrower one keeps its size.
    const QSize fitted = picture.width() > form_.width() ? picture.scaled(form_.size(), Qt::KeepAspectRatio) : picture;
    // Stretching is on only for a shrunk picture; otherwise it is drawn at its own size.
    head.SetStretch(fitted != picture);
    head.setGeometry((form_.width() - fitted.width()) / 2, (form_.height() - fitted.height()) / 2, fitted.width(),
                     fitted.height());
  }
  TWebBrowserWithUI& OvrinLogInBrowser() override { return *form_.Web().WebBrowser_OvrinLogIn; }
  void ReloadWebPanels() override {
    TWebPanels& web = form_.Web();
    for (TWebBrowserWithUI* browser : {web.WebBrowser_Home_UI, web.WebBrowser_Book_UI, web.WebBrowser_Class_UI})
      web.NavigateBrowser(browser, "", true);
  }
  // The class page is loaded only when asked for; the home and book pages are loaded each time.
  void LoadFirstPages(bool classPage) override {
    TWebPanels& web = form_.Web();
    web.NavigateBrowser(web.WebBrowser_Home_UI, GetHomePageUrl(), true);
    web.NavigateBrowser(web.WebBrowser_Book_UI, ClientSettings().BookPageUrl, true);
    if (classPage) web.NavigateBrowser(web.WebBrowser_Class_UI, ClientSettings().RoomPageUrl, true);
  }
  void RepaintTitleBar() override { form_.Chrome().PaintBox_Top->update(); }
  void RepaintUserName() override { form_.Chrome().PbUserName->update(); }
  void RepaintBookTable() override { form_.Lists().DrawGrid_BookList->update(); }
  void HideUploadNote() override { form_.Label_Upload->hide(); }
  void StartHelperProgram(const std::string& name) override { form_.StartHelperProgram(name); }
  bool ClassroomClientExists() override { return form_.Classroom().ClassroomClientExists(); }
  void ClassroomLogIn(int32_t userId, const std::string& userName, const std::string& password,
                      const std::string& tokenId, const std::string& tokenStr) override {
    ClassroomFrame().LogIn(userId, userName, password, tokenId, tokenStr);
  }
  void ClassroomLogOut() override { ClassroomFrame().LogOut(); }
  bool DrawOwnUserIcon(QPainter& painter, int x, int y) override {
    return ClassroomFrame().DrawOwnUserIcon(painter, x, y);
  }
  // The switch is a member, so the reference stays good as long as this object does.
  IRoomHostSwitch& ClassroomFrameHost() override { return frameHost_; }
  bool OpenWaitingChat() override { return form_.Classroom().OpenWaitingChat(); }
  void ShowRecentChats() override { form_.Classroom().ShowRecentChats(); }
  void ShowFriendChats() override { form_.Classroom().ShowFriendChats(); }
  // Refreshes the book side after a log-in: builds the list from the last opened path, tells the
  // classroom, then shows the table. Client style 5 skips the building, and the other two steps
  // still run.
  void ShowBooksOfAccount() override {
    if (ClientSettings().ClientStyle != 5) BuildLessonList(2, BookListState().LastOpenedListPath);
    form_.Classroom().TellClassroomBookList();
    try {
      // A failure to show the table is logged and goes no further, so the caller's log-in can
      // carry on. The two steps before it are outside this guard.
      form_.Lists().ShowBookList();
    } catch (const std::exception& e) {
      rtl::LogError(std::string("Log-in: the book list could not be shown: ") + e.what());
    }
  }
  void LeaveLessons() override {
    // Presses Return until no lesson is open, but twice at the most, so a press that leaves the
    // lesson index above 0 cannot cause an endless loop.
    for (int i = 0; i < 2 && StudyState().CurLessonIndex > 0; ++i) form_.Lesson().VekButton_Return->Click();
    // Runs even when no lesson was open.
    form_.VekButton_Exit_LessonClick();
  }
  void DispatchPendingLink() override { form_.DispatchPendingLink(); }
  void DispatchLinkAction(const std::string& link) override { form_.DispatchLinkAction(link); }
  const std::vector<std::string>& StartParams() override { return form_.Params; }

 private:
  TForm1& form_;
  TFrameHostSwitch frameHost_;
};

}  // namespace

// Makes the window's side first, because the account panel is built on a reference to it, then
// sets the stacking of the account controls. The chrome's title bar and its controls must already
// exist.
void TForm1::InitLogin() {
  parts_->accountWindow_ = std::make_unique<TForm1AccountWindow>(*this);
  parts_->account_ = std::make_unique<TAccountPanel>(*parts_->accountWindow_, *Panel_LogIn, *Chrome().Image_LogIn,
                                                     *Chrome().Panel_Top, *Work_Panel);
  // The title bar's account controls lie under those made after them by design: the
  // latency label beside "[退出]" takes the presses where the two meet.
  Account().VekButtonLogin->stackUnder(Chrome().VekImageButton_Close);
  // stackUnder works only between children of one parent, so these controls and PBCheat have to
  // stay in the same panel. The casts give the list one common element type.
  for (QWidget* control : {static_cast<QWidget*>(Account().Label_LogOut),
                           static_cast<QWidget*>(Account().PaintBoxLogInIcon)})
    control->stackUnder(Chrome().PBCheat);
}

}  // namespace vizu
