/*
 * Turns the links a page writes into actions of the pane, and runs the lesson list with its
 * downloads and the opening of its lessons. DispatchLink tries the local, panel, login, homework
 * and firewall forms in turn and fetches a web address left over as a list. The open list lives in
 * vizu::BookListState(), and methods pass its rows by 1-based number. A lesson that must be
 * fetched or converted first waits as PendingOpenLessonId, then as PendingLesson until Timer12
 * opens it. DownloadQueue runs one transfer at a time; the converter answers by a message to
 * sheetHandle_, which leads to ConversionEnded.
 */
#include "PaneCommands.h"

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QTableWidget>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <utility>

#include "Book.h"
#include "PaneChrome.h"
#include "PaneControls.h"
#include "HomeworkPanel.h"
#include "PaneLogin.h"
#include "PaneUploads.h"
#include "PaneWebSheets.h"
#include "foundation/WebBrowserWithUI.h"
#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/ClientSettings.h"
#include "foundation/AppGlobals.h"
#include "foundation/SiteCookies.h"
#include "foundation/UiText.h"
#include "mainwindow/LinkActions.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/DateTime.h"
#include "rtl/Strings.h"
#include "rtl/Streams.h"
#include "book/HomeworkSheet.h"
#include "study/BookRequests.h"
#include "study/StudyState.h"
#include "voice/XaudioPlayerThread.h"
#include "vcl/QtText.h"

