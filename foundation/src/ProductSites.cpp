/*
 * Decides whether a page address belongs to one of the program's own services. IsProductOrigin
 * reduces the address and each service URL to scheme, host and port through OriginOf and compares
 * the results, so paths and queries play no part. The service list comes from the installed
 * IProductSites, whose default gathers it afresh from the program state at each call.
 */
#include "foundation/ProductSites.h"

#include <algorithm>

#include "foundation/AppGlobals.h"
#include "foundation/WebCache.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {

class TProgramSites : public IProductSites {
 public:
  std::vector<std::string> ServiceUrls() const override { return ProgramServiceUrls(); }
};

// At most five digits pass, so std::stoi in OriginOf cannot overflow; 99999 passes here and falls
// to the range check there.
bool AllDigits(const std::string& s) {
  return !s.empty() && s.size() <= 5 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<TOrigin> OriginOf(const std::string& url) {
  TOrigin origin;
  std::string rest;
  const size_t colon = url.find("://");
  if (colon == std::string::npos) {
    origin.Scheme = "http";
    rest = url;
  } else {
    origin.Scheme = rtl::LowerCase(url.substr(0, colon));
    rest = url.substr(colon + 3);
  }
  if (origin.Scheme != "http" && origin.Scheme != "https") return std::nullopt;
  // A backslash ends the host as a slash does: the engine reads it so.
  std::string authority = rest.substr(0, rest.find_first_of("/\\?#"));
  // Everything up to the last @ is user information, not host: a@b:8443 gives host b and port
  // 8443.
  if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  std::string port;
  // A colon inside brackets belongs to an IPv6 address: [::1] has no port, [::1]:8080 has port
  // 8080.
  const size_t bracket = authority.rfind(']');
  const size_t portAt = authority.rfind(':');
  if (portAt != std::string::npos && (bracket == std::string::npos || portAt > bracket)) {
    port = authority.substr(portAt + 1);
    authority.erase(portAt);
    if (!port.empty() && !AllDigits(port)) return std::nullopt;
  }
  while (!authority.empty() && authority.back() == '.') authority.pop_back();
  if (authority.empty()) return std::nullopt;
  origin.Host = rtl::LowerCase(authority);
  origin.Port = !port.empty() ? std::stoi(port) : origin.Scheme == "https" ? 443 : 80;
  if (origin.Port <= 0 || origin.Port > 65535) return std::nullopt;
  return origin;
}

IProductSites& IProductSites::Default() {
  static TProgramSites sites;
  return sites;
}

std::vector<std::string> ProgramServiceUrls() {
  const TProgramState& p = ProgramState();
  std::vector<std::string> urls = {p.SiteRootUrl, p.ClientServiceUrl, p.LogServiceUrl, p.EduSiteUrl};
  for (const std::string& host : p.MediaMirrorHosts) urls.push_back(host);
  urls.push_back(WebCacheState().PictureHost);
  return urls;
}

bool IsProductOrigin(const std::string& url) {
  // Only addresses that name their scheme: a bare name is no page's address.
  if (url.find("://") == std::string::npos) return false;
  const std::optional<TOrigin> origin = OriginOf(url);
  if (!origin) return false;
  // A service that does not parse gives nullopt, which never equals the parsed origin.
  for (const std::string& service : rtl::TInstalled<IProductSites>::Get().ServiceUrls())
    if (!service.empty() && OriginOf(service) == origin) return true;
  return false;
}

}  // namespace vizu
