#pragma once
// The signals by which a desktop, a service manager or a terminal asks a program to
// end (SIGTERM, SIGINT, SIGHUP), turned into a call on the GUI thread. The handler
// only writes a byte to a pipe; the call comes when the message loop reads it, so the
// program ends by its own path, with its files saved. A signal caught before the
// loop runs (a start still reading its files) waits in the pipe until it does.
#include <QPointer>
#include <QSocketNotifier>

#include <csignal>
#include <functional>

namespace vcl {

class TEndSignals {
 public:
  // Catches the signals from now on; one instance per process.
  TEndSignals();
  // The previous handlers come back.
  ~TEndSignals();
  TEndSignals(const TEndSignals&) = delete;
  TEndSignals& operator=(const TEndSignals&) = delete;

  // Called on the GUI thread for each signal caught, once its loop runs; set once the Qt
  // application exists, whose end ends the calls. Signals caught before this is set are
  // delivered when it is.
  void OnEnd(std::function<void(int signal)> fn);

 private:
  void Deliver();

  int pipe_[2] = {-1, -1};
  struct sigaction previous_[3] = {};
  std::function<void(int)> onEnd_;
  QPointer<QSocketNotifier> notifier_;  // the application's child
};

}  // namespace vcl
