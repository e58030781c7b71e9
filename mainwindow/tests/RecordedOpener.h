#pragma once
// The shell's browser as the window tests see it: every address it was asked to open.
#include <string>
#include <vector>

#include "foundation/UrlOpener.h"

namespace vizu {

class TRecordedOpener : public IUrlOpener {
 public:
  bool OpenUrl(const std::string& url) override {
    Opened.push_back(url);
    return true;
  }
  std::vector<std::string> Opened;
};

}  // namespace vizu
