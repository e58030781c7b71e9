#include "mainwindow/DiskContent.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "book/BookListFile.h"
#include "foundation/BookWavList.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {

// Files from a disc arrive read-only; the program replaces and updates its
// copies.
void MakeWritable(const std::string& path) {
  std::error_code ec;
  std::filesystem::permissions(rtl::OsPath(path), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add, ec);
}

bool CopyWritable(const std::string& from, const std::string& to) {
  if (rtl::FileExists(to)) MakeWritable(to);
  bool copied = rtl::CopyFile(from, to, false);
  if (copied) MakeWritable(to);
  return copied;
}

// A list names its books by file name alone; anything that could lead out of
// the disc's Data/ or the program's Download/ is not a book of the list.
bool IsBareFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

// The learner puts the disc back or gives up (false).
bool WaitForDisc(TCDDirClass& disc, const std::string& appFolder) {
  while (!disc.IsContentPresent(appFolder))
    if (disc.PromptForDisc()) return false;
  return true;
}

void InstallBook(const std::string& discRoot, const std::string& appFolder, const std::string& name) {
  std::string source = discRoot + "/Data/" + name;
  std::string target = appFolder + "Download/" + name;
  if (rtl::FileExists(target)) return;
  rtl::ForceDirectories(appFolder + "Download");
  if (rtl::FileExists(source)) {
    CopyWritable(source, target);
    return;
  }
  std::string targetSound = rtl::ChangeFileExt(target, ".mivm");
  if (rtl::FileExists(targetSound)) return;
  std::string discSound = rtl::ChangeFileExt(source, ".mivm");
  std::string discMp3 = discRoot + "/" + rtl::ChangeFileExt(name, ".mp3");
  if (rtl::FileExists(discSound))
    CopyWritable(discSound, targetSound);
  else if (rtl::FileExists(discMp3))
    CopyWritable(discMp3, targetSound);
}

}  // namespace

std::string GetQuotedParam(const std::string& Params, int Index) {
  size_t pos = 0;
  for (int i = 1;; ++i) {
    size_t open = Params.find('"', pos);
    if (open == std::string::npos) return {};
    size_t close = Params.find('"', open + 1);
    if (close == std::string::npos) return {};
    if (i == Index) return Params.substr(open + 1, close - open - 1);
    pos = close + 1;
  }
}

void EnsureTrailingBackslash(std::string& Path) {
  // An empty path stays empty: a lone separator would name the root folder.
  if (!Path.empty() && Path.back() != '/' && Path.back() != '\\') Path += '/';
}

bool CopyFolder(const std::string& Source, const std::string& Target) {
  bool ok = rtl::ForceDirectories(Target);
  for (const auto& name : rtl::ListFolder(Source)) {
    std::string from = Source + "/" + name;
    std::string to = Target + "/" + name;
    std::error_code ec;
    // A link to a folder could lead back into the tree.
    if (std::filesystem::is_symlink(rtl::OsPath(from), ec) && rtl::DirectoryExists(from)) continue;
    if (rtl::DirectoryExists(from)) {
      ok = CopyFolder(from, to) && ok;
    } else if (!CopyWritable(from, to)) {
      rtl::LogError("copy folder: cannot copy " + from);
      ok = false;
    }
  }
  return ok;
}

bool InstallDiskList(TCDDirClass& Disc, const std::string& AppFolder, const std::string& ListFile) {
  auto file = rtl::TFileStream::TryOpen(ListFile, rtl::TFileMode::OpenRead);
  if (!file) return false;
  std::string bytes(TBookListHeader::kSize, '\0');
  if (file->Read(bytes.data(), static_cast<int64_t>(bytes.size())) != static_cast<int64_t>(bytes.size())) return false;
  TBookListHeader header = TBookListHeader::Unpack(bytes);
  if (!rtl::SameText(header.FileType, "Mivo_List")) return false;
  if (header.RecordsOffset < 0 || header.RecordsOffset > file->Size()) return false;
  file->SetPosition(header.RecordsOffset);

  bytes.assign(TBookListRecord::kSize, '\0');
  for (int32_t i = 0; i < header.RecordCount; ++i) {
    if (file->Read(bytes.data(), static_cast<int64_t>(bytes.size())) != static_cast<int64_t>(bytes.size())) {
      rtl::LogError("disc list " + ListFile + ": record " + std::to_string(i + 1) + " is cut short");
      return false;
    }
    // The name is the list's GBK text: converted before it joins a path, so
    // that no second byte of a character reads as a separator.
    std::string name = rtl::GbkToUtf8(TBookListRecord::Unpack(bytes).FileName);
    if (IsBareFileName(name))
      InstallBook(Disc.ContentRoot, AppFolder, name);
    else
      rtl::Log("disc list " + ListFile + ": skipped the book file name \"" + name + "\"");
    if (!WaitForDisc(Disc, AppFolder)) return false;
  }
  return true;
}

bool InstallDiskContent(TCDDirClass& Disc, const std::string& AppFolder, rtl::TStringList& InstalledListIds) {
  InstalledListIds.Clear();
  std::string discLib = Disc.ContentRoot + "/lib/";
  std::vector<std::string> lists;
  for (const auto& name : rtl::ListFolder(discLib))
    if (rtl::StartsText("List", name) && rtl::EndsText(".mivo", name) && rtl::FileExists(discLib + name))
      lists.push_back(name);
  std::sort(lists.begin(), lists.end());

  if (!WaitForDisc(Disc, AppFolder)) return false;
  for (const auto& name : lists) {
    std::string copy = AppFolder + "lib/" + name;
    CopyWritable(discLib + name, copy);
    if (!InstallDiskList(Disc, AppFolder, copy)) continue;
    InstalledListIds.Add(name.substr(0, name.size() - 5).substr(4, 10));
    if (!WaitForDisc(Disc, AppFolder)) return false;
    std::string wordList = "Word" + name.substr(4);
    if (!rtl::FileExists(AppFolder + "temp/" + wordList))
      CopyWritable(discLib + wordList, AppFolder + "temp/" + wordList);
  }
  return true;
}

}  // namespace vizu
