// The room's panels beside the frame: the other users' pop-up drawn from the frame's
// items, and the help and partner pages.
#include <QWidget>
#include <algorithm>

#include "book/ClientSettings.h"
#include "foundation/VekButton.h"
#include "foundation/WebBrowserWithUI.h"
#include "mainwindow/Classroom.h"
#include "mainwindow/ClassroomHost.h"
#include "mainwindow/WebPanels.h"
#include "vcl/Controls.h"

namespace vizu {

namespace {

const vcl::TColor kPopOrange = vcl::RGB(255, 102, 0);
const vcl::TColor kPopGrey = vcl::RGB(155, 160, 164);
constexpr int kPopFontSize = 10;
constexpr int kPopInset = 10;  // the pop-up keeps this far inside the work area
// The width used when the widest item measures under 100 pixels.
constexpr int kPopMinWidth = 120;

// Measuring in ShowOtherUserPop and drawing in the paint handler both take their font here, so the
// measured width holds for the drawn text; callers differ in colour alone.
vcl::TFont PopFont(vcl::TColor color) {
  vcl::TFont font{"SimSun", -13, color, vcl::GB2312_CHARSET};
  font.SetSize(kPopFontSize);
  return font;
}

}  // namespace

// Must run before ShowOtherUserPop, which uses both controls without a check. The panel is a child
// of the work area and the paint box a child of the panel, so Qt deletes them with their parents.
// The handlers capture this, so the host has to be alive whenever one fires.
void TClassroomHost::InitOtherUserPop() {
  Panel_OtherUserPop = new QWidget(&places_.Work_Panel);
  Panel_OtherUserPop->setObjectName(QStringLiteral("Panel_OtherUserPop"));
  Panel_OtherUserPop->hide();
  VekPaintBox_OtherUserPop = new vcl::TPaintBox(Panel_OtherUserPop);
  VekPaintBox_OtherUserPop->setObjectName(QStringLiteral("VekPaintBox_OtherUserPop"));
  // Tag carries the pop-up's state: 0 or less means closed and mouse moves are ignored, 1 means
  // open with no row lit, and row + 2 means that row is under the mouse.
  VekPaintBox_OtherUserPop->Tag = -1;
  // Without tracking, Qt reports moves only while a button is held, and rows would not light up on
  // hover.
  VekPaintBox_OtherUserPop->setMouseTracking(true);
  VekPaintBox_OtherUserPop->OnPaint = [this](QObject*) { VekPaintBox_OtherUserPopPaint(); };
  VekPaintBox_OtherUserPop->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int, int y) {
    VekPaintBox_OtherUserPopMouseMove(y);
  };
  VekPaintBox_OtherUserPop->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int y) {
    VekPaintBox_OtherUserPopMouseDown(y);
  };
  VekPaintBox_OtherUserPop->OnMouseLeave = [this](QObject*) { VekPaintBox_OtherUserPopMouseLeave(); };

  places_.VekButton_Panel_Help.OnClick = [this](QObject*) { VekButton_Panel_HelpClick(); };
  places_.VekButton_Panel_Pels.OnClick = [this](QObject*) { VekButton_Panel_PelsClick(); };
}

// ---- the other users' pop-up ----

void TClassroomHost::ShowOtherUserPop() {
  IClassroomFrame& frame = ClassroomFrame();
  const std::vector<std::string> items = frame.OtherUsersItems();
  if (items.empty()) {
    Panel_OtherUserPop->hide();
    return;
  }
  vcl::TCanvas& canvas = VekPaintBox_OtherUserPop->Canvas();
  canvas.Font = PopFont(kPopGrey);
  std::string widest;
  int width = 0;
  for (const std::string& item : items)
    if (const int w = canvas.TextWidth(item); w > width) {
      width = w;
      widest = item;
    }
  // Text starts 8 pixels in, so the 20 added leave 12 on the right. A widest item of 130 gives
  // 150, while 99 gives the minimum of 120.
  width = width >= 100 ? width + 20 : kPopMinWidth;
  window_.AddDebugLine(std::to_string(width) + ", " + widest);

  const int height = static_cast<int>(items.size()) * kOtherUserPopRowHeight;
  const QWidget& Work_Panel = places_.Work_Panel;
  QPoint at = Work_Panel.mapFromGlobal(frame.OtherUsersPopPoint());
  // Too far right, the pop-up slides left: in a work area 800 wide, a 150 wide pop-up at x 700
  // would end at 850, past 790, and moves to 640. Too low, it flips instead, so that its bottom
  // edge lies on the point.
  if (at.x() + width > Work_Panel.width() - kPopInset) at.setX(Work_Panel.width() - kPopInset - width);
  if (at.y() + height > Work_Panel.height() - kPopInset) at.setY(at.y() - height);
  Panel_OtherUserPop->setGeometry(at.x(), at.y(), width, height);
  VekPaintBox_OtherUserPop->setGeometry(Panel_OtherUserPop->rect());
  Panel_OtherUserPop->show();
  Panel_OtherUserPop->raise();
  // Opens the state for mouse moves, with no row lit until the first one arrives.
  VekPaintBox_OtherUserPop->Tag = 1;
  VekPaintBox_OtherUserPop->update();
}

