#pragma once
// The main window: the borderless learner's window with its title and navigation
// bars, the page panes and the study panels of every mode.
//
// One class, one header, several units: each unit of mainwindow/src defines the
// members of its own block below. The parts that have moved out (the dictionary
// panel, the guide panel, the courseware maker, the staff's tools) each live in a
// folder of their own under mainwindow/ with their controls, timers and handlers; the
// window makes them, holds them and routes to them. State that has an owner elsewhere
// (StudyState(), UserSettings(), ClientSettings(), LessonState(), ...) is reached
// through it and not kept here.
#include <QImage>
#include <QRect>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mainwindow/StudyPage.h"
#include "rtl/DateTime.h"
#include "rtl/Services.h"
#include "rtl/StringList.h"
#include "rtl/Timer.h"
#include "transport/AudioLevel.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace vcl {
class TGraphicControl;
class TImage;
class TPaintBox;
}  // namespace vcl

namespace vizu {

class TDictionaryPanel;
class THintPanel;
class TMakerPanel;
class TStaffTools;
class TAccountPanel;
class TBookShelf;
class TBookLists;
class TStudyCharts;
class TWordDrill;
class TSentenceDrills;
class TWholeTextModes;
class TPageLesson;
class TReadingModes;
class THomeworkPanel;
class TUploadPanel;
class TPageTests;
class TWebPanels;
class TClassroomHost;
class TMessageHub;
class TOperationBar;
class TLessonColumn;
class TLessonPanels;
class ILessonWindow;
class TLinkDispatcher;
class TScoreOverlay;
class TPageNotices;
class THttpThread;
class TWindowChrome;
class TVekButton;
class TVekImageButton;
class TVekScrollbar;
struct TBookState;

class TForm1 : public vcl::TForm {
 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // The design size of the work area, which the window takes when the screen allows.
  static constexpr int kDesignWidth = 1024, kDesignHeight = 726;
  static constexpr int kTitleBarHeight = 60, kNavigationBarWidth = 61;

  // ---- the window's parts, each in a folder of its own, made in this order by Form1.cpp ----
  // The title and navigation bars, the panes' frames and the splash.
  TWindowChrome& Chrome() const;
  TDictionaryPanel& Dictionary() const;
  THintPanel& Hint() const;
  // The guide panel for the study state's current step; the study units ask it here.
  void DisplayHint();
  TMakerPanel& Maker() const;
  TStaffTools& Staff() const;
  TAccountPanel& Account() const;
  TBookShelf& Shelf() const;
  TBookLists& Lists() const;
  TStudyCharts& Charts() const;
  // The lesson list in front (unless the room is), no lesson open, the left bar's
  // lessons button on and the pending lesson entered soon.
  void ShowLessonListPage();
  TWordDrill& WordDrill() const;
  TSentenceDrills& Drills() const;
  TReadingModes& Reading() const;
  TWholeTextModes& WholeText() const;
  THomeworkPanel& Homework() const;
  TUploadPanel& Uploads() const;
  bool HasUploads() const;
  TPageTests& PageTests() const;
  TPageLesson& PageLesson() const;
  TWebPanels& Web() const;
  TClassroomHost& Classroom() const;
  TMessageHub& Hub() const;
  TLessonPanels& Lesson() const;
  TOperationBar& OpBar() const;
  // The open book's lessons in the column left of the study area; a click opens one.
  TLessonColumn& LessonColumn() const;
  // Every product link's road into the program, and the homework set a link opened.
  TLinkDispatcher& Links() const;
  // A take's score: the overlay, the next step after it, the recording threshold dialog.
  TScoreOverlay& Score() const;
  // The home and book list pages' passing notices: the rank among today's users, the ticker.
  TPageNotices& Notices() const;

