#pragma once
// The open book list on the window: the list files fetched from the user service by
// id or address and taken in (a lesson package that comes instead converted and
// opened), the "mivo://" links to lists on a course disc or in the program folder,
// books given as files joining the book files; the book table with its rows drawn cell
// by cell, ticked by the learner, its Start (the selected row turned into an entered
// lesson, its book file copied or converted first when it lies on a course disc) and
// its Download (the ticked rows fetched one after another and handed to the
// conversion form), and the list's cover beside the table.
//
// Owns: the table, its scroll bar, Start and Download, the selected row's band, the
// cover, the list transfer's labels, the category panel, the download in progress,
// the pause between two downloads and the wait for a link's conversions, and their
// handlers.
// Needs: the window's answers in IBookListsWindow (a lesson entered, the lesson pages
// shown, the book page and its path links), the book table's panel and bottom bar, the
// work area the cover lies on, the log-in panel the table waits for, and the shelf
// beside it; the rows, the download queue and the requests through their owners.
#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "book/BookFile.h"
#include "rtl/StringList.h"
#include "rtl/Timer.h"

class QLabel;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace vcl {
class TCanvas;
class TImage;
}  // namespace vcl

namespace vizu {

class TBookShelf;
class TDownloadHttpThread;
struct TDownloadQueueRecord;
class THttpThread;
class TVekButton;
class TVekScrollbar;

// What the book lists need of the window.
class IBookListsWindow {
 public:
  virtual ~IBookListsWindow() = default;
  // The lesson at lessonIndex of the directory entered, from its beginning.
  virtual void EnterLesson(int32_t lessonIndex) = 0;
  // The lesson the requests name as pending is entered shortly (or replayed for the
  // classroom), once the current step is done.
  virtual void EnterPendingLessonSoon() = 0;
  // The intake's progress mark, which the batch runs wait for (the window's Button3
  // Tag): 5 a lesson package handed to the conversion form.
  virtual void MarkIntakeStep(int step) = 0;
  // The id of the list installed from a course disc, four digits; empty when none.
  virtual std::string InstalledDiscListId() = 0;
  // A list taken in: the book page's path links of listId loaded, then (ShowBookPage)
  // the list's book page shown in the book browser.
  virtual void LoadBookPathLinks(int32_t listId) = 0;
  virtual void ShowBookPage(int32_t listId) = 0;
  // The lesson list in front (unless the room is), no lesson open, the left bar's
  // lessons button on and the pending lesson entered soon.
  virtual void ShowLessonListPage() = 0;
  // A local course's list: the lesson pages in front with the table on them, as the
  // lessons button shows them; the pending lesson entered soon.
  virtual void ShowLocalCourseList() = 0;
  // The lesson pages in front, the table hidden, and lesson lessonIndex entered.
  virtual void ShowAndEnterLesson(int32_t lessonIndex) = 0;
  // The lesson at lessonIndex entered as it stands (a package just converted).
  virtual void EnterConvertedLesson(int32_t lessonIndex) = 0;
  // The title bar repainted: the latest books' first name changed.
  virtual void RepaintTitleBar() = 0;
  virtual void AddDebugLine(const std::string& line) = 0;
};

class TBookLists {
 public:
  // The table, its scroll bar and its buttons lie on the book table's panel and its
  // bottom bar; made where the window lays out the panel, so they stack as its children
  // always have.
  TBookLists(IBookListsWindow& window, QWidget& bookListPanel, QWidget& bookListBar);
  ~TBookLists();
  TBookLists(const TBookLists&) = delete;
  TBookLists& operator=(const TBookLists&) = delete;

  // The category panel and the list transfer's caption, made over the table.
  void InitLists();
  // The handlers wired once the cover's work area, the log-in panel and the shelf are there.
  void InitBookTable(QWidget& workPanel, QWidget& logInPanel, TBookShelf& shelf);

