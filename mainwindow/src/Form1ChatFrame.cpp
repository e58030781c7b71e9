// The classroom host on the window, and the window's answers to it.
#include <QLineEdit>
#include <QListWidget>

#include "book/LessonSections.h"
#include "book/LessonState.h"
#include "book/PageGeometry.h"
#include "classlogic/Records.h"
#include "foundation/VekButton.h"
#include "mainwindow/AccountPanel.h"
#include "mainwindow/BookTable.h"
#include "mainwindow/ClassroomHost.h"
#include "mainwindow/BookLists.h"
#include "mainwindow/Form1.h"
#include "Form1Parts.h"
#include "mainwindow/LinkDispatcher.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/WindowChrome.h"
#include "mainwindow/PageLesson.h"
#include "mainwindow/QuizPage.h"
#include "mainwindow/WebPanels.h"
#include "mainwindow/ReadingModes.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"

namespace vizu {

// Lets the classroom act on the window without knowing the form: each request is forwarded to the
// chrome, account, book list, lesson or reading part that carries it out. The adapter keeps no
// state but the form reference, so answers such as ClassLessonDownloading are worked out from
// shared state at the moment of the call. InitClassroomHost builds the adapter and then the host,
// and dereferences the widgets it passes, so those must already exist.
struct TForm1::TClassroomWindow : IClassroomWindow {
  explicit TClassroomWindow(TForm1& form) : form_(form) {}
  void AddDebugLine(const std::string& line) override { form_.AddDebugLine(line); }
  void SetNavigationState(int state) override {
    // The state is stored before the repaints are asked for, because update() only schedules a
    // paint and the boxes draw later. The cast keeps the low eight bits, so values are expected
    // within 0 to 255.
    form_.Chrome().NavigationState = static_cast<uint8_t>(state);
    form_.Chrome().PaintBox_Left->update();
    form_.Chrome().PaintBox_Top->update();
  }
  void RaiseRoomPage() override { form_.RaiseRoomPage(); }
  void RepaintBars() override {
    form_.Chrome().PaintBox_Left->update();
    form_.Chrome().PaintBox_Top->update();
  }
  void AccountRequest(int Kind) override {
    // Kinds 4 and 5 open an account page; every other value, 0 included, falls through to the
    // log-in panel.
    if (Kind == 4) form_.Account().OpenAccountPage("MySpace");
    else if (Kind == 5) form_.Account().OpenAccountPage("EditProfile");
    else form_.Account().ShowLoginPanel(true);
  }
  // With the account kept in force, the log-in panel's button would log it out at the
  // first click and log in only at the second.
  void LogOutForLostService() override {
    if (form_.Account().AccountActive()) form_.Account().LogOutAccount();
  }
  void DispatchLinkAction(const std::string& link) override { form_.Links().DispatchLinkAction(link); }
  void PressModeTab1() override { form_.Lesson().VekButton_1_T->Click(); }
  void SetScrollHeight(TVekScrollbar& Scrollbar, int Height) override {
    form_.Chrome().SetScrollHeight(Scrollbar, Height);
  }
  void UpdateOpButtonsList() override { form_.UpdateOpButtonsList(); }
  void HideOverlays() override {
    form_.HideSidePanels();
    if (form_.Panel_Upload->isVisible()) form_.Panel_Upload->hide();
  }
  void RestartContinuousPlay() override { form_.Reading().RestartContinuousPlay(); }
  void AttachOperationPage() override { form_.AttachOperationPage(); }
  void PaintBox_Main_OpMouseDown(Qt::MouseButton Button, int X, int Y) override {
    form_.PageLesson().PaintBox_Main_OpMouseDown(Button, X, Y);
  }
  void LeaveLessonForClassBook() override {
    // An open lesson is left first, through the same handler as the list button, with no sender.
    // Raising Panel_Main puts it above its siblings, so a room page that was showing has to be
    // raised again afterwards.
    if (LessonIsOpen()) form_.Lesson().Vek_List_TClick(nullptr);
    form_.Panel_Main->raise();
    if (form_.IsRoomPageShown()) form_.RaiseRoomPage();
  }
  void FetchClassBookList(const std::string& url, const std::string& path) override {
    form_.Lists().StartListTransfer(url, path);
  }
  void HideLibraryPanels() override { form_.Lists().HideLibraryPanels(); }
  void FocusKeyEdit() override { form_.Edit1->setFocus(); }
  void EnterMode(int Flag) override { form_.EnterMode(Flag); }
  void ShowClassPageSection(int32_t Section) override {
    // The section is put in place before the zoom is applied again and the first mode button is
    // pressed. Panel_Record is hidden last, so it ends hidden whatever the click does to it.
    ShowLessonSection(Section);
    form_.PageLesson().Timer14.SetEnabled(false);
    SetPageZoom(StudyState().PageZoom);
    form_.Lesson().VekButton_1_T->Click();
    form_.Panel_Record->hide();
  }
  bool ClassLessonDownloading(int32_t LessonId) override {
    const TBookTableState& t = BookTableState();
    // Only the head of the queue counts as downloading; a lesson waiting further back gives false.
    // QueueCount may be 0 here, so the empty check is what guards the access to element 0.
    return t.QueueCount >= 0 && !t.DownloadQueue.empty() && t.DownloadQueue[0].LessonID == LessonId;
  }
  void DownloadClassLesson(const TBookState& book, const TLessonListRow* row) override {
    TDownloadQueueRecord record;
    record.LessonID = book.BookID;
    record.ListID = book.ListFileID;
    // The name is cut to 50 bytes and the base address below to 100; shorter strings pass whole.
    // The limits count bytes, not characters.
    record.FileName = book.BookFileName.substr(0, 50);
    record.BaseUrl = DownloadBaseUrl().substr(0, 100);
    record.NeedsUpdate = 1;
    record.Progress = -1;
    // Without a list row the size is not known here, and the record keeps its default FileSize.
    if (row) record.FileSize = row->FileSize;
    form_.Lists().DownloadBeforeQueue(record);
  }
  void HideDictionary() override { form_.Panel_Dict->hide(); }
  void ThinQuizPage(rtl::TStringList& lines) override { SelectQuizQuestions(lines); }

 private:
  TForm1& form_;
};

void TForm1::InitClassroomHost() {
  // The adapter comes first because the host is constructed with a reference to it. Both are owned
  // by parts_, so the adapter must not be replaced while the host is still in use.
  parts_->classroomWindow_ = std::make_unique<TClassroomWindow>(*this);
  parts_->classroom_ = std::make_unique<TClassroomHost>(
      TClassroomPlaces{*Work_Panel, *Chrome().PnlTool, *Chrome().PaintBox_Top, *Account().PaintBoxLogInIcon,
                       *Chrome().VekButton_Home, *Chrome().VekButton_Panel_Room, *Chrome().VekButton_Panel_Help,
                       *Chrome().VekButton_Panel_Pels},
      *parts_->classroomWindow_, Web());
}

}  // namespace vizu
