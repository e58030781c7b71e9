#pragma once
// The web panels of the window: the embedded browsers of the home, book, class, help
// and partner pages, of the dictionary's page and of the Ovrin edition's log-in; the
// queue every navigation of the window goes through; the book page's requests and
// the calls into its script, with the download queue they drive; the site's local
// copy and the offline cache; the books on this machine offered where a page would
// stay empty; the links that name a panel or a book page.
//
// Owns: the book, class, help and partner panels (they share the home panel's place),
// the browsers, the navigation queue and its tick (Timer18), the download queue's poll
// (TimerDownloadQuery), the category path above the book list, the local books panel
// on the lesson pages, and the handlers of the home, book, class and lesson buttons.
// Needs: the window's controls it lies on and shows (TWebPlaces) and the window's
// answers in IWebWindow: the navigation state, the log-in and log-out, the link
// dispatcher, the lesson entered or closed, the list transfers, the room page.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mainwindow/BrowserQueue.h"
#include "mainwindow/LocalBooks.h"
#include "rtl/DateTime.h"
#include "rtl/StringList.h"
#include "rtl/Timer.h"

class QLabel;
class QListWidget;
class QWidget;

namespace vcl {
class TCanvas;
class TPaintBox;
}  // namespace vcl

namespace vizu {

class TDownloadHttpThread;
class TFileSystem;
class THttpThread;
class TVekButton;
class TWebBrowserWithUI;

// What the web panels need of the window.
class IWebWindow {
 public:
  virtual ~IWebWindow() = default;
  virtual void AddDebugLine(const std::string& line) = 0;
  // The panel in front as the navigation bar lights it (its NavigationState); the
  // title and navigation bars painted again.
  virtual void SetNavigationState(int state) = 0;
  virtual void RepaintBars() = 0;
  // A browser's page has ended (loaded or failed): the start may settle.
  virtual void StartPageEnded() = 0;
  // The Ovrin edition's log-in page has loaded Url.
  virtual void OvrinLogInNavigated(const std::string& Url) = 0;
  // A product page's log-out link: the account logged out, the log-in panel shown.
  virtual void LogOutFromPage() = 0;
  virtual void DispatchLinkAction(const std::string& link) = 0;
  // The link waiting for a product page, now that one has loaded.
  virtual void DispatchPendingLink() = 0;
  // "File://" + lib/error.html, empty when it is missing.
  virtual std::string ErrorPageUrl() const = 0;
  // The site failed twice where a local copy stands in: the learner is told once.
  virtual void ReportSiteGone() = 0;
  // The site is back on line: the classroom's connection is tried again.
  virtual void ReconnectClassroom() = 0;
  // A panel link to the room: the room page where there is one, else the room left.
  virtual void OpenRoomPanel() = 0;
  // A book file opened with its last lesson; false when it does not read as a book.
  virtual bool OpenLocalBook(const std::string& fileName) = 0;
  // The open lesson closed where no lesson page follows; its study kept.
  virtual void CloseCurBok() = 0;
  // The open homework set closed for a link; true when the learner keeps it open.
  virtual bool CloseHomeworkIfOpen() = 0;
  // The current lesson (StudyState's) entered in study mode Flag, and the lesson
  // button offered again.
  virtual void EnterMode(int Flag) = 0;
  virtual void MakeLessonPanelAvailable() = 0;
  // A download of Url that replaces Target only once the reply is whole; a later one
  // of the same Serial overtakes it. Null when no file can be made beside Target.
  virtual TDownloadHttpThread* StartReplacingTransfer(const std::string& Url, const std::string& Target,
                                                      uint64_t& Serial, std::function<void(THttpThread*)> Done) = 0;
};

// The window's controls the web panels lie on, show or answer.
struct TWebPlaces {
  QWidget& Work_Panel;        // the panels' parent
  QWidget& Panel_Home;        // their place; the book and class panels stay under it
  QWidget& Panel_Main;        // the lesson pages, where the local books panel lies
  QWidget& Panel_Lessons;
  QWidget& Panel_Maker;
  QWidget& Panel_LogIn;       // stays over what the buttons bring up; nothing loads behind it
  QWidget& Panel_Dict;        // the dictionary page's frame
  QWidget& Panel_Login_Ovrin;
  vcl::TPaintBox& PaintBox_Top;           // the home page's title as its tip
  vcl::TPaintBox& PaintBox_Dict_T;        // the dictionary page's title as its tip
  vcl::TPaintBox& PaintBox_BookList_Top;  // the category path above the book list
  TVekButton& VekButton_Home;
  TVekButton& VekButton_Panel_Book;
  TVekButton& VekButton_Panel_Class;
  TVekButton& VekButton_Panel_Lesson;
};

class TWebPanels {
 public:
  TWebPanels(const TWebPlaces& places, IWebWindow& window);
  ~TWebPanels();
  TWebPanels(const TWebPanels&) = delete;
  TWebPanels& operator=(const TWebPanels&) = delete;

  // ---- the panels and their browsers
  QWidget* Panel_Book = nullptr;
  QWidget* Panel_Class = nullptr;
  QWidget* Panel_Help = nullptr;
  QWidget* Panel_Pels = nullptr;
  TWebBrowserWithUI* WebBrowser_Home_UI = nullptr;
  TWebBrowserWithUI* WebBrowser_Book_UI = nullptr;
  TWebBrowserWithUI* WebBrowser_Class_UI = nullptr;
  TWebBrowserWithUI* WebBrowser_Help_UI = nullptr;
  TWebBrowserWithUI* WebBrowser_Pels_UI = nullptr;
  TWebBrowserWithUI* WebBrowser_Dict_UI = nullptr;
  TWebBrowserWithUI* WebBrowser_OvrinLogIn = nullptr;

