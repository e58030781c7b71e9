#include "foundation/UiText.h"

#include <deque>

#include "foundation/AppGlobals.h"
#include "rtl/Services.h"

namespace vizu {

std::string GetUiText(int index, const std::string& def) {
  if (index < 0 || index >= ProgramState().UiTextList.Count()) return def;
  return ProgramState().UiTextList[index];
}

void ChiShowMessage(const std::string& text) { rtl::Services().MessageBox(text, "", rtl::mbOK); }

void ChiShowNotice(const std::string& text) {
  // A box runs the message loop, where the next notice may arrive: the box that is open
  // shows it once it is closed.
  static std::deque<std::string> waiting;
  waiting.push_back(text);
  if (waiting.size() > 1) return;
  while (!waiting.empty()) {
    ChiShowMessage(waiting.front());
    waiting.pop_front();
  }
}

}  // namespace vizu
