#pragma once
// Paths as the program spells them: the operating system's own bytes (UTF-8), "\" or
// "/" as separator, letter case not significant when an existing file or folder is
// looked up. Only a name that comes from GBK text in the product's files is converted
// (GbkToUtf8) before it joins a path: converting a whole path would turn a folder
// named with a character GBK lacks into "?", and a GBK byte 0x5C inside a character
// would read as a separator.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace rtl {

// The folder of the running executable, with a trailing "/".
std::string ExecutableFolder();

// "\" becomes "/"; nothing else changes.
std::string NormalizeSlashes(std::string path);
// The same path as the program spells paths: either separator, any letter case.
bool SamePath(const std::string& a, const std::string& b);

// The path to hand to the operating system: slashes normalised, and each component matched against the existing entries without regard to letter
// case (an exact match wins). Components that do not exist stay as given.
std::string OsPath(const std::string& path);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
bool CreateDir(const std::string& path);
bool ForceDirectories(const std::string& path);
bool DeleteFile(const std::string& path);
bool RenameFile(const std::string& from, const std::string& to);
bool CopyFile(const std::string& from, const std::string& to, bool failIfExists);
int64_t FileSize(const std::string& path);  // -1 when missing

// What tells one version of a file from another: the file itself (device and
// inode), its size and its modification and change times. A file replaced, written
// or truncated gets another stamp.
struct TFileStamp {
  uint64_t Device = 0, Inode = 0;
  int64_t Size = -1;
  int64_t ModifiedNs = 0, ChangedNs = 0;
  bool operator==(const TFileStamp&) const = default;
};
// False when there is no such file.
bool GetFileStamp(const std::string& path, TFileStamp& stamp);
// FileExists, with the stamp of the file it found from the same look.
bool FileExists(const std::string& path, TFileStamp& stamp);
TFileStamp FileStampOf(const struct ::stat& st);
// The clock files are stamped by, read now. A modification time not older than a
// reading of it is not to be trusted: a write later in the same clock tick could
// leave it as it was.
int64_t FileClockNs();

// The parts of a path; both separators count.
std::string ExtractFileName(const std::string& path);
std::string ExtractFilePath(const std::string& path);  // with its trailing separator
std::string ExtractFileExt(const std::string& path);   // with its dot, or empty
std::string ChangeFileExt(const std::string& path, const std::string& ext);

// Names (not paths) of the entries of a folder, in the operating system's bytes.
std::vector<std::string> ListFolder(const std::string& path);

// One folder's entries, listed once, for many lookups by name: the answers FileExists
// gives on the folder's paths, without a stat and a listing of the folder for each.
// A listing does not follow the folder: it is kept only while nothing adds, removes
// or renames entries there.
class TFolderIndex {
 public:
  // The folder as the program spells it; no entries when it is not there.
  explicit TFolderIndex(const std::string& folder);

  // As FileExists(folder + name) for a name without separators: the entry spelled
  // so, else the first listed whose name differs only in letter case, is a file (or a
  // link to one).
  bool FileExists(const std::string& name) const;
  // The path of the file FileExists finds, as the system spells it; empty for none.
  std::string FilePath(const std::string& name) const;

 private:
  static constexpr uint32_t kNoEntry = UINT32_MAX;
  struct TEntry {
    std::string Name;
    unsigned char Type;  // readdir's d_type: a file or a folder is known without a stat
    uint32_t NextOfFold = kNoEntry;  // the next listed entry whose name differs only in letter case
  };
  // A lookup per record of a large library: one probe of one table, and no string
  // made for a name the folder does not hold.
  struct TSlot {
    uint32_t Hash = 0;
    uint32_t Entry = kNoEntry;  // the first listed entry of its name in any letter case
  };
  // The slot of name's hash that holds the name in any letter case, else the empty
  // slot where it would go.
  size_t SlotOf(uint32_t hash, std::string_view name) const;
  const TEntry* Find(std::string_view name) const;
  bool IsFile(const TEntry& entry) const;

  std::string folder_;  // as the system spells it, "/"-terminated
  std::vector<TEntry> entries_;
  std::vector<TSlot> slots_;  // open addressing, a power of two, at most half full
};

// Files looked up in one folder by one listing of it, which is not kept (a
// TFolderIndex keeps one for many lookups): paths[i] is where FileExists(folder +
// names[i]) finds a file, as the system spells it, or empty. With stamp, the folder's
// stamp from the look before the listing. False when there is no folder to list.
bool FindFilesInFolder(const std::string& folder, std::span<const std::string> names, std::vector<std::string>& paths,
                       TFileStamp* stamp = nullptr);

// The user's configuration folder for this program (XDG), with a trailing "/";
// created on demand, for this user alone (0700). Without XDG_CONFIG_HOME and HOME
// the account's home folder stands in; "" when there is no folder of the user's
// own to be had (never a shared one such as /tmp).
std::string UserConfigFolder();
// The user's data folder for this program (XDG), with a trailing "/": XDG_DATA_HOME's
// "vizu", where XDG_DATA_HOME counts only as an absolute path, else ~/.local/share's;
// "" without a home folder. Nothing is made: MakePrivateFolder makes it.
std::string UserDataFolder();
// The folder and the ones above it made where missing, the folder itself for this
// user alone (0700), as UserConfigFolder's is. False when it cannot be had so. Every
// file the program makes in it from then on, at any depth, is this user's alone too
// (PrivateFileMode).
bool MakePrivateFolder(const std::string& folder);
// The permissions a file made at path gets when mode is asked: mode, narrowed to this
// user alone (mode & 0600) inside a folder MakePrivateFolder made private. The
// program's file makers (TFileStream, TReplacingFile and the helpers on them) ask it,
// so no writer of the learner's files can leave one readable by others.
unsigned PrivateFileMode(const std::string& path, unsigned mode);

}  // namespace rtl
