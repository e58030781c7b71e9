#include "DeviceQueue.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "rtl/AudioPriority.h"

namespace audio::detail {

namespace {
// The queue whose device thread this is. That thread runs nothing but the queue's moves
// and its callbacks, so an Add on it comes from a callback: known without asking the
// thread its id, once a block.
thread_local const TDeviceQueue* tDeviceQueue = nullptr;

// The queues the backends opened. Never destroyed: the exit's closing reads it after
// the statics constructed later are gone.
struct TOpenQueues {
  std::mutex mutex;
  std::vector<std::weak_ptr<TDeviceQueue>> queues;
};
TOpenQueues& OpenQueues() {
  static auto* open = new TOpenQueues;
  return *open;
}

// A program that ends by exit() (the X connection broken, a fatal error) runs its
// statics' destructors while device threads would still play and call back into them.
void CloseOpenQueuesAtExit() {
  std::vector<std::shared_ptr<TDeviceQueue>> live;
  {
    std::lock_guard<std::mutex> lock(OpenQueues().mutex);
    for (const std::weak_ptr<TDeviceQueue>& q : OpenQueues().queues)
      if (auto held = q.lock()) live.push_back(std::move(held));
  }
  for (const auto& q : live) q->Close();
}
}  // namespace

std::shared_ptr<TDeviceQueue> TDeviceQueue::Open(bool input, bool stepped, std::unique_ptr<TStreamEngine> engine,
                                                 TWaveCallback callback) {
  // Registered after the first device's backend (and the virtual card's hub) came to
  // be, so it runs before their destructors.
  static const bool closesAtExit = std::atexit(CloseOpenQueuesAtExit) == 0;
  (void)closesAtExit;
  auto queue = std::make_shared<TDeviceQueue>(input, stepped, std::move(engine), std::move(callback));
  TOpenQueues& open = OpenQueues();
  std::lock_guard<std::mutex> lock(open.mutex);
  std::erase_if(open.queues, [](const std::weak_ptr<TDeviceQueue>& q) { return q.expired(); });
  open.queues.push_back(queue);
  return queue;
}

TDeviceQueue::TDeviceQueue(bool input, bool stepped, std::unique_ptr<TStreamEngine> engine, TWaveCallback callback)
    : input_(input), stepped_(stepped), engine_(std::move(engine)), callback_(std::move(callback)) {
  thread_ = std::thread([this] { Run(); });
}

TDeviceQueue::~TDeviceQueue() {
  Close();
  if (thread_.joinable()) {
    // Only reached when Close came from the device thread itself.
    thread_.detach();
  }
}

bool TDeviceQueue::OnDeviceThread() const { return tDeviceQueue == this; }

int TDeviceQueue::Add(TWaveHdr* header) {
  if (!header || !header->lpData) return MMSYSERR_INVALPARAM;
  if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (OnDeviceThread()) {
    // A callback refilling its block: the queue takes it once the callback returns,
    // in the one lock that follows or behind the device thread's own buffers, instead
    // of in a lock of its own.
    if (closing_) return MMSYSERR_INVALHANDLE;
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    if (input_) header->dwBytesRecorded = 0;
    std::vector<TWaveHdr*>& refills = *refills_;
    if (refills.size() == refills.capacity()) return AddGrowing(refills, header);
    refills.push_back(header);
    return MMSYSERR_NOERROR;
  }
  return AddFromOutside(header);
}

int TDeviceQueue::AddGrowing(std::vector<TWaveHdr*>& refills, TWaveHdr* header) {
  refills.push_back(header);
  return MMSYSERR_NOERROR;
}

int TDeviceQueue::AddFromOutside(TWaveHdr* header) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closing_ || closed_) return MMSYSERR_INVALHANDLE;
  Changed();
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  if (input_) header->dwBytesRecorded = 0;
  queue_.push_back(header);
  // The device thread waits for a buffer only while the queue is empty: a buffer
  // queued behind others changes nothing it waits on, and waking it for each of a
  // range's first blocks costs a switch to a thread that would go back to sleep.
  if (queue_.size() == 1) wake_.notify_all();
  return MMSYSERR_NOERROR;
}

