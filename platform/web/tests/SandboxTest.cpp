// The engine refuses to start for root with its sandbox on: the program's start-up
// switches it off for root, and leaves it to everyone else.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "testing/CapturedLog.h"
#include "web/WebBrowser.h"

namespace {

constexpr const char* kSwitch = "QTWEBENGINE_DISABLE_SANDBOX";

// The suite runs with the switch set: each case starts without it and puts it back.
class TSwitchCleared {
 public:
  TSwitchCleared() {
    if (const char* v = std::getenv(kSwitch)) saved_ = v;
    unsetenv(kSwitch);
  }
  ~TSwitchCleared() {
    if (saved_) setenv(kSwitch, saved_->c_str(), 1);
    else unsetenv(kSwitch);
  }

 private:
  std::optional<std::string> saved_;
};

TEST(Sandbox, OnlyRootRunsTheEngineWithoutIt) {
  struct TCase {
    unsigned userId;
    bool switchedOff;
  };
  for (const TCase& c : {TCase{0, true}, TCase{1000, false}, TCase{1, false}}) {
    SCOPED_TRACE(c.userId);
    TSwitchCleared cleared;
    standin::TCapturedLog log;
    EXPECT_EQ(web::SwitchOffSandboxForRoot(c.userId), c.switchedOff);
    EXPECT_EQ(std::getenv(kSwitch) != nullptr, c.switchedOff);
    const auto lines = log.Lines();
    EXPECT_EQ(lines.size(), c.switchedOff ? 1u : 0u);
    if (c.switchedOff && !lines.empty()) {
      EXPECT_NE(lines[0].find("sandbox"), std::string::npos);
    }
  }
}

}  // namespace
