#pragma once
// The pane's form: a Qt widget made inside the host's window, its stock properties,
// its own routines for creation, activation and close, and the command timer that
// takes what the page wrote into msg and hands it to the dispatcher. The control
// (BookControl) points the form's events at its forwarders.
//
// Every entry into the pane (a Qt event, a timer tick, a call of the page) runs
// through Enter: in the pane's own state, with whatever it throws ending as one
// line in the hidden log memo Memo1, as the pane's exception handler does.
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Drill.h"
#include "PaneDownload.h"
#include "PaneState.h"
#include "rtl/Services.h"

class QPlainTextEdit;
class QPushButton;

namespace vcl {
class TPaintBox;
}

namespace bookpane {

// The form's events; an empty one does nothing.
struct TFormEvents {
  std::function<void()> OnActivate, OnClick, OnCreate, OnDblClick, OnDeactivate, OnDestroy, OnPaint;
  std::function<void(char& key)> OnKeyPress;
};

// The stock form properties the page reads and writes. Texts are GBK.
struct TFormProperties {
  bool Visible = true;
  bool AutoScroll = false;
  bool AutoSize = false;
  int32_t AxBorderStyle = 0;  // afbNone
  std::string Caption;
  uint32_t Color = 0x8000000F;  // the button face colour
  bool KeyPreview = false;
  int32_t PixelsPerInch = 96;
  int32_t PrintScale = 1;  // poProportional
  bool Scaled = true;
  bool DropTarget = false;
  std::string HelpFile;
  bool DoubleBuffered = false;
  bool Enabled = true;
  int16_t Cursor = 0;
  int32_t HelpType = 1;  // htContext
  std::string HelpKeyword;
};

class TBookWindow;
class TPaneCommands;
class TPaneLogin;
class TPaneUploads;
class TPaneWebSheets;
class TOperationPanel;
class TPaneChrome;
class TDrillPanels;
class TExercisePanels;
class TDrillControls;
class TDrillPanelViews;

// The link a host's start asks the pane to open (GBK): its first parameter in the
// product's scheme ("mivo://", any letter case) as the web link it stands for;
// without parameters the link a page left in the cookie, unless that reads "null".
std::string StartLinkOf(const std::vector<std::string>& params, const std::string& listLinkCookie);
// The open lesson's first sentence to study from its last study position: one with
// study data and English text; past the last sentence when there is none.
int32_t FirstStudySentence();

// The conversion form of this library's panes: the first activation makes it, and
// its results go to the bound pane.
void EnsureConversionForm();

class TBookPage;
class THomeworkPanel;
class TPracticeSettings;
class TTimedQueryPanel;
class TPaneVoiceMenu;
class TPaneDictFrame;
class TPaneUploadPanel;

class TBook {
 public:
  // hostFolder: the folder of the program that hosts the pane; libraryFolder: the
  // folder of the pane's library (TPaneState).
  TBook(const std::string& hostFolder, const std::string& libraryFolder, TPaneKind kind = TPaneKind::Book);
  ~TBook();
  TBook(const TBook&) = delete;
  TBook& operator=(const TBook&) = delete;

  TFormProperties Props;
  TFormEvents Events;

  TPaneState& State() { return *state_; }

  // Runs fn as an entry into the pane.
  template <class Fn>
  void Enter(Fn&& fn) {
    {
      TPaneScope scope(*state_);
      ++entries_;
      try {
        fn();
      } catch (const std::exception& e) {
        AddLogLine(e.what());
      } catch (...) {
        AddLogLine("unknown exception");
      }
      --entries_;
    }
    // The last entry left: what waited for it (the pane's end) runs now, and nothing
    // of the pane is touched after it.
    if (entries_ == 0 && whenLeft_) std::exchange(whenLeft_, nullptr)();
  }
  // Whether an entry into the pane runs (further down the stack: a box, a wait).
  bool Entered() const { return entries_ > 0; }
  // Runs done once the last entry into the pane is left, at once when none runs: the
  // pane's end, which a page may ask for from inside an entry's message loop.
  void WhenLeft(std::function<void()> done) {
    if (entries_ == 0) return done();
    whenLeft_ = std::move(done);
  }

