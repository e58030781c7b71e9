// The main window's embedded browsers and the queue every navigation goes through.
#include <QEvent>
#include <QObject>

#include "foundation/WebBrowserWithUI.h"
#include "foundation/WebCache.h"
#include "mainwindow/Account.h"
#include "mainwindow/Form1.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {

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

bool IsProductLink(const std::string& url) { return rtl::StartsText("mivo://", url) || rtl::StartsText("lmivo://", url); }

}  // namespace

void TForm1::InitWebPanels() {
  auto panelLike = [this](const char* name) {
    auto* panel = new QWidget(Work_Panel);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setGeometry(Panel_Home->geometry());
    // Shown only when its navigation button brings it up; its page loads meanwhile.
    panel->hide();
    return panel;
  };
  Panel_Book = panelLike("Panel_Book");
  Panel_Class = panelLike("Panel_Class");
  Panel_Help = panelLike("Panel_Help");
  Panel_Pels = panelLike("Panel_Pels");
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
    *p.browser = browser;
  }
  WebBrowser_Dict_UI = new TWebBrowserWithUI(Panel_Dict);
  WebBrowser_Dict_UI->setObjectName(QStringLiteral("WebBrowser_Dict_UI"));
  WebBrowser_Dict_UI->hide();
  WebBrowser_OvrinLogIn = new TWebBrowserWithUI(Panel_Login_Ovrin);
  WebBrowser_OvrinLogIn->setObjectName(QStringLiteral("WebBrowser_OvrinLogIn"));
  WebBrowser_OvrinLogIn->OnDocumentComplete = [this](const std::string& url) {
    WebBrowser_OvrinLogInNavigateComplete2(url);
  };

  for (TWebBrowserWithUI* browser : {WebBrowser_Home_UI, WebBrowser_Book_UI, WebBrowser_Class_UI, WebBrowser_Help_UI,
                                     WebBrowser_Pels_UI, WebBrowser_Dict_UI}) {
    browser->OnTitleChange = [browser](const std::string& title) { browser->CurTitle = title; };
    // Pages speak to the program only through its own links, which never load.
    browser->OnBeforeNavigate = [this, browser](const std::string& url, bool topLevel, bool& cancel) {
      if (IsProductLink(url)) {
        cancel = true;
        DispatchLinkAction(url);
        return;
      }
      // Offline the cache's copy is shown instead; online the page is offered to the cache.
      if (topLevel)
        if (const std::string copy = CachedPageUrl(url, AccountState().OfflineMode); !copy.empty()) {
          cancel = true;
          NavigateBrowser(browser, copy, true);
          return;
        }
      if (topLevel) browser->CurLink = url;
      browser->AddHistory(url);
    };
    browser->OnNewWindow = [this](const std::string& url) {
      if (IsProductLink(url)) DispatchLinkAction(url);
    };
  }

  Timer18.SetInterval(50);
  Timer18.SetOnTimer([this](rtl::TTimer*) { Timer18Timer(); });
}

void TForm1::NavigateBrowser(TWebBrowserWithUI* Browser, const std::string& Url, bool Replace) {
  BrowserQueue.NavigateBrowser(Browser, Url, Replace);
}

void TForm1::Timer18Timer() {
  Timer18.SetEnabled(false);
  BrowserQueue.Tick();
  Timer18.SetEnabled(true);
}

}  // namespace vizu