namespace bookpane {

namespace {

void Say(const char* utf8) { vizu::ChiShowMessage(rtl::Gbk(utf8)); }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The search goes on behind the inserted text, so a replacement that itself holds the pattern is
// not expanded again. The pattern must not be empty: an empty one matches at each position and the
// loop would not end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Callers append "lib/" or "Download/" directly, so this path has to end in a slash. ContentFolder
// is the other way round: it is joined with a "/" of its own.
std::string WorkFolder() { return vizu::ProgramState().AppRootPath; }

vizu::TBookListState& Lists() { return vizu::BookListState(); }

// The product's media folder on its file service: where lessons come from when the
// learner has chosen no mirror.
std::string MediaFolderUrl() { return Lists().FileServiceRootUrl + "/Mivo_ForProduct/MivoMediaFile/"; }

// What the conversion form posts to the controls it was given when a package ends.
constexpr uint32_t kConversionEnded = 15;

// A row's state byte as the list keeps it: signed, 0 and -1 not here.
int32_t RowState(const vizu::TLessonListRow& row) { return static_cast<int8_t>(row.State); }

bool ConvertingNow() { return vizu::XaudioPlayerThread && vizu::XaudioPlayerThread->ConvertBusy != 0; }

}  // namespace

// Builds the sheet, then prepares the two ways by which work comes back later: Timer12 for a
// delayed opening, and a message handle for the converter. Both go through book_.Enter before they
// touch the pane.
TPaneCommands::TPaneCommands(TBook& book, TPaneLogin& login, QWidget* parent) : book_(book), login_(login) {
  // A book's package may be large: its bound only stops a server that sends without end.
  lesson_.Limits = vizu::TransferState().LessonLimits;
  // Inside the pane, where the sheet finds the pane's pictures.
  book_.Enter([&] { BuildSheet(parent); });
  // Off until EnableTimer12 is called; otherwise the first tick would come 500 ms after
  // construction with nothing to open.
  timer12_.SetEnabled(false);
  timer12_.SetInterval(500);
  timer12_.SetOnTimer([this](rtl::TTimer*) { book_.Enter([&] { Timer12Timer(); }); });
  // The converter is given this handle with each package. Messages other than kConversionEnded are
  // ignored.
  sheetHandle_ = rtl::AllocateHWnd([this](rtl::TMessage& m) {
    if (m.Msg == kConversionEnded) book_.Enter([&] { ConversionEnded(); });
  });
}

// The handle's and the timer's callbacks both hold this object's address, so both must be gone
// before the object is.
TPaneCommands::~TPaneCommands() {
  rtl::DeallocateHWnd(sheetHandle_);
  if (nextDownload_) rtl::Services().StopTimer(nextDownload_);
}

QWidget* TPaneCommands::BookListPanel() const { return panelBookList_; }

bool TPaneCommands::ConversionBusy() const {
  return vizu::XaudioPlayerThread && vizu::XaudioPlayerThread->ConvertBusy != 0;
}

// ---- the dispatcher ----

bool TPaneCommands::DispatchLink(const std::string& Link) {
  // While a package is being converted links are dropped, not kept for later: the end of a
  // conversion rewrites the rows a link would work on.
  if (ConversionBusy() || Link.empty()) return false;
  std::string link = Link;
  if (rtl::LowerCase(link.substr(0, 7)) == "mivo://") {
    // False from here means only that no list download was started; the link itself has been
    // served. When the local file is missing or refused, the link is tried again below in its web
    // form.
    if (OpenLocalListLink(link)) return false;
    link = vizu::WebFormOfLink(link);
  }
  // This must run before the list branch at the end. Even when it returns false it has stored the
  // lesson number the link carries, and FileListDowned reads that number once the list is in.
  if (ApplyPanelCommand(link)) return false;
  const vizu::TLinkPath path = vizu::SplitLinkPath(link);
  // The login and homework tests ignore case because they read this lowered copy. The tests on
  // path.Last below are case-sensitive.
  const std::string base = rtl::LowerCase(path.Base);
  if (Contains(base, "/login/")) {
    login_.ShowPanel();
    return false;
  }
  if (Contains(base, "homework")) return OpenHomework(link);
  if (Contains(path.Last, "GroupInfo") || Contains(path.Last, "RecordVideo") || vizu::IsLocalRecordLink(link))
    return false;
  if (Contains(path.Last, "FireWallCode")) {
    FirewallCommand(link);
    return false;
  }
  if (Contains(path.Last, "UserChat") || Contains(link, "http://<UrlWorkDir>/") || path.Last.empty()) return false;
  // Only a web address can name a list of the services.
  if (!vizu::IsWebAddress(link)) {
    rtl::Log("Command not understood: " + link);
    return false;
  }
  RemoteListDownload(link, path.Last);
  return ListLoading;
}

// Reads the lesson, item and panel out of a link. The item and the full-screen wish are replaced
// by each link, while PendingOpenLessonId changes only when the link names a lesson, so an earlier
// request survives a link without one.
bool TPaneCommands::ApplyPanelCommand(const std::string& Link) {
  const vizu::TPanelLink p = vizu::ParsePanelLink(Link);
  // A lesson or a field the page names by a number below 1 is none.
  if (p.HasContentId) PendingOpenLessonId = std::max(p.ContentId, 0);
  RequestedItem = std::max(p.ItemId, 0);
  OpenFullScreen = p.OpenFullScreen;
  // Panel numbers 0 to 5 count as handled even where nothing is shown: only 1 and 5 navigate a
  // sheet. A number outside that range lets DispatchLink go on with the link.
  if (p.PanelId < 0 || p.PanelId > 5) return false;
  // A course page is judged as it will be opened, and named so; any other address by
  // the sheets' own rule when it is shown.
  const std::string url = rtl::StartsText("<cddir>", p.Target) ? vizu::CoursePageUrl(p.Target.substr(7), ContentFolder)
                                                                : ReplaceAll(p.Target, "<cddir>", ContentFolder);
  TPaneWebSheets& sheets = book_.Sheets();
  if (p.PanelId == 1) sheets.NavigateSheet(sheets.WebBrowser_Book_UI, url);
  if (p.PanelId == 5) {
    sheets.ShowDictionary(p.Width, p.Height);
    sheets.NavigateSheet(sheets.WebBrowser_Dict_UI, url);
  }
  return true;
}

// Starts fetching the set and returns false at once; the rest happens in HomeworkArrived.
// homeworkDepth_ is 0 at rest and holds the step's number while a reply is being served. A page's
// link runs as step 1, the homework link in its reply as step 2, and one found in that second
// reply meets depth 2 and is refused.
bool TPaneCommands::OpenHomework(const std::string& Link) {
  // A reply's BookUrl may lead to another homework link, and that one's back here:
  // one such step is followed, never a circle.
  if (homeworkDepth_ > 1) {
    rtl::Log("Homework link not followed again: " + Link);
    return false;
  }
  if (!vizu::IsWebAddress(Link)) return false;
  // On its own thread: the window answers while the set comes.
  const int depth = homeworkDepth_ + 1;
  homework_.Make(Link, std::make_unique<rtl::TMemoryStream>(), [this, depth](vizu::TDownloadHttpThread& done) {
    // Stays empty when the transfer failed, so HomeworkArrived runs in either case and has to cope
    // with no lines at all.
    rtl::TStringList lines;
    if (done.Status == vizu::hsOK && done.Stream) {
      done.Stream->SetPosition(0);
      lines.LoadFromStream(*done.Stream);
    }
    book_.Enter([&] {
      // Holds the depth just for the time HomeworkArrived runs and puts it back to 0 on each way
      // out, early returns included. Without the reset, later homework links from a page would be
      // refused.
      struct TDepth {
        int& depth;
        TDepth(int& d, int now) : depth(d) { depth = now; }
        ~TDepth() { depth = 0; }
      } following(homeworkDepth_, depth);
      HomeworkArrived(lines);
    });
  });
  homework_.Start();
  return false;
}

// Takes over the reply in stages: the player address first, then an error or a reply that opens
// nothing ends it, and only after that are the homework fields and the three parsed parts
// replaced. A failed reply thus leaves the homework opened before it in place.
void TPaneCommands::HomeworkArrived(const rtl::TStringList& lines) {
  // A kind that is no number is kind 0 here: the set is taken, nothing shown.
  const vizu::THomeworkLinkReply reply = vizu::ReadHomeworkLinkReply(lines, 0);
  if (!reply.PlayerUrl.empty()) Homework.PlayerUrl = reply.PlayerUrl;
  if (reply.HasError) return vizu::ChiShowMessage(reply.Error);
  if (!reply.Opens()) return;
  Homework.Kind = reply.Action;
  Homework.ActUrl = reply.ActUrl;
  Homework.FileHost = reply.FileHost;
  Homework.Title = reply.Title;
  vizu::ParseHomeworkQuestions(reply.Content);
  vizu::ParseHomeworkAnswers(reply.AnswerContent);
  vizu::ParseHomeworkRemarks(reply.RemarkContent);
  // For a kind outside 1 to 5 the set has been stored above, but the list, the log-in panel and
  // the current sheet are left alone.
  if (reply.Action < 1 || reply.Action > 5) return book_.Chrome().SetOperationPosition();
  Homework.Editing = reply.Action == 1;
  login_.HidePanel();
  ShowBookList();
  if (CurrentSheet != 4) CurrentSheet = 3;
  // The set's list stands in place of a lesson left open.
  book_.Vek_List_T_2Click();
  LessonListShown = true;
  Homework.ItemToShow = reply.FatherItemNumber;
  book_.Homework().OpenSet(reply.FatherItemNumber);
  // Only kind 1 goes on to the book list its set is made from. Waiting messages are run first so
  // that the panel just opened can be painted. The dispatch happens inside the depth guard of
  // OpenHomework, which is what limits a chain of homework links.
  if (reply.Action == 1 && !reply.BookUrl.empty()) {
    rtl::ProcessMessages();
    DispatchLink(reply.BookUrl);
  }
}

void TPaneCommands::FirewallCommand(const std::string& Link) {
  // The helper program and its window do not exist on this system.
  const int32_t code = vizu::FirewallCommandCode(Link);
  if (code != 0) rtl::Log("Firewall helper not available: command " + std::to_string(code) + " skipped");
}

// ---- lists on this machine ----

bool TPaneCommands::OpenLocalListLink(const std::string& Link) {
  const std::string work = WorkFolder();
  std::string p = ReplaceAll(vizu::PercentUnescape(Link.substr(7)), "<workdir>", work);
  if (p.rfind("<cddir>", 0) == 0) {
    p = rtl::NormalizeSlashes(ReplaceAll(p, "<cddir>", ContentFolder));
    const std::string name = rtl::ExtractFileName(p);
    // The word file that goes with a list has the same name with the first "list", in any case,
    // turned into "Word": "Booklist2.txt" gives "BookWord2.txt". A name without "list" stays as it
    // is.
    std::string wordName = name;
    if (const size_t at = rtl::LowerCase(wordName).find("list"); at != std::string::npos)
      wordName.replace(at, 4, "Word");
    const std::string libCopy = work + "lib/" + name;
    const std::string wordCopy = work + "Temp/" + wordName;
    const std::string wordSource = rtl::ExtractFilePath(p) + wordName;
    // The copy is made once: a list already in lib is not overwritten from the content folder, and
    // its word file is then not looked at either. The folder test comes before the copy because
    // the path was put together from the link's text.
    if (vizu::IsInsideFolder(p, ContentFolder) && !rtl::FileExists(libCopy) && rtl::FileExists(p)) {
      rtl::CopyFile(p, libCopy, true);
      if (!rtl::FileExists(wordCopy) && rtl::FileExists(wordSource)) rtl::CopyFile(wordSource, wordCopy, true);
    }
    // From here on the lib copy stands for the list, which also lets the link work when the
    // content folder's file can no longer be read.
    if (rtl::FileExists(libCopy)) p = libCopy;
  }
  p = rtl::NormalizeSlashes(p);
  std::string name = rtl::ExtractFileName(p);
  int32_t contentId = 0;
  if (const size_t q = name.find('?'); q != std::string::npos) {
    contentId = vizu::ParsePanelLink(Link).ContentId;
    name.resize(q);
    // The file is the one named before the query, wherever it lies.
    p = rtl::ExtractFilePath(p) + name;
  }
  const std::string listed = vizu::LocalCourseFileName(name);
  // A list of this name in the content folder's Lib goes before the path found so far, even before
  // the lib copy made above.
  if (!ContentFolder.empty() && !listed.empty() && rtl::FileExists(ContentFolder + "/Lib/" + listed))
    p = rtl::NormalizeSlashes(ContentFolder + "/Lib/" + listed);
  // A page reaches no file outside the pane's own folders.
  if (!vizu::IsInsideFolder(p, work) && !vizu::IsInsideFolder(p, ContentFolder)) return false;
  if (!rtl::FileExists(p)) return false;

  // Set only now that the file is known to exist. A link without a query stores 0 and so drops an
  // earlier request for a lesson.
  PendingOpenLessonId = contentId;
  login_.HidePanel();
  vizu::BuildLessonList(2, p);
  const int32_t listId = Lists().OpenBookList.Header.ListId;
  for (int32_t r = 1; r <= Lists().LessonRowCount; ++r) {
    vizu::TLessonListRow& row = Lists().LessonRows[r - 1];
    const TRowFiles f = FilesOfRow(row);
    if (f.Name.empty()) continue;
    // Taken apart from the other places because only a book found in the content folder marks the
    // list as the local one, in LocalListId.
    const bool onDisc = rtl::FileExists(f.DataCompanion) || rtl::FileExists(f.Mp3);
    if (!rtl::FileExists(f.Local) && !rtl::FileExists(f.LocalCompanion) && !rtl::FileExists(f.Data) && !onDisc)
      continue;
    if (LocalListId != listId && onDisc) LocalListId = listId;
    // Marks a row whose file can be reached. ConvertListedCompanions skips rows of state 1 and
    // above, so such a book is converted only when the learner asks for it.
    if (RowState(row) < 1) row.State = 1;
    // The file at hand counts as current: the row's version is raised to the list's, or
    // RowUpToDate would call for a download. The list may hold fewer records than rows, hence the
    // bounds test.
    const auto& records = Lists().OpenBookList.Records;
    if (static_cast<size_t>(r) <= records.size() && row.BookVersion < records[r - 1].Version)
      row.BookVersion = records[r - 1].Version;
  }
  // A list without rows still counts as served; nothing is shown and the web form is not tried.
  if (Lists().LessonRowCount > 0) {
    ShowBookList();
    CurrentSheet = 3;
    book_.Vek_List_T_2Click();
    LessonListShown = true;
    // Comes before the lesson is opened, because OpenContentLesson gives up while a conversion
    // runs. ConversionEnded may take care of the request during this wait and clear it, so the
    // number is tested again afterwards.
    ConvertListedCompanions();
    if (PendingOpenLessonId > 0) OpenContentLesson();
  }
  return true;
}

TPaneCommands::TRowFiles TPaneCommands::FilesOfRow(const vizu::TLessonListRow& row) const {
  TRowFiles f;
  // The name comes from the list: only ever a bare name inside the pane's folders.
  f.Name = vizu::LocalCourseFileName(row.FileName);
  // With no usable name the paths stay empty as well; callers test Name before they use any of
  // them.
  if (f.Name.empty()) return f;
  f.Local = vizu::ProgramState().DataRoot() + "Download/" + f.Name;
  f.LocalCompanion = rtl::ChangeFileExt(f.Local, ".mivm");
  // Without a content folder these three stay empty, so a path such as "/Data/x" at the root of
  // the disc is never formed. The mp3 lies in the content folder itself, not in its Data folder.
  if (!ContentFolder.empty()) {
    f.Data = ContentFolder + "/Data/" + f.Name;
    f.DataCompanion = rtl::ChangeFileExt(f.Data, ".mivm");
    f.Mp3 = ContentFolder + "/" + rtl::ChangeFileExt(f.Name, ".mp3");
  }
  return f;
}

// Goes through the rows not yet here, converting one shipped package at a time and waiting for
// each. Messages run during the wait, so the list can change underneath; rows are therefore looked
// up by index each time and no reference is kept.
bool TPaneCommands::ConvertListedCompanions() {
  const std::string work = WorkFolder();
  bool converted = false;
  for (int32_t r = 1; r <= Lists().LessonRowCount; ++r) {
    // RowState reads the byte as signed, so a stored 255 counts as -1 and is taken here; compared
    // unsigned it would be skipped.
    if (RowState(Lists().LessonRows[r - 1]) >= 1) continue;
    const std::string name = vizu::LocalCourseFileName(Lists().LessonRows[r - 1].FileName);
    if (name.empty()) continue;
    const std::string shipped = work + "Lib/" + rtl::ChangeFileExt(name, ".miva");
    if (rtl::FileExists(shipped)) {
      // Converted from a copy: the package goes once its book is made.
      const std::string copy = work + "temp/" + rtl::ChangeFileExt(name, ".miva");
      rtl::DeleteFile(copy);
      rtl::CopyFile(shipped, copy, false);
      // State 9 makes the status column show the conversion and keeps RowNeedsDownload from
      // counting the row.
      Lists().LessonRows[r - 1].State = 9;
      ConvertCompanion(copy);
      // Keeps the window alive while waiting; the 50 ms pause keeps the loop from using the
      // processor without need.
      while (ConvertingNow()) {
        rtl::ProcessMessages();
        rtl::Services().Sleep(50);
      }
      converted = true;
      // The list may have been read again while the conversion ran.
      if (r > Lists().LessonRowCount) break;
    }
    const std::string downloaded = work + "Download/" + rtl::ChangeFileExt(name, ".mivo");
    // A book in the library already is not registered a second time.
    if (Lists().LessonRows[r - 1].DirIndex <= 0 && rtl::FileExists(downloaded)) vizu::RegisterBookFile(downloaded);
  }
  FillGrid();
  return converted;
}

// Returns without waiting: the end arrives as a message at sheetHandle_. With no conversion thread
// nothing happens and no message follows.
void TPaneCommands::ConvertCompanion(const std::string& Package) {
  if (vizu::XaudioPlayerThread) vizu::XaudioPlayerThread->ConvertPackage(Package, sheetHandle_, 0);
}

// Downloads exactly one row by way of the button's own handler. The other ticks are cleared first
// because that handler takes each ticked row as well as the focused one.
void TPaneCommands::DownloadRow(int32_t Row) {
  for (auto& row : Lists().LessonRows) row.Selected = 0;
  Lists().LessonRows[Row - 1].Selected = 1;
  Lists().SelectedLessonRow = Row;
  FillGrid();  // the ticks and the focused row the button reads
  grid_->setCurrentCell(Row - 1, 0);
  VekButton_DownloadClick();
}

// Finds the row of the requested lesson in the open list and hands it to ServeRow. If several rows
// carry the lesson's number, the last one is taken.
void TPaneCommands::OpenContentLesson() {
  vizu::TXaudioPlayerThread* form = vizu::XaudioPlayerThread;
  if (PendingOpenLessonId <= 0 || !form || form->ConvertBusy || form->ConvertBusy3) return;
  // Held until the lesson is open or the conversion that brings it has ended.
  form->ConvertBusy3 = 1;
  login_.HidePanel();
  int32_t r = 0;
  for (int32_t k = 1; k <= Lists().LessonRowCount; ++k)
    if (Lists().LessonRows[k - 1].LessonId == PendingOpenLessonId) r = k;
  if (r == 0) {
    form->ConvertBusy3 = 0;
    return;
  }
  ServeRow(r);
}

void TPaneCommands::VekButton_StartClick() {
  vizu::TXaudioPlayerThread* form = vizu::XaudioPlayerThread;
  if (!form || form->ConvertBusy || form->ConvertBusy3) return;
  // The grid counts from 0 and gives -1 for no current cell, so r becomes 0 then and the range
  // test turns it away.
  const int32_t r = grid_->currentRow() + 1;
  if (r < 1 || r > Lists().LessonRowCount) return;
  form->ConvertBusy3 = 1;
  login_.HidePanel();
  Lists().SelectedLessonRow = r;
  ServeRow(r);
}

// Opens the row's lesson or brings its book, trying the library, the Download folder, the content
// folder and the network in that order. The caller must have checked that the conversion thread
// exists and that r is in range, and must have set ConvertBusy3. It is cleared here where the
// lesson opens at once or the row has no usable name; it stays set when a conversion or a download
// follows.
void TPaneCommands::ServeRow(int32_t r) {
  vizu::TXaudioPlayerThread* form = vizu::XaudioPlayerThread;
  const vizu::TLessonListRow& row = Lists().LessonRows[r - 1];
  if (row.DirIndex > 0) {
    const auto& records = Lists().OpenBookList.Records;
    if (RowState(row) >= 1 && static_cast<size_t>(r) <= records.size() && row.BookVersion < records[r - 1].Version)
      return DownloadRow(r);  // a newer book is fetched first
    OpenLesson(row.DirIndex);
    form->ConvertBusy3 = 0;
    return;
  }
  const TRowFiles f = FilesOfRow(row);
  if (f.Name.empty()) {
    form->ConvertBusy3 = 0;
    return;
  }
  // Nothing is in the Download folder yet, so the first of three files on the disc is copied
  // there. The mp3 is stored under the .mivm name, so it takes the same way through the converter
  // as a package does.
  if (!rtl::FileExists(f.Local) && !rtl::FileExists(f.LocalCompanion) && !f.Data.empty()) {
    if (rtl::FileExists(f.Data))
      rtl::CopyFile(f.Data, f.Local, false);
    else if (rtl::FileExists(f.DataCompanion))
      rtl::CopyFile(f.DataCompanion, f.LocalCompanion, false);
    else if (rtl::FileExists(f.Mp3))
      rtl::CopyFile(f.Mp3, f.LocalCompanion, false);
  }
  if (!rtl::FileExists(f.Local) && rtl::FileExists(f.LocalCompanion)) {
    if (ConvertingNow()) return;
    // Both are set before the converter starts, since ConversionEnded uses them to find the lesson
    // to open.
    PendingOpenLessonId = row.LessonId;
    PendingOpenRow = r;
    return ConvertCompanion(f.LocalCompanion);
  }
  // Reached when the book file is in Download but the row has no library entry, or when nothing
  // could be copied from the disc. An mp3 goes before the package here, and without either the row
  // is downloaded.
  const std::string source = rtl::FileExists(f.Mp3) ? f.Mp3 : f.DataCompanion;
  if (source.empty() || !rtl::FileExists(source) || !rtl::CopyFile(source, f.LocalCompanion, false))
    return DownloadRow(r);
  if (ConvertingNow()) return;
  PendingOpenLessonId = row.LessonId;
  PendingOpenRow = r;
  ConvertCompanion(f.LocalCompanion);
}

// The lesson goes into the shared study state first, because EnterCurBok is not told which one to
// open.
void TPaneCommands::OpenLesson(int32_t LessonIndex) {
  vizu::StudyState().CurLessonIndex = LessonIndex;
  book_.EnterCurBok(0);
}

void TPaneCommands::EnableTimer12() { timer12_.SetEnabled(true); }
bool TPaneCommands::Timer12Enabled() const { return timer12_.Enabled(); }

// Uses the same timer as a lesson waiting to open; the tag tells the tick which of the two it is
// for.
void TPaneCommands::TellInternetNeeded() {
  timer12_.Tag = 3;
  EnableTimer12();
}

// Does one thing per run: the internet notice when the tag is 3, otherwise the waiting lesson.
void TPaneCommands::Timer12Timer() {
  // This is what makes the timer one-shot; left on, it would tick again every 500 ms.
  timer12_.SetEnabled(false);
  // PendingLesson is left as it is, so the lesson is opened only after EnableTimer12 has been
  // called once more.
  if (timer12_.Tag == 3) {
    // The lesson waits for the next run.
    timer12_.Tag = 0;
    return Say("\r\n使用该功能需要连接互联网，\r\n\r\n请您检查互联网连接然后重试。\r\n");
  }
  // Taken and cleared in one step, so a later tick cannot open the same lesson again. 0 means that
  // nothing waits.
  const int32_t lesson = std::exchange(PendingLesson, 0);
  if (lesson <= 0) return;
  // No text box keeps the focus into the lesson.
  if (auto* edit = book_.Window()->findChild<QWidget*>(QStringLiteral("Edit1"))) edit->setFocus();
  book_.Uploads().ClearUploadedFlags();
  vizu::StudyState().CurLessonIndex = lesson;
  book_.EnterCurBok(2);
}

// Shows the new state of the rows and, when a lesson was asked for, passes it on to Timer12. While
// a list is on its way the request is left alone, because FileListDowned will look for the lesson
// in the new rows.
void TPaneCommands::ConversionEnded() {
  FillGrid();
  if (ListLoading || PendingOpenLessonId <= 0) return;
  // The row asked for, else the last of that lesson: a single download names no row.
  int32_t r = PendingOpenRow;
  // The remembered row is used only if it still holds the lesson, as the list may have been
  // rebuilt since. A PendingOpenRow of 0 fails the first test and leads to the search.
  if (r < 1 || r > Lists().LessonRowCount || Lists().LessonRows[r - 1].LessonId != PendingOpenLessonId) {
    r = 0;
    for (int32_t k = 1; k <= Lists().LessonRowCount; ++k)
      if (Lists().LessonRows[k - 1].LessonId == PendingOpenLessonId) r = k;
  }
  // The book is not in the library yet. The request is kept, so the end of a later conversion can
  // still serve it.
  if (r == 0 || Lists().LessonRows[r - 1].DirIndex <= 0) return;
  PendingLesson = Lists().LessonRows[r - 1].DirIndex;
  PendingOpenLessonId = 0;
  PendingOpenRow = 0;
  EnableTimer12();
}

// ---- lists of the product's services ----

void TPaneCommands::RemoteListDownload(const std::string& Link, const std::string& LastPart) {
  // An empty path means no list file can be made from the link's last part, and nothing is
  // started.
  const std::string target = vizu::ClassListFilePath(WorkFolder(), LastPart);
  if (target.empty()) return;
  rtl::ForceDirectories(rtl::ExtractFilePath(target));
  // The reply goes beside the list, which stays as it was until the reply is whole.
  const std::string side = vizu::MakeUniqueFileName(target, ".part", false);
  auto file = rtl::TFileStream::TryOpen(side, rtl::TFileMode::Create);
  if (!file) return;
  // DispatchLink returns this flag as its answer, so it must be set before this method ends.
  ListLoading = true;
  // On its own thread: the window answers while the list comes.
  list_.Make(Link, std::move(file), [this, target, side](vizu::TDownloadHttpThread& done) {
        // A complete reply that cannot take the list's place is turned into a failed one, so
        // FileListDowned reports it instead of reading the old list.
        if (done.Status == vizu::hsOK && !rtl::RenameFile(side, target)) done.Status = vizu::hsIncomplete;
        // Removes what a failed transfer left behind; after a successful rename there is no file
        // of this name any more.
        rtl::DeleteFile(side);
        book_.Enter([&] { FileListDowned(&done, target); });
      }).Tag = target;
  // The sheet says "Loading..." until the list is in.
  panelMain_->show();
  panelMain_->raise();
  panelBookList_->raise();
  grid_->hide();
  caption_->show();
  LessonListShown = true;
  CurrentSheet = 3;
  // Started last, when the flags and the sheet are already in their waiting state.
  list_.Start();
}

// Ends the waiting state and shows the fetched list, then looks for the lesson the link named. It
// is opened by Timer12 if its book is here and downloaded otherwise.
void TPaneCommands::FileListDowned(vizu::THttpThread* Sender, const std::string& Target) {
  login_.HidePanel();
  if (Sender->Status != vizu::hsOK) {
    // The flag has to be cleared on the failure paths too; while it is set, ConversionEnded opens
    // no lesson.
    ListLoading = false;
    return Say("无法连接到网络。");
  }
  if (!rtl::FileExists(Target)) {
    ListLoading = false;
    return Say("没有内容。");
  }
  ListLoading = false;
  vizu::BuildLessonList(2, Target);
  if (Lists().LessonRowCount == 0) return;
  ShowBookList();
  // A set is given from a list of the new format only.
  if (!book_.Homework().Panel_HomeWork()->isHidden() && vizu::HomeworkState().HomeworkMode == 1 &&
      Lists().OpenBookList.Header.HomeworkCapable == 0)
    Say("只有使用新版本的图书才能进行留作业的功能。");
  CurrentSheet = 3;
  book_.Vek_List_T_2Click();
  if (PendingOpenLessonId > 0) {
    int32_t found = 0;
    for (int32_t r = 1; r <= Lists().LessonRowCount; ++r)
      if (Lists().LessonRows[r - 1].LessonId == PendingOpenLessonId) found = r;
    if (found > 0) {
      Lists().SelectedLessonRow = found;
      grid_->selectRow(found - 1);
      if (Lists().LessonRows[found - 1].DirIndex <= 0) {
        // Opened once its download has been converted.
        DownloadRow(found);
        PendingOpenRow = found;
        // Leaves with PendingOpenLessonId still set, since ConversionEnded needs it to recognise
        // the lesson. Going on would clear it below.
        return;
      }
      PendingLesson = Lists().LessonRows[found - 1].DirIndex;
    }
    // The request ends here whether the lesson was found or not; a lesson missing from this list
    // is not looked for in the next one.
    PendingOpenLessonId = 0;
  }
  EnableTimer12();
  ConvertListedCompanions();
  ListLoading = false;
}

// ---- the sheet ----

bool TPaneCommands::RowUpToDate(int32_t Row) const {
  const vizu::TLessonListRow& row = Lists().LessonRows[Row - 1];
  const auto& records = Lists().OpenBookList.Records;
  // A row without a record is measured against version 0, so a book in the library then counts as
  // current. With a record of 1.3, a book of 1.2 does not.
  const double current = static_cast<size_t>(Row) <= records.size() ? records[Row - 1].Version : 0;
  return row.DirIndex > 0 && row.BookVersion >= current;
}

bool TPaneCommands::RowNeedsDownload(int32_t Row) const {
  const vizu::TLessonListRow& row = Lists().LessonRows[Row - 1];
  // States 4 and 9, shown as a recording of the learner's own and as a conversion under way, are
  // never counted for download.
  return row.State != 4 && row.State != 9 && !RowUpToDate(Row);
}

// The running download goes before the row's own state, and must match in both lesson and list
// because another list may be on show. Progress 0 reads as connecting and 45 as "45%", while -1
// and 100 fall through to the state below.
std::string TPaneCommands::RowStatusText(int32_t Row) const {
  const vizu::TLessonListRow& row = Lists().LessonRows.at(Row - 1);
  if (DownloadQueueCount >= 0 && !DownloadQueue.empty() && DownloadQueue[0].LessonID == row.LessonId &&
      DownloadQueue[0].ListID == row.ListId) {
    const int32_t progress = DownloadQueue[0].Progress;
    if (progress > 0 && progress < 100) return std::to_string(progress) + "%";
    if (progress == 0) return rtl::Gbk("连接网络");
  }
  if (row.State == 4) return rtl::Gbk("自录制");
  if (row.State == 9) return rtl::Gbk("转换格式");
  return rtl::Gbk(row.DirIndex > 0 ? "已下载" : "未下载");
}

void TPaneCommands::FillGrid() {
  const int32_t rows = Lists().LessonRowCount;
  grid_->setRowCount(rows);
  for (int32_t r = 1; r <= rows; ++r) {
    const vizu::TLessonListRow& row = Lists().LessonRows[r - 1];
    const std::string cells[6] = {
        std::to_string(r),
        row.LessonName,
        RowStatusText(r),
        row.FileSize >= 0 ? std::to_string(row.FileSize) + "KB" : std::string(),
        std::to_string(row.Points),
        RowLastStudyText(r),
    };
    for (int c = 0; c < 6; ++c) {
      // Cells are made on the first fill and reused later, which matters because progress reports
      // refill the whole grid. The table owns the items handed to setItem.
      auto* item = grid_->item(r - 1, c);
      if (!item) grid_->setItem(r - 1, c, item = new QTableWidgetItem);
      item->setText(vcl::ToQString(cells[c]));
    }
  }
  UpdateStatusColumn();
  grid_->viewport()->update();
  grid_->horizontalHeader()->viewport()->update();
}

void TPaneCommands::ShowBookList() {
  FillSheet();
  // The sheet comes up when no lesson holds the pane; under a lesson (a log-in ends,
  // say) it is only brought up to date.
  if (!vizu::LessonIsOpen()) BringUpSheet();
}

// Brings the sheet's content up to date without raising it, so it can also run while a lesson or
// the cover holds the pane.
void TPaneCommands::FillSheet() {
  const int32_t rows = Lists().LessonRowCount;
  if (bar1_) bar1_->SetPosition(0);
  FillMirrorList();
  FillGrid();
  caption_->setVisible(rows == 0);
  grid_->setVisible(rows > 0);
  LayOutSheet();
  // Focus is taken only when the grid can really be seen; under a hidden sheet isVisible is false
  // and the focus stays where it was.
  if (grid_->isVisible() && grid_->isEnabled()) grid_->setFocus();
  ShowCover();
  UpdateListButtons();
}

void TPaneCommands::BringUpSheet() {
  panelMain_->show();
  panelMain_->raise();
  panelBookList_->raise();
  // The cover stays over the pane until the first command has run, and a pop-up the
  // command opened stays over the sheet.
  QWidget* pane = panelMain_->parentWidget();
  // Raised in this order, so Panel1 ends on top when several are open. Hidden ones are skipped,
  // and only direct children of the pane are looked at.
  for (const char* name : {"Panel_LogIn", "Panel_Dict", "Panel1"})
    if (auto* over = pane->findChild<QWidget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly); over && !over->isHidden())
      over->raise();
  LayOutSheet();
}

