// The window sizes itself: the design size where the screen allows, the desktop's
// work area on small screens and in full screen, the log-in panel's size while that
// panel is up.
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <algorithm>
#include <functional>

#include "foundation/UiText.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "mainwindow/Classroom.h"
#include "mainwindow/Form1.h"
#include "mainwindow/OperationBar.h"
#include "mainwindow/ScoreOverlay.h"
#include "Form1Parts.h"
#include "mainwindow/WindowChrome.h"
#include "mainwindow/WebPanels.h"
#include "mainwindow/Shell.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"

namespace vizu {

namespace {

class TQtScreenInfo : public IScreenInfo {
 public:
  QRect Screen() override {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, TForm1::kDesignWidth, TForm1::kDesignHeight);
  }
  QRect WorkArea() override {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : Screen();
  }
};

// Centred on the screen, a little above the middle as the desktop's task bar sits below,
// and kept on the work area: a panel at the top of the screen, or a screen hardly taller
// than the window, would otherwise take its title bar.
QPoint CentredOnScreen(const QRect& screen, const QRect& workArea, const QSize& size) {
  return OnWorkArea(workArea, QPoint(screen.left() + (screen.width() - size.width()) / 2,
                                     screen.top() + (screen.height() - (size.height() + 30)) / 2), size);
}

}  // namespace

QRect BesideWindow(const QRect& area, const QRect& window, const QSize& wanted) {
  const auto along = [](int at, int low, int high, int size) { return std::clamp(at, low, std::max(low, high + 1 - size)); };
  struct TSide {
    QRect room;
    std::function<QPoint(const QSize&)> place;
  };
  const TSide sides[] = {
      {QRect(QPoint(area.left(), window.bottom() + 1), area.bottomRight()),
       [&](const QSize& s) { return QPoint(along(window.left(), area.left(), area.right(), s.width()), window.bottom() + 1); }},
      {QRect(QPoint(window.right() + 1, area.top()), area.bottomRight()),
       [&](const QSize& s) { return QPoint(window.right() + 1, along(window.top(), area.top(), area.bottom(), s.height())); }},
      {QRect(area.topLeft(), QPoint(window.left() - 1, area.bottom())),
       [&](const QSize& s) { return QPoint(window.left() - s.width(), along(window.top(), area.top(), area.bottom(), s.height())); }},
      {QRect(area.topLeft(), QPoint(area.right(), window.top() - 1)),
       [&](const QSize& s) { return QPoint(along(window.left(), area.left(), area.right(), s.width()), window.top() - s.height()); }},
  };
  QRect best;
  for (const TSide& side : sides) {
    if (side.room.width() <= 0 || side.room.height() <= 0) continue;
    const QSize size = wanted.boundedTo(side.room.size());
    const QRect placed(side.place(size), size);
    if (size == wanted) return placed;
    if (int64_t{size.width()} * size.height() > int64_t{best.width()} * best.height()) best = placed;
  }
  if (best.isValid()) return best;
  return QRect(QPoint(area.left(), area.bottom() + 1 - wanted.height()), wanted);
}

QPoint OnWorkArea(const QRect& workArea, const QPoint& at, const QSize& size) {
  // Where the window is larger than the area, its top-left corner shows: the title bar.
  const auto along = [](int at, int low, int room, int size) { return std::max(low, std::min(at, low + room - size)); };
  return {along(at.x(), workArea.left(), workArea.width(), size.width()),
          along(at.y(), workArea.top(), workArea.height(), size.height())};
}

bool DesignSizeFits(const QRect& screen, const QRect& workArea) {
  return screen.width() > TForm1::kDesignWidth && workArea.width() >= TForm1::kDesignWidth &&
         workArea.height() >= TForm1::kDesignHeight;
}

IScreenInfo& IScreenInfo::Default() {
  static TQtScreenInfo qtScreen;
  return qtScreen;
}

