// The window's embedded browsers, the queue every navigation goes through, and what
// the browsers' navigations do.
#include <QEvent>
#include <QObject>
#include <QUrl>

#include "book/BokInfos.h"
#include "book/ClientSettings.h"
#include "com/Com.h"
#include "foundation/AppGlobals.h"
#include "foundation/BookWavList.h"
#include "foundation/ProductSites.h"
#include "foundation/WebBrowserWithUI.h"
#include "foundation/VekButton.h"
#include "foundation/WebCache.h"
#include "foundation/WidgetWatch.h"
#include "study/Account.h"
#include "mainwindow/DiskContent.h"
#include "mainwindow/WebPanels.h"
#include "mainwindow/LinkActions.h"
#include "mainwindow/LocalBooks.h"
#include "study/StudyState.h"
#include "rtl/DateTime.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Services.h"
#include "rtl/Strings.h"
#include "vcl/Graphics.h"
#include "vcl/QtText.h"

namespace vizu {

namespace {

// The product's pages hold the panes (a test page its item panes) and the MP3
// encoder, as the program's own saved pages do; no other page makes them, nor
// anything else of the program's.
bool ProductPageMayEmbed(const std::string& classId, const std::string& origin) {
  bool pane = false;
  for (const char* progId : {"KelMivoBook.Book", "KelMivoItem.Item", "Zakit.MP3Encoder.1"}) {
    com::CLSID clsid;
    if (com::CLSIDFromProgID(progId, clsid) == com::S_OK && com::GuidToString(clsid) == classId) pane = true;
  }
  if (!pane) return false;
  if (origin == "file://") return true;
  const TProgramState& program = ProgramState();
  for (const std::string& site : {program.SiteRootUrl, program.ClientServiceUrl})
    if (!site.empty() && web::PageOrigin(site) == origin) return true;
  const std::string host = QUrl(QString::fromStdString(origin)).host().toStdString();
  const std::string& domain = program.ProductDomain;
  return !domain.empty() && (host == domain || rtl::EndsText("." + domain, host));
}

// Keeps a browser filling its panel as the window lays the panels out.
class TFillPanel : public QObject {
 public:
  TFillPanel(QWidget* panel, QWidget* browser) : QObject(panel), browser_(browser) {
    panel->installEventFilter(this);
    browser->setGeometry(panel->rect());
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) browser_->setGeometry(static_cast<QWidget*>(watched)->rect());
    return false;
  }

 private:
  QWidget* browser_;
};

// The class page is only refreshed when shown again after this long.
constexpr double kClassPageRefreshDays = 5.0 / (24 * 60);

}  // namespace

TWebPanels::TWebPanels(const TWebPlaces& places, IWebWindow& window) : places_(places), window_(window) {
  Timer18.SetEnabled(false);
  TimerDownloadQuery.SetEnabled(false);
  InitBrowsers();
  InitLocalBooks();
}

TWebPanels::~TWebPanels() { *alive_ = false; }

