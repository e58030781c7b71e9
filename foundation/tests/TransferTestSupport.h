#pragma once
// What the transfer tests share: a manual clock whose sleeps also wait for real work
// (so a blocking wait moves the clock only about as far as the transfer really
// takes), a cookie file of the test's own, and the stand-in server.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "net/Cookies.h"
#include "rtl/Services.h"
#include "testing/ManualServices.h"
#include "testing/StandInServer.h"
#include "testing/TempFolder.h"

namespace vizu_test {

class TStepServices : public rtl::TManualServices {
 public:
  // False: a sleep only moves the clock, so waits race ahead of the real transfer.
  bool WaitForReal = true;
  // Runs at every sleep, after the clock has moved.
  std::function<void()> OnSleep;

  void Sleep(int ms) override {
    rtl::TManualServices::Sleep(ms);
    if (OnSleep) OnSleep();
    if (WaitForReal) WaitForWork(ms);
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
