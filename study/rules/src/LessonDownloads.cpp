#include "study/LessonDownloads.h"

#include <atomic>
#include <cmath>
#include <memory>

#include "book/ListNames.h"
#include "foundation/AppGlobals.h"
#include "foundation/SiteCookies.h"
#include "foundation/UnsavedFiles.h"
#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "voice/XaudioPlayerThread.h"

namespace vizu {

template <class Self, class P>
void TDownloadQueueRecord::Fields(Self& r, P& p) {
  p.process(r.LessonID, r.ListID, rtl::Short(r.FileName, 51), rtl::Short(r.BaseUrl, 101), r.Progress, r.FileSize,
            r.NeedsUpdate, r.ThreadHandle);
}

std::string TDownloadQueueRecord::Pack() const { return rtl::PackRecord(*this); }

TDownloadQueueRecord TDownloadQueueRecord::Unpack(std::string_view bytes) {
  return rtl::UnpackRecord<TDownloadQueueRecord>(bytes);
}

namespace {

std::atomic<int32_t> gLastHandle{0};

// The name itself when it is a bare file name; the check is made on its Unicode
// form, since the second byte of a GBK character may be a backslash.
bool IsBareName(const std::string& FileName) {
  if (FileName.empty() || BareFileName(FileName) != FileName) return false;
  const std::string text = rtl::GbkToUtf8(FileName);
  if (text.find_first_of("/\\") != std::string::npos) return false;
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace

std::string LessonPackagePath(const std::string& FileName) {
  if (!IsBareName(FileName)) return "";
  return rtl::ChangeFileExt(ProgramState().DataRoot() + "Download/" + FileName, ".miva");
}

std::string LessonPackageUrl(const std::string& BaseUrl, const std::string& FileName) {
  if (!IsBareName(FileName)) return "";
  return (BaseUrl + UrlEscape(FileName)).substr(0, 150);
}

int32_t LessonDownloadPercent(int32_t Total, int32_t Remaining, int32_t FileSizeKB, TPercentRounding Rounding) {
  double percent = 1;
  if (Total > 0)
    percent = (static_cast<double>(Total) - Remaining) / Total * 100;
  else if (FileSizeKB > 0)
    percent = -static_cast<double>(Remaining) / 1000 / FileSizeKB * 100;
  percent = Rounding == TPercentRounding::Nearest ? std::nearbyint(percent) : std::trunc(percent);
  if (percent > 100) return 100;
  if (percent < 1) return 1;
  return static_cast<int32_t>(percent);
}

int32_t StartLessonDownload(const TDownloadQueueRecord& Record, TLessonDownloadEvents Events, bool HexMode,
                            TDownloadHttpThread** Started) {
  const std::string target = LessonPackagePath(Record.FileName);
  const std::string url = LessonPackageUrl(Record.BaseUrl, Record.FileName);
  if (target.empty() || url.empty()) {
    rtl::LogError("Lesson download refused: \"" + Record.FileName + "\" is no bare file name");
    return 0;
  }
  // The package arrives beside the one there (a package of an update not yet
  // converted) and takes its place only whole: a transfer cut short leaves nothing.
  auto stream = std::make_shared<rtl::TReplacingFile>(target);
  if (!stream->Ok()) {
    rtl::LogError("Lesson download: " + stream->Error());
    return 0;
  }
  const int32_t handle = ++gLastHandle;
  auto* thread = new TDownloadHttpThread(
      url, stream.get(),
      [handle, stream, target, onDone = std::move(Events.OnDone)](THttpThread* sender) mutable {
        // The package is whole on disk before anyone reads it.
        if (sender->Status == hsOK && !stream->Commit()) sender->Status = hsIncomplete;
        // The disk, not the network, is what failed: said as such.
        if (!stream->Ok()) ReportUnsavedFile(TUnsavedFile::Book, target, stream->ErrorCode());
        stream.reset();
        if (onDone) onDone(handle, static_cast<TDownloadHttpThread*>(sender), target);
      },
      Record.NeedsUpdate != 0, false, "", "", true);
  thread->Tag = target;
  thread->HexMode = HexMode;
  thread->SyncProgress = true;
  thread->UseLimits(TTransferKind::Lesson);
  if (Events.OnProgress)
    thread->OnProgress = [handle, onProgress = std::move(Events.OnProgress)](THttpThread* sender, int32_t,
                                                                            int32_t remaining) {
      onProgress(handle, static_cast<TDownloadHttpThread*>(sender), remaining);
    };
  if (Started) *Started = thread;
  if (Events.OnStarting) Events.OnStarting(handle);
  if (Events.OnMade)
    Events.OnMade(*thread);
  else if (thread->Profile.RunInCall)
    thread->Run();
  else
    thread->Start();
  return handle;
}

bool ConvertDownloadedLesson(const std::string& Package, intptr_t Control1, intptr_t Control2) {
  // The old book's speed marks go when the new book takes its place, not before.
  if (!XaudioPlayerThread) {
    rtl::LogError("Lesson package " + Package + " not converted: no conversion form Err");
    return false;
  }
  return XaudioPlayerThread->ConvertPackage(Package, Control1, Control2);
}

}  // namespace vizu