int TDeviceQueue::Pause() {
  std::lock_guard<std::mutex> lock(mutex_);
  Changed();
  paused_ = true;
  return MMSYSERR_NOERROR;
}

int TDeviceQueue::Restart() {
  std::lock_guard<std::mutex> lock(mutex_);
  Changed();
  paused_ = false;
  wake_.notify_all();
  return MMSYSERR_NOERROR;
}

int TDeviceQueue::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  Changed();
  if (!started_) resync_ = true;
  started_ = true;
  wake_.notify_all();
  return MMSYSERR_NOERROR;
}

int TDeviceQueue::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  Changed();
  started_ = false;
  wake_.notify_all();
  return MMSYSERR_NOERROR;
}

int TDeviceQueue::Reset() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (closed_) return MMSYSERR_INVALHANDLE;
  Changed();
  paused_ = false;
  started_ = false;
  resetPending_ = true;
  wake_.notify_all();
  // From the callback the buffers come back as soon as it returns.
  if (OnDeviceThread()) return MMSYSERR_NOERROR;
  idle_.wait(lock, [this] { return !resetPending_ || closed_; });
  return MMSYSERR_NOERROR;
}

int TDeviceQueue::Close() {
  if (OnDeviceThread()) return MMSYSERR_ERROR;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (closed_ && !thread_.joinable()) return MMSYSERR_NOERROR;
    Changed();
    resetPending_ = true;
    closing_ = true;
    paused_ = false;
    started_ = false;
    wake_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  return MMSYSERR_NOERROR;
}

int TDeviceQueue::Step(int blocks) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!stepped_ || closed_ || blocks <= 0) return 0;
  Changed();
  ++steps_;
  stepDone_ = 0;
  credits_ = blocks;
  wake_.notify_all();
  idle_.wait(lock, [this] { return (credits_ == 0 && !busy_) || closed_; });
  credits_ = 0;
  return stepDone_;
}

bool TDeviceQueue::Paused() {
  std::lock_guard<std::mutex> lock(mutex_);
  return paused_;
}

size_t TDeviceQueue::Queued() {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size() + held_;
}

bool TDeviceQueue::Closed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_ || closing_;
}

bool TDeviceQueue::Movable() { return input_ ? started_ : !paused_; }

void TDeviceQueue::Deliver(TWaveHdr* h) {
  if (!callback_) return;
  callback_(input_ ? MM_WIM_DATA : MM_WOM_DONE, h);
}

void TDeviceQueue::TakeAdded() {
  // Mostly the one buffer a player refilled: a range insert costs more than its push.
  for (TWaveHdr* h : addedInCallback_) queue_.push_back(h);
  addedInCallback_.clear();
}

void TDeviceQueue::CallBack(std::unique_lock<std::mutex>& lock, TWaveHdr* h) {
  lock.unlock();
  Deliver(h);
  lock.lock();
  TakeAdded();
}

void TDeviceQueue::ReturnAll(std::unique_lock<std::mutex>& lock) {
  while (!queue_.empty()) {
    TWaveHdr* h = queue_.front();
    queue_.pop_front();
    h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    busy_ = true;
    CallBack(lock, h);
    busy_ = false;
  }
  resetPending_ = false;
  idle_.notify_all();
}