  // ---- the work area and its panes (Form1.cpp makes them; the widget tree owns them) ----
  QWidget* Work_Panel = nullptr;       // the whole client area, 1024 x 726 by design
  QWidget* Panel_Main = nullptr;       // the lesson pages, centred in the work area
  QWidget* Panel_Home = nullptr;
  QWidget* Panel_BookList = nullptr;   // at (211, 139)
  QWidget* Panel_Lessons = nullptr;
  QWidget* Panel_Operation = nullptr;  // the study area the page zoom is fitted to
  QWidget* Panel_Operation_Right = nullptr;
  QWidget* Panel_Operation_Right_1 = nullptr;
  QWidget* Panel_Operation_Right_2 = nullptr;
  QWidget* Panel_Operation_Bottom = nullptr;
  QWidget* Panel_Main_Op = nullptr;    // the operation pane of page lessons
  QWidget* Panel_Record = nullptr;
  QWidget* Panel_HomeWork = nullptr;
  QWidget* Panel_Maker = nullptr;
  QWidget* Panel_LogIn = nullptr;
  QWidget* Panel_Dict = nullptr;       // parked at (2000, 2000) until shown
  QWidget* Panel_Upload = nullptr;
  QWidget* Panel_Msg = nullptr;        // "please wait" while the recordings are compacted
  QWidget* Panel_Noice_Control = nullptr;
  QWidget* Panel_Right = nullptr;
  QWidget* Panel_BookList_Bottom = nullptr;
  // The study panels of modes 1 to 10 and of the word drill.
  QWidget* Panel_1 = nullptr;
  QWidget* Panel_2 = nullptr;
  QWidget* Panel_3 = nullptr;
  QWidget* Panel_4 = nullptr;
  QWidget* Panel_5 = nullptr;
  QWidget* Panel_6 = nullptr;
  QWidget* Panel_7 = nullptr;
  QWidget* Panel_8 = nullptr;
  QWidget* Panel_9 = nullptr;
  QWidget* Panel_10 = nullptr;
  QWidget* Panel_Word = nullptr;
  // Panel_k for k in 1..10.
  QWidget* StudyPanel(int k) const;
  // The book list's labels and the title bar's search box.
  QLabel* Label_ViewUpload = nullptr;
  QLabel* Label_MyBookHint = nullptr;
  QLabel* Label_Upload = nullptr;
  QLineEdit* Edit_Search = nullptr;
  vcl::TGraphicControl* Panel1 = nullptr;  // the start splash; its Tag counts the starts shown
  vcl::TImage* Image_Head = nullptr;
  QPlainTextEdit* Memo1 = nullptr;  // the debug lines' window; shown in debug mode only
  // The sentence drills' right-hand boxes.
  vcl::TPaintBox* PaintBox_Right_3 = nullptr;
  vcl::TPaintBox* PaintBox_Right_4 = nullptr;
  vcl::TPaintBox* PaintBox_Right_5 = nullptr;
  // Page lessons' operation pane, its recording panel and the homework buttons.
  vcl::TPaintBox* PaintBox_Main_Op = nullptr;
  QLineEdit* Edit_Main_Op = nullptr;
  QPlainTextEdit* Memo_Main_Op = nullptr;
  QLineEdit* Edit1 = nullptr;  // hidden; takes the keys while a lesson is entered

  // Timers of the main thread, each off until its owner starts it.
  rtl::TTimer Timer11;  // 1000 ms: seconds since start, counted in Tag up to 200
  rtl::TTimer Timer12;  // enters the pending lesson
  rtl::TTimer Timer17;
  rtl::TTimer TimerResizeWindow;  // 500 ms; its Tag guards the layout

  // ---- Form1Life.cpp: creation, first activation, captions, closing, shutdown ----
  uint8_t Closing = 0;          // set by the shutdown; activation does nothing then
  uint8_t FirstActivation = 1;  // 1 until the first activation has begun
  std::string PendingLink;      // a link waiting for a product page to dispatch it
  std::string CookieListLink;   // the cookie "MivoClient_ListLink" as read at creation
  std::string LinkKeyTail;      // the log-in part of a start link
  TAudioLevelInfo LevelMeter;
  rtl::TDateTime StartTime = 0;
  int PhoneticFontId = -1;  // the phonetic font added at creation, removed at shutdown
  std::vector<std::string> Params;  // the start parameters, in the system's bytes, as the learner gave them
  // Takes later starts' links while the window runs; closed by the shutdown, after which
  // a start is a first instance again. Not owned; none in tests.
  std::function<void()> CloseLinkHandover;
  std::string ErrorPageUrl;         // "File://" + lib/error.html, empty when it is missing
  // Called once when the start has settled: the first activation done, the first page
  // a browser was sent to by then loaded (or failed), and the window painted after
  // both. A start-up check (--quit-when-settled) ends the program on it.
  std::function<void()> OnStartSettled;
  // The options of start-up checks, which are no parameters of the learner's.
  static bool IsStartCheckOption(const std::string& param);

