#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "rtl/Threads.h"

// Two threads take the lock against each other (as the player's device thread and
// its owner do), each also again inside its own hold: every hold is exclusive, and a
// waiter is let in.
TEST(CriticalSection, HoldsAreExclusiveAndTakenAgainByTheirHolder) {
  rtl::TCriticalSection lock;
  int count = 0;
  bool inside = false;
  std::atomic<int> overlaps{0};
  const auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      std::lock_guard<rtl::TCriticalSection> outer(lock);
      if (inside) ++overlaps;
      inside = true;
      {
        std::lock_guard<rtl::TCriticalSection> again(lock);
        ++count;
      }
      if (i % 64 == 0) std::this_thread::yield();  // let the other wait on the word
      inside = false;
    }
  };
  std::thread other(work);
  work();
  other.join();
  EXPECT_EQ(count, 40000);
  EXPECT_EQ(overlaps.load(), 0);
}
