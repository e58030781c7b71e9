#pragma once
// One writer at a time for files that several programs share (the learner's files,
// the cookie store): an exclusive lock on a lock file beside them, held by this
// object while it lives. Other processes wait for it, and so do other threads of
// this one; the thread that holds it may take it again (an inner save inside an
// outer one) without waiting on itself.
#include <string>

namespace rtl {

class TFileLock {
 public:
  explicit TFileLock(const std::string& lockPath);
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  // False when the lock file could not be made or locked: the holder then goes on
  // without the other processes' exclusion (threads of this one still take turns).
  bool Held() const { return held_; }

 private:
  std::string path_;
  bool held_ = false;
};

}  // namespace rtl
