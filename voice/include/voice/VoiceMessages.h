#pragma once
// The voice engine's messages and the notification event of its player and
// recorder (the shape of the application's message hook, so one handler serves
// both).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/Wave.h"
#include "rtl/Services.h"

namespace vizu {

constexpr uint32_t MM_WOM_DONE = audio::MM_WOM_DONE;     // 957: a block has been played
constexpr uint32_t MM_WIM_DATA = audio::MM_WIM_DATA;     // 960: a block has been captured
constexpr uint32_t MM_PLAY_DONE = rtl::WM_USER + 9;      // 1033: a range or take has been played
constexpr uint32_t MM_PLAY_END = rtl::WM_USER + 10;      // 1034: played past the end of the audio
constexpr uint32_t MM_REC_START = rtl::WM_USER + 11;     // 1035: a take has started
constexpr uint32_t MM_REC_DONE = rtl::WM_USER + 12;      // 1036: a take has ended
constexpr uint32_t MM_REC_WAIT = rtl::WM_USER + 13;      // 1037: no voice for a while
constexpr uint32_t MM_PLAY_DONE_ALT = rtl::WM_USER + 17;  // 1041: taken as MM_PLAY_DONE; the engine never sends it
constexpr uint32_t MM_REC_SILENCE = rtl::WM_USER + 18;   // 1042: silence during a take
// 1044: an arming recorded nothing, another recorder's take holding the recording file;
// posted, so it comes after what the arming code did next.
constexpr uint32_t MM_REC_HELD_ELSEWHERE = rtl::WM_USER + 20;

using TAdvancedwavNotifyEvent = rtl::TMessageEvent;

// Holds an owner's handler; called from the audio threads and the main thread while
// the main thread may set it, without a lock held during the call. A call reads the
// handler without a lock or a count of its own (the device thread calls once a block):
// every handler set stays alive as long as the slot, so a call that began before a
// later Set still runs a whole one. Owners set a handler a few times in a run.
class TNotifySlot {
 public:
  void Set(TAdvancedwavNotifyEvent handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handler) {
      kept_.push_back(std::make_unique<TAdvancedwavNotifyEvent>(std::move(handler)));
      current_.store(kept_.back().get(), std::memory_order_release);
    } else {
      current_.store(nullptr, std::memory_order_release);
    }
  }
  void Call(rtl::HWND window, uint32_t message, rtl::WPARAM wParam, rtl::LPARAM lParam) {
    TAdvancedwavNotifyEvent* h = current_.load(std::memory_order_acquire);
    if (!h) return;
    rtl::TMsg msg{window, message, wParam, lParam};
    bool handled = false;
    (*h)(msg, handled);
  }

 private:
  std::mutex mutex_;
  std::atomic<TAdvancedwavNotifyEvent*> current_{nullptr};
  std::vector<std::unique_ptr<TAdvancedwavNotifyEvent>> kept_;
};

}  // namespace vizu
