#include "PaneWebSheets.h"

#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "Book.h"
#include "PaneCommands.h"
#include "book/ClientSettings.h"
#include "foundation/AppGlobals.h"
#include "foundation/WebBrowserWithUI.h"
#include "mainwindow/LinkActions.h"
#include "rtl/LinkPaths.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Services.h"
#include "rtl/Strings.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"

namespace bookpane {

using vizu::LocalPath;
using vizu::SitePath;

namespace {

constexpr int kDictTitleHeight = 23;
// The dictionary's frame around its page: 4 px each side, the title strip and 4 px below.
constexpr int kDictFrameWidth = 8;
constexpr int kDictFrameHeight = kDictTitleHeight + 4;

// The file a local address names, decoded once as the engine decodes it: none for an
// address that is no local file, "" for one on another machine or one that cannot be
// read as a path.
std::optional<std::string> LocalFileOf(const std::string& url) {
  std::string path;
  if (rtl::StartsText("file:", url)) {
    const QUrl u(vcl::ToQString(url));
    const QString host = u.host();
    if (!u.isValid() || (!host.isEmpty() && host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) != 0))
      return "";
    path = u.path(QUrl::FullyDecoded).toStdString();
  } else if (!url.empty() && url[0] == '/') {
    path = url;
  } else {
    return std::nullopt;
  }
  return path.empty() || path[0] != '/' ? std::string() : path;
}

// The room a page may ask of the screen: the pane's own screen, or the first one.
QSize ScreenSize(const QWidget* widget) {
  const QScreen* screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry().size() : QSize(1024, 768);
}

}  // namespace

TPaneWebSheets::TPaneWebSheets(TBook& book, QWidget* parent) : book_(book), parent_(parent) {
  struct TSheet {
    QPointer<QWidget>* panel;
    const char* panelName;
    QPointer<vizu::TWebBrowserWithUI>* browser;
    const char* browserName;
    int tag;
  };
  for (const TSheet& s : {TSheet{&Panel_Home, "Panel_Home", &WebBrowser_Home_UI, "WebBrowser_Home_UI", 1},
                          TSheet{&Panel_Book, "Panel_Book", &WebBrowser_Book_UI, "WebBrowser_Book_UI", 3},
                          TSheet{&Panel_Class, "Panel_Class", &WebBrowser_Class_UI, "WebBrowser_Class_UI", 2},
                          TSheet{&Panel_Dict, "Panel_Dict", &WebBrowser_Dict_UI, "WebBrowser_Dict_UI", 0}}) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(s.panelName));
    panel->hide();
    auto* browser = new vizu::TWebBrowserWithUI(panel);
    browser->setObjectName(QString::fromLatin1(s.browserName));
    browser->Tag = s.tag;
    // The sheets show the pane's local pages too: the error page and a disc's pages.
    browser->AllowLocalFiles = true;
    vizu::TWebBrowserWithUI* b = browser;
    browser->OnTitleChange = [this, b](const std::string& title) { book_.Enter([&] { b->CurTitle = title; }); };
    browser->OnBeforeNavigate = [this, b](const std::string& url, bool topLevel, bool& cancel) {
      book_.Enter([&] { WebBrowser_BookBeforeNavigate2(b, url, topLevel, cancel); });
    };
    browser->OnDocumentComplete = [this, b](const std::string& url) {
      book_.Enter([&] { WebBrowser_BookDocumentComplete(b, url); });
    };
    *s.panel = panel;
    *s.browser = browser;
  }
  Panel_Home->setGeometry(parent->rect());
  Panel_Book->setGeometry(parent->rect());
  Panel_Class->setGeometry(parent->rect());
  for (auto* b : {WebBrowser_Home_UI.data(), WebBrowser_Book_UI.data(), WebBrowser_Class_UI.data()})
    b->setGeometry(parent->rect());
  PaintBox_Dict_T = new vcl::TPaintBox(Panel_Dict);
  PaintBox_Dict_T->setObjectName(QStringLiteral("PaintBox_Dict_T"));
  // Out of sight until a command shows it.
  Panel_Dict->move(2000, 2000);
}