  void FormCreate();
  void FormActivate();
  // Runs fn at once, or, while the first activation runs, once it has ended: the
  // activation pumps messages on its way, and a box shown from inside it would hold the
  // start half-built (the splash over the panels) until the learner closed it.
  void AfterActivation(std::function<void()> fn);
  // Runs fn once the start has settled (at once when it has): what the first screen does
  // not need (the machine's log-in, with the network library it loads) is not weighed
  // into the start.
  void AfterStartSettled(std::function<void()> fn);
  void ApplyUiCaptions();
  void FormCloseQuery(bool& canClose);
  // The program is asked to end from outside (a desktop's logout, a terminal's Ctrl-C):
  // the window closes as by its close button, now or, while closing is refused (the
  // first seconds, a classroom still sending), as soon as it is allowed.
  void EndOnRequest();
  bool EndRequested = false;
  // Every study and window timer but Timer11, which counts the seconds since start.
  void StopStudyTimers();
  void Timer11Timer();
  void Timer12Timer();
  // The shutdown: stops what runs, saves what the learner did and ends the program.
  void Button_TestClick();
  // The start link: from the first parameter, else the cookie "MivoClient_ListLink".
  void TakeStartLink();
  // A start from a course disc: parameter 1 holds "<cddir>", 2 and 3 the disc's title
  // and label, 4 its link. Finds the disc (asking for it), installs its lists and, at
  // program start, its page folders. False when the learner cancelled or it failed.
  bool StartFromCourseDisc(const std::vector<std::string>& params, bool copyPageFolders);
  // The disc's course page named by parameter 1 becomes the course folder and is shown.
  void OpenCourseFolder(const std::string& param1);
  void AddDebugLine(const std::string& line);
  // Memo1 shown and in front, placed beside the window when it comes up.
  void ShowDebugMemo();
  static constexpr int kDebugMemoWidth = 400, kDebugMemoHeight = 200;

  // ---- Form1Handover.cpp: a second start handing its link over ----
  // What a second start carries: 1/3 a link, 2 a book file, 4 quoted parameters.
  void HandleLinkHandover(int kind, const std::string& text);
  void CaptureLinkKeys(const std::string& link);
  // A link from outside (a second start's, the first start's own): what it asks is
  // any link's to ask (OutsideLinkMayAsk); a refused one is logged.
  bool OutsideLinkAllowed(const std::string& link) const;

  // ---- Form1Lesson.cpp: entering a study mode, loading the lesson ----
  int32_t PendingItemId = 0;
  bool PendingFullScreen = false;
  int32_t CurTestQuestion = 0;  // the test pages' current question; 0 none

  void EnterMode(int Flag);
  // The entry runs the message loop: a lesson or a mode tab clicked meanwhile waits
  // until the entry is over and is taken then, the last one clicked winning. Taken at
  // once, it would enter its lesson inside the other's entry, whose end then dresses
  // the window for the lesson it began with.
  bool EnteringLesson() const { return enteringLesson_ > 0; }
  void OpenLessonAfterEntry(int32_t lesson);
  bool EnterCurBok_LoadFile(int Flag);
  void EnterCurBok_SetVisible();
  void FitPageZoom();
  // The page view back on the operation page; the learner's chart on the recording panel's.
  void AttachOperationPage();
  void BindRecordChart();
  // Closes the open lesson where no lesson page follows: its study is kept, its data freed.
  void CloseCurBok();

  // ---- Form1Leave.cpp: leaving the lesson list, the modes' panes reset ----
  void ResetModePane(int mode);
  // Closes the book's lesson list and brings the book list back.
  void VekButton_Exit_LessonClick();

  // ---- Form1Study.cpp, Form1Hub.cpp: the operation buttons per mode, the room page ----
  rtl::TStringList InstalledListIds;

  // The operation bar after a mode's run changed: the list page's, or the mode's.
  void RefreshOperationBar();
  void UpdateOpButtonsList();
  void UpdateOpButtons9();
  void UpdateOpButtons10();
  void ShowToolBar(bool Show);
  // The usage log's line for an answer or a score of the open lesson.
  void LogStudyAction(int32_t score);
  bool IsRoomPageShown() const;
  // The room page to the front; the log-in panel, while it shows, stays over it.
  void RaiseRoomPage();
  void HideSidePanels();

