// The way to the courseware maker's panel and the window's answers to the maker.
#include <QLabel>

#include "authoring_ui/MakerFrame.h"
#include "book/BookListFile.h"
#include "foundation/AppGlobals.h"
#include "foundation/VekButton.h"
#include "foundation/WebBrowserWithUI.h"
#include "mainwindow/BookLists.h"
#include "mainwindow/Classroom.h"
#include "mainwindow/Form1.h"
#include "Form1Parts.h"
#include "mainwindow/WindowChrome.h"
#include "mainwindow/HintPanel.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/MakerPanel.h"
#include "mainwindow/WebPanels.h"
#include "rtl/Paths.h"
#include "study/StudyState.h"

namespace vizu {

namespace {

class TForm1MakerWindow : public IMakerWindow {
 public:
  explicit TForm1MakerWindow(TForm1& form) : form_(form) {}
  // A hint kind above 12 shows the guide; kind 1 is a made book, joined to the lists and opened.
  void OpenMakerPackage(int Kind, const std::string& FileName) override {
    if (Kind > 12) {
      StudyState().HintKind = static_cast<int16_t>(Kind);
      form_.DisplayHint();
      return;
    }
    if (Kind != 1 || !rtl::FileExists(FileName)) return;
    TBookLists& lists = form_.Lists();
    const std::string target = lists.FreeWorkingName(ProgramState().DataRoot() + "Temp/" + rtl::ExtractFileName(FileName));
    if (!lists.ConvertBookToPcm(FileName, target) || !lists.JoinBookFile(target)) return;
    lists.Label_BookListCaption->setText(QStringLiteral("Loading... "));
    lists.EnterLastLesson();
  }
  void AddDebugLine(const std::string& line) override { form_.AddDebugLine(line); }
  void ShowPublishedCourseware() override {
    form_.Chrome().VekButton_Panel_Book->Click();
    TWebPanels& web = form_.Web();
    if (!WebBrowserIsBusy(*web.WebBrowser_Book_UI))
      web.NavigateBrowser(web.WebBrowser_Book_UI, BookListState().UserServiceRootUrl + "/Account/Courseware/Courseware/",
                          true);
  }

 private:
  TForm1& form_;
};

}  // namespace

void TForm1::InitMaker() {
  parts_->makerWindow_ = std::make_unique<TForm1MakerWindow>(*this);
  parts_->maker_ = std::make_unique<TMakerPanel>(*Panel_Maker, *parts_->makerWindow_);
  Hint().Maker = Maker().Frame_MivoMaker1;
  Chrome().VekButton_Panel_Maker->OnClick = [this](QObject*) { VekButton_Panel_MakerClick(); };
}

void TForm1::FitMakerScrollBar() {
  Chrome().SetScrollHeight(*Maker().Frame_MivoMaker1->ScrollBar_Maker, Panel_Maker->height());
}

void TForm1::VekButton_Panel_MakerClick() {
  TWindowChrome& chrome = Chrome();
  Lesson().Vek_List_TClick(nullptr);  // the open lesson is left first
  VekButton_Exit_LessonClick();
  if (Maker().Frame_MivoMaker1->PaintBox_Maker->isHidden()) Maker().NewCourseware();
  FitMakerScrollBar();
  Panel_Maker->show();
  Panel_Maker->raise();
  chrome.NavigationState = 5;  // the left bar lights the maker
  IClassroomFrame& frame = ClassroomFrame();
  frame.SetNavigationState(chrome.NavigationState);
  // The classroom's tool panel docks at the left as beside the other main panels; the
  // maker is no room page, so it stays hidden until one is.
  const int dockWidth = frame.DockWidth();
  chrome.PnlTool->setGeometry(chrome.Left_Panel->x() + chrome.Left_Panel->width(), chrome.Left_Panel->y(), dockWidth,
                              chrome.Left_Panel->height());
  chrome.PnlTool->setVisible(IsRoomPageShown());
  frame.SetFrameWidth(dockWidth);
  frame.SetRightStripWidth(3);
  Panel_Lessons->raise();
  chrome.PaintBox_Left->update();
  chrome.PaintBox_Top->update();
  frame.ArrangeUserPanels();
  Maker().Frame_MivoMaker1->ShowMaker();
}

}  // namespace vizu