void TForm1::LayoutWorkArea() {
  TWindowChrome& chrome = Chrome();
  QSize size(kDesignWidth, kDesignHeight);
  // A screen too narrow or too low for the design size, or a desktop whose panels leave
  // less than it, gets the work area: the window never reaches under a panel or off the
  // screen.
  if (!DesignSizeFits(ScreenInfo().Screen(), ScreenInfo().WorkArea()) || chrome.Maximised) {
    size = ScreenInfo().WorkArea().size();
    chrome.Maximised = true;
  }
  Work_Panel->move(0, 0);
  if (Work_Panel->size() == size) return;
  const int previousWidth = Work_Panel->width();
  Work_Panel->resize(size);
  const int w = size.width(), h = size.height(), pageHeight = h - kTitleBarHeight;
  ClassroomFrame().SetDockWidth(w <= 1000 ? 135 : 210);  // a narrow screen keeps the page room

  // The bars and the panes follow the work area, as they are aligned to its edges.
  chrome.Panel_Top->resize(w, kTitleBarHeight);
  chrome.PaintBox_Top->resize(w, kTitleBarHeight);
  chrome.Left_Panel->resize(kNavigationBarWidth, pageHeight);
  chrome.PaintBox_Left->resize(kNavigationBarWidth, pageHeight);
  // The web panels fill what the navigation bar leaves, as the start page does.
  for (QWidget* pane : {Panel_Home, Panel_Maker})
    if (pane) pane->resize(w - kNavigationBarWidth, pageHeight);
  if (parts_->web_)
    for (QWidget* pane : {Web().Panel_Book, Web().Panel_Class, Web().Panel_Help, Web().Panel_Pels})
      pane->resize(w - kNavigationBarWidth, pageHeight);
  if (parts_->maker_) FitMakerScrollBar();
  chrome.PaintBox_Class_Top->resize(w - kNavigationBarWidth, chrome.PaintBox_Class_Top->height());
  chrome.PaintBox_Class_Bottom->setGeometry(0, pageHeight - chrome.PaintBox_Class_Bottom->height(),
                                            w - kNavigationBarWidth, chrome.PaintBox_Class_Bottom->height());
  // The lesson pages keep a column as wide as the navigation bar free on the right, for
  // the text-size buttons, and so stay centred between the two.
  Panel_Main->resize(w - 2 * kNavigationBarWidth, pageHeight);

  Panel_Main->move((w - Panel_Main->width()) / 2, Panel_Main->y());
  if (chrome.NavigationState == 4)
    chrome.PnlTool->setGeometry(Web().Panel_Class->geometry());
  else
    chrome.PnlTool->setGeometry(Panel_Main->x(), chrome.PnlTool->y(), Panel_Main->width(), chrome.PnlTool->height());
  Panel_BookList->move(211, 139);
  Work_Panel->show();
  Panel_Dict->move(2000, 2000);
  Panel_Upload->move((w - Panel_Upload->width()) / 2, (h - Panel_Upload->height()) / 2);
  // The title bar's account controls keep their distance from its right end.
  for (QWidget* control : {static_cast<QWidget*>(chrome.PbUserName),
                           static_cast<QWidget*>(chrome.PaintBox_Head_Buttons), static_cast<QWidget*>(Edit_Search)})
    control->move(control->x() + w - previousWidth, control->y());
  OpBar().LayoutStudyPanes();

  // The bars place their controls as they paint: laid out here, with the window, the
  // first paint at the new size finds them in place, and no picture of a bar with its
  // controls still missing from the grown part reaches the screen.
  chrome.PaintBox_TopPaint();
  chrome.PaintBox_LeftPaint();
  chrome.PaintBox_Left->update();
  chrome.PbUserName->update();
}

void TForm1::ShowDebugMemo() {
  // The debug lines have a window of their own beside the main window: over it, they
  // would hide and take the presses of whatever page lies beneath.
  if (!Memo1->isVisible())
    Memo1->setGeometry(BesideWindow(ScreenInfo().WorkArea(), frameGeometry(), QSize(kDebugMemoWidth, kDebugMemoHeight)));
  Memo1->show();
  Memo1->raise();
}

void TForm1::ScreenResize() {
  TWindowChrome& chrome = Chrome();
  if (TimerResizeWindow.Tag == 1) return;
  TimerResizeWindow.Tag = 1;
  Score().HideScorePanel();
  LayoutWorkArea();
  // While it is up the log-in panel is the whole window, as large as its picture: taken
  // anew each time, as a school's own picture may have replaced the first.
  const vcl::TPicture& login = chrome.Image_LogIn->Picture();
  Panel_LogIn->move(0, 0);
  if (!login.Empty()) Panel_LogIn->resize(login.Width(), login.Height());

  const QRect screen = ScreenInfo().Screen(), workArea = ScreenInfo().WorkArea();
  if (Panel_LogIn->isVisibleTo(this)) {
    // No opaque-paint promise: the panel paints nothing itself (its ground is a child
    // picture), and with the promise the frame drawn before the window shrank to the
    // panel stayed on the screen over the panel's top.
    Panel_LogIn->raise();
    resize(Panel_LogIn->size());
    move(CentredOnScreen(screen, workArea, size()));
  } else {
    resize(Work_Panel->size());
    if (chrome.Maximised)
      move(workArea.topLeft());
    else if (chrome.Centred)
      move(CentredOnScreen(screen, workArea, size()));
    else
      move(OnWorkArea(workArea, QPoint(chrome.SavedLeft, chrome.SavedTop), size()));
  }
  TimerResizeWindow.Tag = 0;
  FitPageZoom();
  OpBar().SetTextSize(StudyState().PageZoom);
}

}  // namespace vizu
