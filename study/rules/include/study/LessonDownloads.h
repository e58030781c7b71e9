#pragma once
// Fetching a lesson package from a media mirror: the record of one queued lesson,
// the transfer step every lesson download goes through (the book table's queue and
// the page-script queue, TFileSystem), its percentage, and the hand-over of a
// finished package to the conversion form.
//
// A lesson's FileName comes from a book list, that is from outside: it is used only
// as a bare name, inside the program's Download folder, and escaped in the URL.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/HttpThreads.h"

namespace vizu {

// One lesson of the download queue (173 bytes as the main window keeps it).
struct TDownloadQueueRecord {
  int32_t LessonID = 0;
  int32_t ListID = 0;
  std::string FileName;  // at most 50 characters
  std::string BaseUrl;   // at most 100: the mirror folder the file is fetched from
  int32_t Progress = -1;  // -1 waiting, 0 connecting, 1..100 percent
  int32_t FileSize = 0;   // KB, from the lesson row
  uint8_t NeedsUpdate = 0;  // the row was outdated: fetch past every cache
  int32_t ThreadHandle = 0;  // the transfer started for this record (StartLessonDownload)

  static constexpr size_t kSize = 173;
  // The field list of both directions (rtl::PackRecord, rtl::UnpackRecord).
  template <class Self, class P>
  static void Fields(Self& r, P& p);
  std::string Pack() const;
  static TDownloadQueueRecord Unpack(std::string_view bytes);  // bytes.size() >= kSize
};

// AppRootPath + "Download/" + the lesson file's name with the extension ".miva";
// empty when FileName is no bare file name (a folder part, "." or "..", a control
// character), so a name from a list can never reach another folder.
std::string LessonPackagePath(const std::string& FileName);
// BaseUrl followed by the escaped bare FileName, cut to 150 characters; empty when
// FileName is no bare file name.
std::string LessonPackageUrl(const std::string& BaseUrl, const std::string& FileName);

// How a percentage of a transfer is taken: the queue of the page scripts rounds
// (halves to even), the book table's queue cuts the fraction off.
enum class TPercentRounding { Nearest, Truncate };

// The percentage of a lesson transfer, 1..100. Remaining is what the transfer
// reports: the bytes still to come when the reply announced Total, else minus the
// bytes received, measured against the row's size in KB (1 when it has none).
int32_t LessonDownloadPercent(int32_t Total, int32_t Remaining, int32_t FileSizeKB, TPercentRounding Rounding);

struct TLessonDownloadEvents {
  // Right before the transfer starts: a pane's transfer reports and ends before
  // StartLessonDownload returns its handle.
  std::function<void(int32_t Handle)> OnStarting;
  // On the main thread, once, when the transfer has ended; Target is the package
  // path, the stream is already closed.
  std::function<void(int32_t Handle, TDownloadHttpThread* Sender, const std::string& Target)> OnDone;
  // On the main thread, after each piece.
  std::function<void(int32_t Handle, TDownloadHttpThread* Sender, int32_t Remaining)> OnProgress;
  // When set, the transfer is made and handed here instead of started: its taker
  // starts it (a pane's, on a thread of its own, bounded).
  std::function<void(TDownloadHttpThread& Made)> OnMade;
};

// Starts fetching the record's package (BaseUrl + FileName) into its package path
// (under a pane's rules: fetches it, completion included),
// replacing what is there. Reload follows NeedsUpdate; HexMode is handed to the
// transfer. Returns the handle of the transfer (above 0), or 0 when the name is not
// bare or the file cannot be created (nothing is started then).
int32_t StartLessonDownload(const TDownloadQueueRecord& Record, TLessonDownloadEvents Events, bool HexMode = false,
                            TDownloadHttpThread** Started = nullptr);

// After a successful transfer: the companion ".mivos" file beside the package is
// deleted and the package handed to the conversion form (Control1/Control2 repaint
// when it ends). False when there is no conversion form or it could not start.
bool ConvertDownloadedLesson(const std::string& Package, intptr_t Control1 = 0, intptr_t Control2 = 0);

}  // namespace vizu