  // ---- list files fetched and taken in
  // The category page is not offered: its panel is never shown.
  QWidget* Panel_TypeList = nullptr;
  TVekButton* VekButton_TypeList = nullptr;
  QLabel* Label_TypeList = nullptr;         // shows while a list is fetched
  QLabel* Label_BookListCaption = nullptr;  // the book list panel's caption: a list transfer's progress
  // The category tree: a node's picture (and selected picture) index is 1 while it is
  // open, 0 while closed; the indexes are kept in the roles below.
  QTreeWidget* TreeView_TypeList = nullptr;
  static constexpr int kTypeListImageIndexRole = Qt::UserRole;
  static constexpr int kTypeListSelectedIndexRole = Qt::UserRole + 1;
  bool LessonListFromLocalCourse = false;  // the lesson list came from a local-course link

  // The list ListId from the service at BaseUrl, into Temp/.
  void RequestBookList(int32_t ListId, const std::string& BaseUrl);
  // Fetches Url into Path (created here) and takes it in with FileListDowned. Every
  // list transfer goes through it (the link actions' with ShowProgress, which shows
  // it in the book list panel's caption); only the latest one's completion counts.
  // Path is replaced only by a whole reply. False when no file can be made beside it.
  bool StartListTransfer(const std::string& Url, const std::string& Path, bool ShowProgress = false);
  void FileListDowned(THttpThread* Sender);
  void List_PostStateEvent(THttpThread* Sender, int32_t Number);
  // Completion of the hex-coded download probe: it worked, so downloads go plain.
  void ClientHexDowloadCheck(THttpThread* Sender);
  void VekButton_TypeListClick();
  void TypeListDowned();
  void VekButton_TypeList_CanceiClick();
  void TreeView_TypeListExpanded(QTreeWidgetItem* Node);
  // Nudges the category tree by a random step of -1, 0 or 1 each way.
  void Buttegwegon1Click();
  // Hides my books, the favourites, the categories and the download paths.
  void HideLibraryPanels();
  // A book given as a file (a start's parameter, a second start, the offline page):
  // the book already listed, or its copy under Temp/ made and joined; its last lesson
  // entered. False when it cannot be read, after a notice that names the file and what
  // is wrong with it.
  bool OpenLocalBook(const std::string& fileName);
  // The notice's text: the file, then the reason in the learner's words.
  static std::string BookNotOpenedText(const std::string& fileName, TBookFileError error);
  // A name under which a working copy of source can be written: target, freed,
  // else Temp/<random>.mivoa. Source itself is never freed.
  std::string FreeWorkingName(std::string target, const std::string& source = "") const;
  // source as a PCM book file at target (copied when it is one already).
  static bool ConvertBookToPcm(const std::string& source, const std::string& target);
  // The book file joins the book files and its lessons the directory; false (left
  // out again) when it does not read.
  bool JoinBookFile(const std::string& path);
  // The lesson entered (the last lesson read when none is given), the lesson page in front.
  void EnterLastLesson(int32_t lessonIndex = 0);
  // A download of Url that replaces Target only once the reply is whole (a failed one
  // leaves Target as it was), not yet started. Serial counts the transfers of one
  // kind: a transfer that a later one of its kind overtook ends without a word. Done
  // runs on the main thread while the lists live; the thread's Status is hsOK when
  // Target holds the reply. Null when the file beside Target cannot be created.
  TDownloadHttpThread* StartReplacingTransfer(const std::string& Url, const std::string& Target, uint64_t& Serial,
                                              std::function<void(THttpThread*)> Done);

  // ---- "mivo://" links to book lists on a course disc or in the program folder
  // True when handled (also when the learner gave up on the disc); false when the
  // list is not here, and the link is then a web link.
  bool OpenLocalCourseLink(const std::string& Link);
  // Packages in lib/ for rows not here yet are converted (one after another), books
  // in Download/ read; true when a conversion was started.
  bool PrepareLocalLessonRows();
  // Opens the lesson RequestedLessonId: entered, prepared from the disc, or downloaded.
  void OpenSelectedBook();
  // 50 ms while a link's lesson waits for the package conversions.
  rtl::TTimer TimerConversionWait;
  void TimerConversionWaitTimer();

