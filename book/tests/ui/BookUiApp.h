#pragma once
// The one application object of the book's widget tests, made on first use: every
// test file of the program asks for the same one.
#include "vcl/Forms.h"

namespace vizu::uitest {

inline void App() { vcl::Application().Initialize(); }

}  // namespace vizu::uitest
