#include "testing/ManualServices.h"

#include <chrono>

#include "rtl/DateTime.h"
#include "rtl/Installed.h"
#include "rtl/Threads.h"
#include <cstdio>

namespace rtl {

TManualServices::TManualServices()
    : startDateTime_(EncodeDate(2026, 1, 5) + EncodeTime(9, 0, 0, 0)),
      previousServices_(TInstalled<IAppServices>::Install(this)),
      previousClock_(TInstalled<IClock>::Install(this)) {
  SetMainThread(std::this_thread::get_id());
}

TManualServices::~TManualServices() {
  // A worker may be about to queue its completion here, through a pointer to these
  // services it already holds. What it queues is dropped unrun with the queue, as a
  // completion whose loop has ended is.
  if (!TThread::WaitAllQueued(standin::kHangBoundMs)) std::fputs("A worker thread outlived the test's services.\n", stderr);
  TInstalled<IClock>::Install(previousClock_);
  TInstalled<IAppServices>::Install(previousServices_);
}

TDateTime TManualServices::Now() { return startDateTime_ + static_cast<double>(clock_.load() - 1000000) / kMsPerDay; }

void TManualServices::Sleep(int ms) {
  if (ms > 0) clock_ += static_cast<uint64_t>(ms);
}

void TManualServices::WaitMessage(int ms) {
  if (PendingCalls() == 0) {
    if (ms < 0)
      WaitForWork(standin::kHangBoundMs);
    else
      Sleep(ms);
  }
  TQueueServices::ProcessMessages();
}

void TManualServices::Advance(int ms) {
  // Step in 1 ms so that timers fire at their exact times and in order.
  Drain();
  for (int i = 0; i < ms; ++i) {
    ++clock_;
    RunDueTimers();
    Drain();
  }
}

void TManualServices::Drain() {
  while (PendingCalls() > 0) TQueueServices::ProcessMessages();
}

bool TManualServices::RunUntil(const std::function<bool()>& pred, int realTimeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realTimeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    WaitForWork(5);
    Drain();
  }
  return true;
}

int TManualServices::MessageBox(const std::string& text, const std::string& caption, int buttons) {
  Boxes.push_back({text, caption, buttons});
  if (WhileBoxShown) WhileBoxShown();
  if (!BoxAnswers.empty()) {
    int a = BoxAnswers.front();
    BoxAnswers.pop_front();
    return a;
  }
  return TQueueServices::MessageBox(text, caption, buttons);
}

bool TManualServices::InputBox(const std::string& caption, const std::string& prompt, std::string& value) {
  Boxes.push_back({prompt, caption, 0});
  if (InputAnswers.empty()) return false;
  auto [ok, text] = InputAnswers.front();
  InputAnswers.pop_front();
  if (ok) value = text;
  return ok;
}

}  // namespace rtl
