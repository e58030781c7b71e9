#include "foundation/UrlOpener.h"

#include <cstdio>

#include "rtl/Strings.h"

namespace vizu {

IUrlOpener& IUrlOpener::Default() {
  class TNoOpener : public IUrlOpener {
   public:
    bool OpenUrl(const std::string& url) override {
      std::fprintf(stderr, "Open URL (no opener installed): %s\n", url.c_str());
      return false;
    }
  };
  static TNoOpener opener;
  return opener;
}

bool OpenWebUrl(const std::string& url) {
  if (!rtl::StartsText("http://", url) && !rtl::StartsText("https://", url)) {
    std::fprintf(stderr, "Open URL refused (not http or https): %s Err\n", url.c_str());
    return false;
  }
  return rtl::TInstalled<IUrlOpener>::Get().OpenUrl(url);
}

}  // namespace vizu
