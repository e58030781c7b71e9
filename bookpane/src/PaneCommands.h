#pragma once
// What the page asks of the pane through command links, and the book list sheet
// those commands fill: one dispatcher for the links the page writes, the panel
// commands, the lists on this machine ("mivo://" links), the lists of the product's
// services, the firewall helper's command, and the sheet's lesson downloads.
//
// Every name a link or a list row carries is outside text: it is used only as a
// bare file name, and a local link is opened only inside the work and content
// folders.
#include <QPointer>
#include <cstdint>
#include <string>
#include <vector>

#include "PaneDownload.h"
#include "foundation/HttpThreads.h"
#include "rtl/Services.h"
#include "rtl/Timer.h"
#include "book/BookListFile.h"
#include "study/LessonDownloads.h"

class QLabel;
class QListWidget;
class QPainter;
class QRect;
class QTableWidget;
class QWidget;

namespace vcl {
class TImage;
class TPaintBox;
}  // namespace vcl

namespace vizu {
class TVekButton;
class TVekScrollbar;
}  // namespace vizu

namespace bookpane {

class TBook;
class TPaneLogin;

class TPaneCommands {
 public:
  // The sheet is made hidden inside parent.
  TPaneCommands(TBook& book, TPaneLogin& login, QWidget* parent);
  ~TPaneCommands();
  TPaneCommands(const TPaneCommands&) = delete;
  TPaneCommands& operator=(const TPaneCommands&) = delete;

  // Set by the pane's start-up: what "<cddir>" stands for, and the option byte of
  // every download.
  std::string ContentFolder;
  uint8_t DownloadOption = 0;

  // What the last commands asked for.
  int32_t PendingOpenLessonId = 0;
  int32_t PendingOpenRow = 0;
  int32_t RequestedItem = 0;
  bool OpenFullScreen = false;
  bool ListLoading = false;
  // A list of the services is on its way (on its own thread).
  bool ListComing() const { return list_.Running(); }
  // A lesson's package is on its way (on its own thread).
  bool LessonComing() const { return lesson_.Running(); }
  // A homework link's set is on its way (on its own thread).
  bool HomeworkComing() const { return homework_.Running(); }
  bool LessonListShown = false;
  int32_t CurrentSheet = 0;  // 3: the lesson list
  int32_t LocalListId = 0;
  // The lesson (directory index) the one-shot Timer12 opens at its tick; 0: none.
  int32_t PendingLesson = 0;
  // Starts the one-shot Timer12 (500 ms).
  void EnableTimer12();
  bool Timer12Enabled() const;
  // Timer12 tells the learner at its tick that the internet is needed instead.
  void TellInternetNeeded();
  void Timer12Timer();

  // The homework the last homework link opened; the sheet's questions, answers and
  // remarks are the pane's homework state (vizu::HomeworkState()).
  struct THomework {
    int32_t Kind = 0;  // 0: none open
    std::string Title, FileHost, ActUrl, PlayerUrl;
    bool Editing = false;  // kind 1: the teacher sets the homework
    int32_t ItemToShow = 0;
  };
  THomework Homework;

  // Returns true only when a remote list download was started.
  bool DispatchLink(const std::string& Link);
  bool ApplyPanelCommand(const std::string& Link);
  bool OpenLocalListLink(const std::string& Link);
  // Fetches a homework link's reply and opens the homework it describes.
  bool OpenHomework(const std::string& Link);
  // The set a homework link named, in (its lines; none when it could not be had).
  void HomeworkArrived(const rtl::TStringList& lines);
  // Books that came with the pane or the disc become book files of the library: a
  // shipped package of a row not yet here is converted (waiting for it), a
  // downloaded book file registered. True when a package was converted.
  bool ConvertListedCompanions();
  // Serves PendingOpenLessonId: opens the lesson when its book is here and current,
  // else brings it from the disc (converted first) or downloads it.
  void OpenContentLesson();
  // The focused lesson: opened when its book is here and current, else brought as a
  // lesson asked for by a link is.
  void VekButton_StartClick();

