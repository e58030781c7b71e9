#pragma once
// The shell's "open" of a web address: the learner's own browser shows it. The GUI
// installs the desktop's URL opener at start (rtl::TInstalled<IUrlOpener>); without
// one the request is logged and dropped. Only http and https addresses are handed
// on, so text that came from a page or a file can never start a program or open a
// local file this way.
#include <string>

#include "rtl/Installed.h"

namespace vizu {

class IUrlOpener {
 public:
  virtual ~IUrlOpener() = default;
  // True when the address was handed on.
  virtual bool OpenUrl(const std::string& url) = 0;
  // Logs the address and drops it.
  static IUrlOpener& Default();
};

// True when the address was handed to the installed opener.
bool OpenWebUrl(const std::string& url);

}  // namespace vizu
