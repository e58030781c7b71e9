#include "vcl/QtServices.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "vcl/Dialogs.h"

namespace vcl {

TQtServices::TQtServices() : receiver_(std::make_unique<QObject>()) {
  rtl::SetMainThread(std::this_thread::get_id());
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ >= 0) {
    wakeNotifier_ = std::make_unique<QSocketNotifier>(wakeFd_, QSocketNotifier::Read);
    QObject::connect(wakeNotifier_.get(), &QSocketNotifier::activated, receiver_.get(), [this] {
      uint64_t count = 0;
      while (read(wakeFd_, &count, sizeof count) > 0) {
      }
      rtl::RunPostedWakeCalls();
    });
  }
}

// The timers are children of the receiver and go with it.
TQtServices::~TQtServices() {
  wakeNotifier_.reset();
  if (wakeFd_ >= 0) close(wakeFd_);
}

void TQtServices::Wake() {
  if (wakeFd_ < 0) {
    // Without an event counter the queue does it, allocating.
    CallAfter([] { rtl::RunPostedWakeCalls(); });
    return;
  }
  // A full counter refuses the write; the wake it counts is due all the same.
  const uint64_t one = 1;
  if (write(wakeFd_, &one, sizeof one) < 0) return;
}

void TQtServices::CallAfter(std::function<void()> fn) {
  // Queued events to one receiver are delivered in the order they were posted.
  QMetaObject::invokeMethod(receiver_.get(), std::move(fn), Qt::QueuedConnection);
}

void TQtServices::ProcessMessages() {
  rtl::RunPostedWakeCalls();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TQtServices::WaitMessage(int ms) {
  rtl::RunPostedWakeCalls();
  // The bound's own tick is an event: it ends the wait when nothing else came.
  QTimer bound;
  if (ms >= 0) {
    bound.setSingleShot(true);
    bound.setTimerType(Qt::PreciseTimer);
    bound.start(ms);
  }
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TQtServices::Sleep(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint64_t TQtServices::TickMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

rtl::TimerId TQtServices::StartTimer(int intervalMs, std::function<void()> tick) {
  rtl::TimerId id = nextTimer_++;
  if (rtl::IsMainThread())
    StartOnMainThread(id, intervalMs, std::move(tick));
  else
    CallAfter([this, id, intervalMs, tick = std::move(tick)]() mutable { StartOnMainThread(id, intervalMs, std::move(tick)); });
  return id;
}

void TQtServices::StopTimer(rtl::TimerId id) {
  if (rtl::IsMainThread())
    StopOnMainThread(id);
  else
    CallAfter([this, id] { StopOnMainThread(id); });
}

void TQtServices::StartOnMainThread(rtl::TimerId id, int intervalMs, std::function<void()> tick) {
  auto* timer = new QTimer(receiver_.get());
  timer->setTimerType(Qt::PreciseTimer);
  timer->setInterval(std::max(intervalMs, 1));
  QObject::connect(timer, &QTimer::timeout, receiver_.get(), std::move(tick));
  timers_[id] = timer;
  timer->start();
}

void TQtServices::StopOnMainThread(rtl::TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  // A timer may be stopped from its own tick: stop it now, free it later.
  it->second->stop();
  it->second->deleteLater();
  timers_.erase(it);
}

int TQtServices::MessageBox(const std::string& text, const std::string& caption, int buttons) {
  return MessageDlg(text, caption, buttons);
}

bool TQtServices::InputBox(const std::string& caption, const std::string& prompt, std::string& value) {
  return InputQuery(caption, prompt, value);
}

}  // namespace vcl