  // The form's window, named "Book"; its controls carry the names the pane's
  // routines use (Panel1, PaintBox3, Button1, Memo1, Panel_Work).
  QWidget* Window() const;
  // Moves the window into parent and shows it there (unless the page hid it, Visible);
  // without one it stays hidden.
  void SetParent(QWidget* parent);
  // The page's Visible and Enabled, kept and acted on: a hidden pane is not shown in
  // its parent, a disabled one takes no pointer or key.
  void SetVisible(bool visible);
  void SetEnabled(bool enabled);
  void SetBounds(int left, int top, int width, int height);
  // The part of the window that shows (its host's clip); all of it when it covers the window.
  void SetClip(int left, int top, int width, int height);

  // What the form's owner does to it; each raises the matching form event.
  void Create();
  void Activate();
  void Deactivate();
  void Close();
  void Click();
  void DblClick();
  void Paint();
  void KeyPress(char& key);

  bool Created() const { return created_; }
  bool Active() const { return active_; }
  bool Closed() const { return closed_; }
  bool Panel1Visible() const;
  // The cover ("Loading..." in the item pane) and the panel of the work panels.
  QWidget* Panel1() const { return panel1_; }
  QWidget* Panel_Work() const { return panelWork_; }
  bool PaintBox3Visible() const;

  // Set at creation from the settings: the voice gate's start threshold as stored,
  // its end value in milliseconds.
  int32_t DoorStartLimit = 0, DoorEndLimit = 0;
  // The value of the site cookie "MivoClient_ListLink" at creation (GBK).
  std::string ListLinkCookie;
  // The link to open once the first page has loaded; empty: none (GBK).
  std::string StartLink;
  // "File://" + the work folder + "lib/error.html"; "File://" when that file is missing.
  std::string ErrorPageUrl;

  // What "<cddir>" stands for and the edition, from the settings and the course
  // disc the host was started for (its title and label follow its first parameter).
  void LocateContent();
  // A course disc's start page ("<cddir>" in the host's first parameter) opens in the
  // home sheet in place of the start link, and its folder is the local page folder.
  void OpenCourseDiscStartPage();
  // Where the sheets and panels stand when the pane is shown at its size.
  void ArrangeAtStartUp();

  // The pane's own routines the forwarders run.
  void FormCreate();
  void FormActivate();
  void FormClose();
  // The first paint of the small paint box does the activation work for a
  // container that never activates the form.
  void PaintBox3Paint();
  void Button1Click() {}

  // A later start of the host handed on its link: a local book file or list is
  // taken in as a host's parameter is, by the pane activated last (the message
  // hook's); the other kinds are the host's to act on.
  void HandOverLink(int32_t kind, const std::string& link);

  // The command the page wrote last (GBK); the timer takes it.
  void SetPendingCommand(std::string command) { pending_ = std::move(command); }
  // Every 500 ms while enabled.
  void Timer11Timer();
  bool Timer11Enabled() const { return timer11_ != 0; }

  // Where a command goes: the pane's dispatcher, or instead an observer a test sets.
  std::function<void(const std::string& link)> OnDispatchLink;
  void DispatchLink(const std::string& link);
  // The same once the entry that asks is over (a browser's event), unless the pane
  // has gone by then.
  void DispatchLinkLater(const std::string& link);
  TPaneCommands& Commands() { return *commands_; }
  TPaneLogin& Login() { return *login_; }
  TPaneUploads& Uploads() { return *uploads_; }
  TPaneWebSheets& Sheets() { return *sheets_; }
  // What the pane does around its operation page: zoom, page actions, the recording
  // panel, the study view (OperationPanel.cpp).
  TOperationPanel& Operation() { return *operation_; }
  // The lesson sheet's panels, frame, layout and full screen (PaneChrome.cpp).
  TPaneChrome& Chrome() { return *chrome_; }
  // The lesson sheet is built after the page and its panels, which lay out before it.
  bool HasChrome() const { return chrome_ != nullptr; }
  // The drill panels' painting, clicks, refresh and skin (DrillPanels.cpp).
  TDrillPanels& Panels() { return *panels_; }
  // The exercise panels 9 and 10 of an exercise lesson (DrillExercise.cpp).
  TExercisePanels& Exercise() { return *exercise_; }
  // The drill panels' controls and the mode buttons (DrillControls.cpp).
  TDrillControls& Controls() { return *controls_; }
  // The ordering and word panels' widgets and the dictionary pop-up (DrillPanelViews.cpp).
  TDrillPanelViews& DrillViews() { return *drillViews_; }

