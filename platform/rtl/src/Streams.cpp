#include "rtl/Streams.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "rtl/Paths.h"

namespace rtl {

std::string TStream::ReadRest() {
  std::string out;
  int64_t left = Size() - Position();
  if (left <= 0) return out;
  out.resize(static_cast<size_t>(left));
  int64_t got = Read(out.data(), left);
  out.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
  return out;
}

std::string TStream::ReadAll() {
  SetPosition(0);
  return ReadRest();
}

int64_t TStream::CopyFrom(TStream& src, int64_t count) {
  if (count == 0) {
    src.SetPosition(0);
    count = src.Size();
  }
  char buf[65536];
  int64_t done = 0;
  while (done < count) {
    int64_t n = src.Read(buf, std::min<int64_t>(sizeof buf, count - done));
    if (n <= 0) break;
    if (Write(buf, n) != n) break;
    done += n;
  }
  return done;
}

int64_t TMemoryStream::Read(void* buf, int64_t count) {
  const auto size = static_cast<int64_t>(data_.size());
  if (count <= 0 || pos_ >= size) return 0;
  int64_t n = std::min(count, size - pos_);
  std::memcpy(buf, data_.data() + pos_, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buf, int64_t count) {
  if (count <= 0) return 0;
  if (pos_ + count > Size()) data_.resize(static_cast<size_t>(pos_ + count));
  std::memcpy(data_.data() + pos_, buf, static_cast<size_t>(count));
  pos_ += count;
  return count;
}

void TMemoryStream::SetSize(int64_t size) {
  data_.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
  if (pos_ > Size()) pos_ = Size();
}

bool TFileStream::OpenFile(const std::string& path, TFileMode mode) {
  path_ = path;
  int flags = O_CLOEXEC;
  switch (mode) {
    case TFileMode::Create:
    case TFileMode::CreatePrivate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case TFileMode::OpenRead: flags |= O_RDONLY; break;
    // A plain file reads the same without waiting; a pipe opens without a writer.
    case TFileMode::OpenReadFile: flags |= O_RDONLY | O_NONBLOCK; break;
    case TFileMode::OpenWrite: flags |= O_WRONLY; break;
    case TFileMode::OpenReadWrite: flags |= O_RDWR; break;
  }
  // A file that is there as spelled needs no case-blind lookup; one to be created
  // must first be looked for under another spelling.
  const bool creating = mode == TFileMode::Create || mode == TFileMode::CreatePrivate;
  // Made in a private folder, a file is as private as one asked so.
  if (mode == TFileMode::Create && PrivateFileMode(path, 0644) != 0644) mode = TFileMode::CreatePrivate;
  const mode_t permissions = mode == TFileMode::CreatePrivate ? 0600 : 0644;
  const std::string spelled = NormalizeSlashes(path);
  if (!creating) fd_ = ::open(spelled.c_str(), flags, permissions);
  if (fd_ < 0) {
    const std::string os = OsPath(spelled);
    if (creating || os != spelled) fd_ = ::open(os.c_str(), flags, permissions);
  }
  if (fd_ >= 0) {
    struct stat st;
    // A file that was there keeps its mode through O_CREAT: a private one is narrowed.
    const bool ok = fstat(fd_, &st) == 0 && !S_ISDIR(st.st_mode) &&
                    (mode != TFileMode::OpenReadFile || S_ISREG(st.st_mode)) &&
                    (mode != TFileMode::CreatePrivate || (st.st_mode & 077) == 0 || ::fchmod(fd_, 0600) == 0);
    if (!ok) {
      ::close(fd_);
      fd_ = -1;
    } else {
      opened_ = FileStampOf(st);
    }
  }
  return fd_ >= 0;
}

TFileStream::TFileStream(const std::string& path, TFileMode mode) {
  if (!OpenFile(path, mode))
    throw EFileError(mode == TFileMode::Create ? "Cannot create file \"" + path + "\""
                                               : "Cannot open file \"" + path + "\"");
}

std::unique_ptr<TFileStream> TFileStream::TryOpen(const std::string& path, TFileMode mode) {
  std::unique_ptr<TFileStream> f(new TFileStream());
  if (!f->OpenFile(path, mode)) return nullptr;
  return f;
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t TFileStream::Read(void* buf, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd_, static_cast<char*>(buf) + done, static_cast<size_t>(count - done));
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::ReadFrom(int64_t offset, void* buf, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd_, static_cast<char*>(buf) + done, static_cast<size_t>(count - done), offset + done);
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* buf, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd_, static_cast<const char*>(buf) + done, static_cast<size_t>(count - done));
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Size() const {
  struct stat st;
  return fstat(fd_, &st) == 0 ? st.st_size : 0;
}

void TFileStream::SetSize(int64_t size) {
  if (ftruncate(fd_, size) == 0 && Position() > size) SetPosition(size);
}

int64_t TFileStream::Position() const { return ::lseek(fd_, 0, SEEK_CUR); }

TFileStamp TFileStream::Stamp() const {
  struct stat st;
  return fstat(fd_, &st) == 0 ? FileStampOf(st) : TFileStamp{};
}

void TFileStream::SetPosition(int64_t pos) { ::lseek(fd_, pos, SEEK_SET); }

bool TFileStream::Sync() { return ::fsync(fd_) == 0; }

void MakePagesForWrite(void* memory, size_t count) {
#ifdef MADV_POPULATE_WRITE
  // Every page that holds a byte of it: making a page leaves what it holds as it is,
  // also where other objects share the pages at the ends. A single page is left to
  // its one fault, and a kernel without the request leaves all of them to the read.
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto from = reinterpret_cast<uintptr_t>(memory) & ~(page - 1);
  const auto to = (reinterpret_cast<uintptr_t>(memory) + count + page - 1) & ~(page - 1);
  if (count > 0 && to - from > page) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)memory;
  (void)count;
#endif
}

namespace {

// The address ranges of the open views, for the bus error handler: a read of a page
// that the file no longer holds faults there. A handler can take no lock: each range
// is set and cleared by atomic stores, and a view's owner never reads it while it
// closes it.
struct TViewRange {
  std::atomic<uintptr_t> from{0}, to{0};
};
constexpr int kViewRanges = 64;
TViewRange gViewRanges[kViewRanges];
std::atomic<uint64_t> gViewFaults{0};
uintptr_t gPageBytes = 4096;
struct sigaction gBusBefore {};

void OnBusError(int signal, siginfo_t* info, void* context) {
  const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
  for (const TViewRange& r : gViewRanges) {
    if (at < r.from.load(std::memory_order_acquire) || at >= r.to.load(std::memory_order_acquire)) continue;
    // The page the file lost reads as zeros from now on; the read goes on.
    void* page = reinterpret_cast<void*>(at & ~(gPageBytes - 1));
    if (mmap(page, gPageBytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      gViewFaults.fetch_add(1, std::memory_order_relaxed);
      return;
    }
  }
  // Not a view's: as it was before the views came.
  if ((gBusBefore.sa_flags & SA_SIGINFO) && gBusBefore.sa_sigaction) return gBusBefore.sa_sigaction(signal, info, context);
  if (!(gBusBefore.sa_flags & SA_SIGINFO) && gBusBefore.sa_handler != SIG_DFL && gBusBefore.sa_handler != SIG_IGN)
    return gBusBefore.sa_handler(signal);
  // The fault comes again as the handler returns, and ends the program as it would have.
  ::signal(SIGBUS, SIG_DFL);
}

bool CatchViewFaults() {
  static const bool installed = [] {
    gPageBytes = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    struct sigaction on {};
    on.sa_sigaction = OnBusError;
    on.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&on.sa_mask);
    return sigaction(SIGBUS, &on, &gBusBefore) == 0;
  }();
  return installed;
}

}  // namespace

bool TFileView::Open(const TFileStream& file, int64_t length) {
  Close();
  struct stat st;
  if (file.fd_ < 0 || fstat(file.fd_, &st) != 0 || !CatchViewFaults()) return false;
  const int64_t size = std::min<int64_t>(length, st.st_size);
  if (size <= 0) return false;
  int slot = 0;
  for (uintptr_t none = 0; slot < kViewRanges; ++slot, none = 0)
    if (gViewRanges[slot].from.compare_exchange_strong(none, 1)) break;
  // More views than ranges: the caller reads the file as it did before.
  if (slot == kViewRanges) return false;
  const uint64_t faults = gViewFaults.load(std::memory_order_relaxed);
  void* data = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, file.fd_, 0);
  if (data == MAP_FAILED) {
    gViewRanges[slot].from.store(0, std::memory_order_release);
    return false;
  }
  // Empty until its end is set: no fault below the pages counts as theirs meanwhile.
  const auto from = reinterpret_cast<uintptr_t>(data);
  gViewRanges[slot].from.store(from, std::memory_order_release);
  gViewRanges[slot].to.store(from + static_cast<uintptr_t>(size), std::memory_order_release);
  data_ = static_cast<const char*>(data);
  size_ = size;
  fileSize_ = st.st_size;
  faults_ = faults;
  slot_ = slot;
  return true;
}

