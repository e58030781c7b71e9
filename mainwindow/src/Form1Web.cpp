// The web panels on the window, and the window's answers to them.
#include "foundation/VekButton.h"
#include "foundation/WebBrowserWithUI.h"
#include "mainwindow/Classroom.h"
#include "mainwindow/ClassroomHost.h"
#include "mainwindow/AccountPanel.h"
#include "mainwindow/DictionaryPanel.h"
#include "mainwindow/HomeworkPanel.h"
#include "mainwindow/BookLists.h"
#include "mainwindow/Form1.h"
#include "Form1Parts.h"
#include "mainwindow/WindowChrome.h"
#include "mainwindow/WebPanels.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"

namespace vizu {

struct TForm1::TWebWindow : IWebWindow {
  // The web panels act on the window through this object. It keeps a plain reference, so the form
  // has to live longer.
  explicit TWebWindow(TForm1& form) : form_(form) {}
  void AddDebugLine(const std::string& line) override { form_.AddDebugLine(line); }
  void SetNavigationState(int state) override {
    // The state is cut to one byte: values from 0 to 255 are kept, while 300 would arrive as 44.
    // It is stored before the bars are repainted so that they draw the new state.
    form_.Chrome().NavigationState = static_cast<uint8_t>(state);
    RepaintBars();
  }
  void RepaintBars() override {
    form_.Chrome().PaintBox_Left->update();
    form_.Chrome().PaintBox_Top->update();
  }
  void StartPageEnded() override { form_.NoteStartPageEnded(); }
  void OvrinLogInNavigated(const std::string& Url) override { form_.Account().WebBrowser_OvrinLogInNavigateComplete2(Url); }
  void LogOutFromPage() override {
    // The account is logged out before the login panel is shown, so the panel comes up for a
    // learner who is already out.
    form_.Account().LogOutAccount();
    if (StudyState().DebugMode) form_.AddDebugLine("show_13");
    form_.Account().ShowLoginPanel(true);
  }
  void DispatchLinkAction(const std::string& link) override { form_.DispatchLinkAction(link); }
  void DispatchPendingLink() override { form_.DispatchPendingLink(); }
  std::string ErrorPageUrl() const override { return form_.ErrorPageUrl; }
  void ReportSiteGone() override {
    // The Tag is set before the timer starts, so it is in place by the first tick.
    form_.Timer12.Tag = 3;
    form_.Timer12.SetEnabled(true);
  }
  void ReconnectClassroom() override { form_.Classroom().Button_ReconnectClick(); }
  void OpenRoomPanel() override {
    // With the room panel available this clicks its tab as the learner would, and so runs the same
    // handler. Without it there is no place to show the room, and the classroom frame is told to
    // leave it.
    if (form_.Classroom().RoomPanelAvailable) form_.Chrome().VekButton_Panel_Room->Click();
    else ClassroomFrame().ExitRoom();
  }
  bool OpenLocalBook(const std::string& fileName) override { return form_.Lists().OpenLocalBook(fileName); }
  void CloseCurBok() override { form_.CloseCurBok(); }
  bool CloseHomeworkIfOpen() override { return form_.Homework().CloseHomeworkIfOpen(); }
  void EnterMode(int Flag) override { form_.EnterMode(Flag); }
  void MakeLessonPanelAvailable() override { form_.Chrome().LessonPanelAvailable = true; }
  // Serial is passed on by reference, so a value the book lists write to it reaches the web
  // panels. Done is moved along and must not be used here afterwards.
  TDownloadHttpThread* StartReplacingTransfer(const std::string& Url, const std::string& Target, uint64_t& Serial,
                                              std::function<void(THttpThread*)> Done) override {
    return form_.Lists().StartReplacingTransfer(Url, Target, Serial, std::move(Done));
  }

 private:
  TForm1& form_;
};

// The order matters: the window object is made first because the panels' constructor dereferences
// it. The account panel and the window chrome must also exist, since their widgets are handed over
// here.
void TForm1::InitWebPanels() {
  parts_->webWindow_ = std::make_unique<TWebWindow>(*this);
  parts_->web_ = std::make_unique<TWebPanels>(
      TWebPlaces{*Work_Panel, *Panel_Home, *Panel_Main, *Panel_Lessons, *Panel_Maker, *Panel_LogIn, *Panel_Dict,
                 *Account().Panel_Login_Ovrin, *Chrome().PaintBox_Top, *Chrome().PaintBox_Dict_T,
                 *Chrome().PaintBox_BookList_Top, *Chrome().VekButton_Home, *Chrome().VekButton_Panel_Book,
                 *Chrome().VekButton_Panel_Class, *Chrome().VekButton_Panel_Lesson},
      *parts_->webWindow_);
  // Comes last because Web() has a browser to give only once web_ is made.
  Dictionary().LinkedPage = Web().WebBrowser_Dict_UI;
}

}  // namespace vizu
