#pragma once
// The pane's four web sheets: the home, book and class sheets and the dictionary
// window, each an embedded browser. Their navigation and completion events turn the
// product's own links into commands, load the sheets' first pages one after another,
// swap the product's online pages with the local copies of a content disc, put the
// error page in place of a page that is not the product's, and run the pane's start
// link once the first product page is in.
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace vcl {
class TPaintBox;
}
namespace vizu {
class TWebBrowserWithUI;
}

namespace bookpane {

class TBook;

class TPaneWebSheets {
 public:
  // The sheets are made hidden inside parent.
  TPaneWebSheets(TBook& book, QWidget* parent);
  TPaneWebSheets(const TPaneWebSheets&) = delete;
  TPaneWebSheets& operator=(const TPaneWebSheets&) = delete;

  QPointer<QWidget> Panel_Home, Panel_Book, Panel_Class, Panel_Dict;
  QPointer<vcl::TPaintBox> PaintBox_Dict_T;
  QPointer<vizu::TWebBrowserWithUI> WebBrowser_Home_UI, WebBrowser_Book_UI, WebBrowser_Class_UI, WebBrowser_Dict_UI;

  // The folder of a local start page ("" when none); the edition (5: content that
  // may run from its local pages); whether the product's site is taken as reachable.
  std::string PageFolder;
  int32_t ClientType = 0;
  bool SiteReachable = false;

  // The browsers' events, each run as an entry into the pane.
  void WebBrowser_BookBeforeNavigate2(vizu::TWebBrowserWithUI* Browser, const std::string& Url, bool TopLevel,
                                      bool& Cancel);
  void WebBrowser_BookDocumentComplete(vizu::TWebBrowserWithUI* Browser, const std::string& Url);

  // A panel command's address for a sheet: loaded unless it is empty, the sheet is
  // still loading, or it shows that address already.
  void NavigateSheet(vizu::TWebBrowserWithUI* Browser, const std::string& Url);
  // The dictionary window around a page of width x height, kept inside the pane.
  void ShowDictionary(int32_t Width, int32_t Height);

  // Where a sheet is sent: its browser, or instead an observer a test sets.
  std::function<void(vizu::TWebBrowserWithUI& browser, const std::string& url)> OnNavigate;
  void Navigate(vizu::TWebBrowserWithUI* Browser, const std::string& Url);
  // False for a local file outside the pane's work, page and content folders (judged
  // by its real place, links followed); a web address is the sheets' to judge.
  bool MayShow(const std::string& Url) const;

 private:
  std::string SiteUrl(const std::string& path) const;
  bool InsidePageFolder(const std::string& link) const;
  void ShowLocalPage(vizu::TWebBrowserWithUI* Browser);

  TBook& book_;
  QPointer<QWidget> parent_;
};

}  // namespace bookpane