  // ---- Form1Window.cpp: the work area and every part placed for the screen ----
  void LayoutWorkArea();
  void ScreenResize();
  // The search box stands in the title bar where its two place-holding boxes lie.
  void InitTitleSearch();

  // ---- Form1Maker.cpp: the courseware maker panel ----
  void VekButton_Panel_MakerClick();
  // The maker's scroll bar as long as the maker panel is high.
  void FitMakerScrollBar();

  // ---- Form1Stubs.cpp: calls into parts of the program that come later; each logs once ----
  // Helper programs of other platforms ("For_Cookies.exe", "Firewall_Mivo.exe", ...).
  void StartHelperProgram(const std::string& name);
  void ClearItemSelections(int flag);

 protected:
  bool event(QEvent* e) override;

 private:
  // The start's settling, for OnStartSettled: moves on once the activation is done or
  // a browser's page has ended, and settles at the next paint.
  enum class TStartSettle { Activating, Loading, Painting, Settled };
  TStartSettle startSettle_ = TStartSettle::Activating;
  bool startPageEnded_ = false;  // a browser's page has ended since start
  void CheckStartSettled();
  bool activating_ = false;
  std::vector<std::function<void()>> afterActivation_;
  std::vector<std::function<void()>> afterSettled_;
  void NoteStartPageEnded() {
    startPageEnded_ = true;
    CheckStartSettled();
  }

  // The making, in the order Form1.cpp calls it. Each part is wired to what it asks of
  // the window (the T...Window structs) in the unit named after it.
  void CreateComponents();
  void MakeChrome();
  void InitLife();
  void InitHandover();
  void InitHub();
  void InitStudy();
  // The book lists' table is made with the panel it lies on, and wired once the shelf is there.
  void MakeBookLists();
  // The speed and noise bars are made with their panel, and wired once the charts are there.
  void MakeStudyCharts();
  void InitCharts();
  void InitBookLists();
  void InitLists();
  void InitReading();
  // The score overlay at the study panels' place, in the window's order of its children.
  void MakeScoreOverlay(const QRect& place);
  void InitDrills();
  void InitWholeText();
  void InitStaffTools();
  void InitLeave();
  void InitLessonList();
  void InitLogin();
  void InitFavourites();
  void InitPageTest();
  void InitUploads();
  void InitWordDrill();
  void MakePageLesson();
  void InitLinks();
  void MakeOperationBar();
  void InitOpPanel();
  void InitWebPanels();
  void InitClassroomHost();
  void InitMaker();
  void InitHomework();
  struct TChromeWindow;
  struct THubWindow;
  struct TReadingWindow;
  struct TScoreWindow;
  struct TStaffWindow;
  struct TLessonColumnWindow;
  struct TLinkWindow;
  struct TOperationBarWindow;
  struct TWebWindow;
  struct TClassroomWindow;
  struct TLessonWindow;
  friend class TForm1HomeworkWindow;
  friend class TForm1PageTestWindow;
  std::unique_ptr<ILessonWindow> MakeLessonWindow();

  // The study page as the study modes ask it.
  IStudyPage& StudyPage();
  // The page view's handles on the study pages' widgets, made once.
  struct TLessonViews;
  std::shared_ptr<TLessonViews> lessonViews_;
  TLessonViews& LessonViews();
  // Leaves the lesson list for the panel ExitLessonTag names and forgets the open list.
  void LeaveLessonPanel();

  void EnterModeNow(int Flag);
  // Mode tabs wait as lessons do while an entry runs.
  void HoldTabClicksDuringEntry();
  void TakeClicksAfterEntry();
  int enteringLesson_ = 0;
  int32_t lessonAfterEntry_ = 0;
  vcl::TGraphicControl* tabAfterEntry_ = nullptr;
  uint32_t clicksDuringEntry_ = 0;

  // Goes false when the window goes: work queued to the main thread checks it first.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // The parts the window is made of, each with what it asks of the window; Form1Parts.h
  // keeps them in the order they go in. Last here: they go before any other member.
  struct TParts;
  std::unique_ptr<TParts> parts_;
};

// The one main window of the program; nullptr before it is created and after it goes.
extern TForm1* Form1;

}  // namespace vizu
