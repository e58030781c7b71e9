#pragma once
// Worker threads, critical sections and locked lists with the behaviour the
// system's code expects of them.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace rtl {

// Re-entrant, as the platform's critical sections are, at a fraction of a recursive
// mutex's cost when nobody waits: one atomic exchange each way (the player's device
// thread takes one for every block it hands back). A waiter sleeps on the word until
// it is let go.
class TCriticalSection {
 public:
  void Enter() { lock(); }
  void Leave() { unlock(); }
  void lock() {
    const std::thread::id self = std::this_thread::get_id();
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++depth_;
      return;
    }
    int c = 0;
    if (!state_.compare_exchange_strong(c, 1, std::memory_order_acquire)) {
      // 2: taken, and someone may sleep on it; whoever takes it so wakes one at its end.
      if (c != 2) c = state_.exchange(2, std::memory_order_acquire);
      while (c != 0) {
        state_.wait(2, std::memory_order_relaxed);
        c = state_.exchange(2, std::memory_order_acquire);
      }
    }
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
  }
  void unlock() {
    if (--depth_ > 0) return;
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    if (state_.exchange(0, std::memory_order_release) == 2) state_.notify_one();
  }

 private:
  std::atomic<int> state_{0};  // 0 free, 1 taken, 2 taken with a sleeper maybe
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;
};

// A list guarded by its own lock: LockList gives the list and holds the lock until
// UnlockList.
template <class T>
class TThreadList {
 public:
  TThreadList() = default;
  // Copies take the other list's items under its lock (an owner resets by copying).
  TThreadList(const TThreadList& other) : items_(other.Snapshot()) {}
  TThreadList& operator=(const TThreadList& other) {
    if (this == &other) return *this;
    std::vector<T> items = other.Snapshot();
    std::lock_guard<std::recursive_mutex> lock(m_);
    items_ = std::move(items);
    return *this;
  }
  std::vector<T>& LockList() {
    m_.lock();
    return items_;
  }
  void UnlockList() { m_.unlock(); }
  size_t Count() {
    std::lock_guard<std::recursive_mutex> lock(m_);
    return items_.size();
  }
  std::vector<T> Snapshot() const {
    std::lock_guard<std::recursive_mutex> lock(m_);
    return items_;
  }

 private:
  mutable std::recursive_mutex m_;
  std::vector<T> items_;
};

// A worker thread. Created suspended so the creator can set its fields before the
// work begins; Start runs Execute on a new thread. When Execute has returned,
// OnTerminate runs on the main thread and, with FreeOnTerminate, the object then
// deletes itself there, or wherever that call is dropped unrun. Freeing it waits for
// the thread.
class TThread {
 public:
  TThread();
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  void Start();
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  bool Finished() const { return finished_; }
  // Waits until Execute has returned (not for OnTerminate).
  void WaitFor();

  bool FreeOnTerminate = false;
  std::function<void(TThread*)> OnTerminate;

  // Runs fn on the main thread and waits for it (directly when already there).
  static void Synchronize(const std::function<void()>& fn);
  // Waits until every thread started has queued its completion to the main thread,
  // at most ms; false if one had not by then. For whoever frees the services those
  // completions go to.
  static bool WaitAllQueued(int ms);

 protected:
  virtual void Execute() = 0;
  // Waits for the thread to end. For a subclass whose Execute uses its own members:
  // its destructor stops the work and joins while those members still exist.
  void Join();

 private:
  void Run();
  std::thread thread_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::mutex doneMutex_;
  std::condition_variable doneCv_;
  // Cleared when the object is freed, so a completion still queued for the main
  // thread does not reach a freed thread object.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace rtl
