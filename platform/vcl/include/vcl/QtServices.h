#pragma once
// The application services on Qt: queued calls and timers run on the GUI thread,
// one pass of the message loop is one processEvents, the boxes are modal Qt dialogs.
#include <QObject>
#include <atomic>
#include <map>
#include <memory>

#include "rtl/Services.h"

class QSocketNotifier;
class QTimer;

namespace vcl {

class TQtServices : public rtl::IAppServices {
 public:
  // Made on the GUI thread once the Qt application exists; that thread becomes the
  // main thread.
  TQtServices();
  ~TQtServices() override;

  void CallAfter(std::function<void()> fn) override;
  void ProcessMessages() override;
  // One processEvents that waits for more events, a single-shot timer bounding it.
  void WaitMessage(int ms) override;
  void Sleep(int ms) override;
  uint64_t TickMs() override;
  rtl::TimerId StartTimer(int intervalMs, std::function<void()> tick) override;
  void StopTimer(rtl::TimerId id) override;
  int MessageBox(const std::string& text, const std::string& caption, int buttons) override;
  bool InputBox(const std::string& caption, const std::string& prompt, std::string& value) override;
  // Writes to an event counter the loop watches: no allocation, no lock.
  void Wake() override;

 private:
  void StartOnMainThread(rtl::TimerId id, int intervalMs, std::function<void()> tick);
  void StopOnMainThread(rtl::TimerId id);

  std::unique_ptr<QObject> receiver_;  // lives on the GUI thread; queued calls go to it
  std::atomic<rtl::TimerId> nextTimer_{1};
  std::map<rtl::TimerId, QTimer*> timers_;  // GUI thread only
  int wakeFd_ = -1;                          // an eventfd; its notifier runs the wake calls
  std::unique_ptr<QSocketNotifier> wakeNotifier_;
};

}  // namespace vcl
