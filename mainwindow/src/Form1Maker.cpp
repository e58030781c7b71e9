// The courseware maker panel: the maker's frame fills Panel_Maker, and the window
// answers the maker through the authoring host it installs (produced books open as
// a lesson, tutorial hints, staff lines in the memo).
#include <QVBoxLayout>

#include "authoring/AuthoringHost.h"
#include "authoring_ui/MakerFrame.h"
#include "book/BookListFile.h"
#include "foundation/VekButton.h"
#include "foundation/WebBrowserWithUI.h"
#include "mainwindow/Classroom.h"
#include "mainwindow/Form1.h"

namespace vizu {

namespace {

class TForm1AuthoringHost : public IAuthoringHost {
 public:
  explicit TForm1AuthoringHost(TForm1& form) : form_(form), previous_(rtl::TInstalled<IAuthoringHost>::Install(this)) {}
  ~TForm1AuthoringHost() override { rtl::TInstalled<IAuthoringHost>::Install(previous_); }
  void MakerNotify(int kind, const std::string& text) override { form_.OpenMakerPackage(kind, text); }
  void AddMemoLine(const std::string& line) override { form_.AddDebugLine(line); }
  void MakerPublishClick(const std::function<void()>&) override { form_.Frame_MivoMaker1UpHandButtonClick(); }

 private:
  TForm1& form_;
  IAuthoringHost* previous_;
};

}  // namespace

void TForm1::InitMaker() {
  makerHost_ = std::make_shared<TForm1AuthoringHost>(*this);
  auto* layout = new QVBoxLayout(Panel_Maker);
  layout->setContentsMargins(0, 0, 0, 0);
  Frame_MivoMaker1 = new TFrame_MivoMaker(Panel_Maker);
  layout->addWidget(Frame_MivoMaker1);
  // The page shows once the maker is entered; entering it with the page hidden
  // starts a new courseware.
  Frame_MivoMaker1->PaintBox_Maker->hide();
  VekButton_Panel_Maker->OnClick = [this](QObject*) { VekButton_Panel_MakerClick(); };
}

void TForm1::NewCourseware() { Frame_MivoMaker1->NewCourseware(); }

void TForm1::FitMakerScrollBar() { SetScrollHeight(*Frame_MivoMaker1->ScrollBar_Maker, Panel_Maker->height()); }

void TForm1::VekButton_Panel_MakerClick() {
  Vek_List_TClick(nullptr);  // the open lesson is left first
  VekButton_Exit_LessonClick();
  if (Frame_MivoMaker1->PaintBox_Maker->isHidden()) NewCourseware();
  FitMakerScrollBar();
  Panel_Maker->show();
  Panel_Maker->raise();
  NavigationState = 5;  // the left bar lights the maker
  IClassroomFrame& frame = ClassroomFrame();
  frame.SetNavigationState(NavigationState);
  // The classroom's tool panel docks at the left as beside the other main panels; the
  // maker is no room page, so it stays hidden until one is.
  const int dockWidth = frame.DockWidth();
  PnlTool->setGeometry(Left_Panel->x() + Left_Panel->width(), Left_Panel->y(), dockWidth, Left_Panel->height());
  PnlTool->setVisible(IsRoomPageShown());
  frame.SetFrameWidth(dockWidth);
  frame.SetRightStripWidth(3);
  Panel_Lessons->raise();
  PaintBox_Left->update();
  PaintBox_Top->update();
  frame.ArrangeUserPanels();
  Frame_MivoMaker1->ShowMaker();
}

void TForm1::Frame_MivoMaker1UpHandButtonClick() {
  Frame_MivoMaker1->UpHandButtonClick();
  if (Frame_MivoMaker1->UpHandTag == 1) {
    Frame_MivoMaker1->UpHandTag = 0;
    // The staff member sees the published courseware in the account's list.
    VekButton_Panel_Book->Click();
    if (!WebBrowserIsBusy(*WebBrowser_Book_UI))
      NavigateBrowser(WebBrowser_Book_UI, BookListState().UserServiceRootUrl + "/Account/Courseware/Courseware/", true);
  }
  Frame_MivoMaker1->UpHandTag = 0;
}

}  // namespace vizu
