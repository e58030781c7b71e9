#include "foundation/UiText.h"

#include "foundation/AppGlobals.h"
#include "rtl/Services.h"

namespace vizu {

std::string GetUiText(int index, const std::string& def) {
  if (index < 0 || index >= ProgramState().UiTextList.Count()) return def;
  return ProgramState().UiTextList[index];
}

void ChiShowMessage(const std::string& text) { rtl::Services().MessageBox(text, "", rtl::mbOK); }

}  // namespace vizu
