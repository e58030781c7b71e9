// The main window draws its own title bar and navigation bar: the window has no
// system caption, so the title, the window buttons and dragging are ours.
#include <QCursor>
#include <QFontMetrics>
#include <QLabel>
#include <QWindow>
#include <algorithm>

#include "book/BookListFile.h"
#include "book/ClientSettings.h"
#include "foundation/AppGlobals.h"
#include "foundation/SiteCookies.h"
#include "foundation/UiText.h"
#include "foundation/UrlOpener.h"
#include "foundation/VekButton.h"
#include "foundation/WebCache.h"
#include "study/Account.h"
#include "mainwindow/TitleRules.h"
#include "mainwindow/WindowChrome.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"

namespace vizu {

namespace {

// A page title as the browsers give it: "mivo" and the page's own title.
std::string PageTitle(const std::string& title) { return title.size() > 4 ? title.substr(4) : std::string(); }

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

std::string LatencyText(int32_t latencyMs) {
  if (latencyMs > 500) {
    std::string text = "Latency" + std::to_string(latencyMs) + "ms";
    if (text.size() < 8) text.insert(0, 8 - text.size(), ' ');
    return text;
  }
  if (latencyMs < -1000) return "Connecting";
  return std::string(8, ' ');
}

TTitle NavigationTitle(const TTitleInputs& in) {
  std::string base = in.ClientStyle == 7 ? "Mivo Language Learning Platform" : in.UiTitle;
  if (!in.CourseTitle.empty()) base = in.CourseTitle;
  if (!in.HomePageTitle.empty()) base = in.HomePageTitle;
  switch (in.ClientStyle) {
    case 8: base.clear(); break;
    case 9: base = rtl::Gbk("澜程报直播课堂"); break;
    case 10: base = rtl::Gbk("澜知网-在线讲堂"); break;
    case 11: base = in.SchoolTitle; break;
    default: break;
  }
  if (in.EditionCode == "Tessel") base = rtl::Gbk("镶格教室");

  std::string title = base;
  auto pageTitle = [&](const std::string& page) {
    const std::string rest = PageTitle(page);
    if (!rest.empty() && rest != "mivo") title = rest;
  };
  switch (in.NavigationState) {
    case 1: pageTitle(in.BookPageTitle); break;
    case 2: pageTitle(in.ClassPageTitle); break;
    case 3:
      title = in.ListName + std::string(7, ' ');
      if (!in.HomeworkTitle.empty()) title += in.HomeworkTitle + std::string(6, ' ');
      break;
    case 4: title = in.RoomName + "  (ID: " + in.RoomId + ")" + LatencyText(in.Latency); break;
    case 6: pageTitle(in.HelpPageTitle); break;
    case 7: pageTitle(in.PartnerPageTitle); break;
    default: break;
  }
  title = ReplaceAll(title, "&#39;", "'");
  if (in.ReconnectFrame > 0) return {in.ReconnectText + std::string(in.ReconnectFrame, '.'), true};
  if (in.OfflineMode) {
    // Set apart from the title, which would otherwise run into it.
    if (!title.empty() && title.back() != ' ') title += "  ";
    title += rtl::Gbk("(脱机使用)");
  }
  else if (in.NavigationState == 1)
    title += in.CacheProgressText;
  return {title, false};
}

std::string FitTitle(const std::string& title, bool fits, const std::string& current) {
  if (fits) return title;
  const size_t cut = title.rfind('_');
  return cut == std::string::npos ? current : title.substr(0, cut);
}

void TWindowChrome::PaintBox_TopPaint() {
  TClientSettings& client = ClientSettings();
  if (client.ClientStyle == 11) {
    // Each school picture is tried once: a copy under its right extension may be the learner's.
    if (!client.SchoolHeadImage.empty()) {
      const std::string head = LearnerOrProgramFile("lib/" + client.SchoolHeadImage);
      if (rtl::FileExists(head) && Image_Top->LoadPicture(head)) schoolLogoLoaded_ = true;
      client.SchoolHeadImage.clear();
    }
    if (!client.SchoolLoginImage.empty()) {
      const std::string login = LearnerOrProgramFile("lib/" + client.SchoolLoginImage);
      if (rtl::FileExists(login)) Image_LogIn->LoadPicture(login);
      client.SchoolLoginImage.clear();
    }
  }

  Panel_Top->resize(Panel_Top->width(), kTitleBarHeight);
  PaintBox_Top->resize(Panel_Top->width(), kTitleBarHeight);
  const int pw = Panel_Top->width(), h = kTitleBarHeight;
  const int w = Vek_Exit_M->PictureUp().Empty() ? Vek_Exit_M->width() : Vek_Exit_M->PictureUp().Width();
  auto centre = [h](QWidget* control, int left) { control->move(left, (h - control->height()) / 2); };
  centre(Vek_mini_M, pw - 3 * w - 45);
  centre(VekButtonFull, pw - 2 * w - 30);
  centre(Vek_Exit_M, pw - w - 15);
  window_.PlaceAccountOnTitleBar(pw, h);

  vcl::TCanvas& canvas = PaintBox_Top->Canvas();
  canvas.Brush.Color = vcl::clWhite;
  canvas.FillRect(vcl::Rect(0, 0, pw, h));
  const vcl::TPicture& logo = client.ClientAgent == "Tessel" ? Image_Top_Tessel->Picture() : Image_Top->Picture();
  const int y = (h - logo.Height()) / 2;
  if (!logo.Empty() && client.ClientAgent != "Tarnel" && (client.ClientStyle != 11 || schoolLogoLoaded_))
    canvas.Draw(y, y, logo);
  PBCheat->move(y + 69, y + 19);

  TTitleInputs in;
  in.UiTitle = GetUiText(2, rtl::Gbk("米沃英语学习平台"));
  in.ClientStyle = client.ClientStyle;
  in.EditionCode = client.ClientAgent;
  in.CourseTitle = CourseTitle;
  in.HomePageTitle = vcl::FromQString(PaintBox_Top->toolTip());
  in.SchoolTitle = client.SchoolTitle;
  in.NavigationState = NavigationState;
  const TBookListClass& books = BookListState().LastOpenedBooks;
  if (books.Names.Count() > 0) in.ListName = books.Names[0];
  const IChromeWindow::TRoom room = window_.Room();
  in.RoomName = room.Name;
  in.RoomId = room.Id;
  in.Latency = room.Latency;
  in.ReconnectFrame = room.ReconnectFrame;
  in.ReconnectText = GetUiText(68, rtl::Gbk("连接中断，正在重新连接"));
  in.OfflineMode = AccountState().OfflineMode;
  in.CacheProgressText = CacheProgressText();
  const TTitle title = NavigationTitle(in);

  QFont font = vcl::TFont{"SimSun", -12, vcl::clBlack, vcl::GB2312_CHARSET}.ToQFont();
  Label_Name->setFont(font);
  const QFontMetrics metrics(font);
  if (title.Reconnecting) {
    Label_Name->setText(vcl::ToQString(title.Text));
    Label_Name->adjustSize();
    Label_Name->move(150, (h - Label_Name->height()) / 2);
    return;
  }
  // The title's room: right of the logo, left of the account's boxes (the search box
  // lies over them), which on a narrow window come closer than the design's 500 pixels.
  const int right = std::min(PbUserName->x(), PaintBox_Head_Buttons->x()) - 10;
  const int titleRoom = std::min(pw - 500, right - 150);
  const bool fits = metrics.horizontalAdvance(vcl::ToQString(title.Text)) <= titleRoom;
  QString shown = vcl::ToQString(FitTitle(title.Text, fits, vcl::FromQString(Label_Name->text())));
  // What still does not fit ends in an ellipsis rather than running under the boxes.
  if (metrics.horizontalAdvance(shown) > right - 150) shown = metrics.elidedText(shown, Qt::ElideRight, std::max(0, right - 150));
  Label_Name->setText(shown);
  Label_Name->adjustSize();
  Label_Name->move(std::max(std::min((pw - Label_Name->width()) / 2 - 50, right - Label_Name->width()), 150),
                   (h - Label_Name->height()) / 2);

  Label_Delay->setFont(font);
  Label_Delay->setText(vcl::ToQString(LatencyText(room.Latency)));
  Label_Delay->adjustSize();
  const QWidget& icon = window_.LogInIcon();
  Label_Delay->move(icon.x() + icon.width() + 5, icon.y() + icon.height() + 3 - Label_Delay->height());
  // A latency label with nothing to read (spaces while the room is quick) would only
  // take the presses meant for "[退出]" beside it.
  Label_Delay->setVisible(!Label_Delay->text().trimmed().isEmpty());
  const Qt::CursorShape cursor = NavigationState == 4 ? Qt::PointingHandCursor : Qt::ArrowCursor;
  Label_Name->setCursor(cursor);
  Label_Delay->setCursor(cursor);
  // Only the classroom's title is a link; any other leaves the title bar its drag and
  // its double click.
  for (QLabel* label : {Label_Name, Label_Delay})
    label->setAttribute(Qt::WA_TransparentForMouseEvents, NavigationState != 4);
}

void TWindowChrome::Label_NameClick() {
  if (NavigationState == 4)
    OpenTokenLoginPage("", ProgramState().EduSiteUrl + "tool/course/?id=" + window_.Room().Id);
}

void TWindowChrome::PaintBox_LeftPaint() {
  Left_Panel->resize(kNavigationBarWidth, Left_Panel->height());
  PaintBox_Left->resize(kNavigationBarWidth, Left_Panel->height());
  vcl::TCanvas& canvas = PaintBox_Left->Canvas();
  canvas.Brush.Color = vcl::clWhite;
  canvas.FillRect(vcl::Rect(0, 0, PaintBox_Left->width(), PaintBox_Left->height()));
  canvas.Pen.Color = vcl::RGB(237, 237, 237);
  canvas.MoveTo(PaintBox_Left->width() - 1, 0);
  canvas.LineTo(PaintBox_Left->width() - 1, PaintBox_Left->height());

  const bool roomPanel = window_.Room().PanelAvailable;
  if (NavigationState == 4 && !roomPanel) {
    const intptr_t back = VekImageButton_Close->Tag;
    (back <= 1 ? VekButton_Home : back == 3 ? VekButton_Panel_Book : VekButton_Panel_Class)->Click();
    return;
  }
  if (NavigationState == 3 && !LessonPanelAvailable) {
    VekButton_Panel_Book->Click();
    return;
  }

  // The buttons in their order down the bar, with the state each one shows.
  const std::pair<TVekButton*, int> ordered[] = {
      {VekButton_Home, 0},        {VekButton_Panel_Pels, 7},   {VekButton_Panel_Book, 1}, {VekButton_Panel_Class, 2},
      {VekButton_Panel_Help, 6},  {VekButton_Panel_Lesson, 3}, {VekButton_Panel_Room, 4},
  };
  for (const auto& [button, state] : ordered) button->SetEnabled(NavigationState != state);
  VekButton_Panel_Maker->SetEnabled(NavigationState != 5);
  // The maker shows only while it is the page in front: behind a lesson page it would
  // show through the page's bare parts, and its tools would lie under the page's.
  if (NavigationState != 5) {
    window_.MakerLeftFront();
  }
  VekButton_Panel_Room->setVisible(roomPanel);
  VekButton_Panel_Lesson->setVisible(LessonPanelAvailable);

  if (NavigationState != PanelIdCookie) {
    SetSiteCookie("PanelID", std::to_string(NavigationState), 3);
    PanelIdCookie = NavigationState;
  }

  const auto [whiteboard, whiteboards] = window_.StaffNavigationButtons();
  int end = VekButton_Home->y();
  for (TVekButton* button : {VekButton_Home, VekButton_Panel_Book, VekButton_Panel_Class, VekButton_Panel_Lesson,
                             VekButton_Panel_Room, VekButton_Panel_Maker, VekButton_Panel_Help,
                             VekButton_Panel_Pels, whiteboard, whiteboards})
    if (button && button->Visible()) end += button->height();
  const int barHeight = PaintBox_Left->height();
  int limit;
  if (barHeight < end) {
    VekButton_Panel_Down->move(0, barHeight - VekButton_Panel_Down->height());
    VekButton_Panel_Up->move(0, VekButton_Panel_Down->y() - VekButton_Panel_Up->height());
    VekButton_Panel_Down->show();
    VekButton_Panel_Up->show();
    limit = VekButton_Panel_Up->y();
    VekButton_Panel_Up->SetEnabled(NavScrollOffset > 0);
  } else {
    VekButton_Panel_Down->hide();
    VekButton_Panel_Up->hide();
    limit = barHeight;
    NavScrollOffset = 0;
  }

  // A button counts as in view when it fits above the limit.
  int top = VekButton_Home->y();
  bool below = false;
  int index = 0;
  for (const auto& [button, state] : ordered) {
    (void)state;
    if (index++ < NavScrollOffset) {
      button->move(500, button->y());
      continue;
    }
    const int height = button->Visible() ? button->height() : 0;
    button->move(top + height <= limit ? 0 : 500, top);
    if (button->Visible() && top + height > limit) below = true;
    top += height;
  }
  // The buttons only staff bring up, the maker's and the test whiteboards', stand below
  // the others.
  for (TVekButton* button : {VekButton_Panel_Maker, whiteboard, whiteboards}) {
    if (!button || !button->Visible()) continue;
    const bool fits = top + button->height() <= limit;
    button->move(fits ? 0 : 500, top);
    below = below || !fits;
    top += button->height();
  }
  VekButton_Panel_Down->SetEnabled(below);
  PnlTool->setVisible(NavigationState == 4 || NavigationState > 7);
  // The help and partner pages lie over the others: they show in their own states only.
  window_.ShowHelpPages(NavigationState == 6, NavigationState == 7);
}

void TWindowChrome::VekButton_Panel_UpClick() {
  NavScrollOffset = std::max(NavScrollOffset - 1, 0);
  PaintBox_LeftPaint();
  PaintBox_Left->update();
}

void TWindowChrome::VekButton_Panel_DownClick() {
  ++NavScrollOffset;
  PaintBox_LeftPaint();
  PaintBox_Left->update();
}

void TWindowChrome::PaintBox_TopMouseDown(Qt::MouseButton button) {
  if (button != Qt::LeftButton || Maximised) return;
  // A desktop without a window manager (a bare X server) does not move windows: then
  // the bar moves it itself while the button is held.
  QWindow* window = form_.windowHandle();
  titleDragging_ = !(window && window->startSystemMove());
  titleDragFrom_ = QCursor::pos() - form_.pos();
}

void TWindowChrome::VekButtonFull_Click() {
  Maximised = !Maximised;
  if (Maximised) {
    SavedLeft = form_.x();
    SavedTop = form_.y();
    Centred = false;
  }
  VekButtonFull->setToolTip(vcl::ToQString(
      Maximised ? GetUiText(21, rtl::Gbk("还原")) : GetUiText(19, rtl::Gbk("最大化"))));
  window_.ScreenResize();
}

void TWindowChrome::Vek_Mini_1Click() { form_.showMinimized(); }

void TWindowChrome::Vek_Help_MClick() {
  window_.DisplayHint();
  OpenWebUrl(BookListState().UserServiceRootUrl + "/ClientQuest/Help.asp?MainProductID=");
}

}  // namespace vizu
