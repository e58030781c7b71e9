#pragma once
// The book web pane's browser where only the frame's rules count: it keeps the
// addresses it was sent to, and a test makes the user click a link in its page.
#include <string>
#include <vector>

#include "web/WebBrowser.h"

namespace vizu::classtest {

class TBookBrowserStandIn : public web::TWebBrowser {
 public:
  void Navigate(const std::string& Url) override { Loaded.push_back(Url); }
  bool Busy() const override { return false; }
  bool HasDocument() const override { return true; }
  std::string ClickedLink() const override { return clicked_; }

  // The page asks for Url, by a click on a link to it or by itself; true when the
  // browser's owner let it go ahead.
  bool Ask(const std::string& Url, bool ByClick) {
    clicked_ = ByClick ? Url : std::string();
    bool cancel = false;
    if (OnBeforeNavigate) OnBeforeNavigate(Url, true, cancel);
    clicked_.clear();
    return !cancel;
  }
  std::vector<std::string> Loaded;

 private:
  std::string clicked_;
};

}  // namespace vizu::classtest
