#include "rtl/Services.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <unordered_map>
#include <vector>

#include "rtl/DateTime.h"

namespace rtl {
namespace {

std::mutex gMainMutex;
std::thread::id gMainThread;
bool gMainThreadSet = false;

// Never destroyed: a worker still running when the process exits posts its
// completion here after every static destructor has run.
TQueueServices& PlainServices() {
  static TQueueServices& plain = *new TQueueServices;
  return plain;
}

struct WindowTable {
  std::mutex mutex;
  std::unordered_map<HWND, std::shared_ptr<TWndProc>> procs;
  HWND next = 0x1000;
};

WindowTable& Windows() {
  static WindowTable table;
  return table;
}

std::shared_ptr<TWndProc> FindProc(HWND handle) {
  auto& w = Windows();
  std::lock_guard<std::mutex> lock(w.mutex);
  auto it = w.procs.find(handle);
  return it == w.procs.end() ? nullptr : it->second;
}

LRESULT Dispatch(HWND handle, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  auto proc = FindProc(handle);
  if (!proc) return 0;
  TMessage m{msg, wParam, lParam, 0};
  (*proc)(m);
  return m.Result;
}

// The wake calls that exist, in the order they were made; main thread only.
std::vector<TWakeCall*>& WakeCalls() {
  static std::vector<TWakeCall*> calls;
  return calls;
}
std::atomic<bool> gWakePosted{false};

}  // namespace

TWakeCall::TWakeCall(std::function<void()> fn) : fn_(std::move(fn)) { WakeCalls().push_back(this); }

TWakeCall::~TWakeCall() { std::erase(WakeCalls(), this); }

void TWakeCall::Post() {
  if (posted_.exchange(true)) return;  // the loop has yet to run it
  gWakePosted.store(true);
  Services().Wake();
}

bool RunPostedWakeCalls() {
  if (!gWakePosted.exchange(false)) return false;
  // A call may make or free wake calls: each is looked for again before it runs.
  const std::vector<TWakeCall*> calls = WakeCalls();
  for (TWakeCall* call : calls)
    if (std::find(WakeCalls().begin(), WakeCalls().end(), call) != WakeCalls().end() && call->posted_.exchange(false))
      call->fn_();
  return true;
}

bool WakeCallsPosted() { return gWakePosted.load(); }

IAppServices& IAppServices::Default() {
  IsMainThread();  // the first caller becomes the main thread
  return PlainServices();
}

IAppServices& Services() { return TInstalled<IAppServices>::Get(); }

void ProcessMessagesUntil(const std::function<bool()>& done) {
  ProcessMessages();
  while (!done()) Services().WaitMessage(-1);
}

void SetMainThread(std::thread::id id) {
  std::lock_guard<std::mutex> lock(gMainMutex);
  gMainThread = id;
  gMainThreadSet = true;
}

bool IsMainThread() {
  std::lock_guard<std::mutex> lock(gMainMutex);
  if (!gMainThreadSet) {
    gMainThread = std::this_thread::get_id();
    gMainThreadSet = true;
  }
  return gMainThread == std::this_thread::get_id();
}

HWND AllocateHWnd(TWndProc proc) {
  auto& w = Windows();
  std::lock_guard<std::mutex> lock(w.mutex);
  HWND h = ++w.next;
  w.procs[h] = std::make_shared<TWndProc>(std::move(proc));
  return h;
}

void DeallocateHWnd(HWND handle) {
  auto& w = Windows();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.procs.erase(handle);
}

bool PostMessage(HWND handle, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  if (!FindProc(handle)) return false;
  CallAfter([=] { Dispatch(handle, msg, wParam, lParam); });
  return true;
}

LRESULT SendMessage(HWND handle, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  if (IsMainThread()) return Dispatch(handle, msg, wParam, lParam);
  auto done = std::make_shared<std::promise<LRESULT>>();
  auto result = done->get_future();
  CallAfter([=] { done->set_value(Dispatch(handle, msg, wParam, lParam)); });
  return result.get();
}

// ---- TQueueServices ----

void TQueueServices::CallAfter(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(fn));
  }
  cv_.notify_all();
}

void TQueueServices::ProcessMessages() {
  RunPostedWakeCalls();
  // Only what was queued before this pass runs now, so a call that queues another
  // does not keep the pass going forever.
  size_t n;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    n = queue_.size();
  }
  for (size_t i = 0; i < n; ++i) {
    std::function<void()> fn;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty()) break;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    fn();
  }
  RunDueTimers();
}

void TQueueServices::WaitMessage(int ms) {
  // No longer than until the next timer is due: its tick is work too.
  int64_t wait = ms < 0 ? INT32_MAX : ms;
  const uint64_t now = TickMs();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [id, t] : timers_) wait = std::min<int64_t>(wait, t.due > now ? int64_t(t.due - now) : 0);
  }
  if (PendingCalls() == 0 && wait > 0) WaitForWork(static_cast<int>(wait));
  ProcessMessages();
}

void TQueueServices::Sleep(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint64_t TQueueServices::TickMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

TimerId TQueueServices::StartTimer(int intervalMs, std::function<void()> tick) {
  uint64_t now = TickMs();
  std::lock_guard<std::mutex> lock(mutex_);
  TimerId id = nextTimer_++;
  timers_[id] = Timer{intervalMs, now + static_cast<uint64_t>(intervalMs), std::move(tick)};
  return id;
}

void TQueueServices::StopTimer(TimerId id) {
  std::lock_guard<std::mutex> lock(mutex_);
  timers_.erase(id);
}

void TQueueServices::RunDueTimers() {
  uint64_t now = TickMs();
  std::vector<TimerId> due;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [id, t] : timers_)
      if (t.due <= now) due.push_back(id);
  }
  for (TimerId id : due) {
    std::function<void()> tick;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = timers_.find(id);
      if (it == timers_.end()) continue;  // stopped by an earlier tick
      it->second.due = now + static_cast<uint64_t>(std::max(it->second.interval, 1));
      tick = it->second.tick;
    }
    tick();
  }
}

int TQueueServices::MessageBox(const std::string&, const std::string&, int buttons) {
  // Without a user interface the first offered button answers.
  if (buttons & mbOK) return mrOk;
  if (buttons & mbYes) return mrYes;
  if (buttons & mbAbort) return mrAbort;
  return mrCancel;
}

bool TQueueServices::InputBox(const std::string&, const std::string&, std::string&) { return false; }

void TQueueServices::Wake() {
  // Under the lock: a waiter between its test and its wait would miss the notice.
  { std::lock_guard<std::mutex> lock(mutex_); }
  cv_.notify_all();
}

void TQueueServices::WaitForWork(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !queue_.empty() || WakeCallsPosted(); });
}

size_t TQueueServices::PendingCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size() + (WakeCallsPosted() ? 1 : 0);
}

}  // namespace rtl
