#include "rtl/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "rtl/Streams.h"
#include "rtl/Strings.h"

namespace rtl {

std::string ExecutableFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  std::string exe(buf, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/') + 1);
}

std::string NormalizeSlashes(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

bool SamePath(const std::string& a, const std::string& b) {
  return SameText(NormalizeSlashes(a), NormalizeSlashes(b));
}

namespace {

bool Exists(const std::string& os) {
  struct stat st;
  return ::stat(os.c_str(), &st) == 0;
}

// The path as spelled first: a hit spares the case-blind lookup its own stat.
bool StatPath(const std::string& path, struct stat& st) {
  const std::string p = NormalizeSlashes(path);
  if (::stat(p.c_str(), &st) == 0) return true;
  const std::string os = OsPath(p);
  return os != p && ::stat(os.c_str(), &st) == 0;
}

// The entry of folder (an existing one, as the system spells it) whose name is
// name in any letter case; empty when there is none.
std::string FindInFolder(const std::string& folder, const std::string& name) {
  std::string found;
  if (DIR* d = opendir(folder.empty() ? "." : folder.c_str())) {
    while (dirent* e = readdir(d)) {
      if (SameText(e->d_name, name)) {
        found = e->d_name;
        break;
      }
    }
    closedir(d);
  }
  return found;
}

}  // namespace

std::string OsPath(const std::string& path) {
  std::string p = NormalizeSlashes(path);
  if (p.empty() || Exists(p)) return p;
  // Mostly only the last name is missing (a file looked up beside others): when its
  // folder exists as spelled, that folder alone is searched.
  const size_t slash = p.rfind('/');
  if (slash != std::string::npos && slash > 0 && slash + 1 < p.size() && p.find("//") == std::string::npos) {
    const std::string folder = p.substr(0, slash);
    if (Exists(folder)) {
      const std::string name = FindInFolder(folder, p.substr(slash + 1));
      return name.empty() ? p : folder + '/' + name;
    }
  }
  // Walk the components, fixing the letter case of each one that exists under
  // another spelling.
  std::string done = p[0] == '/' ? "/" : "";
  size_t i = p[0] == '/' ? 1 : 0;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string part = p.substr(i, j - i);
    if (!part.empty()) {
      std::string candidate = done + part;
      if (!Exists(candidate)) {
        const std::string name = FindInFolder(done, part);
        if (name.empty()) return done + p.substr(i);
        candidate = done + name;
      }
      done = candidate;
      if (j < p.size()) done += '/';
    } else if (j < p.size() && !done.empty() && done.back() != '/') {
      done += '/';
    }
    i = j + 1;
  }
  return done;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return StatPath(path, st) && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool CreateDir(const std::string& path) { return ::mkdir(OsPath(path).c_str(), 0755) == 0; }

bool ForceDirectories(const std::string& path) {
  std::string p = NormalizeSlashes(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty() || DirectoryExists(p)) return true;
  size_t cut = p.rfind('/');
  if (cut != std::string::npos && cut > 0 && !ForceDirectories(p.substr(0, cut))) return false;
  return CreateDir(p) || DirectoryExists(p);
}

bool DeleteFile(const std::string& path) {
  std::string os = OsPath(path);
  struct stat st;
  if (::stat(os.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(os.c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  return ::rename(OsPath(from).c_str(), OsPath(to).c_str()) == 0;
}

bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
  if (failIfExists && FileExists(to)) return false;
  auto src = TFileStream::TryOpen(from, TFileMode::OpenRead);
  if (!src) return false;
  auto dst = TFileStream::TryOpen(to, TFileMode::Create);
  if (!dst) return false;
  return dst->CopyFrom(*src, 0) == src->Size();
}

int64_t FileSize(const std::string& path) {
  struct stat st;
  if (::stat(OsPath(path).c_str(), &st) != 0) return -1;
  return st.st_size;
}

TFileStamp FileStampOf(const struct ::stat& st) {
  auto ns = [](const timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; };
  return TFileStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), st.st_size, ns(st.st_mtim),
                    ns(st.st_ctim)};
}

bool GetFileStamp(const std::string& path, TFileStamp& stamp) {
  struct stat st;
  if (!StatPath(path, st)) return false;
  stamp = FileStampOf(st);
  return true;
}

bool FileExists(const std::string& path, TFileStamp& stamp) {
  struct stat st;
  if (!StatPath(path, st) || !S_ISREG(st.st_mode)) return false;
  stamp = FileStampOf(st);
  return true;
}

int64_t FileClockNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

namespace {
size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\:"); }
}  // namespace

std::string ExtractFileName(const std::string& path) {
  size_t i = LastSeparator(path);
  return i == std::string::npos ? path : path.substr(i + 1);
}

std::string ExtractFilePath(const std::string& path) {
  size_t i = LastSeparator(path);
  return i == std::string::npos ? std::string() : path.substr(0, i + 1);
}

std::string ExtractFileExt(const std::string& path) {
  size_t dot = path.rfind('.');
  size_t sep = LastSeparator(path);
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return std::string();
  return path.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
  std::string old = ExtractFileExt(path);
  return path.substr(0, path.size() - old.size()) + ext;
}

std::vector<std::string> ListFolder(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = opendir(OsPath(path).c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.push_back(e->d_name);
  }
  closedir(d);
  return names;
}

namespace {

// Names that differ only in letter case hash alike: each byte's 0x20 bit is set, which
// folds A-Z onto a-z (other bytes that meet there are told apart by the compare).
uint32_t CaseBlindHash(std::string_view s) {
  constexpr uint64_t kFold = 0x2020202020202020ull, kMul = 0x9E3779B97F4A7C15ull;
  uint64_t h = s.size() * kMul;
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    h = (h ^ (w | kFold)) * kMul;
    h ^= h >> 29;
  }
  if (i < s.size()) {
    uint64_t w = 0;
    std::memcpy(&w, s.data() + i, s.size() - i);
    h = (h ^ (w | kFold)) * kMul;
  }
  h ^= h >> 32;
  return static_cast<uint32_t>(h);
}

}  // namespace

TFolderIndex::TFolderIndex(const std::string& folder) {
  folder_ = OsPath(folder);
  if (folder_.empty()) folder_ = "./";
  else if (folder_.back() != '/') folder_ += '/';
  DIR* d = opendir(folder_.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) entries_.push_back(TEntry{e->d_name, e->d_type});
  closedir(d);
  size_t size = 16;
  while (size < 2 * entries_.size()) size *= 2;
  slots_.resize(size);
  for (uint32_t k = 0; k < entries_.size(); ++k) {
    const uint32_t hash = CaseBlindHash(entries_[k].Name);
    TSlot& slot = slots_[SlotOf(hash, entries_[k].Name)];
    if (slot.Entry == kNoEntry) {
      slot = TSlot{hash, k};
      continue;
    }
    // Later spellings follow the first listed, in the listing's order.
    uint32_t last = slot.Entry;
    while (entries_[last].NextOfFold != kNoEntry) last = entries_[last].NextOfFold;
    entries_[last].NextOfFold = k;
  }
}

size_t TFolderIndex::SlotOf(uint32_t hash, std::string_view name) const {
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const TSlot& slot = slots_[at];
    if (slot.Entry == kNoEntry || (slot.Hash == hash && SameText(entries_[slot.Entry].Name, name))) return at;
  }
}

