#include "rtl/AudioPriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace rtl {

bool RaiseToAudioPriority() {
  sched_param param{};
  param.sched_priority = 5;
  if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0) return true;
  // The nice value is the thread's own on Linux.
  return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -11) == 0;
}

}  // namespace rtl
