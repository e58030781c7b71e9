#pragma once
// What the transfer tests share: a manual clock whose sleeps wait for the transfers
// in flight, a cookie file of the test's own, and the stand-in server.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "foundation/HttpThreads.h"
#include "net/Cookies.h"
#include "rtl/Services.h"
#include "testing/HangBound.h"
#include "testing/ManualServices.h"
#include "testing/StandInServer.h"
#include "testing/TempFolder.h"

namespace vizu_test {

// The product waits for a transfer in sleeps of the manual clock and gives it up when
// the clock shows no progress for long; the transfer itself runs on a real thread.
// So that no machine is too slow for a test, a sleep on the main thread while a
// transfer is in flight first waits for the transfers' next event: every transfer
// ends with a call queued for the main thread. The clock then moves on only once
// something happened, and a give-up is reached only by a transfer the test holds.
// The hang bound is the only limit in real time. With no transfer in flight (the
// product's pauses between steps) a sleep only moves the clock.
class TStepServices : public rtl::TManualServices {
 public:
  // False: a sleep only moves the clock, so waits race ahead of the real transfer;
  // for a server the test holds silent.
  bool WaitForReal = true;
  // Runs at every sleep, after the clock has moved.
  std::function<void()> OnSleep;

  // A transfer's end is a call queued to these services: were they gone first, the
  // thread would never be freed and the next test's sleeps would wait for it.
  ~TStepServices() override { RunUntil([] { return vizu::THttpThread::LiveThreads() == 0; }); }

  void Sleep(int ms) override {
    // Only the main thread runs the queued calls that end a transfer.
    if (WaitForReal && rtl::IsMainThread() && vizu::THttpThread::LiveThreads() > 0)
      WaitForWork(standin::kHangBoundMs);
    rtl::TManualServices::Sleep(ms);
    if (OnSleep) OnSleep();
  }
  double ElapsedSeconds(uint64_t fromTick) { return static_cast<double>(TickMs() - fromTick) / 1000.0; }
};

class TTransferTest : public ::testing::Test {
 protected:
  TTransferTest() : Dir(Folder.Path()) { net::SetCookieFilePath(Dir + "/cookies.txt"); }
  ~TTransferTest() override {
    Server.Stop();
    net::SetCookieFilePath("");
  }

  standin::TTempFolder Folder;
  std::string Dir;
  TStepServices Services;
  standin::TStandInServer Server;
};

inline standin::TReply Reply(int status, std::string body) {
  standin::TReply r;
  r.Status = status;
  r.Body = std::move(body);
  return r;
}

}  // namespace vizu_test
