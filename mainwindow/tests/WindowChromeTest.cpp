// The chrome on a window of its own, with no main window about: whatever it needs of the
// window it asks through IChromeWindow, and here a stand-in window answers and notes it.
#include <QCoreApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/AppGlobals.h"
#include "foundation/VekButton.h"
#include "mainwindow/Form1.h"
#include "mainwindow/MakeControl.h"
#include "mainwindow/WindowChrome.h"
#include "net/Cookies.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "study/StudyState.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "vcl/QtText.h"

using namespace vizu;

namespace {

class TStandInWindow : public IChromeWindow {
 public:
  explicit TStandInWindow(QWidget& form)
      : splash(Make<vcl::TGraphicControl>(&form, "Panel1", 0, 0, 1024, 726)),
        picture(Make<vcl::TImage>(splash, "Image_Head", 0, 0, 1024, 726)) {
    splash->hide();
  }
  std::vector<std::string> Calls;
  TRoom Room_;
  vcl::TGraphicControl* splash;
  vcl::TImage* picture;
  QWidget icon;

  bool Asked(const std::string& call) const { return std::find(Calls.begin(), Calls.end(), call) != Calls.end(); }

  void PlaceAccountOnTitleBar(int barWidth, int barHeight) override {
    Calls.push_back("account " + std::to_string(barWidth) + "x" + std::to_string(barHeight));
  }
  const QWidget& LogInIcon() override { return icon; }
  TRoom Room() override { return Room_; }
  void MakerLeftFront() override { Calls.push_back("maker out"); }
  std::array<TVekButton*, 2> StaffNavigationButtons() override { return {}; }
  void ShowHelpPages(bool help, bool partner) override {
    Calls.push_back(std::string("help ") + (help ? "1" : "0") + (partner ? "1" : "0"));
  }
  void BookListHeaderPainted(vcl::TCanvas&, int width) override { Calls.push_back("header " + std::to_string(width)); }
  void LayoutStudyPanes() override {}
  void ScreenResize() override { Calls.push_back("resize"); }
  vcl::TGraphicControl& SplashPanel() override { return *splash; }
  vcl::TImage& SplashPicture() override { return *picture; }
  void DisplayHint() override { Calls.push_back("hint"); }
};

class WindowChrome : public ::testing::Test {
 protected:
  WindowChrome() {
    program.AppRootPath = folder.Path() + "/";
    rtl::ForceDirectories(program.AppRootPath + "temp");
    net::SetCookieFilePath(program.AppRootPath + "cookies.txt");
    form.setWindowFlag(Qt::FramelessWindowHint);
    form.resize(1024, 726);
    auto* work = Make<QWidget>(&form, "Work_Panel", 0, 0, 1024, 726);
    auto* main = Make<QWidget>(work, "Panel_Main", 61, 60, 902, 666);
    auto* right = Make<QWidget>(main, "Panel_Right", 892, 0, 10, 666);
    auto* home = Make<QWidget>(work, "Panel_Home", 61, 60, 963, 666);
    auto* operation = Make<QWidget>(main, "Panel_Operation", 205, 0, 697, 666);
    auto* bookList = Make<QWidget>(work, "Panel_BookList", 211, 139, 740, 520);
    auto* bookListBottom = Make<QWidget>(bookList, "Panel_BookList_Bottom", 0, 430, 740, 90);
    auto* dict = Make<QWidget>(work, "Panel_Dict", 2000, 2000, 300, 400);
    window = std::make_unique<TStandInWindow>(form);
    chrome = std::make_unique<TWindowChrome>(*window, form, *work);
    chrome->MakeMainFrame(*right, *work, 61, 60, 902);
    chrome->MakeBookListFrames(*bookList, *bookListBottom);
    chrome->MakeVersionLabel(*bookListBottom);
    chrome->MakeFrames({bookList, home, operation, dict}, 963, 697, 666);
    chrome->Init();
  }
  ~WindowChrome() override {
    chrome.reset();
    services.Drain();
    net::SetCookieFilePath("");
  }

  // The learner's click at the middle of a control: it goes to whatever the window has
  // there, so a covered or hidden control never gets it.
  void ClickAtMiddleOf(QWidget* control) {
    const QPoint at = control->mapTo(&form, control->rect().center());
    QWidget* under = form.childAt(at);
    ASSERT_EQ(under, control) << "the click at the middle of " << control->objectName().toStdString()
                              << " meets " << (under ? under->objectName().toStdString() : "nothing");
    const QPointF local(under->mapFrom(&form, at));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, local, under->mapToGlobal(local), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(under, &event);
    }
  }

  struct TQtApplication {
    TQtApplication() { vcl::Application().Initialize(); }
  } application;
  standin::TTempFolder folder;
  rtl::TInstalledCopy<TProgramState> program;
  rtl::TInstalledCopy<TStudyState> study;
  rtl::TManualServices services;
  QWidget form;
  std::unique_ptr<TStandInWindow> window;
  std::unique_ptr<TWindowChrome> chrome;
};

TEST_F(WindowChrome, RunsOnAWindowOfItsOwnAskingItOnlyThroughItsInterface) {
  ASSERT_EQ(Form1, nullptr);
  // Shown on a first start without the sound's player: no splash to wait for, so closing
  // is allowed at once and the guide is asked for the first step.
  form.show();
  EXPECT_TRUE(chrome->Vek_Exit_M->Enabled());
  EXPECT_TRUE(window->Asked("hint"));
  EXPECT_TRUE(chrome->Timer9.Enabled());

  // Drawn, the title bar places the account on itself and the book list's header has
  // the window paint what lies on it.
  form.grab();
  EXPECT_TRUE(window->Asked("account 1024x60"));
  EXPECT_TRUE(window->Asked("header 740"));

  // The learner's click on the full-screen button: the window is asked to size itself
  // for the screen, and the button now offers the way back.
  ClickAtMiddleOf(chrome->VekButtonFull);
  EXPECT_TRUE(chrome->Maximised);
  EXPECT_EQ(vcl::FromQString(chrome->VekButtonFull->toolTip()), rtl::Gbk("还原"));
  EXPECT_EQ(std::count(window->Calls.begin(), window->Calls.end(), "resize"), 1);

  // The help page in front: its own button goes off, the maker and the partner page go.
  window->Calls.clear();
  chrome->NavigationState = 6;
  chrome->PaintBox_LeftPaint();
  EXPECT_EQ(window->Calls, (std::vector<std::string>{"maker out", "help 10"}));
  EXPECT_FALSE(chrome->VekButton_Panel_Help->Enabled());
  EXPECT_TRUE(chrome->VekButton_Home->Enabled());
  EXPECT_FALSE(chrome->VekButton_Panel_Room->isVisibleTo(&form));
  // The room's button comes with a room to go to.
  window->Room_.PanelAvailable = true;
  chrome->PaintBox_LeftPaint();
  EXPECT_TRUE(chrome->VekButton_Panel_Room->isVisibleTo(&form));
}

}  // namespace
