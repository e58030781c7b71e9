#pragma once
// A machine whose sound hardware has no device to give: every open is refused, and
// counted. Installed while it lives.
#include <atomic>
#include <memory>
#include <string>

#include "audio/Wave.h"
#include "rtl/Installed.h"

namespace standin {

class TRefusingSoundHardware : public audio::TSoundHardware {
 public:
  int Open(bool, int, const audio::TWaveFormatEx&, audio::TWaveCallback,
           std::shared_ptr<audio::detail::TDeviceQueue>&) override {
    ++Opens;
    return audio::MMSYSERR_BADDEVICEID;
  }
  int DeviceCount(bool) override { return 0; }
  std::string DeviceName(bool, int) override { return ""; }

  std::atomic<int> Opens{0};

 private:
  rtl::TInstallScope<audio::TSoundHardware> use_{*this};
};

}  // namespace standin