void TDeviceQueue::Run() {
  tDeviceQueue = this;
  // A block handed late is heard as a gap, whatever else the machine is doing.
  rtl::RaiseToAudioPriority();
  // An engine moves pieces of one size from its opening on.
  const uint32_t chunk = engine_->ChunkBytes();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] {
      if (resetPending_ || closing_) return true;
      bool ready = Movable() && !queue_.empty();
      if (stepped_ && credits_ > 0 && !ready) {
        // Nothing to move: the step is over.
        credits_ = 0;
        idle_.notify_all();
      }
      return ready && (!stepped_ || credits_ > 0);
    });
    if (resetPending_) {
      ReturnAll(lock);
      if (closing_) break;
      continue;
    }
    if (closing_) break;

    TWaveHdr* h = queue_.front();
    // An output block goes back however its move ends (a reset or a close cuts it
    // short): it leaves the queue now, and no lock is taken between its move and its
    // callback. The buffers queued behind it are the device thread's own from here:
    // while no call from outside changes the queue, each callback's refill queues
    // behind them and the next one moves without taking the lock again.
    const bool leaves = !input_;
    if (leaves) {
      queue_.pop_front();
      own_.assign(queue_.begin(), queue_.end());
      ownFront_ = 0;
      queue_.clear();
      held_.store(own_.size() + 1, std::memory_order_relaxed);
      seen_ = changes_.load(std::memory_order_relaxed);
      ++stepDone_;
    }
    if (stepped_) --credits_;
    // Blocks moved since without the lock, and how many more a step allows; both are
    // settled under the lock when the moves stop.
    int movedOwn = 0;
    const int budget = stepped_ ? credits_ : INT_MAX;
    const uint64_t steps = steps_;
    busy_ = true;
    bool resync = input_ && resync_;
    resync_ = false;
    // own_ up to here was queued before anything that comes from outside from now on;
    // what follows it, the last callback's refills, goes behind that.
    size_t ownBefore = own_.size();
    if (leaves) refills_ = &own_;
    lock.unlock();

    if (resync) engine_->Resync();
    bool complete = true;
    for (;;) {
      uint32_t length = h->dwBufferLength;
      uint32_t offset = 0;
      while (offset < length) {
        // The first piece goes at once: the queue was seen movable, under the lock or
        // unchanged since.
        if (offset > 0) {
          std::unique_lock<std::mutex> l2(mutex_);
          // Output holds still while paused (a stepped device has no real time to hold).
          if (!stepped_) wake_.wait(l2, [this] { return resetPending_ || closing_ || !paused_ || input_; });
          if (resetPending_ || closing_) break;
          if (input_ && !started_) {
            complete = offset > 0;  // a stopped capture hands back what it holds
            break;
          }
        }
        uint32_t n = std::min(chunk, length - offset);
        if (n == 0) n = length - offset;
        engine_->Transfer(h->lpData + offset, n);
        offset += n;
        if (input_) h->dwBytesRecorded = offset;
      }
      if (!leaves) break;
      h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
      ownBefore = own_.size();
      Deliver(h);
      // Anything from outside (a buffer, a pause, a reset, a step) goes through the
      // lock: the refill then queues behind what came meanwhile, as it always has.
      if (changes_.load(std::memory_order_acquire) != seen_ || movedOwn == budget) break;
      if (ownFront_ == own_.size()) break;
      h = own_[ownFront_++];
      if (ownFront_ == kOwnMoved) {
        // A long run of blocks drops what has moved now and then, in one piece.
        own_.erase(own_.begin(), own_.begin() + kOwnMoved);
        ownFront_ = 0;
      }
      held_.store(own_.size() - ownFront_ + 1, std::memory_order_relaxed);
      ++movedOwn;
    }
    refills_ = &addedInCallback_;
    lock.lock();
    if (leaves) {
      const auto before = own_.begin() + static_cast<std::ptrdiff_t>(ownBefore);
      queue_.insert(queue_.begin(), own_.begin() + static_cast<std::ptrdiff_t>(ownFront_), before);
      queue_.insert(queue_.end(), before, own_.end());
      own_.clear();
      ownFront_ = 0;
      TakeAdded();
      held_.store(0, std::memory_order_relaxed);
      // A step that came meanwhile counts from its own start: the blocks moved before
      // it were the last one's.
      if (steps == steps_) {
        stepDone_ += movedOwn;
        if (stepped_) credits_ -= movedOwn;
      }
    }
    if (!leaves && complete && !queue_.empty() && queue_.front() == h) {
      queue_.pop_front();
      h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
      ++stepDone_;
      CallBack(lock, h);
    }
    busy_ = false;
    // Only the end of a step is waited for: a step of many blocks runs them back to
    // back on this thread, as a sound card would, without waking its caller.
    if (credits_ == 0) idle_.notify_all();
  }
  closed_ = true;
  busy_ = false;
  idle_.notify_all();
}

}  // namespace audio::detail
