#pragma once
// The services every subsystem needs from the application, independent of the
// toolkit: run something on the main thread, run one pass of the message loop,
// numbered messages to window handles, main-thread timers, the message box.
// The GUI installs its implementation at start (rtl::TInstalled); tests install
// the manual services of vizu_testing, whose clock only moves when the test says so.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rtl/DateTime.h"
#include "rtl/Installed.h"

namespace rtl {

using HWND = intptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

constexpr uint32_t WM_USER = 0x400;

struct TMessage {
  uint32_t Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

// A message as a message hook or a notification handler sees it: the window it is
// for, its number and its parameters.
struct TMsg {
  HWND hwnd = 0;
  uint32_t message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};
// The handler shape shared by the application's message hook and the owners'
// notification events.
using TMessageEvent = std::function<void(TMsg& msg, bool& handled)>;

// Buttons and answers of the message box, as the platform numbers them.
enum TMsgButtons : int {
  mbOK = 1,
  mbCancel = 2,
  mbYes = 4,
  mbNo = 8,
  mbAbort = 16,
  mbIgnore = 32,
  mbRetry = 64,
};
enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

using TimerId = uint64_t;

class IAppServices {
 public:
  virtual ~IAppServices() = default;
  // Thread-safe; calls run on the main thread in the order they were made.
  virtual void CallAfter(std::function<void()> fn) = 0;
  // One pass of the message loop: runs what is queued and the timers that are due.
  virtual void ProcessMessages() = 0;
  // A pass that waits for its work: blocks until something comes for the main thread
  // (a queued call, a wake, a due timer) or ms pass on the services' clock (below 0:
  // however long), then runs what came. What waits for an event with the loop running
  // waits here, not in sleeps between passes.
  virtual void WaitMessage(int ms) = 0;
  virtual void Sleep(int ms) = 0;
  // Monotonic milliseconds; the clock of the timers.
  virtual uint64_t TickMs() = 0;
  // A repeating main-thread timer; the first tick comes one interval after the start.
  virtual TimerId StartTimer(int intervalMs, std::function<void()> tick) = 0;
  virtual void StopTimer(TimerId id) = 0;
  // Modal message box; text and caption are GBK. Returns a TModalResult.
  virtual int MessageBox(const std::string& text, const std::string& caption, int buttons) = 0;
  // Modal one-line input box; true and Value replaced when confirmed.
  virtual bool InputBox(const std::string& caption, const std::string& prompt, std::string& value) = 0;
  // Any thread, without allocating: the loop runs the posted wake calls soon
  // (RunPostedWakeCalls).
  virtual void Wake() = 0;

  // While none is installed: a plain queue with the system clock, whose main thread
  // is the first thread that asks.
  static IAppServices& Default();
};

// The services in use: TInstalled<IAppServices>::Get().
IAppServices& Services();
void SetMainThread(std::thread::id id);
bool IsMainThread();

inline void CallAfter(std::function<void()> fn) { Services().CallAfter(std::move(fn)); }
inline void ProcessMessages() { Services().ProcessMessages(); }
// Main thread: the loop runs until done holds, each pass waiting for its next work.
// For an end that comes as a call queued to the main thread (a worker's completion).
void ProcessMessagesUntil(const std::function<bool()>& done);

// A main-thread call that any thread may ask for without allocating, as an audio
// device's thread must: Post marks it and wakes the loop, which runs it once for all
// the posts made before it ran. Made and freed on the main thread; one freed before
// it ran is not run.
class TWakeCall {
 public:
  explicit TWakeCall(std::function<void()> fn);
  ~TWakeCall();
  TWakeCall(const TWakeCall&) = delete;
  TWakeCall& operator=(const TWakeCall&) = delete;
  void Post();

 private:
  friend bool RunPostedWakeCalls();
  std::function<void()> fn_;
  std::atomic<bool> posted_{false};
};
// For the services' loops, on the main thread: runs the wake calls posted; false when
// none was.
bool RunPostedWakeCalls();
// Whether a wake call waits to run (any thread).
bool WakeCallsPosted();

// Window handles with numbered messages. A handle is a number that stays unique for
// the run; posting to a freed handle is dropped.
using TWndProc = std::function<void(TMessage&)>;
HWND AllocateHWnd(TWndProc proc);
void DeallocateHWnd(HWND handle);
// Queued to the main thread; false when the handle does not exist.
bool PostMessage(HWND handle, uint32_t msg, WPARAM wParam, LPARAM lParam);
// Runs the handler now on the main thread; from another thread it waits until the
// main thread has run it.
LRESULT SendMessage(HWND handle, uint32_t msg, WPARAM wParam, LPARAM lParam);

// A queue of main-thread calls and timers, driven by ProcessMessages. The base of
// both the plain services and the manual test services.
class TQueueServices : public IAppServices {
 public:
  void CallAfter(std::function<void()> fn) override;
  void ProcessMessages() override;
  void WaitMessage(int ms) override;
  void Sleep(int ms) override;
  uint64_t TickMs() override;
  TimerId StartTimer(int intervalMs, std::function<void()> tick) override;
  void StopTimer(TimerId id) override;
  int MessageBox(const std::string& text, const std::string& caption, int buttons) override;
  bool InputBox(const std::string& caption, const std::string& prompt, std::string& value) override;
  void Wake() override;

  // Blocks until a call is queued or ms milliseconds have passed (real time).
  void WaitForWork(int ms);
  // The calls queued, a wake counting as one.
  size_t PendingCalls();

 protected:
  void RunDueTimers();

 private:
  struct Timer {
    int interval;
    uint64_t due;
    std::function<void()> tick;
  };
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::map<TimerId, Timer> timers_;
  TimerId nextTimer_ = 1;
};

}  // namespace rtl
