/*
 * Answers questions about the rows of the lesson table: what text a row shows, whether it can be
 * ticked or needs downloading, and where its audio may lie. The row functions take a 1-based row
 * number and go through LessonRow, whose null result turns into false or a placeholder text. They
 * read shared state on each call and keep no copy. The rest picks download mirrors, starts their
 * speed test and checks a list file's header.
 */
#include "mainwindow/BookTable.h"

#include <cstdio>

#include "book/BokInfos.h"
#include "book/LessonState.h"
#include "foundation/AppGlobals.h"
#include "foundation/BookWavList.h"
#include "foundation/ServerProbe.h"
#include "rtl/DateTime.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"
#include "voice/XaudioPlayerThread.h"

namespace vizu {

TBookTableState& TBookTableState::Default() {
  static TBookTableState state;
  return state;
}

// Rows count from 1, so row 1 is LessonRows[0]. Both the stated count and the vector's real size
// are checked, since the two are separate values. The pointer goes straight into the vector, so
// don't hold it across a change to LessonRows.
TLessonListRow* LessonRow(int32_t row) {
  TBookListState& lists = BookListState();
  if (row < 1 || row > lists.LessonRowCount || static_cast<size_t>(row) > lists.LessonRows.size()) return nullptr;
  return &lists.LessonRows[static_cast<size_t>(row - 1)];
}

// Pairs rows and records by position alone: row 3 compares LessonRows[2] with Records[2], so both
// lists must keep the same order. A row beyond the records counts as current.
bool RowOutdated(int32_t row) {
  const TLessonListRow* r = LessonRow(row);
  const auto& records = BookListState().OpenBookList.Records;
  return r && static_cast<size_t>(row) <= records.size() && r->BookVersion < records[static_cast<size_t>(row - 1)].Version;
}

namespace {

std::string JoinFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder + name;
  return folder + "/" + name;
}

}  // namespace

bool PackageConverting() { return XaudioPlayerThread && XaudioPlayerThread->ConvertBusy; }

// Every path stays empty when the name yields no package path, and the disc paths also stay empty
// without a content root. DiscMp3 sits directly under that root, not in Data.
TLessonAudioPaths LessonAudioPaths(const std::string& FileName) {
  TLessonAudioPaths a;
  if (LessonPackagePath(FileName).empty()) return a;
  a.Download = ProgramState().DataRoot() + "Download/" + FileName;
  a.DownloadAudio = rtl::ChangeFileExt(a.Download, ".mivm");
  const std::string& disc = BookWavState().CDDir.ContentRoot;
  if (!disc.empty()) {
    a.DataFile = JoinFolder(JoinFolder(disc, "Data"), FileName);
    a.DataAudio = rtl::ChangeFileExt(a.DataFile, ".mivm");
    a.DiscMp3 = rtl::ChangeFileExt(JoinFolder(disc, FileName), ".mp3");
  }
  return a;
}

bool RowNeedsDownload(int32_t row) {
  const TLessonListRow* r = LessonRow(row);
  return r && (r->DirIndex == 0 || RowOutdated(row));
}

bool RowCanBeTicked(int32_t row) {
  const TLessonListRow* r = LessonRow(row);
  return r && (RowState(*r) <= 0 || RowOutdated(row));
}

std::string LessonUsageText(int32_t row) {
  const TLessonListRow* r = LessonRow(row);
  if (!r) return "";
  const TDownloadQueueRecord& transfer = BookTableState().DownloadQueue.front();
  // A transfer in progress overrides the stored state: 0 shows as connecting, 45 as "45%". Any
  // other value, such as 100, falls through to the row state. front() needs a queue that is never
  // empty.
  if (r->LessonId == transfer.LessonID) {
    if (transfer.Progress == 0) return rtl::Gbk("连接网络");
    if (transfer.Progress >= 1 && transfer.Progress <= 99) return std::to_string(transfer.Progress) + "%";
  }
  switch (RowState(*r)) {
    case -1:
    case 0:
      return rtl::Gbk("未下载");
    case 1:
    case 2:
    case 3:
    case 10:
      return rtl::Gbk("已下载");
    case 4:
      return rtl::Gbk("自录制");
    case 9:
      return rtl::Gbk("转换格式");
    default:
      return "";
  }
}

std::string LessonLastStudyText(int32_t row) {
  const TLessonListRow* r = LessonRow(row);
  TBokInfosClass* infos = LessonState().BokInfos.get();
  // The range check on DirIndex must come before GetLesson, which is called with that index.
  if (r && r->LastStudied != 0 && infos && r->DirIndex > 0 && r->DirIndex <= infos->Count &&
      infos->GetLesson(r->DirIndex).Study.EntryCount != 0) {
    int year = 0, month = 0, day = 0;
    rtl::DecodeDate(r->LastStudied, year, month, day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
  }
  return rtl::Gbk("未学习");
}

std::string DownloadBaseUrl() {
  const std::string& mirror = UserSettings().DownloadMirror;
  std::string label, url;
  GetMirrorLabel(mirror, label);
  if (label.empty()) return BookListState().FileServiceRootUrl + "/Mivo_ForProduct/MivoMediaFile/";
  GetMirrorUrl(mirror, url);
  return url;
}

std::vector<std::string> MirrorBoxLabels() {
  std::vector<std::string> labels;
  for (const std::string& entry : BookListState().OpenBookList.MirrorList.Lines()) {
    std::string label;
    GetMirrorLabel(entry, label);
    // Stopping here, not skipping, keeps the labels matched one to one with the first mirror
    // entries; MirrorsToPing relies on that.
    if (label.empty()) break;
    labels.push_back(label);
  }
  return labels;
}

std::vector<std::string> MirrorsToPing() {
  const rtl::TStringList& offered = BookListState().OpenBookList.MirrorList;
  // With labels A, B, none, D, the label count is 2, so only the first two entries are taken.
  std::vector<std::string> mirrors(offered.Lines().begin(), offered.Lines().begin() + static_cast<long>(MirrorBoxLabels().size()));
  return mirrors.empty() ? PingMirrorTexts() : mirrors;
}

IMirrorSpeedTest& IMirrorSpeedTest::Default() {
  class TPingThread : public IMirrorSpeedTest {
   public:
    void Start(std::function<void(const std::string&)> OnResult, std::vector<std::string> Mirrors) override {
      TPingSpeedThread::Create(std::move(OnResult), std::move(Mirrors));
    }
  };
  static TPingThread ping;
  return ping;
}

// The length is checked before unpacking. On a wrong file type the header has already been
// overwritten, so use it only after true.
bool ReadOwnedListHeader(const std::string& path, TBookListHeader& header) {
  std::string bytes;
  if (!rtl::ReadFileBytes(path, bytes) || bytes.size() < TBookListHeader::kSize) return false;
  header = TBookListHeader::Unpack(bytes);
  return header.FileType == "Mivo_List";
}

}  // namespace vizu