void TWebPanels::InitBrowsers() {
  QWidget* Panel_Home = &places_.Panel_Home;
  auto panelLike = [this, Panel_Home](const char* name, bool drawnWhileCovered) {
    auto* panel = new QWidget(&places_.Work_Panel);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setGeometry(Panel_Home->geometry());
    // The book and class panels stay shown under the home page from the start, so the
    // engine has their pages drawn when their buttons bring them up: a page shown for
    // the first time only then stays blank while the engine starts drawing it. Help
    // and partner pages load when asked for and go when left.
    if (!drawnWhileCovered) panel->hide();
    return panel;
  };
  Panel_Book = panelLike("Panel_Book", true);
  Panel_Class = panelLike("Panel_Class", true);
  Panel_Help = panelLike("Panel_Help", false);
  Panel_Pels = panelLike("Panel_Pels", false);
  // Under the home page wherever it goes: the lesson pages cover them as they cover it.
  auto keepUnderHome = [this, Panel_Home] {
    for (QWidget* panel : {Panel_Book, Panel_Class}) panel->stackUnder(Panel_Home);
  };
  keepUnderHome();
  new TWidgetWatch(Panel_Home, keepUnderHome, {QEvent::ZOrderChange});
  struct TPlace {
    TWebBrowserWithUI** browser;
    const char* name;
    QWidget* panel;
  };
  for (const TPlace& p : {TPlace{&WebBrowser_Home_UI, "WebBrowser_Home_UI", Panel_Home},
                          TPlace{&WebBrowser_Book_UI, "WebBrowser_Book_UI", Panel_Book},
                          TPlace{&WebBrowser_Class_UI, "WebBrowser_Class_UI", Panel_Class},
                          TPlace{&WebBrowser_Help_UI, "WebBrowser_Help_UI", Panel_Help},
                          TPlace{&WebBrowser_Pels_UI, "WebBrowser_Pels_UI", Panel_Pels}}) {
    auto* browser = new TWebBrowserWithUI(p.panel);
    browser->setObjectName(QString::fromLatin1(p.name));
    browser->lower();  // under the panel's own controls
    new TFillPanel(p.panel, browser);
    browser->MayEmbed = ProductPageMayEmbed;
    *p.browser = browser;
  }
  WebBrowser_Dict_UI = new TWebBrowserWithUI(&places_.Panel_Dict);
  WebBrowser_Dict_UI->setObjectName(QStringLiteral("WebBrowser_Dict_UI"));
  WebBrowser_Dict_UI->hide();
  WebBrowser_OvrinLogIn = new TWebBrowserWithUI(&places_.Panel_Login_Ovrin);
  WebBrowser_OvrinLogIn->setObjectName(QStringLiteral("WebBrowser_OvrinLogIn"));
  WebBrowser_OvrinLogIn->OnDocumentComplete = [this](const std::string& url) { window_.OvrinLogInNavigated(url); };

  WebBrowser_OvrinLogIn->OnLoadEnded = [this] { window_.StartPageEnded(); };
  for (TWebBrowserWithUI* browser : {WebBrowser_Home_UI, WebBrowser_Book_UI, WebBrowser_Class_UI, WebBrowser_Help_UI,
                                     WebBrowser_Pels_UI, WebBrowser_Dict_UI}) {
    browser->OnLoadEnded = [this] { window_.StartPageEnded(); };
    browser->OnTitleChange = [this, browser](const std::string& title) { WebBrowser_BookTitleChange(browser, title); };
    // The panels show the program's local pages too: the error and offline pages, the
    // course disc's and the cache's copies.
    browser->AllowLocalFiles = true;
    browser->AsksTheProgram = &TWebPanels::AsksTheWindow;
    browser->OnBeforeNavigate = [this, browser](const std::string& url, bool topLevel, bool& cancel) {
      WebBrowser_BookBeforeNavigate2(browser, url, topLevel, cancel);
    };
    // A failed page is not the page that was shown before it.
    browser->OnNavigateError = [browser](const std::string&, int) { browser->CurTitle.clear(); };
    browser->OnDocumentComplete = [this, browser](const std::string& url) {
      WebBrowser_BookDocumentComplete(browser, url);
    };
    // A page's window request never gets a window of its own in the program.
    browser->OnNewWindow = [this](const std::string& url) { WebBrowserWithUITempBeforeNavigate2(url); };
  }
  WebBrowser_Home_UI->Tag = 1;
  WebBrowser_Class_UI->Tag = 2;
  WebBrowser_Help_UI->Tag = 2;
  WebBrowser_Pels_UI->Tag = 2;
  WebBrowser_Book_UI->Tag = 3;
  places_.VekButton_Home.OnClick = [this](QObject*) { VekButton_Home1Click(); };
  places_.VekButton_Panel_Book.OnClick = [this](QObject*) { VekButton_Panel_BookClick(); };
  places_.VekButton_Panel_Class.OnClick = [this](QObject*) { VekButton_Panel_ClassClick(); };
  places_.VekButton_Panel_Lesson.OnClick = [this](QObject*) { VekButton_Panel_LessonClick(); };
  places_.PaintBox_BookList_Top.OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int y) {
    PaintBox_BookList_TopMouseMove(x, y);
  };
  places_.PaintBox_BookList_Top.OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x,
                                                     int y) {
    if (button == Qt::LeftButton) PaintBox_BookList_TopMouseDown(x, y);
  };

  Timer18.SetInterval(50);
  Timer18.SetOnTimer([this](rtl::TTimer*) { Timer18Timer(); });
  TimerDownloadQuery.SetInterval(100);
  TimerDownloadQuery.SetOnTimer([this](rtl::TTimer*) { TimerDownloadQueryTimer(); });
}

void TWebPanels::NavigateBrowser(TWebBrowserWithUI* Browser, const std::string& Url, bool Replace, bool ForNobody) {
  BrowserQueue.NavigateBrowser(Browser, Url, Replace, ForNobody);
}

void TWebPanels::Timer18Timer() {
  Timer18.SetEnabled(false);
  BrowserQueue.Tick();
  Timer18.SetEnabled(true);
}

void TWebPanels::StartWebCache() { vizu::StartWebCache(); }

