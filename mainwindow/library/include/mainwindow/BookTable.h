#pragma once
// The book table: the rules that decide what a lesson row of the open list shows
// and offers (its usage text, whether it can be ticked or must be fetched), the
// queue of lessons its Download button fetches one after another, and the chain
// that carries a lesson asked for until its book file is here and it is entered.
//
// The rows are the book library's (BookListState().LessonRows, row k in slot
// k - 1); the table fills from them and never keeps its own copy.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "book/BookListFile.h"
#include "study/BookRequests.h"
#include "study/LessonDownloads.h"
#include "rtl/Installed.h"

namespace vizu {

// What the table keeps between its steps. The program has one (BookTableState());
// Reset gives the values at start.
struct TBookTableState {
  static TBookTableState& Default();
  void Reset() { *this = TBookTableState{}; }

  // The lesson asked for (by a link, a list intake or the table) is in
  // BookRequestState(). Record 0 is the transfer in progress, records 1..QueueCount wait. Always holds
  // record 0.
  std::vector<TDownloadQueueRecord> DownloadQueue = std::vector<TDownloadQueueRecord>(1);
  // -1 no download activity; 0 record 0 is the last; n > 0 records wait.
  int32_t QueueCount = -1;
};

inline TBookTableState& BookTableState() { return rtl::TInstalled<TBookTableState>::Get(); }

// ---- the rows (numbered from 1, as the table numbers its body rows) ----

// The row, or nullptr outside 1..LessonRowCount.
TLessonListRow* LessonRow(int32_t row);
// State is a byte whose 255 means "not here": it is read signed.
inline int32_t RowState(const TLessonListRow& r) { return static_cast<int8_t>(r.State); }
// The row's book file is older than the list's record says.
bool RowOutdated(int32_t row);
// The book file is not here, or outdated.
bool RowNeedsDownload(int32_t row);
// The row shows a tick box: not here, or here but outdated.
bool RowCanBeTicked(int32_t row);

// A package conversion runs in the conversion form.
bool PackageConverting();

// Where a row's book file or audio may lie: Download/ and, with a course disc, the
// disc's Data/ folder and root. All empty when the list's name is not bare, the disc
// ones when no disc is located.
struct TLessonAudioPaths {
  std::string DataFile, Download, DataAudio, DownloadAudio, DiscMp3;
};
TLessonAudioPaths LessonAudioPaths(const std::string& FileName);

// The usage column: the transfer's progress while the row's lesson is record 0 of
// the queue ("连接网络" while connecting, "n%" for 1..99), else the text of State.
std::string LessonUsageText(int32_t row);
// The last-study column: the day as "yyyy-mm-dd" once the lesson was studied, else
// "未学习".
std::string LessonLastStudyText(int32_t row);

// Where the table's downloads come from: the base URL of the download mirror, or
// the file host's media folder when the mirror has no label.
std::string DownloadBaseUrl();

// The mirror labels offered in the mirror box: MirrorList's in order, up to the
// first entry without a label.
std::vector<std::string> MirrorBoxLabels();
// The mirrors the speed test tries: the open list's labelled entries (the mirror
// choice takes the fastest only when the list offers it), else the mirror hosts of
// the settings.
std::vector<std::string> MirrorsToPing();

// The speed test of the media mirrors, started by the mirror box. OnResult gets each
// mirror that answered faster than all before it, on the main thread. The program
// runs the ping thread; tests install their own echo times.
class IMirrorSpeedTest {
 public:
  virtual ~IMirrorSpeedTest() = default;
  virtual void Start(std::function<void(const std::string& MirrorText)> OnResult, std::vector<std::string> Mirrors) = 0;
  static IMirrorSpeedTest& Default();
};

inline IMirrorSpeedTest& MirrorSpeedTest() { return rtl::TInstalled<IMirrorSpeedTest>::Get(); }

// ---- my books ----

// A book list file's header when its first 390 bytes read and its type is
// "Mivo_List"; false otherwise.
bool ReadOwnedListHeader(const std::string& path, TBookListHeader& header);

}  // namespace vizu
