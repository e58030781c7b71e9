#include "rtl/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "rtl/Paths.h"

namespace rtl {
namespace {

// A lock on a file is one per open file: two opens in this process would wait on
// each other. So the process keeps one open per lock file, and its threads take
// turns on it here.
struct THolder {
  std::thread::id Owner;
  int Depth = 0;
  int Fd = -1;
  bool Locked = false;
};

// Never destroyed: a transfer thread may still take a lock while the process exits,
// after the statics are gone.
struct TTable {
  std::mutex Mutex;
  std::condition_variable Released;
  std::map<std::string, THolder> Holders;
};
TTable& Table() {
  static TTable* table = new TTable;
  return *table;
}

}  // namespace

TFileLock::TFileLock(const std::string& lockPath) : path_(lockPath) {
  const std::thread::id me = std::this_thread::get_id();
  TTable& t = Table();
  std::unique_lock<std::mutex> table(t.Mutex);
  THolder& h = t.Holders[path_];
  t.Released.wait(table, [&] { return h.Depth == 0 || h.Owner == me; });
  if (h.Depth++ > 0) {
    held_ = h.Locked;
    return;
  }
  h.Owner = me;
  table.unlock();
  // The wait for another process happens outside the table: threads waiting on
  // other lock files go on meanwhile.
  int fd = ::open(OsPath(path_).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  bool locked = false;
  if (fd >= 0) {
    int rc;
    while ((rc = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    locked = rc == 0;
  }
  table.lock();
  h.Fd = fd;
  h.Locked = locked;
  held_ = locked;
}

TFileLock::~TFileLock() {
  TTable& t = Table();
  std::lock_guard<std::mutex> table(t.Mutex);
  THolder& h = t.Holders[path_];
  if (--h.Depth > 0) return;
  if (h.Fd >= 0) {
    ::flock(h.Fd, LOCK_UN);
    ::close(h.Fd);
  }
  // The entry stays: threads waiting for it hold it. A process locks few files.
  h = THolder{};
  t.Released.notify_all();
}

}  // namespace rtl
