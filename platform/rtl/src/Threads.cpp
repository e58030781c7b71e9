#include "rtl/Threads.h"

#include <future>

#include "rtl/Log.h"
#include "rtl/Services.h"

namespace rtl {

namespace {
// Threads started whose completion is not yet queued. Never freed: a detached
// worker may still end after the program's statics are gone.
struct TRunning {
  std::mutex Mutex;
  std::condition_variable Cv;
  int Count = 0;
  void Add(int n) {
    {
      std::lock_guard<std::mutex> lock(Mutex);
      Count += n;
    }
    if (n < 0) Cv.notify_all();
  }
};
TRunning& Running() {
  static auto* running = new TRunning;
  return *running;
}
}  // namespace

bool TThread::WaitAllQueued(int ms) {
  TRunning& r = Running();
  std::unique_lock<std::mutex> lock(r.Mutex);
  return r.Cv.wait_for(lock, std::chrono::milliseconds(ms), [&r] { return r.Count == 0; });
}

TThread::TThread() = default;

TThread::~TThread() {
  *alive_ = false;
  Join();
}

void TThread::Join() {
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id())
      thread_.detach();
    else
      thread_.join();
  }
}

void TThread::Start() {
  if (thread_.joinable() || finished_) return;
  Running().Add(1);
  try {
    // Held until the handle is stored: a worker started from another worker can end,
    // and be freed on the main thread, before the assignment below has written it;
    // its end waits on this lock.
    std::lock_guard<std::mutex> lock(doneMutex_);
    thread_ = std::thread([this] { Run(); });
  } catch (...) {
    Running().Add(-1);
    throw;
  }
}

void TThread::Run() {
  if (!terminated_) {
    try {
      Execute();
    } catch (...) {
      // Workers report through their status, never by raising across threads.
      LogCurrentException("Worker thread stopped");
    }
  }
  {
    std::lock_guard<std::mutex> lock(doneMutex_);
    finished_ = true;
  }
  doneCv_.notify_all();
  // From here on the worker touches nothing of the object: the main thread may
  // free it at once. A thread that frees itself is owned by its completion, so it
  // is freed too when the completion is dropped unrun (its loop ended first).
  std::shared_ptr<TThread> self(this, [alive = alive_](TThread* thread) {
    if (*alive && thread->FreeOnTerminate) delete thread;
  });
  CallAfter([self = std::move(self), alive = alive_] {
    if (*alive && self->OnTerminate) self->OnTerminate(self.get());
  });
  Running().Add(-1);
}

void TThread::WaitFor() {
  std::unique_lock<std::mutex> lock(doneMutex_);
  doneCv_.wait(lock, [this] { return finished_.load(); });
}

void TThread::Synchronize(const std::function<void()>& fn) {
  if (IsMainThread()) {
    fn();
    return;
  }
  auto done = std::make_shared<std::promise<void>>();
  auto f = done->get_future();
  CallAfter([&fn, done] {
    fn();
    done->set_value();
  });
  f.wait();
}

}  // namespace rtl
