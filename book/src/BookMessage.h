#pragma once
// The learner-facing message box of the book content: a modal box with the text,
// no caption and an OK button.
#include <string>

#include "rtl/Services.h"

namespace vizu {

inline void ShowBookMessage(const std::string& gbkText) { rtl::Services().MessageBox(gbkText, "", rtl::mbOK); }

}  // namespace vizu
