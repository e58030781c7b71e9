#include "web/WebBrowser.h"

#include <QCoreApplication>
#include <QResizeEvent>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "CookieBridge.h"
#include "web/EmbeddedControls.h"
#include "LocalFileGuard.h"
#include "rtl/Log.h"
#include "rtl/ThreadCheck.h"
#include "vcl/QtText.h"

namespace web {

namespace {

// The product's links, and the class records the room's file page hands the program.
const char* const kOwnSchemes[] = {"mivo", "lmivo", "record"};
// Where a page's request to the program is sent instead of loading: the refusing
// handler drops it as an aborted load, which leaves no error page, so the page that
// asked stays as it was.
const char kRefusedUrl[] = "mivo://refused.invalid/";

// The program's links never load anything: the owner takes them, and the load ends
// as if stopped.
class TRefusingSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::RequestAborted); }
};

QString Q(const std::string& gbk) { return vcl::ToQString(gbk); }
std::string G(const QString& text) { return vcl::FromQString(text); }

bool IsOwnScheme(const QUrl& url) {
  for (const char* name : kOwnSchemes)
    if (url.scheme().compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
  return false;
}

bool IsRefused(const QUrl& url) { return url == QUrl(QString::fromLatin1(kRefusedUrl)); }

// The engine's initiator as an origin. The engine names no initiator for an opaque
// origin (a sandboxed frame, "data:", a sandboxed "srcdoc") as for its own loads: an
// empty one is nobody's; the program's own loads are told apart by the request guard.
std::string AskerOf(const QUrl& initiator) {
  const std::string origin = initiator.isEmpty() ? std::string() : PageOrigin(G(initiator.toString()));
  return origin.empty() ? TWebBrowser::kUnknownAsker : origin;
}

}  // namespace

std::string PageOrigin(const std::string& url) {
  const QUrl u(QString::fromStdString(url));
  const QString scheme = u.scheme().toLower();
  if (scheme == "file") return "file://";
  if ((scheme != "http" && scheme != "https") || u.host().isEmpty()) return "";
  std::string origin = G(scheme + "://" + u.host().toLower());
  if (u.port() != -1) origin += ":" + std::to_string(u.port());
  return origin;
}

// Sees each frame's navigation as a request, when the engine knows which document
// asked for it: the program's requests go to the owner from here, with that origin.
class TRequestGuard : public QWebEngineUrlRequestInterceptor {
 public:
  TRequestGuard(TWebBrowser* owner, QObject* parent) : QWebEngineUrlRequestInterceptor(parent), owner_(owner) {}
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    ONLY_MAIN_THREAD();
    const auto type = info.resourceType();
    if (type != QWebEngineUrlRequestInfo::ResourceTypeMainFrame &&
        type != QWebEngineUrlRequestInfo::ResourceTypeSubFrame)
      return;
    const QUrl url = info.requestUrl();
    if (IsRefused(url) || !owner_) return;
    // The engine names a script's navigation made while its document still loads a
    // redirect, as it names a server's. The request of a document's own navigation
    // carries the redirect type, while a server's redirect keeps the type (and the
    // asker) of the request it answered.
    if (!owner_->IsProgramRequest(url)) {
      if (type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame) owner_->lastMainRequest_ = url;
      return;
    }
    const bool serverRedirect = owner_->TakeRedirected(url) &&
                                info.navigationType() != QWebEngineUrlRequestInfo::NavigationTypeRedirect;
    // The program's own load: the one top-level request no document asked for, to the
    // address the program gave, not a server's redirect from it.
    const bool programs = !serverRedirect && type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame &&
                          info.initiator().isEmpty() &&
                          info.navigationType() == QWebEngineUrlRequestInfo::NavigationTypeTyped &&
                          owner_->TakeOwnLoad(url);
    if (!IsOwnScheme(url)) info.redirect(QUrl(QString::fromLatin1(kRefusedUrl)));
    // Not inside the engine's call: the owner may run the loop or navigate.
    QMetaObject::invokeMethod(
        owner_,
        [owner = owner_, target = G(url.toString()), top = type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame,
         asker = programs ? std::string()
                 : serverRedirect ? std::string(TWebBrowser::kUnknownAsker)
                                  : AskerOf(info.initiator())] {
          if (owner) owner->OfferRequest(target, top, asker);
        },
        Qt::QueuedConnection);
  }

 private:
  QPointer<TWebBrowser> owner_;
};

