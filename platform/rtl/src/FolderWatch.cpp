#include "rtl/FolderWatch.h"

#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>

#include "rtl/Paths.h"

namespace rtl {

namespace {

// File systems whose every change passes through this machine's kernel, which then
// tells the watch. A network file system changes under it unseen, and a user-space
// one need not report at all: there the folder is looked at each time.
bool HeardWhole(long type) {
  constexpr long kExfat = 0x2011BAB0, kNtfs3 = 0x7366746e, kNtfs = 0x5346544e, kZfs = 0x2fc12fc1;
  switch (type) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 as well
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case ISOFS_SUPER_MAGIC:
    case UDF_SUPER_MAGIC:
    case MSDOS_SUPER_MAGIC:
    case kExfat:
    case kNtfs:
    case kNtfs3:
    case kZfs:
      return true;
    default:
      return false;
  }
}

constexpr uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE |
                              IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

bool FileHasOneName(const std::string& path) {
  struct stat st;
  std::string os = NormalizeSlashes(path);
  if (::lstat(os.c_str(), &st) != 0) {
    os = OsPath(os);
    if (::lstat(os.c_str(), &st) != 0) return false;
  }
  return S_ISREG(st.st_mode) && st.st_nlink == 1;
}

TFolderWatch::~TFolderWatch() { Stop(); }

void TFolderWatch::Stop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  folder_.clear();
}

bool TFolderWatch::Watch(const std::string& folder) {
  Stop();
  std::string os = NormalizeSlashes(folder.empty() ? "." : folder);
  struct statfs fs;
  if (::statfs(os.c_str(), &fs) != 0) {
    os = OsPath(os);
    if (::statfs(os.c_str(), &fs) != 0) return false;
  }
  if (!HeardWhole(static_cast<long>(fs.f_type))) return false;
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return false;
  if (::inotify_add_watch(fd_, os.c_str(), kChanges) < 0) {
    Stop();
    return false;
  }
  folder_ = folder;
  return true;
}

bool TFolderWatch::Quiet() {
  if (fd_ < 0) return false;
  // Every event says a change, the watch's own end (the folder gone or unmounted, the
  // queue overflowing) among them: none is read apart.
  alignas(inotify_event) char events[sizeof(inotify_event) + 256];
  const ssize_t n = ::read(fd_, events, sizeof events);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
  Stop();
  return false;
}

}  // namespace rtl
