/*
 * Calls a handler at an interval through a Services timer. A changed setting or a new handler
 * stops the running timer and starts another only when enabled, with a positive interval and a
 * handler.
 */
#include "rtl/Timer.h"

namespace rtl {

TTimer::~TTimer() {
  if (id_) Services().StopTimer(id_);
}

void TTimer::SetEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  Update();
}

void TTimer::SetInterval(int ms) {
  if (ms == interval_) return;
  interval_ = ms;
  Update();
}

void TTimer::SetOnTimer(std::function<void(TTimer*)> handler) {
  onTimer_ = std::move(handler);
  Update();
}

void TTimer::Update() {
  if (id_) {
    Services().StopTimer(id_);
    id_ = 0;
  }
  if (enabled_ && interval_ > 0 && onTimer_)
    id_ = Services().StartTimer(interval_, [this] {
      if (onTimer_) onTimer_(this);
    });
}

}  // namespace rtl
