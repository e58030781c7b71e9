#pragma once
// One-line checks of the thread rules at the entry points that have one:
// ONLY_MAIN_THREAD() where a routine must run on the main thread, ONLY_DEVICE_THREAD()
// where it runs on an audio device's callback thread. A call on the wrong thread is
// a programming error: builds with assertions (debug and test builds) log it and
// abort, so a test that breaks a rule fails; release builds leave the checks out.
#include <cstdio>
#include <cstdlib>

#include "rtl/Services.h"

namespace rtl {

[[noreturn]] inline void ThreadRuleBroken(const char* thread, const char* function, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: %s must run on the %s Err\n", file, line, function, thread);
  std::fflush(stderr);
  std::abort();
}

}  // namespace rtl

#ifndef NDEBUG
#define ONLY_MAIN_THREAD()                                                                            \
  do {                                                                                                \
    if (!::rtl::IsMainThread()) ::rtl::ThreadRuleBroken("main thread", __func__, __FILE__, __LINE__); \
  } while (0)
#define ONLY_DEVICE_THREAD()                                                                          \
  do {                                                                                                \
    if (::rtl::IsMainThread()) ::rtl::ThreadRuleBroken("device thread", __func__, __FILE__, __LINE__); \
  } while (0)
#else
#define ONLY_MAIN_THREAD() \
  do {                     \
  } while (0)
#define ONLY_DEVICE_THREAD() \
  do {                       \
  } while (0)
#endif
