/*
 * Coordinates recorders that share a recording file through one-byte locks inside it and a flock
 * on a neighbouring lock file. Open must succeed before a take can be claimed; the index lock
 * works without it and counts nested holds.
 */
#include "RecordingLocks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "rtl/Paths.h"

namespace vizu {

namespace {

// Byte 0 stands for "open", byte 1 for "a take under way"; both lie in the file's
// reserved header, and a lock changes no byte.
constexpr off_t kOpenByte = 0;
constexpr off_t kTakeByte = 1;

bool SetLock(int fd, short type, off_t byte, bool wait) {
  // The braces also zero l_pid, which the F_OFD commands require.
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = byte;
  l.l_len = 1;
  int r;
  do {
    r = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &l);
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

}  // namespace

bool TRecordingLocks::Open(const std::string& recordingFile) {
  Close();
  fd_ = ::open(rtl::OsPath(recordingFile).c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) return false;
  // Only a compaction holds it exclusively, and only while no one else has the file.
  if (!SetLock(fd_, F_RDLCK, kOpenByte, false)) {
    Close();
    return false;
  }
  return true;
}

void TRecordingLocks::Close() {
  // Both byte locks end with the open file description, so closing needs no explicit unlock.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  takeClaimed_ = false;
}

bool TRecordingLocks::TryClaimTake() {
  if (fd_ < 0) return false;
  if (!takeClaimed_) takeClaimed_ = SetLock(fd_, F_WRLCK, kTakeByte, false);
  return takeClaimed_;
}

void TRecordingLocks::ReleaseTake() {
  if (fd_ < 0 || !takeClaimed_) return;
  SetLock(fd_, F_UNLCK, kTakeByte, false);
  takeClaimed_ = false;
}

// Converts this recorder's own shared lock; a refused attempt leaves the shared lock in place.
bool TRecordingLocks::TryExclusive() { return fd_ >= 0 && SetLock(fd_, F_WRLCK, kOpenByte, false); }

void TRecordingLocks::Shared() {
  if (fd_ >= 0) SetLock(fd_, F_RDLCK, kOpenByte, true);
}

std::string TRecordingLocks::LockFileOf(const std::string& recordingFile) {
  const size_t slash = recordingFile.find_last_of("/\\");
  const size_t dot = recordingFile.rfind('.');
  // A dot counts only after the last slash: "/a.b/user" has no extension and becomes
  // "/a.b/user.lock".
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExt ? recordingFile.substr(0, dot) : recordingFile) + ".lock";
}

void TRecordingLocks::LockIndex(const std::string& recordingFile) {
  // The depth rises before the open, so a hold whose open failed still needs its UnlockIndex.
  if (indexDepth_++ > 0) return;
  indexFd_ = ::open(rtl::OsPath(LockFileOf(recordingFile)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC,
                  rtl::PrivateFileMode(LockFileOf(recordingFile), 0644));
  if (indexFd_ < 0) return;
  while (flock(indexFd_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

void TRecordingLocks::UnlockIndex() {
  if (indexDepth_ == 0 || --indexDepth_ > 0) return;
  if (indexFd_ >= 0) ::close(indexFd_);
  indexFd_ = -1;
}

}  // namespace vizu
