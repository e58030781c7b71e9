#pragma once
// A main-thread timer with the platform's behaviour: it runs while Enabled, Interval
// is above 0 and OnTimer is set; switching it off and on again, or changing the
// interval, starts the interval anew.
#include <cstdint>
#include <functional>

#include "rtl/Services.h"

namespace rtl {

class TTimer {
 public:
  TTimer() = default;
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  int Interval() const { return interval_; }
  void SetInterval(int ms);
  void SetOnTimer(std::function<void(TTimer*)> handler);

  intptr_t Tag = 0;

 private:
  void Update();
  bool enabled_ = true;
  int interval_ = 1000;
  std::function<void(TTimer*)> onTimer_;
  TimerId id_ = 0;
};

}  // namespace rtl
