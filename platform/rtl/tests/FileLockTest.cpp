// The lock file shared by programs: another process cannot take it while it is
// held and can once it is let go; a second thread waits for it; the holding thread
// takes it again without waiting on itself.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "rtl/FileLock.h"
#include "testing/TempFolder.h"

namespace {

// What another process sees: 0 when it could take the lock at once, 1 when it is held.
int OtherProcessTries(const std::string& path) {
  pid_t child = ::fork();
  if (child == 0) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    _exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(FileLockTest, OtherProcessesWaitWhileItIsHeld) {
  standin::TTempFolder folder;
  const std::string path = folder.Path() + "/user.lock";
  {
    rtl::TFileLock lock(path);
    ASSERT_TRUE(lock.Held());
    EXPECT_EQ(OtherProcessTries(path), 1);
    {
      rtl::TFileLock again(path);  // the same thread: no wait on itself
      EXPECT_TRUE(again.Held());
    }
    EXPECT_EQ(OtherProcessTries(path), 1);  // the inner release leaves the outer hold
  }
  EXPECT_EQ(OtherProcessTries(path), 0);
}

TEST(FileLockTest, AnotherThreadTakesItOnlyAfterTheRelease) {
  standin::TTempFolder folder;
  const std::string path = folder.Path() + "/user.lock";
  std::atomic<bool> released{false}, sawReleased{false};
  std::thread other;
  {
    rtl::TFileLock lock(path);
    other = std::thread([&] {
      rtl::TFileLock mine(path);
      sawReleased = released.load();
    });
    released = true;
  }
  other.join();
  EXPECT_TRUE(sawReleased);
}
