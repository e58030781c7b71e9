/*
 * Holds page requests until their browser is idle. NavigateBrowser adds or overwrites a request,
 * and Tick carries them out oldest first, passing over busy browsers. The entries hold plain
 * pointers that Tick dereferences, so Forget has to run before a browser is destroyed.
 */
#include "mainwindow/BrowserQueue.h"

#include <algorithm>

#include "foundation/WebBrowserWithUI.h"

namespace vizu {

void TBrowserQueue::NavigateBrowser(TWebBrowserWithUI* browser, const std::string& url, bool replace, bool forNobody) {
  if (!browser) return;
  if (replace) {
    auto waiting = std::find_if(queue_.begin(), queue_.end(), [&](const TRequest& r) { return r.Browser == browser; });
    if (waiting != queue_.end()) {
      // An empty address means reload, which the waiting request already covers, so that request
      // stays as it is.
      if (!url.empty()) {
        waiting->Url = url;
        waiting->ForNobody = forNobody;
      }
      return;
    }
  }
  if (!url.empty())
    browser->CurLink = url;
  else if (browser->CurLink.empty())
    return;  // nothing to reload
  queue_.push_back({browser, url, forNobody && !url.empty()});
}

void TBrowserQueue::Tick() {
  size_t i = 0;
  while (i < queue_.size()) {
    TWebBrowserWithUI* browser = queue_[i].Browser;
    if (WebBrowserIsBusy(*browser)) {
      ++i;
      continue;
    }
    const std::string url = queue_[i].Url;
    const bool forNobody = queue_[i].ForNobody;
    // The index stays put after the erase because the next request has moved into this place.
    queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(i));
    if (url.empty()) {
      if (!browser->LocationURL().empty()) browser->Refresh();
    } else if (url == "-1") {
      if (browser->CanGoBack()) browser->GoBack();
    } else if (url == "1") {
      if (browser->CanGoForward()) browser->GoForward();
    } else {
      if (forNobody)
        browser->NavigateForNobody(url);
      else
        browser->Navigate(url);
      // At most one address is loaded per tick; reloads and history steps let the loop go on.
      return;
    }
  }
}

void TBrowserQueue::Forget(TWebBrowserWithUI* browser) {
  std::erase_if(queue_, [&](const TRequest& r) { return r.Browser == browser; });
}

}  // namespace vizu
