#pragma once
// The locks by which recorders of several programs share one recording file (the
// program's and its panes', in one folder): each holds a shared lock while the file
// is open, a take holds the file's take lock from arming to its stored end, and the
// index is changed only under the lock file beside it. The locks belong to the open
// file descriptions, so two recorders of one process exclude each other as two
// programs do.
#include <string>

namespace vizu {

class TRecordingLocks {
 public:
  TRecordingLocks() = default;
  ~TRecordingLocks() { Close(); }
  TRecordingLocks(const TRecordingLocks&) = delete;
  TRecordingLocks& operator=(const TRecordingLocks&) = delete;

  // Takes the shared lock on the recording file; false when it cannot be opened.
  bool Open(const std::string& recordingFile);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Non-blocking: false while another recorder's take holds the file.
  bool TryClaimTake();
  void ReleaseTake();
  bool TakeClaimed() const { return takeClaimed_; }

  // Non-blocking: true when no other recorder holds the file open; the lock stays
  // exclusive until Shared (or a reopen on the file that replaced it).
  bool TryExclusive();
  void Shared();

  // "<folder>/user.mivo" -> "<folder>/user.lock".
  static std::string LockFileOf(const std::string& recordingFile);

  // The index's lock file, held for one change of the index (blocking: the other
  // holders hold it only for one read or write of the index). The holds of one
  // recorder nest; its owner serialises them.
  void LockIndex(const std::string& recordingFile);
  void UnlockIndex();

 private:
  int fd_ = -1;
  bool takeClaimed_ = false;
  int indexFd_ = -1;
  int indexDepth_ = 0;
};

class TIndexLock {
 public:
  TIndexLock(TRecordingLocks& locks, const std::string& recordingFile) : locks_(locks) { locks_.LockIndex(recordingFile); }
  ~TIndexLock() { locks_.UnlockIndex(); }
  TIndexLock(const TIndexLock&) = delete;
  TIndexLock& operator=(const TIndexLock&) = delete;

 private:
  TRecordingLocks& locks_;
};

}  // namespace vizu