std::string TPaneWebSheets::SiteUrl(const std::string& path) const {
  return vizu::ProgramState().ClientServiceUrl + path;
}

bool TPaneWebSheets::InsidePageFolder(const std::string& link) const {
  return !PageFolder.empty() && SitePath(link).find(SitePath(PageFolder)) != std::string::npos;
}

bool TPaneWebSheets::MayShow(const std::string& Url) const {
  const std::optional<std::string> file = LocalFileOf(Url);
  if (!file) return true;
  // A page names any file it likes: the sheets show only those of the pane's own folders.
  for (const std::string& folder : {book_.State().WorkFolder, PageFolder, book_.Commands().ContentFolder})
    if (rtl::IsInsideRealFolder(*file, folder)) return true;
  rtl::Log("A sheet's page outside the pane's folders refused: " + Url);
  return false;
}

void TPaneWebSheets::Navigate(vizu::TWebBrowserWithUI* Browser, const std::string& Url) {
  if (!Browser || !MayShow(Url)) return;
  if (OnNavigate)
    OnNavigate(*Browser, Url);
  else
    Browser->Navigate(Url);
}

void TPaneWebSheets::NavigateSheet(vizu::TWebBrowserWithUI* Browser, const std::string& Url) {
  if (!Browser || Url.empty() || Browser->Busy() || Browser->CurLink == Url) return;
  Navigate(Browser, Url);
}

void TPaneWebSheets::ShowDictionary(int32_t Width, int32_t Height) {
  QWidget* dict = Panel_Dict;
  const QWidget* pane = dict->parentWidget();
  // The page's numbers are any it likes: the window stays within the pane and the screen.
  const QSize screen = ScreenSize(pane);
  Width = std::clamp(Width, 0, std::max(0, std::min(pane->width(), screen.width()) - kDictFrameWidth));
  Height = std::clamp(Height, 0, std::max(0, std::min(pane->height(), screen.height()) - kDictFrameHeight));
  dict->resize(Width + kDictFrameWidth, Height + kDictFrameHeight);
  if (dict->x() + dict->width() > pane->width()) dict->move(pane->width() - dict->width(), dict->y());
  if (dict->y() + dict->height() > pane->height()) dict->move(dict->x(), pane->height() - dict->height());
  PaintBox_Dict_T->setGeometry(0, 0, dict->width(), kDictTitleHeight);
  WebBrowser_Dict_UI->setGeometry(4, kDictTitleHeight, Width, Height);
  dict->show();
  dict->raise();
}

void TPaneWebSheets::WebBrowser_BookBeforeNavigate2(vizu::TWebBrowserWithUI* Browser, const std::string& Url,
                                                    bool TopLevel, bool& Cancel) {
  if (TopLevel && !MayShow(Url)) {
    Cancel = true;
    return;
  }
  if (rtl::UpperCase(Url.substr(0, 7)) == "MIVO://") {
    Cancel = true;
    // The pane's commands are the product's pages' to give, as the window's are.
    if (!vizu::AskedByProduct(*Browser)) {
      rtl::Log("A sheet's program link refused from " + Browser->AskingOrigin() + ": " + Url);
      return;
    }
    // Run once the browser's event is over: a command may wait on transfers.
    book_.DispatchLinkLater(Url);
  } else if (TopLevel) {
    Browser->CurLink = Url;
  }
  if (SiteReachable) {
    const std::string target = SitePath(Url);
    if (Browser == WebBrowser_Book_UI &&
        (target == SitePath(PageFolder + "MivoBook.htm") || target == SitePath(PageFolder + "index.htm"))) {
      Cancel = true;
      Navigate(WebBrowser_Book_UI, SiteUrl("Book/"));
    } else if (Browser == WebBrowser_Class_UI && target == SitePath(PageFolder + "MivoRoom.htm")) {
      Cancel = true;
      Navigate(WebBrowser_Class_UI, SiteUrl("Room/"));
    }
  }
  if (Browser == WebBrowser_Book_UI && !PageFolder.empty() && Url.find(PageFolder) != std::string::npos)
    Browser->LastLocalPage = Url;
}

