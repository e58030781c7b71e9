// "mivo://" links of course discs and local course folders: the book list they name
// is opened from the disc or the program folder, the lessons whose audio lies on
// the disc or in Download/ count as here, packages in lib/ are converted, and the
// lesson the link names is entered, prepared from the disc, or downloaded.
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include "book/BookListFile.h"
#include "book/ListNames.h"
#include "foundation/AppGlobals.h"
#include "foundation/BookWavList.h"
#include "foundation/SiteCookies.h"
#include "foundation/VekButton.h"
#include "book/SentenceText.h"
#include "mainwindow/BookRequests.h"
#include "mainwindow/Form1.h"
#include "mainwindow/StudyState.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "voice/XaudioPlayerThread.h"

namespace vizu {

namespace {

// The wait for the package conversions a link's lesson needs: 50 ms ticks, at most
// ten minutes.
constexpr int kConversionWaitMs = 50;
// 10 * 60 * 1000 / 50 gives 12000 ticks.
constexpr int kConversionWaitTicks = 10 * 60 * 1000 / kConversionWaitMs;

// States are compared as signed values: a stored 255 reads as -1 and so falls under the "below 1"
// tests, where the unsigned byte would pass as a high state.
int8_t Signed(uint8_t state) { return static_cast<int8_t>(state); }

// A missing player thread counts as not converting, so a wait ends at once instead of running to
// its limit.
bool Converting() { return XaudioPlayerThread && XaudioPlayerThread->ConvertBusy; }

// Replaces every occurrence of a place holder, letter case ignored.
std::string ReplacePlaceHolder(std::string text, const std::string& holder, const std::string& value) {
  // The holder must be given in lower case, since it is sought in a lowered copy of the text. The
  // search resumes behind the inserted value, so a value that itself contains the holder cannot
  // loop.
  for (size_t at = rtl::LowerCase(text).find(holder); at != std::string::npos;
       at = rtl::LowerCase(text).find(holder, at + value.size()))
    text.replace(at, holder.size(), value);
  return text;
}

// Where a lesson's audio may lie: the download folder and, with a disc, its data
// folder and its root. Names from the list are taken bare.
struct TLessonAudio {
  std::string DataFile, Download, DataAudio, DownloadAudio, DiscMp3;
};

// Builds candidate paths without checking that the files exist. For "Unit1.mivo" these are
// Download/Unit1.mivo and Download/Unit1.mivm, and with a disc also Data/Unit1.mivo,
// Data/Unit1.mivm and Unit1.mp3 in its root. An empty name leaves all fields empty, a missing disc
// only the three disc fields.
TLessonAudio LessonAudioPaths(const std::string& fileName) {
  const std::string& root = ProgramState().AppRootPath;
  const std::string& disc = BookWavState().CDDir.ContentRoot;
  const std::string name = BareFileName(fileName);
  TLessonAudio a;
  if (name.empty()) return a;
  a.Download = root + "Download/" + name;
  a.DownloadAudio = rtl::ChangeFileExt(a.Download, ".mivm");
  if (!disc.empty()) {
    a.DataFile = disc + "/Data/" + name;
    a.DataAudio = rtl::ChangeFileExt(a.DataFile, ".mivm");
    a.DiscMp3 = disc + "/" + rtl::ChangeFileExt(name, ".mp3");
  }
  return a;
}

// An empty path means "no such place" in TLessonAudio, so unset fields may be passed without a
// check.
bool Exists(const std::string& path) { return !path.empty() && rtl::FileExists(path); }

}  // namespace

void TForm1::InitLocalCourse() {
  TimerConversionWait.SetEnabled(false);
  TimerConversionWait.SetInterval(kConversionWaitMs);
  TimerConversionWait.SetOnTimer([this](rtl::TTimer*) { TimerConversionWaitTimer(); });
}

bool TForm1::OpenLocalCourseLink(const std::string& Link) {
  const std::string& root = ProgramState().AppRootPath;
  TCDDirClass& disc = BookWavState().CDDir;
  std::string path = Link.size() > 7 ? UrlUnescape(Link.substr(7)) : "";
  std::string contentId;
  if (const size_t q = path.find('?'); q != std::string::npos) {
    GetUrlQueryValue(Link, "CONTENTID", contentId);
    path.erase(q);
  }
  path = ReplacePlaceHolder(path, "<workdir>", root);
  // The disc is asked for only while lib/ has no copy of the list; afterwards the copy serves and
  // the disc may be absent.
  if (rtl::StartsText("<cddir>", path)) {
    path = ReplacePlaceHolder(path, "<cddir>", disc.ContentRoot);
    const std::string name = rtl::ExtractFileName(path);
    std::string wordName = name;
    // The companion file's name comes from the first "list" in the name, in any letter case:
    // "BookList1" gives "BookWord1".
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
  // A list of the same name in the disc's Lib folder wins over the path found so far, the lib/
  // copy included.
  if (!disc.ContentRoot.empty() && !name.empty() && rtl::FileExists(disc.ContentRoot + "/Lib/" + name))
    path = disc.ContentRoot + "/Lib/" + name;
  // A page's link reaches book lists of the disc and the program folder, nothing else.
  if (!rtl::FileExists(path)) return false;
  if (!IsInsideFolder(path, root) && !IsInsideFolder(path, disc.ContentRoot)) {
    rtl::Log("course link outside the program and the disc: " + path);
    return false;
  }

  TBookRequestState& requests = BookRequestState();
  // A missing or non-numeric id becomes 0, which means the list is shown but no lesson is entered.
  requests.RequestedLessonId = rtl::StrToIntDef(contentId, 0);
  Label_TypeList->hide();
  HideLibraryPanels();
  BuildLessonList(2, path);
  LessonListFromLocalCourse = true;
  TBookListState& lists = BookListState();
  for (size_t k = 0; k < lists.LessonRows.size(); ++k) {
    TLessonListRow& row = lists.LessonRows[k];
    const TLessonAudio a = LessonAudioPaths(row.FileName);
    const bool here = Exists(a.Download) || Exists(a.DownloadAudio) || Exists(a.DataFile) || Exists(a.DataAudio) ||
                      Exists(a.DiscMp3);
    if (!here) continue;
    // Only states below 1 are lifted, so a row that already stands higher keeps its state.
    if (Signed(row.State) < 1) row.State = 1;
    // Row k belongs to record k of the open list. Raising the version, say from 3 to a listed 5,
    // keeps OpenSelectedBook from treating the lesson as outdated and downloading it.
    if (k < lists.OpenBookList.Records.size() && row.BookVersion < lists.OpenBookList.Records[k].Version)
      row.BookVersion = lists.OpenBookList.Records[k].Version;
  }
  if (lists.OpenBookList.Records.empty()) return true;

  ShowBookList();
  Vek_List_TClick(nullptr);
  LessonPanelAvailable = true;
  Timer12.SetEnabled(true);
  Panel_Lessons->raise();
  Panel_BookList->raise();
  Panel_Main->raise();
  DrawGrid_BookList->show();
  NavigationState = 3;
  PaintBox_Left->update();
  PaintBox_Top->update();
  PaintBox_BookList_Top->update();
  // With packages under way the lesson is opened later by the timer; otherwise at once. The flag
  // is assigned rather than only set, so a link without a lesson also clears a wish left by an
  // earlier link.
  if (PrepareLocalLessonRows())
    openSelectedAfterConversion_ = requests.RequestedLessonId > 0;
  else if (requests.RequestedLessonId > 0)
    OpenSelectedBook();
  return true;
}

// Returns true if at least one package was handed to the converter, which tells the caller to
// wait. Rows with a state above 0 are passed over.
bool TForm1::PrepareLocalLessonRows() {
  const std::string& root = ProgramState().AppRootPath;
  bool converted = false;
  for (TLessonListRow& row : BookListState().LessonRows) {
    if (Signed(row.State) > 0) continue;
    const std::string name = BareFileName(row.FileName);
    if (name.empty()) continue;
    const std::string package = rtl::ChangeFileExt(name, ".miva");
    if (rtl::FileExists(root + "Lib/" + package) && XaudioPlayerThread) {
      rtl::ForceDirectories(root + "Temp/");
      if (rtl::CopyFile(root + "Lib/" + package, root + "Temp/" + package, false)) {
        // Being above 0, this state also makes a later pass skip the row, so its package is not
        // handed over twice.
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
  // A wait already running keeps its tick count, so further packages do not extend the ten
  // minutes.
  if (converted && !TimerConversionWait.Enabled()) {
    conversionWaitTicks_ = 0;
    TimerConversionWait.SetEnabled(true);
  }
  return converted;
}

void TForm1::TimerConversionWaitTimer() {
  // Ticks are counted only while a conversion runs. After the limit the lesson is still tried
  // below, but OpenSelectedBook returns at once if the converter is busy.
  if (Converting() && ++conversionWaitTicks_ < kConversionWaitTicks) return;
  TimerConversionWait.SetEnabled(false);
  if (Converting()) rtl::Log("the course link's lesson gave up waiting for the package conversions");
  DrawGrid_BookList->update();
  if (!openSelectedAfterConversion_) return;
  // Cleared before the call, so one link leads to one attempt.
  openSelectedAfterConversion_ = false;
  OpenSelectedBook();
}

// The row number is 1-based: 3 selects rows[2]. The selection is made exclusive before the click,
// and a number out of range leaves nothing selected.
void TForm1::DownloadLessonRow(int32_t row) {
  auto& rows = BookListState().LessonRows;
  for (TLessonListRow& r : rows) r.Selected = 0;
  if (row >= 1 && row <= static_cast<int32_t>(rows.size())) rows[static_cast<size_t>(row - 1)].Selected = 1;
  VekButton_Download->Click();
}

// Tries the sources in order: a lesson already in the lists, audio in Download or on the disc,
// which is converted, and last the download. ConvertBusy2 is held while this is decided, so every
// exit must release it.
void TForm1::OpenSelectedBook() {
  TBookRequestState& requests = BookRequestState();
  TXaudioPlayerThread* conv = XaudioPlayerThread;
  if (requests.RequestedLessonId <= 0 || !conv || conv->ConvertBusy || conv->ConvertBusy2) return;
  conv->ConvertBusy2 = 1;
  // Whatever way this ends without a conversion, the next link may open a book.
  auto release = [conv] { conv->ConvertBusy2 = 0; };
  HideLibraryPanels();
  const TBookListState& lists = BookListState();
  int32_t found = 0;
  // Searched from the end, so of several rows with the same id the last one wins. The result is
  // 1-based and 0 means not found.
  for (int32_t k = static_cast<int32_t>(lists.LessonRows.size()); k >= 1 && found == 0; --k)
    if (lists.LessonRows[static_cast<size_t>(k - 1)].LessonId == requests.RequestedLessonId) found = k;
  if (found == 0) return release();
  const TLessonListRow& row = lists.LessonRows[static_cast<size_t>(found - 1)];
  const rtl::TDateTime listed = static_cast<size_t>(found) <= lists.OpenBookList.Records.size()
                                    ? lists.OpenBookList.Records[static_cast<size_t>(found - 1)].Version
                                    : 0;

  if (row.DirIndex > 0) {
    // A state below 1 opens the lesson whatever its version. Otherwise version 5 against a listed
    // 5 opens it, while 3 against 5 downloads the newer one.
    if (Signed(row.State) < 1 || row.BookVersion >= listed) {
      Edit1->setFocus();
      StudyState().CurLessonIndex = row.DirIndex;
      EnterMode(0);
    } else {
      DownloadLessonRow(found);
    }
    return release();
  }

  const TLessonAudio a = LessonAudioPaths(row.FileName);
  // An empty path means the row has no usable file name, so no local source can be tried.
  if (a.Download.empty()) {
    DownloadLessonRow(found);
    return release();
  }
  // The converting flag is the conversion's own: ConvertPackage sets it, and a
  // package handed over while it is set would wait behind a conversion that never ends.
  auto convert = [&](const std::string& audio) {
    requests.RequestedLessonId = row.LessonId;
    requests.RequestedRow = found;
    release();
    conv->ConvertPackage(audio, 0, 0);
  };
  if (!rtl::FileExists(a.Download)) {
    if (!rtl::FileExists(a.DownloadAudio)) {
      rtl::ForceDirectories(rtl::ExtractFilePath(a.Download));
      // The first source found wins: the lesson file, then its .mivm audio, then the mp3. The mp3
      // is stored under the .mivm name, so Unit1.mp3 arrives as Download/Unit1.mivm.
      if (Exists(a.DataFile))
        rtl::CopyFile(a.DataFile, a.Download, false);
      else if (Exists(a.DataAudio))
        rtl::CopyFile(a.DataAudio, a.DownloadAudio, false);
      else if (Exists(a.DiscMp3))
        rtl::CopyFile(a.DiscMp3, a.DownloadAudio, false);
    }
    // Audio without a lesson file must be converted first; if a conversion has started meanwhile,
    // the link ends here.
    if (!rtl::FileExists(a.Download) && rtl::FileExists(a.DownloadAudio)) {
      if (conv->ConvertBusy) return release();
      return convert(a.DownloadAudio);
    }
  }
  // Reached when the lesson file lies in Download or no audio could be brought there. Here the mp3
  // is preferred to the .mivm audio, the reverse of the order above.
  const std::string discAudio = Exists(a.DiscMp3) ? a.DiscMp3 : a.DataAudio;
  if (Exists(discAudio) && !conv->ConvertBusy && rtl::CopyFile(discAudio, a.DownloadAudio, false))
    return convert(a.DownloadAudio);
  DownloadLessonRow(found);
  release();
}

}  // namespace vizu