class TPage : public QWebEnginePage {
 public:
  TPage(TWebBrowser* owner) : QWebEnginePage(&Profile(), owner), owner_(owner) {
    setUrlRequestInterceptor(new TRequestGuard(owner, this));
    scripts().insert(TEmbeddedControls::PageScript());
  }

  std::function<void(bool)> SaveDone;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    owner_->clickedLink_ = type == NavigationTypeLinkClicked ? G(url.toString()) : std::string();
    const bool accepted = owner_->BeforeNavigate(url, isMainFrame, type == NavigationTypeRedirect);
    owner_->clickedLink_.clear();
    return accepted;
  }
  // A page that asks for a window gets none: nothing is loaded out of sight.
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
  // The page script of the embedded components calls the browser through prompt: the
  // page's script waits for the answer.
  bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& value, QString* result) override {
    if (!TEmbeddedControls::IsPageCall(message)) return QWebEnginePage::javaScriptPrompt(origin, message, value, result);
    // Only the document shown speaks for its components, not a frame of another site in it.
    const QUrl shown = url();
    if (origin.scheme() == shown.scheme() && origin.host() == shown.host() && origin.port() == shown.port())
      *result = owner_->Embedded().Answer(value, AskerOf(origin));
    return true;
  }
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
    // The engine starts with its first profile. Whoever loaded us (the program, a
    // pane's host, a test) may not have said how root runs it: said here, it holds for
    // every one of them.
    SwitchOffSandboxForRoot(geteuid());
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
  // Nothing reaches the owner from here on: a component closing below may run the
  // message loop (a pane handing its voice engine on) while the owner is going too,
  // and the page's load and title signals would call into it.
  if (page_) QObject::disconnect(page_, nullptr, this, nullptr);
  OnBeforeNavigate = nullptr;
  AsksTheProgram = nullptr;
  OnTitleChange = nullptr;
  OnDocumentComplete = nullptr;
  OnNavigateError = nullptr;
  OnLoadEnded = nullptr;
  OnNewWindow = nullptr;
  // The page's components go while the page is still there.
  if (embedded_) embedded_->Clear();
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
      // A request to the program never loads: the page that asked is still the one
      // shown, and the owner hears of no document; only the load it cut short ends.
      if (IsRefused(info.url()) || IsProgramRequest(info.url())) {
        if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus) {
          busy_ = false;
          if (OnLoadEnded) OnLoadEnded();
        }
        return;
      }
      switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
          busy_ = true;
          return;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
          busy_ = false;
          break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
          busy_ = false;
          if (OnDocumentComplete) OnDocumentComplete(G(info.url().toString()));
          break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
          busy_ = false;
          if (OnNavigateError) OnNavigateError(G(info.url().toString()), info.errorCode());
          if (OnDocumentComplete) OnDocumentComplete(G(info.url().toString()));
          break;
      }
      ReadShownText();
      if (OnLoadEnded) OnLoadEnded();
    });
    // A script writing the page changes its size: the text is read again.
    QObject::connect(page_, &QWebEnginePage::contentsSizeChanged, this, [this] { ReadShownText(); });
    QObject::connect(page_, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
      if (OnNewWindow) OnNewWindow(G(request.requestedUrl().toString()));
    });
    view_->show();
  }
  return *view_;
}

void TWebBrowser::ReadShownText() {
  if (!page_) return;
  // The answer comes later, from the engine: the browser may be gone by then.
  page_->toPlainText([self = QPointer<TWebBrowser>(this)](const QString& text) {
    if (self && self->ShownText() != text) self->setProperty(kShownTextProperty, text);
  });
}

