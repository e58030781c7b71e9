#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "rtl/AudioPriority.h"

namespace {

// The priority the kernel runs a thread of this process at now: 20 for an ordinary
// thread, below 0 for a real-time one.
int RunningPriority(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The fields after the command's closing parenthesis, from the state (field 3) on.
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 18; ++i) rest >> field;
  return std::stoi(field);
}

}  // namespace

// The camera's thread holds the room's media lock while it compresses a picture; the
// raised voice thread comes for it. On a loaded machine the camera's thread would wait
// for a core all that time: it runs at the voice's priority until it lets go.
TEST(AudioPriority, AThreadHoldingTheVoicesLockRunsAtThePriorityOfAVoiceWaitingForIt) {
  rtl::TInheritingMutex lock;
  std::atomic<pid_t> holder{0};
  std::atomic<bool> letGo{false};
  std::thread camera([&] {
    std::lock_guard held(lock);
    holder = gettid();
    holder.notify_all();
    letGo.wait(false);
  });
  holder.wait(0);
  const int ordinary = RunningPriority(holder);
  std::atomic<int> raised{-1};
  std::thread voice([&] {
    raised = rtl::RaiseToAudioPriority() && sched_getscheduler(0) == SCHED_RR;
    raised.notify_all();
    if (raised) std::lock_guard waits(lock);
  });
  raised.wait(-1);
  bool inherited = false;
  if (raised) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!inherited && std::chrono::steady_clock::now() < end) {
      inherited = RunningPriority(holder) < 0;
      std::this_thread::yield();
    }
  }
  letGo = true;
  letGo.notify_all();
  camera.join();
  voice.join();
  if (!raised) GTEST_SKIP() << "no thread may run at real-time priority here";
  EXPECT_EQ(ordinary, 20);
  EXPECT_TRUE(inherited) << "the holder kept its own priority";
}
