#pragma once
// For tests that link Qt: runs the Qt loop, waiting for events rather than time,
// until pred holds; false when ten seconds (or the time given) pass first.
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

namespace standin {

inline bool LoopUntil(const std::function<bool()>& pred, int timeoutMs = 10000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!pred()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

}  // namespace standin