void TFileView::Close() {
  if (!data_) return;
  // The range no longer counts as a view's before its pages go.
  gViewRanges[slot_].to.store(0, std::memory_order_release);
  munmap(const_cast<char*>(data_), static_cast<size_t>(size_));
  gViewRanges[slot_].from.store(0, std::memory_order_release);
  data_ = nullptr;
  size_ = fileSize_ = 0;
  slot_ = -1;
}

bool TFileView::Stale(const TFileStream& file) const {
  return data_ && (file.Size() != fileSize_ || gViewFaults.load(std::memory_order_relaxed) != faults_);
}

bool ReadFileBytes(const std::string& path, std::string& out) {
  auto f = TFileStream::TryOpen(path, TFileMode::OpenRead);
  if (!f) return false;
  out = f->ReadAll();
  return true;
}

bool WriteFileBytes(const std::string& path, const std::string& data) {
  auto f = TFileStream::TryOpen(path, TFileMode::Create);
  if (!f) return false;
  return f->Write(data) == static_cast<int64_t>(data.size());
}

TReplacingFile::TReplacingFile(const std::string& path, unsigned mode) {
  path_ = path;
  if (path.empty()) {
    error_ = "no file name";
    return;
  }
  target_ = OsPath(path);
  temp_ = target_ + ".part";
  mode = PrivateFileMode(path, mode);
  fd_ = ::open(temp_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode & 0777));
  if (fd_ < 0) {
    Failed("cannot create " + temp_);
    return;
  }
  // A temporary file left from before keeps its old mode: narrowed to the one asked.
  struct stat st;
  if (fstat(fd_, &st) != 0 || ((st.st_mode & 0777 & ~mode) != 0 && ::fchmod(fd_, st.st_mode & mode & 0777) != 0))
    Failed("cannot narrow " + temp_);
}

