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

// The path the system knows for path, as spelled or else each part in any letter case
// (OsPath), the one that look finds; empty when neither is.
template <class TLook>
std::string Found(const std::string& path, TLook look) {
  const std::string spelled = NormalizeSlashes(path);
  if (look(spelled)) return spelled;
  const std::string os = OsPath(spelled);
  return os != spelled && look(os) ? os : std::string();
}

constexpr uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE |
                              IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

bool FileHasOneName(const std::string& path) {
  struct stat st;
  return !Found(path, [&](const std::string& p) { return ::lstat(p.c_str(), &st) == 0; }).empty() &&
         S_ISREG(st.st_mode) && st.st_nlink == 1;
}

TFolderWatch::~TFolderWatch() { Stop(); }

void TFolderWatch::Stop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  folder_.clear();
}

bool TFolderWatch::Watch(const std::string& folder) {
  Stop();
  struct statfs fs;
  const std::string os =
      Found(folder.empty() ? "." : folder, [&](const std::string& p) { return ::statfs(p.c_str(), &fs) == 0; });
  if (os.empty() || !HeardWhole(static_cast<long>(fs.f_type))) return false;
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
