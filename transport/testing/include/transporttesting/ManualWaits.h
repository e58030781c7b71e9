#pragma once
// The TCP clients' waits for tests under the manual clock: a pause moves the clock
// instead of sleeping, and a read waits for data as long as the client asks (it
// ends as soon as bytes arrive).
#include "rtl/Services.h"
#include "transport/TcpClientBase.h"

namespace standin {

class TManualWaits : public vizu::ITcpClientWaits {
 public:
  void Pause(int ms) override { rtl::Services().Sleep(ms); }
  int DataWait(int ms) override { return ms; }
};

}  // namespace standin