  // ---- the navigation queue: every navigation the window asks for goes through here
  // (Timer18 carries it out)
  TBrowserQueue BrowserQueue;
  rtl::TTimer Timer18;
  // ForNobody: the page loads as no one's, as any page's link would (TBrowserQueue).
  void NavigateBrowser(TWebBrowserWithUI* Browser, const std::string& Url, bool Replace, bool ForNobody = false);
  void Timer18Timer();
  // The offline cache runs from the window's first activation until it closes.
  void StartWebCache();
  void StopWebCache();

  // ---- which page each browser shows and what its navigations do
  std::array<rtl::TDateTime, 11> LastNavigationTime{};  // by browser tag
  bool SiteOnline = true;
  std::string LocalSiteFolder;     // a local copy of the site, when a course disc started it
  bool BookPageNavigated = false;  // the book page moved on while its list was fed
  int ExitLessonTag = 0;  // the tag of the browser whose link opened the lesson: where closing it returns
  void VekButton_Home1Click();
  void VekButton_Panel_BookClick();
  void VekButton_Panel_ClassClick();
  void VekButton_Panel_LessonClick();
  void WebBrowser_BookBeforeNavigate2(TWebBrowserWithUI* Browser, const std::string& Url, bool TopLevel, bool& Cancel);
  void WebBrowser_BookDocumentComplete(TWebBrowserWithUI* Browser, const std::string& Url);
  void WebBrowser_BookTitleChange(TWebBrowserWithUI* Browser, const std::string& Title);
  // A page's new window: the address opens in the learner's browser, logged in.
  void WebBrowserWithUITempBeforeNavigate2(const std::string& url);
  // The local site's stand-in for a page of the site that failed (course disc start).
  void ShowLocalSitePage(TWebBrowserWithUI* Browser);
  bool InsideLocalSite(const std::string& Link) const;

  // ---- the book page's requests and the calls into its script
  bool BookPageLoading = false;  // a list is being loaded for the book page
  rtl::TTimer TimerDownloadQuery;  // 100 ms: the download queue's poll
  // The navigations of a page that ask the window for something: the book page's
  // requests and the log-out link.
  static bool AsksTheWindow(const std::string& Url);
  // True (the navigation is to be cancelled) for every request the book page makes.
  // FromProduct: the product asked (AskedByProduct), not some other page or frame.
  bool HandleWorkAction(TWebBrowserWithUI* Browser, const std::string& Url, bool FromProduct);
  // A link of the book page's kind from elsewhere, taken as the book page's request.
  bool HandleClientLink(const std::string& link);
  void RunPageScript(const std::string& Script);  // in the book page
  void LoadBookListPage(TWebBrowserWithUI* Browser, const std::string& Url);
  void FillBookListPage(const std::string& ListFile);
  void SetPageDownloadState(int32_t LessonID, bool Done);
  void SetPageDownloadProgress(int32_t LessonID, const std::string& Text);
  void DownloadPageBook(int32_t LessonID);
  void DownloadAllPageBooks();
  void StudyPageBook(int32_t LessonID);
  void RemovePageBook(int32_t LessonID);
  void DownloadQueueEvent(TFileSystem* Sender);
  void TimerDownloadQueryTimer();
  // The category path of the list shown, one "[label]address" line per level; the
  // addresses are relative to the client site.
  rtl::TStringList BookPathLinks;
  void LoadBookPathLinks(int32_t ID);
  // The line of BookPathLinks whose label holds the point of PaintBox_BookList_Top, or -1.
  int BookPathLinkAt(int X, int Y);
  void PaintBookPathLinks(vcl::TCanvas& Canvas);
  void PaintBox_BookList_TopMouseMove(int X, int Y);
  void PaintBox_BookList_TopMouseDown(int X, int Y);

  // ---- the links that name a panel or a book page
  // True when the link was a panel link and has been handled. A link from outside
  // loads its target as nobody's.
  bool OpenPanelLink(const std::string& Link, bool FromOutside = false);
  void OpenBookPageLink(const std::string& Last);

  // ---- the books on this machine: the lessons tab lists them while no lesson is
  // open, and a web panel offline shows our page that offers them
  QWidget* Panel_LocalBooks = nullptr;
  QLabel* Label_LocalBooks = nullptr;
  QListWidget* ListBox_LocalBooks = nullptr;
  TVekButton* VekButton_OpenLocalBook = nullptr;
  std::vector<TLocalBook> LocalBooksShown;  // what the panel or the page last offered
  // The book file last taken in by the Ctrl double click: listed after the bundled book.
  std::string BookTakenInByHand;
  void ShowLocalBooks();
  void OpenBookOnThisMachine(int Index);
  std::string OfflinePageUrl() const;
  void ShowOfflinePage(TWebBrowserWithUI* Browser);

 private:
  void InitBrowsers();
  void InitLocalBooks();
  TWebPlaces places_;
  IWebWindow& window_;
  uint64_t bookPageSerial_ = 0;  // the latest list load of the book page
  // Goes false when the panels go: work queued to the main thread checks it first.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vizu