// A sheet already showing is left alone, as raising it again could cover something opened since.
void TPaneCommands::CoverLifted() {
  if (!vizu::LessonIsOpen() && panelMain_->isHidden()) BringUpSheet();
}

void TPaneCommands::ShowStartList() {
  vizu::BuildLessonList(0, std::string());
  FillSheet();
}

// Decides which of the two buttons are offered. Focused lesson here and nothing to fetch: Start
// alone. Focused lesson here and two ticked rows missing: both. Focused lesson not here: Download
// alone. An empty list shows neither.
void TPaneCommands::UpdateListButtons() {
  const int32_t rows = Lists().LessonRowCount;
  const int32_t focused = Lists().SelectedLessonRow;
  const bool focusedHere = focused >= 1 && focused <= rows && Lists().LessonRows[focused - 1].DirIndex > 0;
  int32_t wanted = 0;
  for (int32_t r = 1; r <= rows; ++r) wanted += Lists().LessonRows[r - 1].Selected && RowNeedsDownload(r);
  start_->setVisible(rows > 0 && focusedHere);
  download_->setVisible(rows > 0 && !(focusedHere && wanted == 0));
}

// ---- downloads ----

vizu::TDownloadQueueRecord TPaneCommands::EntryOfRow(int32_t Row) const {
  const vizu::TLessonListRow& row = Lists().LessonRows[Row - 1];
  vizu::TDownloadQueueRecord e;
  e.LessonID = row.LessonId;
  e.ListID = row.ListId;
  // Cut to 50 bytes, as the address below is to 100; anything longer loses its end.
  e.FileName = row.FileName.substr(0, 50);
  // The mirror chosen for the list, kept with the settings.
  const std::string& mirror = vizu::UserSettings().DownloadMirror;
  std::string label, url;
  vizu::GetMirrorLabel(mirror, label);
  vizu::GetMirrorUrl(mirror, url);
  // Without a label the mirror setting names no known mirror, and the product's own media folder
  // is used.
  e.BaseUrl = (label.empty() ? MediaFolderUrl() : url).substr(0, 100);
  // -1 marks an entry that has not started; StartNextDownload sets it to 0 when its turn comes.
  e.Progress = -1;
  e.FileSize = row.FileSize;
  const auto& records = Lists().OpenBookList.Records;
  e.NeedsUpdate = static_cast<size_t>(Row) <= records.size() && row.BookVersion < records[Row - 1].Version;
  return e;
}