void TWebPanels::StopWebCache() { vizu::StopWebCache(); }

// ---- the navigation buttons of the side-by-side panels ----

namespace {

void BringToFront(QWidget* panel, QWidget* logIn) {
  panel->show();
  panel->raise();
  // The log-in panel stays over whatever the buttons bring up.
  if (logIn->isVisible()) logIn->raise();
}

}  // namespace

void TWebPanels::VekButton_Home1Click() {
  window_.SetNavigationState(0);
  BringToFront(&places_.Panel_Home, &places_.Panel_LogIn);
  const std::string url = GetHomePageUrl();
  if (WebBrowser_Home_UI->CurLink.empty())
    NavigateBrowser(WebBrowser_Home_UI, url, true);
  else
    CachedPageUrl(url, AccountState().OfflineMode);  // the home page is kept fresh in the cache
}

void TWebPanels::VekButton_Panel_BookClick() {
  window_.SetNavigationState(1);
  BringToFront(Panel_Book, &places_.Panel_LogIn);
  if (WebBrowser_Book_UI->CurLink.empty()) NavigateBrowser(WebBrowser_Book_UI, ClientSettings().BookPageUrl, true);
}

void TWebPanels::VekButton_Panel_ClassClick() {
  if (ClientSettings().ClientStyle == 6) {
    places_.VekButton_Panel_Book.Click();
    return;
  }
  window_.SetNavigationState(2);
  BringToFront(Panel_Class, &places_.Panel_LogIn);
  if (!WebBrowser_Class_UI->CurLink.empty()) {
    if (rtl::Now() - LastNavigationTime[2] > kClassPageRefreshDays) NavigateBrowser(WebBrowser_Class_UI, "", true);
    return;
  }
  NavigateBrowser(WebBrowser_Class_UI, LocalSiteFolder.empty() ? ClientSettings().RoomPageUrl : LocalSiteFolder + "mivoRoom.htm",
                  true);
}

void TWebPanels::VekButton_Panel_LessonClick() {
  window_.SetNavigationState(3);
  places_.Panel_Lessons.show();
  BringToFront(&places_.Panel_Main, &places_.Panel_LogIn);
  places_.Panel_Maker.lower();
  // With no lesson open the page would be empty: the books that can be opened instead.
  if (LessonIsOpen())
    Panel_LocalBooks->hide();
  else
    ShowLocalBooks();
}

// ---- the browsers' events ----

void TWebPanels::WebBrowserWithUITempBeforeNavigate2(const std::string& url) {
  // A page can open any address in a new window; only web pages leave for the learner's browser.
  if (!IsWebAddress(url)) {
    rtl::Log("New window refused: " + url);
    return;
  }
  OpenTokenLoginPage("", url);
}

void TWebPanels::WebBrowser_BookTitleChange(TWebBrowserWithUI* Browser, const std::string& Title) { Browser->CurTitle = Title; }

