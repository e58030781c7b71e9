#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "rtl/Services.h"

namespace video {

// Joins a camera's reader thread once it has set `ended` (under `mutex`, then
// notifying `cv`). On the main thread messages keep flowing meanwhile: a frame
// handler may be waiting for the main thread before it can return.
inline void JoinReader(std::thread& reader, std::mutex& mutex, std::condition_variable& cv, const bool& ended) {
  if (!reader.joinable() || reader.get_id() == std::this_thread::get_id()) return;
  if (rtl::IsMainThread()) {
    std::unique_lock<std::mutex> lock(mutex);
    while (!ended) {
      lock.unlock();
      rtl::ProcessMessages();
      lock.lock();
      cv.wait_for(lock, std::chrono::milliseconds(1), [&] { return ended; });
    }
  }
  reader.join();
}

}  // namespace video
