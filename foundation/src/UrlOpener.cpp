#include "foundation/UrlOpener.h"

#include <cstdio>
#include <mutex>

#include "rtl/Strings.h"

namespace vizu {

namespace {
std::mutex gMutex;
std::function<void(const std::string&)> gOpener;
}  // namespace

void SetUrlOpener(std::function<void(const std::string& url)> opener) {
  std::lock_guard<std::mutex> lock(gMutex);
  gOpener = std::move(opener);
}

bool OpenWebUrl(const std::string& url) {
  if (!rtl::StartsText("http://", url) && !rtl::StartsText("https://", url)) {
    std::fprintf(stderr, "Open URL refused (not http or https): %s Err\n", url.c_str());
    return false;
  }
  std::function<void(const std::string&)> opener;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    opener = gOpener;
  }
  if (!opener) {
    std::fprintf(stderr, "Open URL (no opener installed): %s\n", url.c_str());
    return false;
  }
  opener(url);
  return true;
}

}  // namespace vizu
