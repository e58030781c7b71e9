/*
 * Raises the calling thread's priority and provides a mutex for data that such a thread shares
 * with ordinary ones.
 */
#include "rtl/AudioPriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace rtl {

bool RaiseToAudioPriority() {
  sched_param param{};
  param.sched_priority = 5;
  // A refused real-time policy falls back to a nice value of -11; false means neither took effect.
  if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0) return true;
  // The nice value is the thread's own on Linux.
  return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -11) == 0;
}

TInheritingMutex::TInheritingMutex() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // A holder runs at the priority of its most urgent waiter, so threads of middling priority
  // cannot keep it from unlocking.
  pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT);
  pthread_mutex_init(&mutex_, &attr);
  pthread_mutexattr_destroy(&attr);
}

TInheritingMutex::~TInheritingMutex() { pthread_mutex_destroy(&mutex_); }

void TInheritingMutex::lock() { pthread_mutex_lock(&mutex_); }

bool TInheritingMutex::try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }

void TInheritingMutex::unlock() { pthread_mutex_unlock(&mutex_); }

}  // namespace rtl