  // ---- the table
  QTableWidget* DrawGrid_BookList = nullptr;  // columns 70 / rest / 90 / 90 / 90 / 130
  TVekScrollbar* VekScrollbar1 = nullptr;
  TVekButton* VekButton_Start = nullptr;
  TVekButton* VekButton_Download = nullptr;
  vcl::TImage* Image_BookList_select = nullptr;  // the selected row's band
  vcl::TImage* Image_title_M = nullptr;          // the open list's cover, left of the table
  TDownloadHttpThread* ActiveDownload = nullptr;
  rtl::TTimer TimerDownloadPause;  // one shot: the pause between two lesson transfers

  void ShowBookList();
  // The list's cover (JPEG bytes; none when empty or unreadable) beside the table.
  void ShowListCover(const std::string& Jpeg);
  void PlaceListCover();
  // Completion of a cover picture's transfer: a picture that arrived is the cover.
  void HeadpicDowned(THttpThread* Sender, const std::string& Picture);
  // The table's selected body row (from 1); 1 until one is chosen.
  int32_t SelectedBookRow() const;
  void SelectBookRow(int32_t Row);
  void DrawGrid_BookListDrawCell(int ACol, int ARow, const QRect& Rect, vcl::TCanvas& Canvas);
  void DrawGrid_BookListMouseDown(Qt::MouseButton Button, int ACol, int ARow);
  void DrawGrid_BookListSelectCell(int row);
  void DrawGrid_BookListTopLeftChanged(int TopRow);
  void VekScrollbar1Change();
  void ImgBackG_MainMouseDown();
  void VekButton_StartClick();
  void VekButton_DownloadClick();
  void WavFileDowned(int32_t Handle, TDownloadHttpThread* Sender, const std::string& Target);
  void WavFileState(int32_t Handle, TDownloadHttpThread* Sender, int32_t Value);
  // record fetched at once, before what the queue was fetching, whose transfer's end is
  // then not waited for.
  void DownloadBeforeQueue(const TDownloadQueueRecord& record);
  // The table's Download pressed for row (from 1) alone.
  void DownloadLessonRow(int32_t Row);
  // Start's step for row (from 1), the start guard set: the lesson is entered when its
  // book file is here and current, converted from Download/ or a course disc, or its
  // row handed to the download. True when entered.
  bool StartLessonRow(int32_t r);
  // Start's guard released unless the conversion form holds it.
  void ReleaseStartGuard();
  // The rows' count after the list changed under the table, repainted.
  void SetRowCount(int32_t rows);
  // The table and its scroll bar fitted to the panel's width; the track's length is the window's.
  void FitBookTable(int width);
  // The book list's own page of the recordings uploaded for it.
  void Label_ViewUploadClick();

 private:
  bool EnterLocalBook(const std::string& fileName);
  void TakeInBookList(const std::string& path, int32_t listId);
  // A lesson package that arrived instead of a list: converted and opened.
  void TakeInPackage(const std::string& path);
  static bool IsPcmBook(const std::string& path);
  void InitLocalCourse();
  uint64_t listSerial_ = 0;  // the latest list transfer
  int32_t conversionWaitTicks_ = 0;
  bool openSelectedAfterConversion_ = false;

  int32_t BookTableTopRow() const;
  int32_t BookTableVisibleRows() const;
  bool PanelShown() const;
  bool Shows(const QWidget* control) const;
  // What the table's drawing did in its time, on each change of the rows instead.
  void BookTableChanged();
  void StartRequestedLesson();
  void AppendDownloadCandidates(int32_t ExceptLessonId);
  void StartNextDownload(bool DiscTest);

  IBookListsWindow& window_;
  QWidget& Panel_BookList;
  QWidget* Panel_LogIn = nullptr;
  TBookShelf* shelf_ = nullptr;
  std::shared_ptr<intptr_t> bookTableHandle_;  // told by the conversion form when a package is in
  // Goes false when the lists go: replies that come later find them gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vizu
