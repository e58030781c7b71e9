#pragma once
// The embedded browser on Qt WebEngine, shaped as the panels use it: every
// navigation is offered to the owner first and may be cancelled, the owner hears
// of title changes and of finished or failed documents, and it runs scripts in the
// page shown. All browsers share one profile that keeps nothing on disk; its
// cookies are the program's own cookie file (net/Cookies.h), taken in at start and
// whenever this process writes the file, and the pages' own changes go back into it.
//
// Main thread only. Text is GBK on this side, as everywhere in the program.
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWebEngineView;
class QWebEngineProfile;

namespace web {

class TPage;
class TEmbeddedControls;

// Before the Qt application is made: the program's own link schemes ("mivo",
// "lmivo", and "record" for the class records) become known to the engine, so a page's link to them is a navigation the
// owner sees and cancels, never a hand-over to the desktop.
void PrepareEngine();

// With the effective user id, before the engine starts (the first profile does it):
// the engine's sandbox cannot start for root, and the engine then refuses to run at
// all, so for root alone the sandbox is switched off, and the log says so. True when
// it was.
bool SwitchOffSandboxForRoot(unsigned userId);

// A page address's origin as the browser names a page's ("http://host:port", the
// port only where the address has one; "file://" for a local page); "" for others.
std::string PageOrigin(const std::string& url);

// The one profile of the program (made on first use).
QWebEngineProfile& Profile();

class TWebBrowser : public QWidget {
 public:
  explicit TWebBrowser(QWidget* parent = nullptr);
  ~TWebBrowser() override;

  // Virtual, so a test can stand in for the engine where only the owner's logic counts.
  // An address the browser may not show (see AllowLocalFiles) is logged and dropped.
  virtual void Navigate(const std::string& url);
  // As Navigate, but the load is nobody's: what the page then asks of the program is
  // judged as any page's request of unknown origin. For addresses that came from outside.
  virtual void NavigateForNobody(const std::string& url);
  virtual void Refresh();
  virtual void GoBack();
  virtual void GoForward();
  void Stop();
  virtual bool CanGoBack() const;
  virtual bool CanGoForward() const;
  // True from the start of a top-level load until it ends.
  virtual bool Busy() const { return busy_; }
  // The address of the page shown ("" before the first one).
  virtual std::string LocationURL() const;
  std::string LocationName() const;  // the page's title
  virtual bool HasDocument() const;
  // The text of the page shown as the engine last read it, once each load has ended and
  // whenever the page's size changed since (what a script wrote); "" before. It is the
  // widget's property kShownTextProperty, so a watcher of the window's events (the UI
  // map) sees it change.
  QString ShownText() const { return property(kShownTextProperty).toString(); }
  static constexpr const char* kShownTextProperty = "vizuShownText";

  // Runs script in the page's main frame; errors stay in the page. The result, when
  // asked for, is the script's value as text ("" for none).
  virtual void RunScript(const std::string& script, std::function<void(const std::string& result)> done = nullptr);
  // Saves the page shown as one MHTML file; done(true) once the file is complete.
  void SaveMht(const std::string& fileName, std::function<void(bool saved)> done);

  // Url is the target of the navigation; topLevel false for a frame inside the page.
  // Setting cancel stops it (a request to the program, below, never loads anyway).
  std::function<void(const std::string& url, bool topLevel, bool& cancel)> OnBeforeNavigate;

  // Navigations that ask the program for something: the program's own links always,
  // and the web or local addresses the owner names here. Such a navigation never
  // loads; it is offered to OnBeforeNavigate once the engine has said which document
  // asked for it, so the owner can judge the frame that asked, not the page around it.
  std::function<bool(const std::string& url)> AsksTheProgram;
  // While OnBeforeNavigate runs: the origin of the document that asked ("http://host:port",
  // "file://"), "" when the program itself navigated (Navigate, no document asking),
  // kUnknownAsker where no origin can be named: an opaque one (a sandboxed frame, a
  // "data:" or "blob:" document), a server's redirect, and every navigation that asks
  // nothing of the program.
  static constexpr const char* kUnknownAsker = "?";
  const std::string& AskingOrigin() const { return askingOrigin_; }
  // While OnBeforeNavigate runs: the link's address when the user clicked a link in
  // the page to make this navigation, else "".
  virtual std::string ClickedLink() const { return clickedLink_; }

  // Where opening a local file is the browser's job, Navigate takes "file:" addresses
  // and absolute paths, and its pages may open other local pages. Otherwise the
  // browser shows web pages (http, https) and "about:" pages only.
  bool AllowLocalFiles = false;
  std::function<void(const std::string& title)> OnTitleChange;
  // The top-level document finished loading (also after a failure, with the page the
  // engine shows then).
  std::function<void(const std::string& url)> OnDocumentComplete;
  std::function<void(const std::string& url, int errorCode)> OnNavigateError;
  // Every end of a top-level load, also a stopped or refused one, after the events above.
  std::function<void()> OnLoadEnded;
  // A page asked for a new window. None is made; the address is only reported.
  std::function<void(const std::string& url)> OnNewWindow;

  // The view, made on first use (the engine starts only when a browser is used).
  QWebEngineView& View();

  // The components of the page's <object> elements (web/EmbeddedControls.h).
  TEmbeddedControls& Embedded();
  // Which components a page may make: the class id ("{...}") and the origin of the
  // page that asks ("http://host:port", "file://"). Unset, a page makes none.
  std::function<bool(const std::string& classId, const std::string& origin)> MayEmbed;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class TPage;
  friend class TRequestGuard;
  bool BeforeNavigate(const QUrl& url, bool topLevel, bool redirected);
  bool IsProgramRequest(const QUrl& url) const;
  bool MayShow(const QUrl& url) const;
  void OfferRequest(const std::string& url, bool topLevel, const std::string& asker);
  // True once for the request of the address Navigate last loaded.
  bool TakeOwnLoad(const QUrl& url);
  // True once for each program request the engine offered as a redirect.
  bool TakeRedirected(const QUrl& url);
  // The top frame shows the page of the last top-level request: nothing of it is on its
  // way, so a redirect there is no server's.
  bool ShownPageAsks() const;
  void Load(const std::string& url, bool own);
  void ReadShownText();

  std::string askingOrigin_ = kUnknownAsker;
  QUrl ownLoad_;
  // The program requests offered as redirects and not yet seen by the request guard.
  std::vector<QUrl> redirected_;
  // The last top-level request that went out (not one to the program).
  QUrl lastMainRequest_;
  std::string clickedLink_;
  QWebEngineView* view_ = nullptr;
  TPage* page_ = nullptr;
  std::unique_ptr<TEmbeddedControls> embedded_;
  bool busy_ = false;
};

}  // namespace web
