#pragma once
// Clocks the benchmarks share.
#include <sys/resource.h>

namespace bench {

// The CPU seconds of the child processes that have ended (a reference tool run
// by std::system).
inline double ChildCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace bench
