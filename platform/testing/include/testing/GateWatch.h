#pragma once
// A held reply's gate opened by a watch, so that a program which waits for the
// server on its window's thread fails its test instead of hanging it.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "testing/StandInServer.h"

namespace standin {

// A freeze only reaches this: the window's thread is back from a call within it.
inline constexpr auto kFrozen = std::chrono::seconds(10);

// Opens the gate after twice the freeze bound, unless the watch goes first.
class TGateWatch {
 public:
  explicit TGateWatch(std::shared_ptr<TGate> gate)
      : thread_([this, gate] {
          std::unique_lock<std::mutex> lock(m_);
          cv_.wait_for(lock, 2 * kFrozen, [this] { return done_; });
          gate->Open();
        }) {}
  ~TGateWatch() {
    {
      std::lock_guard<std::mutex> lock(m_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  TGateWatch(const TGateWatch&) = delete;
  TGateWatch& operator=(const TGateWatch&) = delete;

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace standin
