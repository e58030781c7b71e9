#pragma once
// Which web origins are the product's own: the hosts of the configured services,
// each compared by scheme, host and port. A page's title or a path in its address
// proves nothing; only where it came from does. The settings that name the services
// sit on several levels, so the program installs the list that sees them all
// (rtl::TInstalled<IProductSites>); the default knows the program-wide ones.
#include <optional>
#include <string>
#include <vector>

#include "rtl/Installed.h"

namespace vizu {

struct TOrigin {
  std::string Scheme;  // "http" or "https"
  std::string Host;    // lower case
  int Port = 0;        // the scheme's own port when the address names none
  bool operator==(const TOrigin&) const = default;
};

// The origin of an http(s) address, or of a bare "host[:port]" (read as http);
// nothing for any other scheme or a malformed address.
std::optional<TOrigin> OriginOf(const std::string& url);

class IProductSites {
 public:
  virtual ~IProductSites() = default;
  // The addresses of the product's services, as the settings give them.
  virtual std::vector<std::string> ServiceUrls() const = 0;
  static IProductSites& Default();
};

// The addresses the program-wide state names.
std::vector<std::string> ProgramServiceUrls();

// True when url is an http(s) address on one of the product's origins.
bool IsProductOrigin(const std::string& url);

}  // namespace vizu
