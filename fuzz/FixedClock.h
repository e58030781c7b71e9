#pragma once
// The program's clock held at one moment while it lives: what a reader stamps with
// "now" is then the same in every read of a round trip.
#include "rtl/DateTime.h"
#include "rtl/Installed.h"

namespace vizu::fuzz {

class TFixedClock : public rtl::IClock {
 public:
  explicit TFixedClock(int64_t unixSeconds) : at_(rtl::UnixToDateTime(unixSeconds)) {}
  rtl::TDateTime Now() override { return at_; }

 private:
  rtl::TDateTime at_;
  rtl::TInstallScope<rtl::IClock> use_{*this};
};

}  // namespace vizu::fuzz