// Plans the queue from the ticked rows and the focused one, leaving out books that are current.
// With a queue of the same list already running it only changes what waits; otherwise it builds a
// new queue and starts it.
void TPaneCommands::VekButton_DownloadClick() {
  if (ConversionBusy()) return;
  login_.HidePanel();
  const int32_t rows = Lists().LessonRowCount;
  if (listBoxDownLoadPath_) listBoxDownLoadPath_->hide();
  if (grid_->currentRow() >= 0) Lists().SelectedLessonRow = grid_->currentRow() + 1;
  std::vector<vizu::TDownloadQueueRecord> wanted;
  for (int32_t r = 1; r <= rows; ++r) {
    const bool chosen = Lists().LessonRows[r - 1].Selected || r == Lists().SelectedLessonRow;
    if (chosen && !RowUpToDate(r)) wanted.push_back(EntryOfRow(r));
  }
  if (DownloadQueueCount >= 0 && rows > 0 && !DownloadQueue.empty() &&
      Lists().LessonRows[0].ListId == DownloadQueue[0].ListID) {
    // The same list: only the waiting entries are planned again.
    DownloadQueue.resize(1);
    // The running lesson is not queued again. With lesson 7 running and 7, 8 and 9 wanted, the
    // queue becomes 7, 8, 9 and the count of waiting entries 2.
    for (auto& e : wanted)
      if (e.LessonID != DownloadQueue[0].LessonID) DownloadQueue.push_back(e);
    DownloadQueueCount = static_cast<int32_t>(DownloadQueue.size()) - 1;
    return;
  }
  // A queue of another list is running and nothing was chosen here, so that queue is left
  // untouched.
  if (DownloadQueueCount >= 0 && wanted.empty()) return Say("请先选择要下载的段落。");
  // The blank entry takes the place of the running one, because StartNextDownload begins by
  // removing entry 0. Without it the first lesson wanted would be lost.
  DownloadQueue.assign(1, vizu::TDownloadQueueRecord{});
  DownloadQueue.insert(DownloadQueue.end(), wanted.begin(), wanted.end());
  DownloadQueueCount = static_cast<int32_t>(wanted.size());
  if (wanted.empty()) {
    DownloadQueueCount = -1;
    return Say("请先选择要下载的段落。");
  }
  // A single lesson is opened once it has been converted, unless a link has already named one.
  // With several, none is opened by itself.
  if (wanted.size() == 1 && PendingOpenLessonId == 0) PendingOpenLessonId = wanted[0].LessonID;
  if (wanted.size() > 1) PendingOpenLessonId = 0;
  StartNextDownload();
}

