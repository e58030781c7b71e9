// "mivo://" links of course discs and local course folders: the book list they name
// is opened from the disc or the program folder, the lessons whose audio lies on
// the disc or in Download/ count as here, packages in lib/ are converted, and the
// lesson the link names is entered, prepared from the disc, or downloaded.
#include <QLabel>
#include <QTableWidget>

#include "book/BookListFile.h"
#include "book/ListNames.h"
#include "foundation/AppGlobals.h"
#include "foundation/BookWavList.h"
#include "foundation/SiteCookies.h"
#include "foundation/VekButton.h"
#include "book/SentenceText.h"
#include "study/BookRequests.h"
#include "mainwindow/BookTable.h"
#include "mainwindow/BookLists.h"
#include "study/StudyState.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "voice/XaudioPlayerThread.h"

namespace vizu {

namespace {

// The wait for the package conversions a link's lesson needs: 50 ms ticks, at most
// ten minutes.
constexpr int kConversionWaitMs = 50;
constexpr int kConversionWaitTicks = 10 * 60 * 1000 / kConversionWaitMs;

// Replaces every occurrence of a place holder, letter case ignored.
std::string ReplacePlaceHolder(std::string text, const std::string& holder, const std::string& value) {
  for (size_t at = rtl::LowerCase(text).find(holder); at != std::string::npos;
       at = rtl::LowerCase(text).find(holder, at + value.size()))
    text.replace(at, holder.size(), value);
  return text;
}

bool Exists(const std::string& path) { return !path.empty() && rtl::FileExists(path); }

}  // namespace

void TBookLists::InitLocalCourse() {
  TimerConversionWait.SetEnabled(false);
  TimerConversionWait.SetInterval(kConversionWaitMs);
  TimerConversionWait.SetOnTimer([this](rtl::TTimer*) { TimerConversionWaitTimer(); });
}

bool TBookLists::OpenLocalCourseLink(const std::string& Link) {
  const std::string& root = ProgramState().DataRoot();
  const std::string& program = ProgramState().AppRootPath;
  TCDDirClass& disc = BookWavState().CDDir;
  std::string path = Link.size() > 7 ? UrlUnescape(Link.substr(7)) : "";
  std::string contentId;
  if (const size_t q = path.find('?'); q != std::string::npos) {
    GetUrlQueryValue(Link, "CONTENTID", contentId);
    path.erase(q);
  }
  // What the program copied there is the learner's; what it came with, the program's.
  const std::string learners = ReplacePlaceHolder(path, "<workdir>", root);
  path = rtl::FileExists(learners) ? learners : ReplacePlaceHolder(path, "<workdir>", program);
  if (rtl::StartsText("<cddir>", path)) {
    path = ReplacePlaceHolder(path, "<cddir>", disc.ContentRoot);
    const std::string name = rtl::ExtractFileName(path);
    std::string wordName = name;
    if (const size_t at = rtl::LowerCase(name).find("list"); at != std::string::npos) wordName.replace(at, 4, "Word");
    const std::string libFile = root + "lib/" + name;
    if (!name.empty() && !rtl::FileExists(libFile)) {
      while (!disc.IsContentPresent(root))
        if (disc.PromptForDisc()) return true;
      if (rtl::FileExists(path) && IsInsideFolder(path, disc.ContentRoot)) {
        rtl::CopyFile(path, libFile, true);
        const std::string tempWord = root + "Temp/" + wordName;
        const std::string discWord = rtl::ExtractFilePath(path) + wordName;
        if (!rtl::FileExists(tempWord) && rtl::FileExists(discWord)) rtl::CopyFile(discWord, tempWord, false);
      }
    }
    if (!name.empty() && rtl::FileExists(libFile)) path = libFile;
  }
  const std::string name = rtl::ExtractFileName(path);
  if (!disc.ContentRoot.empty() && !name.empty() && rtl::FileExists(disc.ContentRoot + "/Lib/" + name))
    path = disc.ContentRoot + "/Lib/" + name;
  // A page's link reaches book lists of the disc and the program folder, nothing else.
  if (!rtl::FileExists(path)) return false;
  if (!IsInsideFolder(path, root) && !IsInsideFolder(path, program) && !IsInsideFolder(path, disc.ContentRoot)) {
    rtl::Log("course link outside the program and the disc: " + path);
    return false;
  }

  TBookRequestState& requests = BookRequestState();
  requests.RequestedLessonId = rtl::StrToIntDef(contentId, 0);
  // The table takes a requested lesson up whenever its rows change; the link's own
  // lesson is the link's to open below, so the table holds off as during a list intake.
  struct TIntake {
    bool& loading;
    const bool was = loading;
    ~TIntake() { loading = was; }
  } intake{requests.ListLoading};
  requests.ListLoading = true;
  Label_TypeList->hide();
  HideLibraryPanels();
  BuildLessonList(2, path);
  LessonListFromLocalCourse = true;
  TBookListState& lists = BookListState();
  for (size_t k = 0; k < lists.LessonRows.size(); ++k) {
    TLessonListRow& row = lists.LessonRows[k];
    const TLessonAudioPaths a = LessonAudioPaths(row.FileName);
    const bool here = Exists(a.Download) || Exists(a.DownloadAudio) || Exists(a.DataFile) || Exists(a.DataAudio) ||
                      Exists(a.DiscMp3);
    if (!here) continue;
    if (RowState(row) < 1) row.State = 1;
    if (k < lists.OpenBookList.Records.size() && row.BookVersion < lists.OpenBookList.Records[k].Version)
      row.BookVersion = lists.OpenBookList.Records[k].Version;
  }
  if (lists.OpenBookList.Records.empty()) return true;

  ShowBookList();
  window_.ShowLocalCourseList();
  DrawGrid_BookList->show();
  if (PrepareLocalLessonRows())
    openSelectedAfterConversion_ = requests.RequestedLessonId > 0;
  else if (requests.RequestedLessonId > 0)
    OpenSelectedBook();
  return true;
}

bool TBookLists::PrepareLocalLessonRows() {
  const std::string& root = ProgramState().DataRoot();
  bool converted = false;
  for (TLessonListRow& row : BookListState().LessonRows) {
    if (RowState(row) > 0) continue;
    const std::string name = BareFileName(row.FileName);
    if (name.empty()) continue;
    const std::string package = rtl::ChangeFileExt(name, ".miva");
    if (const std::string source = LearnerOrProgramFile("Lib/" + package);
        rtl::FileExists(source) && XaudioPlayerThread) {
      rtl::ForceDirectories(root + "Temp/");
      if (rtl::CopyFile(source, root + "Temp/" + package, false)) {
        row.State = 9;
        // Packages that arrive while one converts wait their turn in the conversion form.
        XaudioPlayerThread->ConvertPackage(root + "Temp/" + package, 0, 0);
        converted = true;
      }
    }
    const std::string downloaded = root + "Download/" + rtl::ChangeFileExt(name, ".mivo");
    if (rtl::FileExists(downloaded)) LoadBookFileLessons(downloaded);
  }
  DrawGrid_BookList->update();
  if (converted && !TimerConversionWait.Enabled()) {
    conversionWaitTicks_ = 0;
    TimerConversionWait.SetEnabled(true);
  }
  return converted;
}

void TBookLists::TimerConversionWaitTimer() {
  if (PackageConverting() && ++conversionWaitTicks_ < kConversionWaitTicks) return;
  TimerConversionWait.SetEnabled(false);
  if (PackageConverting()) rtl::Log("the course link's lesson gave up waiting for the package conversions");
  DrawGrid_BookList->update();
  if (!openSelectedAfterConversion_) return;
  openSelectedAfterConversion_ = false;
  OpenSelectedBook();
}

void TBookLists::OpenSelectedBook() {
  TBookRequestState& requests = BookRequestState();
  TXaudioPlayerThread* conv = XaudioPlayerThread;
  if (requests.RequestedLessonId <= 0 || !conv || conv->ConvertBusy || conv->ConvertBusy2) return;
  conv->ConvertBusy2 = 1;
  HideLibraryPanels();
  int32_t found = 0;
  for (int32_t k = BookListState().LessonRowCount; k >= 1 && found == 0; --k)
    if (LessonRow(k) && LessonRow(k)->LessonId == requests.RequestedLessonId) found = k;
  // A request that is done or cannot be met must not be taken up by the table later,
  // when the learner shows another list.
  if (found == 0 || StartLessonRow(found)) {
    requests.RequestedLessonId = 0;
    requests.RequestedRow = 0;
  }
  // However a link ends, the next link may open a book; a conversion releases the
  // guard itself when it ends.
  ReleaseStartGuard();
}


}  // namespace vizu
