#pragma once
// The open book list on the window: the book table with its rows drawn cell by cell,
// ticked by the learner, its Start (the selected row turned into an entered lesson,
// its book file copied or converted first when it lies on a course disc) and its
// Download (the ticked rows fetched one after another and handed to the conversion
// form), and the list's cover beside the table.
//
// Owns: the table, its scroll bar, Start and Download, the selected row's band, the
// cover, the download in progress and the pause between two downloads, and their
// handlers.
// Needs: the window's answers in IBookListsWindow (a lesson entered, a lesson asked
// for entered once it can be), the book table's panel and bottom bar, the work area
// the cover lies on, the log-in panel the table waits for, and the shelf beside it;
// the rows, the download queue and the requests through their owners.
#include <QRect>
#include <cstdint>
#include <memory>
#include <string>

#include "rtl/Timer.h"

class QTableWidget;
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

  // The handlers wired once the cover's work area, the log-in panel and the shelf are there.
  void InitBookTable(QWidget& workPanel, QWidget& logInPanel, TBookShelf& shelf);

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

 private:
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