// Moves the queue on until a transfer starts. From a blank, A and B with a count of 2 it makes A,
// B with a count of 1 and starts A; if A cannot be started, B is tried at once. When none is left
// the count becomes -1, which means idle.
void TPaneCommands::StartNextDownload() {
  while (DownloadQueueCount > 0) {
    DownloadQueue.erase(DownloadQueue.begin());
    --DownloadQueueCount;
    DownloadQueue[0].Progress = 0;
    vizu::TLessonDownloadEvents events;
    // The handle is remembered so that late reports of an earlier transfer can be told apart and
    // ignored.
    events.OnStarting = [this](int32_t handle) { CurrentTransferId = handle; };
    // On its own thread, bounded: the window answers while the lesson comes.
    events.OnProgress = [this](int32_t h, vizu::TDownloadHttpThread* s, int32_t left) {
      book_.Enter([&] { WavFileState(h, s, left); });
    };
    events.OnDone = [this](int32_t h, vizu::TDownloadHttpThread* s, const std::string& target) {
      book_.Enter([&] { WavFileDowned(h, s, target); });
    };
    events.OnMade = [this](vizu::TDownloadHttpThread& made) { lesson_.Adopt(made); };
    FillGrid();
    if (vizu::StartLessonDownload(DownloadQueue[0], std::move(events), DownloadOption != 0)) {
      // lesson_ received the transfer through OnMade during the call above, so there is something
      // to start only when that call succeeded.
      lesson_.Start();
      return;
    }
  }
  DownloadQueueCount = -1;
}