  // The operation page on the work panel (BookPage.cpp).
  TBookPage& Page() { return *page_; }
  // The homework panel on the work panel (HomeworkPanel.cpp).
  THomeworkPanel& Homework() { return *homework_; }
  // The role, noise and threshold choosers laid over the pane on Panel1.
  TPracticeSettings& Practice() { return *practice_; }
  // The timed query on the operation page.
  TTimedQueryPanel& TimedQuery() { return *timedQuery_; }
  // The voice settings menu under the mode strip's settings button.
  TPaneVoiceMenu& VoiceMenu() { return *voiceMenu_; }
  // The floating dictionary window's frame.
  TPaneDictFrame& DictFrame() { return *dictFrame_; }
  // The drills' upload table.
  TPaneUploadPanel& UploadPanel() { return *uploadPanel_; }

  // ---- the practice settings (BookSettings.cpp) ----
  // The dictionary, the log-in panel and the voice settings menu go.
  void HidePopupPanels();
  // What runs stops before a setting is chosen: the drill, playback and recording.
  void StopForSettings();
  // The noise chooser; the choice goes to the player (NoiseFile stays empty).
  void ChooseNoise(std::string& NoiseFile);
  // The role chooser: the roles ticked (bit r - 1 for role r); 0 without roles.
  int32_t ChooseRoles();
  // The recording thresholds panel over the pane: the drill stops, the open panel is
  // left, and once the panel closes it is open again (unless the pane closes).
  void Vek_Set_TClick();
  // The learner's recordings to upload; without a log-in on this machine the
  // log-in panel comes up instead.
  void ShowUploadPanel();
  // A press on a panel's background: the pop-ups and the upload table close.
  void ImgBackG_1MouseDown();
  // The message panel over the pane while work runs (the recording file compacted):
  // the book list, and on closing every study panel too, take no clicks under it.
  // Leaving a lesson gives the book list its clicks back; a closing pane keeps none.
  void WithMsgPanel(bool closing, const std::function<void()>& work);
  QWidget* Panel_Msg() const { return panelMsg_; }
  // Opens the lesson at the pane's CurLessonIndex (kind: how it was asked for); False,
  // with CurLessonIndex 0, when its book file cannot be read.
  bool EnterCurBok_LoadFile(int kind);
  // Points the voice engine at the opened lesson's book file (RepointVoiceEngine).
  std::function<void(const std::string& bookFile)> OnBindBookAudio;

  // ---- the voice engine (PaneVoice.h) ----
  // The book audio this pane plays (the lesson's book file).
  std::string PlayerBook;
  // Takes the shared player over for BookFile and has its notifications come here.
  void RepointVoiceEngine(const std::string& bookFile);
  // Plays Start..End of PlayerBook, taking the player over first when needed.
  void PlayBookRange(int32_t start, int32_t end);
  // The engine's notifications, on the main thread, in the order the devices sent
  // them; blocks are copies that live for the call. The drills' state machine
  // handles them, after an observer has seen them.
  void AppMessage(rtl::TMsg& msg, bool& handled);
  std::function<void(const rtl::TMsg& msg)> OnAppMessage;
  // Another pane took the engine during this pane's take: the take ended there, kept
  // as far as it went (recorded: it had begun). What waited for the take stops where
  // it is and shows it stopped; nothing goes on from it.
  void TakeStopped(bool recorded);
  std::function<void(bool recorded)> OnTakeStopped;

