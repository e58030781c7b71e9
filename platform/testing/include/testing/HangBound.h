#pragma once
// How long a test waits in real time for something real threads, sockets or an
// engine must do. Tests wait for the event itself; this bound is only there so a
// hang ends the test with a failure instead of stalling the run, and it is long
// enough that no slow or loaded machine ever reaches it.
#include <chrono>
#include <thread>

namespace standin {

inline constexpr int kHangBoundMs = 5 * 60 * 1000;

// Waits for state that real threads change without telling anyone (no queued call,
// no condition to wait on); false only on a hang.
template <class Pred>
bool Eventually(Pred pred) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangBoundMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // A nap, not a spin: a waiter that spins takes a core from the very threads it
    // waits for, and a loaded machine has none to spare.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace standin