void TWebPanels::WebBrowser_BookBeforeNavigate2(TWebBrowserWithUI* Browser, const std::string& Url, bool TopLevel,
                                            bool& Cancel) {
  window_.AddDebugLine("BeforeNavigate " + Url);
  // Downloads are refused by the engine; such a link is never the program's business.
  if (rtl::LowerCase(rtl::ExtractFileExt(Url.substr(0, Url.find_first_of("?#")))) == ".exe") return;
  if ((Browser == WebBrowser_Home_UI || Browser == WebBrowser_Book_UI) && places_.Panel_LogIn.isVisible()) {
    // Nothing loads behind the log-in panel; the page loads again once it is gone.
    Cancel = true;
    window_.AddDebugLine("Cancel Panel_LogIn.Visible");
    Browser->CurLink.clear();
    return;
  }
  if (const int book = LocalBookLink(Url, OfflinePageUrl()); book >= 0) {
    Cancel = true;
    // Opened once the browser's event is over: the lesson page then comes up over it.
    rtl::CallAfter([this, book, alive = std::weak_ptr<bool>(alive_)] {
      if (auto a = alive.lock(); a && *a) {
        OpenBookOnThisMachine(book);
        places_.VekButton_Panel_Lesson.Click();
      }
    });
    return;
  }
  // Who asked: a frame of another site inside a product page is not the product.
  const bool fromProduct = AskedByProduct(*Browser);
  if (HandleWorkAction(Browser, Url, fromProduct)) {
    window_.AddDebugLine("Cancel DealUrlWithAction");
    Cancel = true;
    return;
  }
  if (rtl::StartsText("javascript:", Url)) return;
  if (rtl::LowerCase(Url).find("/login/logout/") != std::string::npos) {
    Cancel = true;
    // The product's log-out is on its own hosts: a page's relative link read against a
    // foreign base reaches the same path on another host, which logs nobody out.
    const bool ownLink = rtl::StartsText("mivo://", Url) || rtl::StartsText("lmivo://", Url);
    if (!fromProduct || !(ownLink || IsProductOrigin(Url))) {
      rtl::Log("Log-out link refused from " + Browser->AskingOrigin() + ": " + Url);
      return;
    }
    window_.LogOutFromPage();
    return;
  }
  if (Browser == WebBrowser_Book_UI) BookPageNavigated = true;
  std::string target = Url;
  const size_t reUrl = Browser->CurLink.find("ReUrl=");
  if (rtl::UpperCase(Url).find(":REFRESHPAGE()") != std::string::npos && reUrl != std::string::npos) {
    // The error page's retry: the failed address it was given, and only a web one.
    Cancel = true;
    target = rtl::HttpDecode(Browser->CurLink.substr(reUrl + 6));
    if (IsWebAddress(target))
      NavigateBrowser(Browser, target, true);
    else
      rtl::Log("Error page retry refused: " + target);
    return;
  }
  // Offline the cache's copy is shown instead; online the page is offered to the cache.
  if (TopLevel && !rtl::StartsText("MIVO://", target))
    if (const std::string copy = CachedPageUrl(target, AccountState().OfflineMode); !copy.empty()) {
      Cancel = true;
      NavigateBrowser(Browser, copy, true);
      return;
    }
  // Offline a web page without a copy cannot load: our page offers the books here instead.
  if (TopLevel && AccountState().OfflineMode && IsWebAddress(target) && Browser != WebBrowser_Dict_UI) {
    Cancel = true;
    Browser->CurLink = target;
    ShowOfflinePage(Browser);
    return;
  }
  if (!rtl::StartsText("MIVO://", target)) {
    if (TopLevel) Browser->CurLink = target;
  } else {
    Cancel = true;
    // The program's links act only for the product's pages, never for another site's.
    if (!fromProduct) {
      rtl::Log("Program link refused from " + Browser->AskingOrigin() + ": " + target);
      return;
    }
    ExitLessonTag = Browser->Tag;
    window_.DispatchLinkAction(target);
  }
  if (SiteOnline && !LocalSiteFolder.empty()) {
    const std::string path = SitePath(target);
    if (Browser == WebBrowser_Book_UI &&
        (path == SitePath(LocalSiteFolder + "mivoBook.htm") || path == SitePath(LocalSiteFolder + "index.htm"))) {
      Cancel = true;
      NavigateBrowser(WebBrowser_Book_UI, ClientSettings().BookPageUrl, true);
    } else if (Browser == WebBrowser_Class_UI && path == SitePath(LocalSiteFolder + "mivoRoom.htm")) {
      Cancel = true;
      NavigateBrowser(WebBrowser_Class_UI, ClientSettings().RoomPageUrl, true);
    }
  }
  if (Browser == WebBrowser_Book_UI && !LocalSiteFolder.empty() && target.find(LocalSiteFolder) != std::string::npos)
    Browser->LastLocalPage = target;
  if (Browser->Tag >= 0 && Browser->Tag < 11) LastNavigationTime[static_cast<size_t>(Browser->Tag)] = rtl::Now();
  if (!Cancel) Browser->AddHistory(target);
}

