#pragma once
// The priority of the threads a voice passes through.
#include <pthread.h>

namespace rtl {

// Raises the calling thread to the priority sound servers give their audio threads,
// where the system allows it: round-robin real time at priority 5, else a nice of -11;
// else it stays as it was. A voice thread so keeps its pace on a machine whose every
// core is busy. True when raised.
bool RaiseToAudioPriority();

// A lock a voice thread shares with threads of ordinary priority (a room's media: its
// compressors, players and tiles, which the camera's and the window's threads use too).
// A thread holding it runs at the priority of the highest one waiting for it: a loaded
// machine would otherwise keep a camera thread that holds it waiting for a core while
// the raised voice thread waits for the lock, and the voice comes that much late.
class TInheritingMutex {
 public:
  TInheritingMutex();
  ~TInheritingMutex();
  TInheritingMutex(const TInheritingMutex&) = delete;
  TInheritingMutex& operator=(const TInheritingMutex&) = delete;
  void lock();
  bool try_lock();
  void unlock();

 private:
  pthread_mutex_t mutex_;
};

}  // namespace rtl
