/*
 * A function-local static's initialiser runs the set-up on the first call.
 */
#include "vcl/Component.h"

#include "vcl/Forms.h"

namespace vcl {

void EnterComponent() {
  static const bool entered = [] {
    Application().Initialize();
    return true;
  }();
  (void)entered;
}

}  // namespace vcl
