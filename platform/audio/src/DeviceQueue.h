#pragma once
// The part every backend shares: the queue of buffers, the device thread that
// moves them through the stream one after the other, pause, reset and stepping.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/Wave.h"

namespace audio::detail {

// Moves sound between a buffer and the hardware (or the virtual clock). Runs on the
// device thread only.
class TStreamEngine {
 public:
  virtual ~TStreamEngine() = default;
  // Plays or records `bytes` (whole frames), waiting as the hardware would.
  virtual void Transfer(char* data, uint32_t bytes) = 0;
  // How many bytes to move between two looks at pause, stop and reset.
  virtual uint32_t ChunkBytes() = 0;
  // Capture (re)starts after a stop: drop what the hardware holds from before.
  virtual void Resync() {}
};

class TDeviceQueue {
 public:
  // A stepped queue moves a buffer only for a credit that Step gives.
  TDeviceQueue(bool input, bool stepped, std::unique_ptr<TStreamEngine> engine, TWaveCallback callback);
  ~TDeviceQueue();
  // A queue as the backends open one: the program's exit closes it, with its device
  // thread, before the program's statics go (the virtual card's hub, the clock and
  // whatever its callbacks reach), whether or not its owner closed it first.
  static std::shared_ptr<TDeviceQueue> Open(bool input, bool stepped, std::unique_ptr<TStreamEngine> engine,
                                            TWaveCallback callback);

  int Add(TWaveHdr* header);
  int Pause();    // output
  int Restart();  // output
  int Start();    // input
  int Stop();     // input
  int Reset();
  int Close();

  int Step(int blocks);
  bool Paused();
  size_t Queued();
  bool Closed();

 private:
  void Run();
  // Out of line: a refill from the callback, once a block, then costs no frame for the
  // lock or for growing its list.
  [[gnu::noinline]] int AddFromOutside(TWaveHdr* header);
  [[gnu::noinline]] static int AddGrowing(std::vector<TWaveHdr*>& refills, TWaveHdr* header);
  bool Movable();  // with mutex_ held
  void ReturnAll(std::unique_lock<std::mutex>& lock);
  // Hands a buffer back through the callback, with mutex_ released meanwhile.
  void CallBack(std::unique_lock<std::mutex>& lock, TWaveHdr* h);
  void Deliver(TWaveHdr* h);  // mutex_ not held
  void TakeAdded();           // mutex_ held: the buffers the callback queued again

  bool OnDeviceThread() const;
  // mutex_ held: a call from outside the moves changed what Run acts on.
  void Changed() { changes_.fetch_add(1, std::memory_order_release); }

  const bool input_;
  const bool stepped_;
  std::unique_ptr<TStreamEngine> engine_;
  TWaveCallback callback_;

  std::mutex mutex_;
  std::condition_variable wake_;  // the device thread waits here
  std::condition_variable idle_;  // Reset, Step and Close wait here
  std::deque<TWaveHdr*> queue_;
  // Output buffers out of the queue: the one being moved and those behind it, which
  // the device thread holds (own_) while nothing from outside changes the queue.
  std::atomic<size_t> held_{0};
  std::atomic<uint64_t> changes_{0};
  bool paused_ = false;   // output
  bool started_ = false;  // input
  bool resync_ = false;   // input: drop stale input before the next buffer
  bool resetPending_ = false;
  std::atomic<bool> closing_{false};
  bool closed_ = false;
  bool busy_ = false;     // a buffer is being moved or its callback runs
  int credits_ = 0;
  uint64_t steps_ = 0;  // Step calls
  // Device thread only: the buffers a callback queued again. While the device thread
  // moves its own buffers, a refill goes straight behind them into own_ (refills_
  // points there); own_'s tail from the last callback's start is then what it queued.
  std::vector<TWaveHdr*> addedInCallback_;
  std::vector<TWaveHdr*>* refills_ = &addedInCallback_;
  // The own buffers from own_[ownFront_] on, in order: a block moves with an index
  // step, where a deque's pop and push cost a few dozen instructions each.
  std::vector<TWaveHdr*> own_;
  size_t ownFront_ = 0;
  static constexpr size_t kOwnMoved = 64;
  uint64_t seen_ = 0;  // changes_ when the device thread last held the lock
  int stepDone_ = 0;
  std::thread thread_;
};

}  // namespace audio::detail
