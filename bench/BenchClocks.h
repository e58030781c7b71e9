#pragma once
// Clocks the benchmarks share.
#include <sys/resource.h>

#include <chrono>
#include <ctime>

namespace bench {

// The CPU seconds of this process: the caller and every thread it started.
inline double ProcessCpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// The CPU seconds of the child processes that have ended (a reference tool run
// by std::system).
inline double ChildCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace bench
