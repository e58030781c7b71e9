/*
 * Drives timers, the clock, window messages and worker threads through TManualServices, which is
 * installed for the scope it is declared in. Advance moves its clock, while Drain and RunUntil let
 * queued calls run on the test's own thread. A worker that calls Synchronize, or that has ended
 * and has its completion queued, therefore gets no further until the test pumps.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include "rtl/DateTime.h"
#include "rtl/Services.h"
#include "rtl/Threads.h"
#include "rtl/Timer.h"
#include "testing/CapturedLog.h"
#include "testing/ManualServices.h"

using namespace rtl;

TEST(Services, TimersTickOnScheduleAndRestartWhenSwitchedOn) {
  TManualServices s;
  TTimer t;
  t.SetInterval(400);
  std::vector<uint64_t> ticks;
  uint64_t start = s.TickMs();
  t.SetOnTimer([&](TTimer*) { ticks.push_back(s.TickMs() - start); });
  // Ticks fall due at 400 and 800; the next would be at 1200, beyond the 1000 reached here.
  s.Advance(1000);
  EXPECT_EQ(ticks, (std::vector<uint64_t>{400, 800}));
  // Off and on again at 1000: the next tick is a whole interval later.
  t.SetEnabled(false);
  t.SetEnabled(true);
  // This reaches 1500, so the restarted timer ticks once, at 1000 + 400. Had it kept the old
  // schedule, the tick would show 1200.
  s.Advance(500);
  EXPECT_EQ(ticks, (std::vector<uint64_t>{400, 800, 1400}));
  t.SetEnabled(false);
  s.Advance(1000);
  EXPECT_EQ(ticks.size(), 3u);
}

TEST(Services, NowFollowsTheManualClock) {
  TManualServices s;
  TDateTime before = Now();
  s.Advance(200000);
  // TDateTime counts days, so the difference is scaled to seconds: 200000 ms is 200 s. The
  // tolerance takes up the rounding of a fraction of a day.
  EXPECT_NEAR((Now() - before) * kSecondsPerDay, 200.0, 1e-6);
}

TEST(Services, InstallingPutsBackWhatWasThereAtTheEndOfTheScope) {
  class TFixedClock : public IClock {
   public:
    explicit TFixedClock(TDateTime at) : at_(at) {}
    TDateTime Now() override { return at_; }

   private:
    TDateTime at_;
  } outer(1.0), inner(2.0);
  TInstallScope<IClock> useOuter(outer);
  {
    TInstallScope<IClock> useInner(inner);
    EXPECT_EQ(Now(), 2.0);
  }
  EXPECT_EQ(Now(), 1.0);
  IAppServices* before = TInstalled<IAppServices>::Current();
  {
    TManualServices services;
    // One TManualServices stands in for both the services and the clock, and the end of its scope
    // must put back both.
    EXPECT_EQ(&Services(), &services);
    EXPECT_EQ(Now(), services.Now());
  }
  EXPECT_EQ(Now(), 1.0);
  EXPECT_EQ(TInstalled<IAppServices>::Current(), before);
}

TEST(Services, PostedMessagesRunInOrderOnTheMainThread) {
  TManualServices s;
  std::vector<uint32_t> got;
  std::atomic<bool> onMain{true};
  HWND h = AllocateHWnd([&](TMessage& m) {
    if (!IsMainThread()) onMain = false;
    got.push_back(m.Msg);
    m.Result = 7;
  });
  std::thread worker([&] {
    for (uint32_t i = 0; i < 50; ++i) PostMessage(h, WM_USER + i, 0, 0);
  });
  worker.join();
  // The worker has been joined, so all 50 messages are already queued, yet the sent one is handled
  // first. It takes got[0], and posted message i lands at got[i + 1].
  EXPECT_EQ(SendMessage(h, 1, 0, 0), 7);  // direct on the main thread
  s.Drain();
  ASSERT_EQ(got.size(), 51u);
  for (uint32_t i = 0; i < 50; ++i) EXPECT_EQ(got[i + 1], WM_USER + i);
  EXPECT_TRUE(onMain);
  DeallocateHWnd(h);
  EXPECT_FALSE(PostMessage(h, 1, 0, 0));
}

namespace {
class CountThread : public TThread {
 public:
  CountThread(std::atomic<int>* n, bool* freed) : n_(n), freed_(freed) {}
  // The flag lives in the test, so deletion can be observed without touching the deleted thread.
  ~CountThread() override { *freed_ = true; }

 protected:
  void Execute() override {
    while (!Terminated()) Synchronize([this] { ++*n_; });
  }
  std::atomic<int>* n_;
  bool* freed_;
};
}  // namespace

TEST(Services, WorkerThreadsStopOnRequestAndFreeThemselves) {
  TManualServices s;
  std::atomic<int> n{0};
  bool freed = false;
  auto* t = new CountThread(&n, &freed);
  t->FreeOnTerminate = true;
  bool ended = false;
  t->OnTerminate = [&](TThread*) {
    EXPECT_FALSE(freed);
    ended = true;
  };
  t->Start();
  ASSERT_TRUE(s.RunUntil([&] { return n >= 3; }));
  t->Terminate();
  ASSERT_TRUE(s.RunUntil([&] { return ended; }));
  EXPECT_TRUE(freed);
}

TEST(Services, AThreadThatFreesItselfIsFreedWhenTheLoopEndsBeforeItsCompletion) {
  std::atomic<int> n{0};
  bool freed = false;
  {
    TManualServices s;
    auto* t = new CountThread(&n, &freed);
    t->FreeOnTerminate = true;
    // Stopped before it starts, the thread skips the loop in Execute and makes no Synchronize
    // call, so the pending call awaited below is its completion.
    t->Terminate();
    t->Start();
    while (s.PendingCalls() == 0) s.WaitForWork(1000);
    EXPECT_FALSE(freed);
  }
  // Nothing pumped the queue, so ending the services' scope has to deal with the queued completion
  // and free the thread.
  EXPECT_TRUE(freed);
}

class TFailingWorker : public TThread {
 protected:
  void Execute() override { throw std::runtime_error("disk full"); }
};

TEST(Threads, AWorkerThatThrowsIsLoggedAndStillTerminates) {
  TManualServices services;
  standin::TCapturedLog log;
  TFailingWorker worker;
  bool terminated = false;
  worker.OnTerminate = [&](TThread*) { terminated = true; };
  worker.Start();
  worker.WaitFor();
  // WaitFor alone is not relied on for OnTerminate: the queue is pumped until the handler has run.
  ASSERT_TRUE(services.RunUntil([&] { return terminated; }));
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Worker thread stopped: disk full Err"}));
}

namespace {
void CallAfterFromLateThread() { CallAfter([] {}); }
}  // namespace

// A worker that ends after main has returned still posts its completion: the
// services it falls back on must outlive every static destructor.
TEST(Services, ACompletionPostedWhileTheProcessExitsFindsTheServices) {
  // The threadsafe style runs the test binary anew for the child, so no earlier test has made the
  // fallback services before the atexit call below.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Registered before the fallback services are made, so it runs after
        // their destructor would.
        std::atexit(CallAfterFromLateThread);
        CallAfter([] {});
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}
