#pragma once
// Services for tests, installed while the object lives: the main-thread queue and
// timers of the product's services with a clock that only moves when the test says.
#include <atomic>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "rtl/DateTime.h"
#include "rtl/Services.h"
#include "testing/HangBound.h"

namespace rtl {

// Services for tests: time stands still until Advance; Sleep advances it; message
// and input boxes are answered from queues the test fills, and their texts kept.
// While it lives it is installed as the services and as the clock of Now().
class TManualServices : public TQueueServices, public IClock {
 public:
  TManualServices();
  ~TManualServices() override;

  uint64_t TickMs() override { return clock_; }
  // With nothing queued, a bounded wait is a sleep of the clock (the time passed with
  // nothing to do); an unbounded one waits in real time for the real threads' calls
  // (to the hang bound), the clock staying where it is.
  void WaitMessage(int ms) override;
  TDateTime Now() override;
  void Sleep(int ms) override;
  // Moves the clock in steps, running the calls and timers that fall due.
  void Advance(int ms);
  // Runs queued calls (not timers) until the queue is empty.
  void Drain();
  // Waits in real time, running calls as they come, until pred holds; for work done
  // by real threads. False only when the hang bound passes first.
  bool RunUntil(const std::function<bool()>& pred, int realTimeoutMs = standin::kHangBoundMs);

  int MessageBox(const std::string& text, const std::string& caption, int buttons) override;
  bool InputBox(const std::string& caption, const std::string& prompt, std::string& value) override;

  struct Box {
    std::string Text, Caption;
    int Buttons;
  };
  std::vector<Box> Boxes;           // every message box shown
  std::deque<int> BoxAnswers;       // answers to give; empty = the first button
  // What happens while a box is up (a real box runs the message loop: a page may go).
  std::function<void()> WhileBoxShown;
  std::deque<std::pair<bool, std::string>> InputAnswers;  // confirmed? and the text

 private:
  // Read by worker threads through Now().
  std::atomic<uint64_t> clock_{1000000};
  double startDateTime_;
  IAppServices* previousServices_;
  IClock* previousClock_;
};

}  // namespace rtl