void TPaneWebSheets::WebBrowser_BookDocumentComplete(vizu::TWebBrowserWithUI* Browser, const std::string& Url) {
  try {
    const std::string title = rtl::LowerCase(Browser->CurTitle);
    const bool localContent = ClientType == 5 && !PageFolder.empty();
    if (localContent) {
      const std::string& link = Browser->CurLink;
      if (rtl::StartsText("http://", link) && link.find(book_.ErrorPageUrl) == std::string::npos &&
          link.find(PageFolder) == std::string::npos)
        SiteReachable = rtl::StartsText("mivo", title);
    } else {
      SiteReachable = true;
    }

    // The first pages, one sheet after another.
    if (WebBrowser_Home_UI->CurLink.empty()) {
      Navigate(WebBrowser_Home_UI, SiteUrl("home/"));
    } else if (WebBrowser_Book_UI->CurLink.empty()) {
      WebBrowser_Book_UI->CurLink = SiteUrl("Book/");
      Navigate(WebBrowser_Book_UI, SiteUrl("Book/"));
    } else if (WebBrowser_Class_UI->CurLink.empty()) {
      Navigate(WebBrowser_Class_UI, SiteReachable ? SiteUrl("Room/") : PageFolder + "MivoRoom.htm");
    } else if (SitePath(WebBrowser_Class_UI->CurLink) == SitePath(PageFolder + "MivoRoom.htm")) {
      if (SiteReachable) Navigate(WebBrowser_Class_UI, SiteUrl("Room/"));
    } else if (const std::string book = SitePath(WebBrowser_Book_UI->CurLink);
               book == SitePath(PageFolder + "index.htm") || book == SitePath(PageFolder + "MivoRoom.htm")) {
      if (SiteReachable) Navigate(WebBrowser_Book_UI, SiteUrl("book/"));
    }

    // Only the top-level document counts from here on.
    if (Url.empty() || Browser->CurLink.find(Url) == std::string::npos) return;
    if (Browser->LoadCount < 20) ++Browser->LoadCount;

    if (rtl::StartsText("mivo", title)) {
      if (Browser == WebBrowser_Dict_UI) {
        PaintBox_Dict_T->setToolTip(vcl::ToQString(title.substr(std::min<size_t>(4, title.size()))));
        PaintBox_Dict_T->update();
      }
      if (!book_.StartLink.empty()) {
        // A macro link the start turned into an address is a pane link again.
        const std::string link = rtl::ReplaceAll(std::exchange(book_.StartLink, {}), "http://<", "mivo://<");
        book_.DispatchLinkLater(link);
      }
      Browser->LoadCount = 5;
      return;
    }
    if (rtl::SameText(title, "file://")) return;
    if (InsidePageFolder(Browser->CurLink)) return;
    if (localContent) {
      ShowLocalPage(Browser);
      return;
    }
    // The failed address travels as one value, its own "?" and "&" kept inside it.
    Navigate(Browser, book_.ErrorPageUrl + "?ReUrl=" + rtl::PercentEncode(Url));
  } catch (const std::exception& e) {
    rtl::Log(std::string("DocumentComplete Err: ") + e.what());
  }
}

void TPaneWebSheets::ShowLocalPage(vizu::TWebBrowserWithUI* Browser) {
  const std::string folder = LocalPath(PageFolder);
  if (Browser == WebBrowser_Book_UI) {
    if (rtl::FileExists(folder + "MivoBook.htm"))
      Navigate(Browser, PageFolder + "MivoBook.htm");
    else if (rtl::FileExists(folder + "index.mht"))
      Navigate(Browser, InsidePageFolder(Browser->LastLocalPage) ? Browser->LastLocalPage : PageFolder + "index.mht");
    else if (Browser->LoadCount < 10)  // the site is tried again, but not for ever
      Navigate(Browser, SiteUrl("book/"));
  } else if (Browser == WebBrowser_Class_UI) {
    Navigate(Browser, PageFolder + "MivoRoom.htm");
  }
  if (Browser != WebBrowser_Home_UI && Browser->LoadCount > 1) {
    Browser->LoadCount = 15;
    book_.Commands().TellInternetNeeded();
  }
}

}  // namespace bookpane
