#include "foundation/DataFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include "rtl/Gbk.h"
#include "rtl/Paths.h"

namespace vizu {

bool FolderWritable(const std::string& folder) {
  // A folder not there yet is as writable as the one it would be made in. The
  // effective user decides, as it does for the writes that follow.
  std::string path = rtl::OsPath(folder);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  while (!rtl::DirectoryExists(path) && path.find('/') != std::string::npos) {
    path.erase(path.rfind('/'));
    if (path.empty()) path = "/";
  }
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::string LearnerFilesRoot(const std::string& programFolder) {
  if (FolderWritable(programFolder)) return programFolder;
  const std::string own = rtl::UserDataFolder();
  return own.empty() ? programFolder : own;
}

std::string DataFolderNotice(const std::string& folder) {
  std::string shown = folder;
  if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  return rtl::Gbk("程序所在的文件夹不能写入，您的学习记录和文件保存在：") + "\r\n" + rtl::Utf8ToGbk(shown);
}

}  // namespace vizu
