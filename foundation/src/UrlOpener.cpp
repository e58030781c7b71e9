/*
 * Lets only http and https addresses through to the installed IUrlOpener, so other schemes never
 * reach it; the default opener just logs the address and returns false.
 */
#include "foundation/UrlOpener.h"

#include "rtl/Log.h"
#include "rtl/Strings.h"

namespace vizu {

IUrlOpener& IUrlOpener::Default() {
  class TNoOpener : public IUrlOpener {
   public:
    bool OpenUrl(const std::string& url) override {
      rtl::Log("Open URL (no opener installed): " + url);
      return false;
    }
  };
  static TNoOpener opener;
  return opener;
}

bool OpenWebUrl(const std::string& url) {
  if (!rtl::StartsText("http://", url) && !rtl::StartsText("https://", url)) {
    rtl::LogError("Open URL refused (not http or https): " + url);
    return false;
  }
  return rtl::TInstalled<IUrlOpener>::Get().OpenUrl(url);
}

}  // namespace vizu
