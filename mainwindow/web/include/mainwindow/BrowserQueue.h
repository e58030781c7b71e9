#pragma once
// The main window's embedded browsers are never told to navigate while they are busy
// with a page: the request would be lost or would break the page loading. Every
// navigation the window asks for waits here, and a 50 ms tick carries the requests
// out one browser at a time once that browser is idle. A request is a URL, "-1"
// (back), "1" (forward) or "" (reload the page shown).
#include <string>
#include <vector>

namespace vizu {

class TWebBrowserWithUI;

class TBrowserQueue {
 public:
  struct TRequest {
    TWebBrowserWithUI* Browser;
    std::string Url;
    // Loaded as nobody's: a link from outside named it, so it is not the program's own load.
    bool ForNobody = false;
    bool operator==(const TRequest&) const = default;
  };

  // With replace, a browser already waiting keeps its one place and takes the new
  // URL; an empty URL never displaces a waiting request. A reload for a browser that
  // never had a link is dropped.
  void NavigateBrowser(TWebBrowserWithUI* browser, const std::string& url, bool replace, bool forNobody = false);
  // One tick: at most one URL is loaded; reloads, backs and forwards of idle browsers
  // are all done.
  void Tick();
  // Forgets the browser's requests (it is going).
  void Forget(TWebBrowserWithUI* browser);

  const std::vector<TRequest>& Waiting() const { return queue_; }

 private:
  std::vector<TRequest> queue_;
};

}  // namespace vizu
