/*
 * Tells the learner that a file could not be saved, with a reason picked from the system error
 * code. Every failure is logged, but each kind of file brings up a notice just once, remembered in
 * the shared Told bits, so that repeated saves do not flood the screen.
 */
#include "foundation/UnsavedFiles.h"

#include <cerrno>
#include <system_error>

#include "foundation/UiText.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"

namespace vizu {

TUnsavedFileNotices& TUnsavedFileNotices::Default() {
  static TUnsavedFileNotices notices;
  return notices;
}

namespace {

const char* WhatText(TUnsavedFile what) {
  switch (what) {
    case TUnsavedFile::StudyRecord: return "学习记录";
    case TUnsavedFile::Settings: return "设置";
    case TUnsavedFile::WordRecords: return "生词记录";
    case TUnsavedFile::Book: return "课本";
    case TUnsavedFile::Count: break;
  }
  return "文件";
}

// Why, and what the learner can do about it.
const char* ReasonText(int code) {
  switch (code) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "磁盘空间已满。请清理磁盘空间后再继续学习。";
    case EACCES:
    case EPERM:
    case EROFS:
      return "文件夹无法写入。请检查该文件夹的权限。";
    default:
      return "写入文件失败。";
  }
}

}  // namespace

std::string UnsavedFileText(TUnsavedFile what, const std::string& path, int code) {
  // Only the fixed texts are converted to GBK; the path is joined on as it came.
  return rtl::Gbk(std::string(WhatText(what)) + "未能保存：") + path + "\r\n" + rtl::Gbk(ReasonText(code));
}

void ReportUnsavedFile(TUnsavedFile what, const std::string& path, int code) {
  rtl::LogError("not saved: " + path + (code ? ": " + std::system_category().message(code) : std::string()));
  TUnsavedFileNotices& notices = UnsavedFileNotices();
  // One bit per kind: the kind with value 2 uses bit 4. The path plays no part, so a second book
  // stays silent too.
  const uint32_t bit = 1u << static_cast<unsigned>(what);
  if ((notices.Told & bit) != 0) return;
  notices.Told |= bit;
  if (!notices.LogOnly) ChiShowNotice(UnsavedFileText(what, path, code));
}

}  // namespace vizu
