#include "web/WebBrowser.h"

#include <QCoreApplication>
#include <QResizeEvent>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <cstdlib>

#include "CookieBridge.h"
#include "LocalFileGuard.h"
#include "rtl/Log.h"
#include "rtl/ThreadCheck.h"
#include "vcl/QtText.h"

namespace web {

namespace {

const char* const kOwnSchemes[] = {"mivo", "lmivo"};

// The program's links never load anything: the owner takes them before they do.
class TRefusingSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

QString Q(const std::string& gbk) { return vcl::ToQString(gbk); }
std::string G(const QString& text) { return vcl::FromQString(text); }

}  // namespace

class TPage : public QWebEnginePage {
 public:
  TPage(TWebBrowser* owner) : QWebEnginePage(&Profile(), owner), owner_(owner) {}

  std::function<void(bool)> SaveDone;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    return owner_->BeforeNavigate(url, isMainFrame);
  }
  // A page that asks for a window gets none: nothing is loaded out of sight.
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
  // Script errors stay in the page, as with the browser's silent mode.
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

 private:
  TWebBrowser* owner_;
};

bool SwitchOffSandboxForRoot(unsigned userId) {
  if (userId != 0) return false;
  // The engine reads this when it starts; a user's own setting is kept.
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  rtl::Log("Web: running as root, the browser engine's sandbox is switched off");
  return true;
}

void PrepareEngine() {
  static bool done = false;
  if (done) return;
  done = true;
  // WebEngine draws through a shared GL context, which must be asked for first.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  for (const char* name : kOwnSchemes) {
    QWebEngineUrlScheme scheme(name);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(scheme);
  }
}

QWebEngineProfile& Profile() {
  ONLY_MAIN_THREAD();
  static QWebEngineProfile* profile = [] {
    // Without a storage name the profile is off the record: cookies, cache and
    // storage live in memory only; the cookie file is the one lasting store.
    auto* p = new QWebEngineProfile(qApp);
    p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    p->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, true);
    p->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    p->setUrlRequestInterceptor(new TLocalFileGuard(p));
    for (const char* name : kOwnSchemes)
      if (QWebEngineUrlScheme::schemeByName(name).name().isEmpty())
        rtl::LogError(std::string("Web: the link scheme ") + name + " was not made known before the start");
      else
        p->installUrlSchemeHandler(name, new TRefusingSchemeHandler(p));
    // Only a page's own save is taken; the panels download nothing.
    QObject::connect(p, &QWebEngineProfile::downloadRequested, p, [](QWebEngineDownloadRequest* request) {
      auto* page = dynamic_cast<TPage*>(request->page());
      if (!request->isSavePageDownload() || !page || !page->SaveDone) {
        rtl::Log("Web: download refused: " + G(request->url().toString()));
        request->cancel();
        return;
      }
      auto done = std::move(page->SaveDone);
      page->SaveDone = nullptr;
      QObject::connect(request, &QWebEngineDownloadRequest::isFinishedChanged, request, [request, done] {
        if (request->isFinished()) done(request->state() == QWebEngineDownloadRequest::DownloadCompleted);
      });
      if (request->state() == QWebEngineDownloadRequest::DownloadRequested) request->accept();
    });
    StartCookieBridge(*p);
    return p;
  }();
  return *profile;
}

TWebBrowser::TWebBrowser(QWidget* parent) : QWidget(parent) {}

TWebBrowser::~TWebBrowser() {
  // The page goes before the view and before the owner's handlers can be called.
  if (view_) {
    view_->setPage(nullptr);
    delete page_;
    page_ = nullptr;
  }
}

QWebEngineView& TWebBrowser::View() {
  if (!view_) {
    view_ = new QWebEngineView(this);
    view_->setGeometry(rect());
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    page_ = new TPage(this);
    view_->setPage(page_);
    QObject::connect(page_, &QWebEnginePage::titleChanged, this, [this](const QString& title) {
      if (OnTitleChange) OnTitleChange(G(title));
    });
    QObject::connect(page_, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
      switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
          busy_ = true;
          return;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
          busy_ = false;
          return;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
          busy_ = false;
          if (OnDocumentComplete) OnDocumentComplete(G(info.url().toString()));
          return;
        case QWebEngineLoadingInfo::LoadFailedStatus:
          busy_ = false;
          if (OnNavigateError) OnNavigateError(G(info.url().toString()), info.errorCode());
          if (OnDocumentComplete) OnDocumentComplete(G(info.url().toString()));
          return;
      }
    });
    QObject::connect(page_, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
      if (OnNewWindow) OnNewWindow(G(request.requestedUrl().toString()));
    });
    view_->show();
  }
  return *view_;
}

void TWebBrowser::resizeEvent(QResizeEvent* event) {
  if (view_) view_->setGeometry(QRect(QPoint(0, 0), event->size()));
  QWidget::resizeEvent(event);
}

bool TWebBrowser::BeforeNavigate(const QUrl& url, bool topLevel) {
  bool cancel = false;
  if (OnBeforeNavigate) OnBeforeNavigate(G(url.toString()), topLevel, cancel);
  return !cancel;
}

void TWebBrowser::Navigate(const std::string& url) {
  View();
  page_->load(QUrl::fromUserInput(Q(url)));
}

void TWebBrowser::Refresh() {
  if (view_) page_->triggerAction(QWebEnginePage::Reload);
}

void TWebBrowser::GoBack() {
  if (view_) page_->triggerAction(QWebEnginePage::Back);
}

void TWebBrowser::GoForward() {
  if (view_) page_->triggerAction(QWebEnginePage::Forward);
}

void TWebBrowser::Stop() {
  if (view_) page_->triggerAction(QWebEnginePage::Stop);
}

bool TWebBrowser::CanGoBack() const { return view_ && page_->history()->canGoBack(); }
bool TWebBrowser::CanGoForward() const { return view_ && page_->history()->canGoForward(); }

std::string TWebBrowser::LocationURL() const {
  if (!view_ || page_->url().isEmpty()) return "";
  return G(page_->url().toString());
}

std::string TWebBrowser::LocationName() const { return view_ ? G(page_->title()) : ""; }

bool TWebBrowser::HasDocument() const { return view_ && !page_->url().isEmpty(); }

void TWebBrowser::RunScript(const std::string& script, std::function<void(const std::string&)> done) {
  if (!HasDocument()) {
    if (done) done("");
    return;
  }
  if (!done) {
    page_->runJavaScript(Q(script));
    return;
  }
  page_->runJavaScript(Q(script), [done](const QVariant& value) { done(G(value.toString())); });
}

void TWebBrowser::SaveMht(const std::string& fileName, std::function<void(bool)> done) {
  if (!HasDocument()) {
    done(false);
    return;
  }
  page_->SaveDone = std::move(done);
  page_->save(Q(fileName), QWebEngineDownloadRequest::MimeHtmlSaveFormat);
}

}  // namespace web
