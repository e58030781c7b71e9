#pragma once
// A component library carries copies of its own of this layer and of rtl, which
// share nothing with the host's. Its entry meets the host's Qt application, so the
// component's timers, queued calls and boxes run in the host's loop on the host's
// GUI thread.
namespace vcl {

// Takes the process's Qt application (makes one when there is none) and installs
// the Qt services in this copy of rtl, the calling thread being the main thread.
// Every entry of the component may call it; only the first does the work.
void EnterComponent();

}  // namespace vcl
