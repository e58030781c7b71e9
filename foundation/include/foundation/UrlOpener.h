#pragma once
// The shell's "open" of a web address: the learner's own browser shows it. The GUI
// installs the desktop's URL opener at start; without one the request is logged and
// dropped. Only http and https addresses are handed on, so text that came from a
// page or a file can never start a program or open a local file this way.
#include <functional>
#include <string>

namespace vizu {

// True when the address was handed to the installed opener.
bool OpenWebUrl(const std::string& url);
// nullptr goes back to logging.
void SetUrlOpener(std::function<void(const std::string& url)> opener);

}  // namespace vizu
