#pragma once
// A file or folder that nobody, root included, can change while the guard lives: how
// a test makes a delete or a create fail. Ok() is false where the file system has no
// such mark; the test then skips.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

namespace standin {

class TImmutable {
 public:
  explicit TImmutable(const std::string& path) : path_(path) { ok_ = Mark(true); }
  ~TImmutable() {
    if (ok_) Mark(false);
  }
  TImmutable(const TImmutable&) = delete;
  TImmutable& operator=(const TImmutable&) = delete;
  bool Ok() const { return ok_; }

 private:
  bool Mark(bool on) {
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }
  std::string path_;
  bool ok_ = false;
};

}  // namespace standin