TEmbeddedControls& TWebBrowser::Embedded() {
  if (!embedded_) embedded_ = std::make_unique<TEmbeddedControls>(*this);
  return *embedded_;
}

void TWebBrowser::resizeEvent(QResizeEvent* event) {
  if (view_) view_->setGeometry(QRect(QPoint(0, 0), event->size()));
  QWidget::resizeEvent(event);
}

bool TWebBrowser::MayShow(const QUrl& url) const {
  const QString scheme = url.scheme().toLower();
  return scheme == "http" || scheme == "https" || scheme == "about" || (scheme == "file" && AllowLocalFiles);
}

bool TWebBrowser::IsProgramRequest(const QUrl& url) const {
  if (IsOwnScheme(url)) return true;
  const QString scheme = url.scheme().toLower();
  if (scheme != "http" && scheme != "https" && scheme != "file") return false;
  return AsksTheProgram && AsksTheProgram(G(url.toString()));
}

bool TWebBrowser::BeforeNavigate(const QUrl& url, bool topLevel, bool redirected) {
  if (IsRefused(url)) return true;
  const bool request = IsProgramRequest(url);
  // The program's requests wait for the engine to say who asked (TRequestGuard). A
  // server's redirect is no document's request: who asked stays unknown, and it goes
  // no further, as the guard could not keep it from the server. The engine names a
  // script's navigation made while its page still loads a redirect too: in the top
  // frame, when the last page that went out is the one shown, it is passed on marked,
  // and the guard judges it by its own request.
  if (request && (!redirected || (topLevel && ShownPageAsks()))) {
    if (redirected) redirected_.push_back(url);
    return true;
  }
  if (!request && topLevel && !MayShow(url)) {
    rtl::Log("Web: a page's navigation refused: " + G(url.toString()));
    return false;
  }
  askingOrigin_ = kUnknownAsker;
  bool cancel = false;
  if (OnBeforeNavigate) OnBeforeNavigate(G(url.toString()), topLevel, cancel);
  return !cancel && !request;
}

bool TWebBrowser::ShownPageAsks() const {
  if (!page_ || lastMainRequest_.isEmpty()) return false;
  const QUrl shown = page_->history()->currentItem().url();
  return shown.adjusted(QUrl::RemoveFragment) == lastMainRequest_.adjusted(QUrl::RemoveFragment);
}

bool TWebBrowser::TakeRedirected(const QUrl& url) {
  const auto found = std::find(redirected_.begin(), redirected_.end(), url);
  if (found == redirected_.end()) return false;
  redirected_.erase(found);
  return true;
}

void TWebBrowser::OfferRequest(const std::string& url, bool topLevel, const std::string& asker) {
  askingOrigin_ = asker;
  bool cancel = false;
  if (OnBeforeNavigate) OnBeforeNavigate(url, topLevel, cancel);
  askingOrigin_ = kUnknownAsker;
}

void TWebBrowser::Navigate(const std::string& url) { Load(url, true); }

void TWebBrowser::NavigateForNobody(const std::string& url) { Load(url, false); }

void TWebBrowser::Load(const std::string& url, bool own) {
  const QString text = Q(url).trimmed();
  // Never read as typed input: a bare name or path is no web address.
  const QUrl target = AllowLocalFiles && text.startsWith('/') ? QUrl::fromLocalFile(text) : QUrl(text);
  if (!target.isValid() || !MayShow(target)) {
    rtl::Log("Web: not shown here: " + url);
    return;
  }
  View();
  if (own)
    ownLoad_ = target;
  else
    ownLoad_.clear();
  page_->load(target);
}

bool TWebBrowser::TakeOwnLoad(const QUrl& url) {
  if (ownLoad_.isEmpty() || url.adjusted(QUrl::NormalizePathSegments) != ownLoad_.adjusted(QUrl::NormalizePathSegments))
    return false;
  ownLoad_.clear();
  return true;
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
