#pragma once
// The staff's tools on the main window: the hidden prompt on the title bar's small
// picture (a Ctrl double click takes in a book file, a Shift right double click asks
// for a command word), the Flash export of the open lesson, the offline disks and
// packages, the phone-app project, the batch publisher, the class-disk maker and the
// two test whiteboards.
//
// Owns: the staff's buttons (shown in debug mode), the test whiteboards, the book disk
// being built, and their handlers.
// Needs: the window's answers in IStaffWindow (its debug memo, its book table, a lesson
// loaded, a link dispatched), the controls its buttons lie on and the prompt's
// picture; the open lesson, the lists and the study state through their owners.
#include <Qt>
#include <cstdint>
#include <string>

class QPlainTextEdit;
class QWidget;

namespace vizu {

class TFrame_BlackBoard;
class TSelectReviewBok;
class TVekButton;

// What the staff's tools need of the window.
class IStaffWindow {
 public:
  virtual ~IStaffWindow() = default;
  // The owner of the tools' dialogs and of the test whiteboards.
  virtual QWidget& Window() = 0;
  // The debug lines' window, which the tools write their progress to, and it shown
  // in front beside the window.
  virtual QPlainTextEdit& DebugMemo() = 0;
  virtual void ShowDebugMemo() = 0;
  virtual void AddDebugLine(const std::string& line) = 0;
  // Debug mode: the memo and the maker's button show, and the navigation bar finds
  // the places of the buttons that show with them.
  virtual void EnterDebugMode() = 0;
  // After a book was taken in by hand: the books on this machine, the new one among them.
  virtual void ShowLocalBookList(const std::string& added) = 0;
  // The book table: shown, its ticked rows fetched, painted again; the table alone,
  // its side panels hidden; whether a lesson transfer is still queued.
  virtual void ShowBookList() = 0;
  virtual void VekButton_DownloadClick() = 0;
  virtual void RepaintBookTable() = 0;
  virtual void HideBookTableSidePanels() = 0;
  virtual bool DownloadsQueued() const = 0;
  // The current lesson (StudyState's) loaded as the study modes load it.
  virtual bool EnterCurBok_LoadFile(int Flag) = 0;
  virtual void DispatchLinkAction(const std::string& link) = 0;
};

class TStaffTools {
 public:
  // The buttons lie on the book table's bottom bar and the navigation bar; the prompt
  // is the title bar's small picture.
  TStaffTools(IStaffWindow& window, QWidget& bookTableBar, QWidget& navigationBar, QWidget& PBCheat);
  TStaffTools(const TStaffTools&) = delete;
  TStaffTools& operator=(const TStaffTools&) = delete;

  TSelectReviewBok* SelectReviewBok = nullptr;  // made at start by the program; none in most tests
  TVekButton* Image_Flash1 = nullptr;           // the Flash export; shown in debug mode
  TVekButton* VekButton_GetOffLine = nullptr;   // the offline disks and packages; shown in debug mode
  TVekButton* Button4 = nullptr;                // "手机": the phone-app project; shown in debug mode
  TVekButton* Button_sed = nullptr;             // the batch publisher; shown in debug mode
  TVekButton* Buttonde = nullptr;               // "创建黑板": the two test whiteboards; shown in debug mode
  TVekButton* Buttonder = nullptr;              // "销毁黑板": frees them; shown in debug mode
  TFrame_BlackBoard* FFrame_BlackBoard_a = nullptr;  // editable; its commands go to the second
  TFrame_BlackBoard* FFrame_BlackBoard_b = nullptr;  // read-only, replays the first
  std::string DiskBuildFolder;                  // the book disk being built; empty when none

  // A Ctrl double click: a book file or an MP3 from anywhere joins the lessons. A
  // Shift double click of the right button asks for a command word.
  void PBCheatMouseDown(bool doubleClick, Qt::KeyboardModifiers shift, Qt::MouseButton button = Qt::LeftButton);
  // "quorbix" disk making, "tromp" batch mode, "quib" debug mode and the staff's
  // buttons, "KopZV" the class-disk maker; any other word does nothing.
  void RunCommandWord(const std::string& word);
  void MakeClassDisk();
  void Image_MainFlashClick();
  // Batch mode: every book of the list fetched and its homework items exported as
  // one-lesson packages; disk-making mode: a range of the books made into a disk.
  void VekButton_GetOffLineClick();
  // "Temp_Mivoa.mivo" of the lesson as shown; kind is the lesson audio's mode.
  void ExportLessonPackage(int kind);
  // The phone-app project of a list of the catalogue, with its progress in the memo.
  void Button4Click();
  // Two whiteboards on the window, 400 x 400 one above the other: a drawing on the
  // first is replayed on the second. A second press while they stand does nothing.
  void ButtondeClick();
  void ButtonderClick();
  void PassBoardData(const std::string& Text);
  // The batch publisher over a range of list numbers: kind 0 the homework items, 1
  // the lessons as courseware, 2 the word lists, 3 the lessons' resources as files.
  void Button_sedClick();
  void ProcessListBooks(int kind);
  void PublishLessonItems();
  // The open lesson as a courseware book in MP3 form (packageFile; its silent twin is
  // packageFile + "b"); index above 0 publishes it with a cover and removes the files.
  bool ExportCoursewareItem(int32_t index, int32_t textOffset, std::string& packageFile);
  // The open lesson's audio; for entry index above 0 also its MP3, pictures and texts
  // in temp/List<id><title>/ as File<book id>.*.
  void ExportLessonToFolder(int32_t index);

 private:
  IStaffWindow& window_;
};

}  // namespace vizu
