// The one listing a lesson's first load makes of its book's folder. It runs once for a
// book's first lesson, so it is built for size (CMakeLists.txt): a fresh program pays
// more for each line of code it runs the first time than for the work the line does.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "rtl/Paths.h"
#include "rtl/Strings.h"

namespace rtl {

bool FindFilesInFolder(const std::string& folder, std::span<const std::string> names, std::vector<std::string>& paths,
                       TFileStamp* stamp) {
  paths.assign(names.size(), std::string());
  // The folder as spelled first: a hit spares the case-blind lookup its own stat. The
  // folder is opened once, and that open answers for its stamp and its listing: a
  // first load of a book lists its folder, and each system call is as dear there as
  // the lesson's own bytes.
  const std::string spelled = NormalizeSlashes(folder);
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  std::string os = spelled;
  int fd = ::open(spelled.empty() ? "." : spelled.c_str(), kFlags);
  if (fd < 0 && (os = OsPath(spelled)) != spelled) fd = ::open(os.c_str(), kFlags);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  if (stamp) *stamp = FileStampOf(st);
  if (os.empty()) os = "./";
  else if (os.back() != '/') os += '/';
  // The entry spelled so, else the first listed whose name differs only in letter case.
  std::vector<unsigned char> types(names.size(), DT_UNKNOWN);
  std::vector<bool> exact(names.size(), false);
  // A folder of a few books comes whole in one read into the stack, whose pages are
  // there already, where a fresh heap buffer would cost a first load two fresh pages
  // (the buffer and the heap's mark behind it). A read that fills half of it tells of
  // a folder of many books: the rest comes into a buffer as large as the C library's
  // own, in few reads.
  constexpr size_t kFirst = 2 << 10, kListing = (32 << 10) / sizeof(dirent64);
  dirent64 first[kFirst / sizeof(dirent64)];
  std::unique_ptr<dirent64[]> listing;
  dirent64* buffer = first;
  size_t bytes = sizeof first;
  for (ssize_t n; (n = ::getdents64(fd, buffer, bytes)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(reinterpret_cast<const char*>(buffer) + at);
      at += e->d_reclen;
      for (size_t i = 0; i < names.size(); ++i) {
        if (exact[i]) continue;
        if (names[i] == e->d_name) exact[i] = true;
        else if (!paths[i].empty() || !SameText(e->d_name, names[i])) continue;
        paths[i] = e->d_name;
        types[i] = e->d_type;
      }
    }
    if (!listing && static_cast<size_t>(n) > bytes / 2) {
      listing = std::make_unique_for_overwrite<dirent64[]>(kListing);
      buffer = listing.get();
      bytes = kListing * sizeof(dirent64);
    }
  }
  ::close(fd);
  for (size_t i = 0; i < names.size(); ++i) {
    if (paths[i].empty()) continue;
    paths[i].insert(0, os);
    // A link, or a file system that does not tell: the entry itself answers.
    const bool file = types[i] == DT_REG || (types[i] != DT_DIR && ::stat(paths[i].c_str(), &st) == 0 && S_ISREG(st.st_mode));
    if (!file) paths[i].clear();
  }
  return true;
}

}  // namespace rtl