const TFolderIndex::TEntry* TFolderIndex::Find(std::string_view name) const {
  if (slots_.empty()) return nullptr;  // no folder was listed
  const TSlot& slot = slots_[SlotOf(CaseBlindHash(name), name)];
  if (slot.Entry == kNoEntry) return nullptr;
  // The entry spelled so, else the first listed of the name in any letter case.
  for (uint32_t k = slot.Entry; k != kNoEntry; k = entries_[k].NextOfFold)
    if (entries_[k].Name == name) return &entries_[k];
  return &entries_[slot.Entry];
}

bool TFolderIndex::IsFile(const TEntry& entry) const {
  if (entry.Type == DT_REG) return true;
  if (entry.Type == DT_DIR) return false;
  // A link, or a file system that does not tell: the entry itself answers.
  struct stat st;
  return ::stat((folder_ + entry.Name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool TFolderIndex::FileExists(const std::string& name) const {
  const TEntry* entry = Find(name);
  return entry && IsFile(*entry);
}

std::string TFolderIndex::FilePath(const std::string& name) const {
  const TEntry* entry = Find(name);
  return entry && IsFile(*entry) ? folder_ + entry->Name : std::string();
}

namespace {

// HOME, else the account's home folder; "" when neither is known.
std::string HomeFolder() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  std::vector<char> buf(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return found->pw_dir;
  return "";
}

// A folder of this user's alone: made 0700, or, made before, this user's and
// narrowed to 0700. A folder of another user or a link to one is not taken.
bool PrivateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  return (st.st_mode & 077) == 0 || ::chmod(path.c_str(), 0700) == 0;
}

}  // namespace

std::string UserDataFolder() {
  std::string base;
  // A relative base is no base: the desktop's rules say to ignore it.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/')
    base = x;
  else if (const std::string home = HomeFolder(); !home.empty() && home.front() == '/')
    base = home + "/.local/share";
  else
    return "";
  // One separator between the parts, however the variables end.
  std::string folder;
  for (char c : base + "/vizu/")
    if (c != '/' || folder.empty() || folder.back() != '/') folder += c;
  return folder;
}

namespace {

// The folders made private in this process, each "/"-terminated as the program spells it.
std::mutex privateFoldersMutex;
std::vector<std::string>& PrivateFolders() {
  static std::vector<std::string> folders;
  return folders;
}

}  // namespace

bool MakePrivateFolder(const std::string& folder) {
  std::string path = NormalizeSlashes(folder);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  ForceDirectories(ExtractFilePath(path));
  if (!PrivateFolder(path)) return false;
  std::lock_guard<std::mutex> lock(privateFoldersMutex);
  auto& folders = PrivateFolders();
  if (std::find(folders.begin(), folders.end(), path + "/") == folders.end()) folders.push_back(path + "/");
  return true;
}

unsigned PrivateFileMode(const std::string& path, unsigned mode) {
  const std::string spelled = NormalizeSlashes(path);
  std::lock_guard<std::mutex> lock(privateFoldersMutex);
  for (const std::string& folder : PrivateFolders())
    if (spelled.size() > folder.size() && spelled.compare(0, folder.size(), folder) == 0) return mode & 0600;
  return mode;
}

std::string UserConfigFolder() {
  std::string base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) {
    base = x;
  } else {
    const std::string home = HomeFolder();
    if (home.empty()) return "";
    base = home + "/.config";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (!DirectoryExists(base)) {
    ForceDirectories(ExtractFilePath(base));
    ::mkdir(base.c_str(), 0700);  // as the desktop makes it
  }
  const std::string folder = base + "/vizu";
  return PrivateFolder(folder) ? folder + "/" : "";
}

}  // namespace rtl
