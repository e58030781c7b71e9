#pragma once
// A full disk as the program meets it, without a file system of the test's own: no
// file of this process may grow past the limit while the object lives. A write that
// would fails with EFBIG (the signal the system would send for it is ignored), the
// same failed write(2) a full disk gives.
#include <signal.h>
#include <sys/resource.h>

#include <cstdint>

namespace standin {

class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(uint64_t bytes) {
    ::sigaction(SIGXFSZ, nullptr, &previousAction_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, nullptr);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::sigaction(SIGXFSZ, &previousAction_, nullptr);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  struct sigaction previousAction_ {};
};

}  // namespace standin