  // The book list sheet.
  void ShowBookList();
  // The list the pane starts with: the list last used, else the learner's, else the
  // default one. Its sheet comes up as the cover goes, unless a lesson holds the pane
  // by then (CoverLifted).
  void ShowStartList();
  void CoverLifted();
  void FileListDowned(vizu::THttpThread* Sender, const std::string& Target);
  QWidget* BookListPanel() const;
  // The status column's text of a row (1-based), as the sheet shows it.
  std::string RowStatusText(int32_t Row) const;
  // The last-study column's text of a row (1-based).
  std::string RowLastStudyText(int32_t Row) const;
  // A cell of the list (Row 0 the header), drawn as the sheet shows it.
  void DrawGrid_BookListDrawCell(QPainter& painter, int Col, int Row, const QRect& Rect, bool Selected);
  // A press on a cell (Row 0 the header): ticks.
  void DrawGrid_BookListMouseDown(int Col, int Row);
  // Leaving a lesson closes the list too when a link asked for it.
  bool CloseListAfterLeaving = false;
  void VekButton_Exit_LessonClick();
  // The status column's width while it is hidden for a list found on this machine.
  int32_t SavedStatusColumnWidth = 0;
  // The mirror chooser.
  void PaintBox_DownLoadPathClick();
  void ListBox_DownLoadPathClick(int Item);
  // Presses on the sheet's background close its pop-ups.
  void ImgBackG_MainMouseDown();
  bool Timer9Enabled() const;

  // The download queue: entry 0 runs, the others wait.
  std::vector<vizu::TDownloadQueueRecord> DownloadQueue;
  int32_t DownloadQueueCount = -1;  // -1: idle
  int32_t CurrentTransferId = 0;
  void VekButton_DownloadClick();
  void WavFileState(int32_t Handle, vizu::TDownloadHttpThread* Sender, int32_t Remaining);
  void WavFileDowned(int32_t Handle, vizu::TDownloadHttpThread* Sender, const std::string& Target);
  // The conversion form's word that a package handed over from here has ended: the
  // rows are in then, and a lesson asked for is opened once its book is registered.
  void ConversionEnded();
  // Where the conversion form says so.
  rtl::HWND SheetHandle() const { return sheetHandle_; }

 private:
  void FirewallCommand(const std::string& Link);
  void RemoteListDownload(const std::string& Link, const std::string& LastPart);
  bool ConversionBusy() const;
  vizu::TDownloadQueueRecord EntryOfRow(int32_t Row) const;
  bool RowUpToDate(int32_t Row) const;
  bool RowNeedsDownload(int32_t Row) const;
  void StartNextDownload();
  void FillGrid();
  void DownloadRow(int32_t Row);
  void OpenLesson(int32_t LessonIndex);
  void ServeRow(int32_t Row);
  // Start for a focused lesson that is here, Download unless it is here and nothing
  // ticked needs fetching.
  void UpdateListButtons();
  // The files a row's book may come from: downloaded here, or on the content disc.
  struct TRowFiles {
    std::string Name, Local, LocalCompanion, Data, DataCompanion, Mp3;
  };
  TRowFiles FilesOfRow(const vizu::TLessonListRow& row) const;
  void ConvertCompanion(const std::string& Package);

  // The sheet's controls, and their places as the pane's size gives them.
  void BuildSheet(QWidget* parent);
  void FillSheet();
  void BringUpSheet();
  void LayOutSheet();
  void UpdateStatusColumn();
  void ShowCover();
  void FillMirrorList();
  void VekScrollbar1Change();
  void Timer9Timer();

  TBook& book_;
  TPaneLogin& login_;
  QPointer<QWidget> panelMain_, panelBookList_, listTop_, listBottom_;
  QPointer<QLabel> caption_;
  QPointer<QTableWidget> grid_;
  QPointer<vizu::TVekButton> download_, start_, temp_;
  QPointer<vizu::TVekScrollbar> bar1_;
  QPointer<vcl::TPaintBox> downLoadPath_;
  QPointer<QListWidget> listBoxDownLoadPath_;
  QPointer<vcl::TImage> cover_, title_, select_;
  rtl::TTimer timer9_;
  bool layingOut_ = false;
  rtl::TimerId nextDownload_ = 0;
  TPaneDownload list_;  // a list of the services on its way
  TPaneDownload lesson_;  // a lesson's package on its way
  TPaneDownload homework_;  // a homework link's set on its way
  rtl::HWND sheetHandle_ = 0;
  rtl::TTimer timer12_;
  int homeworkDepth_ = 0;
};

}  // namespace bookpane
