#include "vcl/EndSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "testing/QtLoop.h"
#include "vcl/Forms.h"

namespace {

std::vector<int> seenBefore;
void Before(int signal) { seenBefore.push_back(signal); }

class EndSignalsTest : public ::testing::Test {
 protected:
  void SetUp() override { vcl::Application().Initialize(); }
};

// Each signal becomes one call on the loop, in the order raised; one raised before the
// program was ready for it (a start still reading its files) is not lost.
TEST_F(EndSignalsTest, EachEndSignalReachesTheLoopAlsoWhenRaisedBeforeItWasWatched) {
  vcl::TEndSignals watch;
  ASSERT_EQ(std::raise(SIGHUP), 0);  // the process lives on: the handler only noted it
  std::vector<int> seen;
  watch.OnEnd([&](int signal) { seen.push_back(signal); });
  ASSERT_EQ(std::raise(SIGTERM), 0);
  ASSERT_EQ(std::raise(SIGINT), 0);
  ASSERT_TRUE(standin::LoopUntil([&] { return seen.size() >= 3; }));
  EXPECT_EQ(seen, (std::vector<int>{SIGHUP, SIGTERM, SIGINT}));
}

TEST_F(EndSignalsTest, ThePreviousHandlersComeBackWhenTheWatchGoes) {
  struct sigaction before {}, saved[3] {};
  before.sa_handler = Before;
  sigemptyset(&before.sa_mask);
  const int kinds[] = {SIGTERM, SIGINT, SIGHUP};
  for (int k = 0; k < 3; ++k) ::sigaction(kinds[k], &before, &saved[k]);
  {
    vcl::TEndSignals watch;
    watch.OnEnd([](int) {});
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_TRUE(seenBefore.empty());
  }
  for (int kind : kinds) ASSERT_EQ(std::raise(kind), 0);
  EXPECT_EQ(seenBefore, (std::vector<int>{SIGTERM, SIGINT, SIGHUP}));
  for (int k = 0; k < 3; ++k) ::sigaction(kinds[k], &saved[k], nullptr);
}

}  // namespace