void TWebPanels::WebBrowser_BookDocumentComplete(TWebBrowserWithUI* Browser, const std::string& Url) {
  try {
    std::string title = rtl::LowerCase(Browser->CurTitle);
    if (StudyState().DebugMode) {
      window_.AddDebugLine("DocumentComplete " + Url);
      window_.AddDebugLine("CurTitle " + title);
    }
    // Which site is there: only an edition that may run from a local copy asks.
    const bool wasOnline = SiteOnline;
    if (ClientSettings().ClientStyle == 5 && !LocalSiteFolder.empty()) {
      const std::string& link = Browser->CurLink;
      const std::string errorPage = window_.ErrorPageUrl();
      if (rtl::StartsText("http://", link) && (errorPage.empty() || link.find(errorPage) == std::string::npos) &&
          link.find(LocalSiteFolder) == std::string::npos)
        SiteOnline = rtl::StartsText("mivo", title);
      if (SiteOnline && !wasOnline && !WebBrowser_Class_UI->CurLink.empty()) window_.ReconnectClassroom();
    } else {
      SiteOnline = true;
    }

    // The first pages, one panel after another.
    if (WebBrowser_Home_UI->CurLink.empty()) {
      NavigateBrowser(WebBrowser_Home_UI, GetHomePageUrl(), true);
    } else if (WebBrowser_Book_UI->CurLink.empty()) {
      NavigateBrowser(WebBrowser_Book_UI, ClientSettings().BookPageUrl, true);
    } else if (WebBrowser_Class_UI->CurLink.empty()) {
      NavigateBrowser(WebBrowser_Class_UI, SiteOnline ? ClientSettings().RoomPageUrl : LocalSiteFolder + "mivoRoom.htm",
                      true);
    } else if (SiteOnline && !LocalSiteFolder.empty()) {
      if (SitePath(WebBrowser_Class_UI->CurLink) == SitePath(LocalSiteFolder + "mivoRoom.htm"))
        NavigateBrowser(WebBrowser_Class_UI, ClientSettings().RoomPageUrl, true);
      else if (const std::string book = SitePath(WebBrowser_Book_UI->CurLink);
               book == SitePath(LocalSiteFolder + "index.htm") || book == SitePath(LocalSiteFolder + "mivoRoom.htm"))
        NavigateBrowser(WebBrowser_Book_UI, ClientSettings().BookPageUrl, true);
    }

    if (Url.empty() || Browser->CurLink.find(Url) == std::string::npos) return;  // a frame, or not the page asked for
    Browser->LoadCount = std::min(Browser->LoadCount + 1, 20);
    if (rtl::StartsText("lmivo", title)) title.erase(0, 1);
    std::string caption = Browser->CurTitle;
    if (rtl::StartsText("lmivo", caption)) caption.erase(0, 1);

    if (!rtl::StartsText("mivo", title)) {
      if (rtl::UpperCase(title) == "FILE://") return;
      const bool outsideLocal = !InsideLocalSite(Browser->CurLink);
      if (ClientSettings().ClientStyle == 5 && !LocalSiteFolder.empty() &&
          BookWavState().CDDir.IsContentPresent(ProgramState().AppRootPath)) {
        if (outsideLocal) ShowLocalSitePage(Browser);
      } else if (const std::string errorPage = window_.ErrorPageUrl();
                 outsideLocal && ClientSettings().ClientStyle != 11 && !errorPage.empty()) {
        NavigateBrowser(Browser, errorPage + "?ReUrl=" + PercentEncode(Url), true);
      }
      return;
    }

    if (Browser == WebBrowser_Dict_UI) {
      places_.PaintBox_Dict_T.setToolTip(vcl::ToQString(caption.substr(std::min<size_t>(4, caption.size()))));
      places_.PaintBox_Dict_T.update();
    }
    window_.DispatchPendingLink();
    if (Browser == WebBrowser_Home_UI && rtl::UpperCase(Browser->CurLink).find("ERROR.HTML") == std::string::npos &&
        !rtl::StartsText("mivo://", title)) {
      places_.PaintBox_Top.setToolTip(vcl::ToQString(caption.substr(std::min<size_t>(4, caption.size()))));
      places_.PaintBox_Top.update();
    }
    Browser->LoadCount = 5;
  } catch (const std::exception& e) {
    rtl::Log(std::string("DocumentComplete Err: ") + e.what());
  }
}

bool TWebPanels::InsideLocalSite(const std::string& Link) const {
  return !LocalSiteFolder.empty() && SitePath(Link).find(SitePath(LocalSiteFolder)) != std::string::npos;
}

void TWebPanels::ShowLocalSitePage(TWebBrowserWithUI* Browser) {
  const std::string folder = LocalPath(LocalSiteFolder);
  if (Browser == WebBrowser_Book_UI) {
    if (rtl::FileExists(folder + "mivoBook.htm"))
      NavigateBrowser(Browser, LocalSiteFolder + "mivoBook.htm", true);
    else if (rtl::FileExists(folder + "index.mht"))
      NavigateBrowser(Browser, InsideLocalSite(Browser->LastLocalPage) ? Browser->LastLocalPage : LocalSiteFolder + "index.mht",
                      true);
    else if (Browser->LoadCount < 10)  // the site is tried again, but not for ever
      NavigateBrowser(Browser, ClientSettings().BookPageUrl, true);
  } else if (Browser == WebBrowser_Class_UI) {
    NavigateBrowser(Browser, LocalSiteFolder + "mivoRoom.htm", true);
  }
  // Failed twice: the site is taken as gone and the learner told once.
  if (Browser != WebBrowser_Home_UI && Browser->LoadCount > 1) {
    Browser->LoadCount = 15;
    window_.ReportSiteGone();
  }
}

}  // namespace vizu
