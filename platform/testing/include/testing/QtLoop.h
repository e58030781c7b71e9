#pragma once
// For tests that link Qt: runs the Qt loop, waiting for events rather than time,
// until pred holds; false only when the hang bound passes first.
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

#include "testing/HangBound.h"

namespace standin {

inline bool LoopUntil(const std::function<bool()>& pred, int timeoutMs = kHangBoundMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!pred()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

}  // namespace standin
