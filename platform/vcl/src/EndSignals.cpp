/*
 * Turns end signals into calls on the Qt event loop. The handler writes the signal number as one
 * byte into a pipe, and a socket notifier reads it back where ordinary code may run. Bytes that
 * arrive before OnEnd is called wait in the pipe until the loop watches it.
 */
#include "vcl/EndSignals.h"

#include <QCoreApplication>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "rtl/Log.h"

namespace vcl {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The write end, for the handler: async-signal-safe to read.
std::atomic<int> signalPipe{-1};

void OnSignal(int signal) {
  // The write may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  // A full pipe drops the byte: the program already has an end to handle.
  [[maybe_unused]] const ssize_t written = ::write(signalPipe.load(), &byte, 1);
  errno = saved;
}

}  // namespace

TEndSignals::TEndSignals() {
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    rtl::LogError("no pipe for the end signals Err");
    pipe_[0] = pipe_[1] = -1;
    return;
  }
  // Set before the handlers go in, so that a signal arriving at once finds the pipe.
  signalPipe = pipe_[1];
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t k = 0; k < std::size(kSignals); ++k) ::sigaction(kSignals[k], &action, &previous_[k]);
}

TEndSignals::~TEndSignals() {
  if (pipe_[1] < 0) return;
  // The previous handlers return first; the other order would leave OnSignal writing to a closed
  // descriptor.
  for (size_t k = 0; k < std::size(kSignals); ++k) ::sigaction(kSignals[k], &previous_[k], nullptr);
  delete notifier_.data();
  signalPipe = -1;
  ::close(pipe_[0]);
  ::close(pipe_[1]);
}

void TEndSignals::OnEnd(std::function<void(int)> fn) {
  onEnd_ = std::move(fn);
  if (pipe_[0] < 0 || notifier_) return;
  notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier_.data(), &QSocketNotifier::activated, notifier_.data(), [this] { Deliver(); });
}

void TEndSignals::Deliver() {
  unsigned char byte = 0;
  while (::read(pipe_[0], &byte, 1) == 1) {
    rtl::Log("Signal " + std::to_string(byte) + ": the program ends");
    if (onEnd_) onEnd_(byte);
  }
}

}  // namespace vcl