// Reads the items afresh on each paint, so a list that has become empty closes the pop-up here.
void TClassroomHost::VekPaintBox_OtherUserPopPaint() {
  const std::vector<std::string> items = ClassroomFrame().OtherUsersItems();
  vcl::TPaintBox& box = *VekPaintBox_OtherUserPop;
  const int w = box.width(), h = box.height();
  if (w <= 1 || items.empty()) {
    Panel_OtherUserPop->hide();
    return;
  }
  vcl::TCanvas& canvas = box.Canvas();
  const intptr_t tag = box.Tag;
  const int rows = static_cast<int>(items.size());
  canvas.Brush.Color = vcl::RGB(51, 51, 51);
  canvas.FillRect(vcl::Rect(0, 0, w, h));
  // Tag - 2 is the row under the mouse. It is checked against the present row count before
  // indexing, and a "-" separator is not lit. With Tag 3 the bar runs from one row height to two,
  // which is row 1.
  if (tag > 1 && tag - 2 < rows && items[static_cast<size_t>(tag - 2)] != "-") {
    canvas.Brush.Color = kPopOrange;
    const int row = static_cast<int>(tag);
    canvas.FillRect(vcl::Rect(0, row * kOtherUserPopRowHeight - 2 * kOtherUserPopRowHeight, w,
                              row * kOtherUserPopRowHeight - kOtherUserPopRowHeight));
  }
  for (int i = 0; i < rows; ++i) {
    const std::string& item = items[static_cast<size_t>(i)];
    if (item == "-") {
      canvas.Pen.Color = kPopOrange;
      canvas.MoveTo(8, i * kOtherUserPopRowHeight + 14);
      canvas.LineTo(w - 8, i * kOtherUserPopRowHeight + 14);
      continue;
    }
    // A clear brush lets the text sit on the grey or orange already painted; solid is restored
    // afterwards for the fills and the frame.
    canvas.Brush.Style = vcl::bsClear;
    canvas.Font = PopFont(tag == i + 2 ? vcl::clWhite : kPopGrey);
    canvas.TextOut(8, i * kOtherUserPopRowHeight + 6, item);
    canvas.Brush.Style = vcl::bsSolid;
  }
  // The frame comes last because the lit row's bar spans the full width and would cover its sides.
  canvas.Brush.Color = kPopOrange;
  canvas.FrameRect(vcl::Rect(0, 0, w, h));
}

void TClassroomHost::VekPaintBox_OtherUserPopMouseMove(int Y) {
  if (VekPaintBox_OtherUserPop->Tag <= 0) return;
  VekPaintBox_OtherUserPop->Tag = Y / kOtherUserPopRowHeight + 2;
  VekPaintBox_OtherUserPop->update();
}

// The negative test is needed because division rounds towards zero: a Y of -5 would otherwise
// count as row 0. The item is passed to the frame by its index, separators included, before the
// pop-up closes.
void TClassroomHost::VekPaintBox_OtherUserPopMouseDown(int Y) {
  IClassroomFrame& frame = ClassroomFrame();
  const int i = Y / kOtherUserPopRowHeight;
  if (Y < 0 || i >= static_cast<int>(frame.OtherUsersItems().size())) return;
  frame.ClickOtherUsersItem(i);
  VekPaintBox_OtherUserPop->Tag = 0;
  Panel_OtherUserPop->hide();
}

void TClassroomHost::VekPaintBox_OtherUserPopMouseLeave() {
  // A leave event with the cursor still inside the panel does not close the pop-up.
  if (vcl::CursorInside(*Panel_OtherUserPop)) return;
  VekPaintBox_OtherUserPop->Tag = 0;
  Panel_OtherUserPop->hide();
}

// ---- the help and partner pages ----

void TClassroomHost::ShowSidePage(bool help) {
  window_.SetNavigationState(help ? 6 : 7);
  places_.PnlTool.setVisible(false);  // the help and partner pages are no room page
  window_.RaiseRoomPage();
  QWidget* panel = help ? web_.Panel_Help : web_.Panel_Pels;
  panel->show();
  panel->raise();
  ClassroomFrame().ArrangeUserPanels();
  TWebBrowserWithUI* browser = help ? web_.WebBrowser_Help_UI : web_.WebBrowser_Pels_UI;
  const std::string& url = help ? ClientSettings().HelpPageUrl : ClientSettings().PartnerPageUrl;
  // The configured page is loaded only while the browser has no link, so coming back keeps the
  // page it was on. An empty address loads nothing.
  if (browser->CurLink.empty() && !url.empty()) web_.NavigateBrowser(browser, url, true);
}

void TClassroomHost::VekButton_Panel_HelpClick() { ShowSidePage(true); }
void TClassroomHost::VekButton_Panel_PelsClick() { ShowSidePage(false); }

}  // namespace vizu
