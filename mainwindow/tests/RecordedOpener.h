#pragma once
// The desktop's URL opener for tests: the addresses it is handed, none opened.
#include <string>
#include <vector>

#include "foundation/UrlOpener.h"

namespace vizu_test {

class TRecordedOpener : public vizu::IUrlOpener {
 public:
  bool OpenUrl(const std::string& url) override {
    Opened.push_back(url);
    return true;
  }
  std::vector<std::string> Opened;
};

}  // namespace vizu_test