// Turns the remaining bytes into the percentage RowStatusText shows, and drops reports from a
// transfer that is no longer the current one.
void TPaneCommands::WavFileState(int32_t Handle, vizu::TDownloadHttpThread* Sender, int32_t Remaining) {
  if (Handle != CurrentTransferId || DownloadQueue.empty()) return;
  DownloadQueue[0].Progress =
      vizu::LessonDownloadPercent(Sender->Total, Remaining, DownloadQueue[0].FileSize, vizu::TPercentRounding::Truncate);
  FillGrid();
}

// Hands the finished package to the converter and plans the next lesson. It does not wait for the
// conversion, whose end reaches ConversionEnded separately.
void TPaneCommands::WavFileDowned(int32_t Handle, vizu::TDownloadHttpThread* Sender, const std::string& Target) {
  if (Handle != CurrentTransferId || CurrentTransferId < 0 || DownloadQueue.empty()) return;
  if (Sender->Status != vizu::hsOK || !rtl::FileExists(Target)) {
    // One failure ends the whole queue: the waiting lessons are not tried. The grid is refilled
    // before the message so that no old percentage stands behind it.
    DownloadQueueCount = -1;
    DownloadQueue[0].Progress = -1;
    FillGrid();
    return Say("无法连接到网络。");
  }
  // Looks through the rows instead of using a row number, because the list on show may have
  // changed during the transfer.
  for (auto& row : Lists().LessonRows)
    if (row.LessonId == DownloadQueue[0].LessonID && row.ListId == DownloadQueue[0].ListID) row.State = 9;
  // At 100 the status column stops showing a percentage and shows the row's state 9 instead.
  DownloadQueue[0].Progress = 100;
  FillGrid();
  vizu::ConvertDownloadedLesson(Target, sheetHandle_);
  if (DownloadQueueCount <= 0) {
    DownloadQueueCount = -1;
    return;
  }
  // The next lesson after a pause, from the timer rather than inside this completion.
  if (nextDownload_) rtl::Services().StopTimer(nextDownload_);
  nextDownload_ = rtl::Services().StartTimer(2000, [this] {
    book_.Enter([&] {
      // The service timer is stopped in its own callback, which makes it run once. The id is
      // cleared before the next download starts, so neither the destructor nor a later completion
      // stops a timer that is already gone.
      rtl::Services().StopTimer(nextDownload_);
      nextDownload_ = 0;
      StartNextDownload();
    });
  });
}

}  // namespace bookpane