TReplacingFile::~TReplacingFile() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(temp_.c_str());
}

void TReplacingFile::Failed(const std::string& what) {
  const int code = errno;
  if (!error_.empty()) return;
  error_ = what + ": " + std::system_category().message(code);
  code_ = code;
}

int64_t TReplacingFile::Write(const void* buf, int64_t count) {
  int64_t done = 0;
  while (Ok() && done < count) {
    ssize_t n = ::write(fd_, static_cast<const char*>(buf) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      Failed("cannot write " + temp_);
      break;
    }
    done += n;
  }
  return done;
}

void TReplacingFile::SetSize(int64_t size) {
  if (!Ok()) return;
  if (ftruncate(fd_, size) != 0) return Failed("cannot resize " + temp_);
  if (Position() > size) SetPosition(size);
}

bool TReplacingFile::Commit() {
  if (Ok() && ::fsync(fd_) != 0) Failed("cannot flush " + temp_);
  if (fd_ >= 0 && ::close(fd_) != 0) Failed("cannot close " + temp_);
  fd_ = -1;
  if (Ok() && ::rename(temp_.c_str(), target_.c_str()) != 0) Failed("cannot replace " + target_);
  if (!Ok() && !temp_.empty()) ::unlink(temp_.c_str());
  return Ok();
}

bool ReplaceFileBytes(const std::string& path, const std::string& data, unsigned mode, std::string* error) {
  TReplacingFile file(path, mode);
  file.Write(data);
  if (file.Commit()) return true;
  if (error) *error = file.Error();
  errno = file.ErrorCode();
  return false;
}

bool ReplaceFileWithCopy(const std::string& path, const std::string& source, std::string* error) {
  auto from = TFileStream::TryOpen(source, TFileMode::OpenRead);
  if (!from) {
    const int code = errno;
    if (error) *error = "cannot open " + source;
    errno = code;
    return false;
  }
  TReplacingFile file(path);
  if (file.CopyFrom(*from, 0) != from->Size() && file.Ok()) {
    if (error) *error = "cannot read " + source;
    errno = EIO;
    return false;
  }
  if (file.Commit()) return true;
  if (error) *error = file.Error();
  errno = file.ErrorCode();
  return false;
}

}  // namespace rtl
