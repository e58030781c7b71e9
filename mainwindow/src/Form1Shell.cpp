// The window's answers to its chrome, which it makes first on the work area.
#include <QTableWidget>

#include "mainwindow/AccountPanel.h"
#include "mainwindow/BookLists.h"
#include "mainwindow/ClassroomHost.h"
#include "mainwindow/Form1.h"
#include "mainwindow/HintPanel.h"
#include "mainwindow/OperationBar.h"
#include "mainwindow/StaffTools.h"
#include "mainwindow/WebPanels.h"
#include "mainwindow/WindowChrome.h"
#include "vcl/Controls.h"

#include "Form1Parts.h"

namespace vizu {

// Makes the window's chrome and answers what the chrome asks of the other parts. The adapter
// fetches sizes, buttons and room details from their owners at each call, and where the classroom
// or the web panels are not made yet it gives an empty answer or does nothing. The check here
// keeps the form's title bar height and navigation bar width equal to the chrome's, because the
// form hands its own to the operation bar; changing only one of a pair stops the build.
static_assert(TForm1::kTitleBarHeight == TWindowChrome::kTitleBarHeight &&
              TForm1::kNavigationBarWidth == TWindowChrome::kNavigationBarWidth);

struct TForm1::TChromeWindow : IChromeWindow {
  explicit TChromeWindow(TForm1& form) : form_(form) {}
  void PlaceAccountOnTitleBar(int barWidth, int barHeight) override {
    form_.Account().PlaceOnTitleBar(barWidth, barHeight);
  }
  const QWidget& LogInIcon() override { return *form_.Account().PaintBoxLogInIcon; }
  TRoom Room() override {
    // Until the classroom is made the chrome gets a default TRoom.
    if (!form_.parts_->classroom_) return {};
    const TClassroomHost& room = form_.Classroom();
    return {room.RoomName, room.RoomId, room.ClassroomLatency, room.ReconnectFrame, room.RoomPanelAvailable};
  }
  void MakerLeftFront() override {
    form_.Hint().Panel_HintIcon->hide();
    if (form_.Panel_Maker) form_.Panel_Maker->hide();
  }
  std::array<TVekButton*, 2> StaffNavigationButtons() override {
    return {form_.Staff().Buttonde, form_.Staff().Buttonder};
  }
  // Each panel is shown or hidden by its own flag. Before the web panels exist the request is
  // dropped and not kept for later.
  void ShowHelpPages(bool help, bool partner) override {
    if (!form_.parts_->web_) return;
    form_.Web().Panel_Help->setVisible(help);
    form_.Web().Panel_Pels->setVisible(partner);
  }
  void BookListHeaderPainted(vcl::TCanvas& canvas, int width) override {
    form_.Web().PaintBookPathLinks(canvas);
    // The lesson table under the header: its track follows its height.
    form_.Lists().FitBookTable(width);
    // Read after FitBookTable, so the scroll bar gets the height of the fitted table.
    form_.Chrome().SetScrollHeight(*form_.Lists().VekScrollbar1, form_.Lists().DrawGrid_BookList->height());
  }
  void LayoutStudyPanes() override { form_.OpBar().LayoutStudyPanes(); }
  void ScreenResize() override { form_.ScreenResize(); }
  vcl::TGraphicControl& SplashPanel() override { return *form_.Panel1; }
  vcl::TImage& SplashPicture() override { return *form_.Image_Head; }
  void DisplayHint() override { form_.DisplayHint(); }

 private:
  TForm1& form_;
};

// The adapter needs nothing but the form, so this can run ahead of the other parts.
void TForm1::MakeChrome() {
  parts_->chromeWindow_ = std::make_unique<TChromeWindow>(*this);
  parts_->chrome_ = std::make_unique<TWindowChrome>(*parts_->chromeWindow_, *this, *Work_Panel);
}

// At link time this definition takes the place of the weak, empty one in Form1Pending.cpp. The
// hint panel must be made before it is called.
void TForm1::DisplayHint() { Hint().DisplayHint(); }

}  // namespace vizu
