// The main window: what a second start hands over to the running window.
#include "mainwindow/Form1.h"
#include "rtl/Strings.h"

namespace vizu {

void TForm1::InitHandover() {}

void TForm1::CaptureLinkKeys(const std::string& link) {
  // The log-in part counts only when all three keys are there; it starts at the
  // first of them.
  const std::string lower = rtl::LowerCase(link);
  size_t first = std::string::npos;
  for (const char* key : {"key=", "passport=", "nowtime="}) {
    const size_t at = lower.find(key);
    if (at == std::string::npos) return;
    first = std::min(first, at);
  }
  LinkKeyTail = link.substr(first);
}

}  // namespace vizu
