// The product links that name a web panel or a book page. A link is outside text: a
// panel is sent only to web addresses and the course disc's own pages.
#include <QWidget>
#include <algorithm>

#include "foundation/AppGlobals.h"
#include "foundation/BookWavList.h"
#include "foundation/VekButton.h"
#include "foundation/WebBrowserWithUI.h"
#include "mainwindow/LinkActions.h"
#include "mainwindow/WebPanels.h"
#include "rtl/Log.h"
#include "rtl/Strings.h"
#include "study/Account.h"
#include "study/BookRequests.h"

namespace vizu {

namespace {

// The dictionary page's frame around the page the link sizes: the caption above, thin
// edges on the other sides.
constexpr int kDictFrameWidth = 8, kDictFrameHeight = 27, kDictCaptionHeight = 26;

// What a panel link's target shows: a web address, or a page of the course disc
// ("<cddir>" first) that, resolved, lies inside the disc, as the address of that very
// file (CoursePageUrl); "" for anything else.
std::string PanelTarget(const std::string& target, const std::string& disc) {
  if (target.rfind("<cddir>", 0) != 0) {
    const std::string web = rtl::ReplaceAll(target, "<cddir>", disc);
    return IsWebAddress(web) ? web : "";
  }
  return CoursePageUrl(target.substr(7), disc);
}

}  // namespace

void TWebPanels::OpenBookPageLink(const std::string& Last) {
  if (Last.empty() || rtl::LowerCase(Last) == "login_page.jsp") return;
  // A program offered by a page is never fetched through a panel.
  if (rtl::EndsText(".exe", Last)) {
    rtl::Log("Program link dropped: " + Last);
    return;
  }
  if (window_.CloseHomeworkIfOpen()) return;
  const std::string name = BookPageName(Last);
  if (name.empty()) return;
  NavigateBrowser(WebBrowser_Book_UI, ProgramState().ClientServiceUrl + "book/" + name + "/index.aspx", true);
  places_.VekButton_Panel_Book.Click();
}

bool TWebPanels::OpenPanelLink(const std::string& Link, bool FromOutside) {
  const TPanelLink p = ParsePanelLink(Link);
  TBookRequestState& requests = BookRequestState();
  if (p.HasContentId) requests.RequestedLessonId = p.ContentId;
  requests.LinkItemId = p.ItemId;
  requests.LinkOpenFullScreen = p.OpenFullScreen;

  // A panel shows web pages and the course disc's own pages, never other local files
  // or script addresses a page could slip in.
  const std::string target = PanelTarget(p.Target, BookWavState().CDDir.ContentRoot);
  if (!p.Target.empty() && target.empty()) rtl::Log("Panel link target refused: " + p.Target);
  auto navigate = [&](TWebBrowserWithUI* browser) {
    if (!target.empty()) NavigateBrowser(browser, target, true, FromOutside);
  };

  switch (p.PanelId) {
    case 0:
    case 1:
    case 2: {
      TWebBrowserWithUI* browser[] = {WebBrowser_Home_UI, WebBrowser_Book_UI, WebBrowser_Class_UI};
      TVekButton* button[] = {&places_.VekButton_Home, &places_.VekButton_Panel_Book, &places_.VekButton_Panel_Class};
      button[p.PanelId]->Click();
      navigate(browser[p.PanelId]);
      return true;
    }
    case 3:
      if (places_.VekButton_Panel_Lesson.Visible()) places_.VekButton_Panel_Lesson.Click();
      return false;
    case 4:
      window_.OpenRoomPanel();
      return true;
    case 5: {
      QWidget& Work_Panel = places_.Work_Panel;
      QWidget& Panel_Dict = places_.Panel_Dict;
      const int width = std::clamp(p.Width, 0, Work_Panel.width()) + kDictFrameWidth;
      const int height = std::clamp(p.Height, 0, Work_Panel.height()) + kDictFrameHeight;
      int left = Panel_Dict.x(), top = Panel_Dict.y();
      if (left + width > Work_Panel.width()) left = Work_Panel.width() - width;
      if (top + height > Work_Panel.height()) top = Work_Panel.height() - height;
      Panel_Dict.setGeometry(left, top, width, height);
      // The panel also shows looked-up words; the page covers them until the next word.
      WebBrowser_Dict_UI->setGeometry(kDictFrameWidth / 2, kDictCaptionHeight, width - kDictFrameWidth,
                                      height - kDictFrameHeight);
      WebBrowser_Dict_UI->show();
      WebBrowser_Dict_UI->raise();
      Panel_Dict.show();
      Panel_Dict.raise();
      navigate(WebBrowser_Dict_UI);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace vizu