  // Every sentence's four recording slots sound and in order (DrillLesson.cpp).
  void CheckLessonRecordSlots();
  // Opens the lesson at CurLessonIndex into continuous play (panel 1); False when it
  // cannot be loaded.
  bool EnterCurBok(int flags);
  // The mode buttons the open lesson's kind offers; every drill panel hidden.
  void EnterCurBok_SetVisible();
  // The book's word file is loaded: the word panel's button shows.
  uint8_t WordFileLoaded = 0;
  // The book's word file is on its way (on its own thread).
  bool WordFileComing() const { return wordFile_.Running(); }
  // Leaves the open lesson for the book list: the drill stops, where follow-reading
  // stood is kept, the records are written and the lesson freed. A page narrowed to
  // one item outside a homework set goes back to the whole operation page instead.
  void Vek_List_T_2Click();
  // The drills: the voice engine's notifications reach them through AppMessage.
  TDrill& Drill() { return *drill_; }
  // One notification entering the pane as the engine's delivery makes it enter.
  bool AppMessage(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    rtl::TMsg msg{static_cast<rtl::HWND>(window), message, static_cast<rtl::WPARAM>(wParam),
                  static_cast<rtl::LPARAM>(lParam)};
    bool handled = false;
    Enter([&] { AppMessage(msg, handled); });
    return handled;
  }

  // Panel 8's text: the recitation text, or a song's lines; a click on the text of
  // panel 7 or 8 starts the run at the clicked sentence (false when none starts).
  void PbDisplay_8Paint();
  // The text views of panels 7 and 8 (nullptr before the drill views are bound).
  vizu::TPagePane* WholeTextPane(int panel) const;
  bool PbDisplayMouseDown(int panel, int32_t x, int32_t y);

  // The hidden log memo: one line per exception an entry caught (GBK).
  void AddLogLine(const std::string& line);
  std::string LogText() const;

 private:
  void ReturnToOperationPage();
  void HideStudyView();
  friend class TBookWindow;
  void StartTimer11();
  void StopTimer11();
  // Continuous play comes up, or the sheet of an exercise lesson, or the operation
  // pane of an operation lesson (DrillLessonOpen.cpp).
  void EnterCurBok_OpenPanel();
  // The book's word file fetched when the lesson opens (the lesson does not wait for
  // it), and the fetch's completion.
  void FetchWordFile();
  void WordDataDowned(bool ok, const std::string& partial, int32_t bookId);
  // The book's word file at hand (fetched now, kept from before or copied from a
  // disc) loaded once for the book; the word panel's button shows when it loaded.
  void LoadWordFile(const std::string& file, int32_t bookId);
  // The drills' charts, text boxes and the panels they hand back to (DrillViews.cpp).
  struct TTextViews;
  void BindDrillViews();
  std::shared_ptr<TTextViews> textViews_;

  std::unique_ptr<TPaneState> state_;
  QPointer<TBookWindow> window_;
  std::unique_ptr<TBookPage> page_;
  std::unique_ptr<THomeworkPanel> homework_;
  std::unique_ptr<TPracticeSettings> practice_;
  std::unique_ptr<TTimedQueryPanel> timedQuery_;
  std::unique_ptr<TPaneVoiceMenu> voiceMenu_;
  std::unique_ptr<TPaneDictFrame> dictFrame_;
  std::unique_ptr<TPaneUploadPanel> uploadPanel_;
  QPointer<QWidget> panel1_, panelWork_, panelMsg_;
  QPointer<vcl::TPaintBox> paintBox3_;
  QPointer<QPushButton> button1_;
  QPointer<QPlainTextEdit> memo1_;
  std::string pending_;
  bool created_ = false;
  bool active_ = false;
  bool closed_ = false;
  int entries_ = 0;
  std::function<void()> whenLeft_;
  bool startPageOpened_ = false;
  rtl::TimerId timer11_ = 0;
  TPaneDownload wordFile_;
  std::unique_ptr<TPaneLogin> login_;
  std::unique_ptr<TPaneCommands> commands_;
  std::unique_ptr<TPaneUploads> uploads_;
  std::unique_ptr<TPaneWebSheets> sheets_;
  std::unique_ptr<TDrill> drill_ = std::make_unique<TDrill>();
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unique_ptr<TOperationPanel> operation_;
  std::unique_ptr<TPaneChrome> chrome_;
  std::unique_ptr<TDrillPanels> panels_;
  std::unique_ptr<TExercisePanels> exercise_;
  std::unique_ptr<TDrillControls> controls_;
  std::unique_ptr<TDrillPanelViews> drillViews_;
};

}  // namespace bookpane
