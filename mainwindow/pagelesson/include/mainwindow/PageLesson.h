#pragma once
// The page lessons' operation page (mode 12): the printed page, played and clicked; its
// timed script, whose steps play a stretch, wait for an answer or record one; the
// recording panel over the page, which records, plays back and uploads an answer; and
// the whole-lesson overlay, in which the page lesson is studied in the sentence modes
// over a darkened picture of the window.
//
// Owns: the page's play and stop buttons, the play cursor Timer14, the script's button,
// hint and Timer15, the recording panel's controls and the take it works on, the
// overlay's frame and the handlers of all of these.
// Needs: the page and its panels, which are the window's (TPageLessonPanels); the study
// page through IStudyPage; of the window through IPageLessonWindow what the operation
// bar, continuous play, the page tests, the uploads and the account own; the lesson,
// the study state and the player through their owners.
#include <Qt>
#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rtl/Timer.h"
#include "vcl/Graphics.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace vcl {
class TImage;
class TPaintBox;
}  // namespace vcl

namespace vizu {

class IStudyPage;
class THttpThread;
class TVekButton;
class TWavChartBox;

// What the operation page needs of the window beyond the study page.
class IPageLessonWindow {
 public:
  virtual ~IPageLessonWindow() = default;
  // The page view drawn on the operation page again (after the recording panel).
  virtual void AttachOperationPage() = 0;
  // The learner chart's state drawn on the recording panel's chart.
  virtual void BindRecordChart() = 0;
  // The operation bar's buttons as the page's play state asks.
  virtual void UpdateOpButtonsList() = 0;
  // The study mode panel k (1..10).
  virtual QWidget* StudyPanel(int k) = 0;
  // The recording threshold dialog, as the bar's configuration button opens it.
  virtual void ShowRecordSettings() = 0;
  // The first study tab clicked: the overlay and a section shown alone open continuous play.
  virtual void ClickFirstModeTab() = 0;
  // Continuous play's play button dimmed, its stop button enabled or not, and its
  // play or pause of the lesson driven from the page with the page's stop button.
  virtual void DimReaderPlay() = 0;
  virtual void EnableReaderStop(bool enabled) = 0;
  virtual void ToggleLessonPlay(TVekButton* stop) = 0;
  // The study modes' followers and the automatic next step off: the overlay closes
  // over whatever ran.
  virtual void StopModeFollowers() = 0;
  // The page test resumes from pos; a script's stretch has started to play.
  virtual void SetPageTestResume(int32_t pos) = 0;
  virtual void PageTestPlayStarted() = 0;
  // The speed bars at the normal speed.
  virtual void NormalSpeed() = 0;
  // One conversion and one upload at a time, shared with the homework's uploads.
  virtual bool UploadChannelBusy() = 0;
  virtual void SetMp3Converting(bool converting) = 0;
  virtual void SetUploadBusy(bool busy) = 0;
  // The log-in panel, for an account made on another machine.
  virtual void ShowLoginPanel() = 0;
};

// The window's panels the page lives on, made where the window lays out its panels.
struct TPageLessonPanels {
  QWidget* Work = nullptr;            // the work area the overlay covers
  QWidget* Lessons = nullptr;         // where the study area lives outside the overlay
  QWidget* Operation = nullptr;       // the study area
  QWidget* OperationBottom = nullptr; // the operation bar
  QWidget* MainOp = nullptr;          // the operation page
  vcl::TPaintBox* Page = nullptr;     // PaintBox_Main_Op
  QLineEdit* Edit = nullptr;          // Edit_Main_Op
  QPlainTextEdit* Memo = nullptr;     // Memo_Main_Op
  QWidget* Record = nullptr;          // Panel_Record
  // The dictionary panel's frame pictures, which the overlay's frame shares.
  vcl::TImage* FrameTop = nullptr;
  vcl::TImage* FrameLeft = nullptr;
  vcl::TImage* FrameRight = nullptr;
  vcl::TImage* FrameBottom = nullptr;
};

class TPageLesson {
 public:
  // The page's buttons and the recording panel's controls are made here, in the
  // order the window lays them out; the script, the overlay and the panel's handlers
  // come with InitScript, InitMode12 and InitRecordPanel.
  TPageLesson(IStudyPage& page, IPageLessonWindow& window, const TPageLessonPanels& panels);
  ~TPageLesson();
  TPageLesson(const TPageLesson&) = delete;
  TPageLesson& operator=(const TPageLesson&) = delete;

  void InitScript();
  void InitMode12();
  void InitRecordPanel();

  rtl::TTimer Timer14;  // 200 ms: mode 12's play cursor
  rtl::TTimer Timer15;  // 200 ms: the timed script's step

  // ---- the page ----
  TVekButton* VekButton_play_12 = nullptr;
  TVekButton* VekButton_stop_12 = nullptr;
  // Button: which mouse button; a right click ends a drag on the page.
  void PaintBox_Main_OpMouseDown(Qt::MouseButton Button, int X, int Y);
  void VekButton_play_12Click();
  void VekButton_stop_12Click();
  void Vek_Circle_12Click();
  void Timer14Timer();
  // Plays the range a click on a page's sentence chose, the sentence lit on Page.
  void PlayClickedPageRange(vcl::TPaintBox* Page);
  // Enter in the page's answer edit: the answer kept and the next item's shown.
  void Edit_Main_OpKeyDown();
  // A choice item's edit keeps only one of its option letters.
  void Edit_Main_OpKeyUp();
  // The usage log's line for a step on the page.
  void LogPageStep();

  // ---- the timed script ----
  int64_t ScriptElapsed = 0;     // ms spent in the current step
  bool ScriptRecording = false;  // a record step's take is being made
  TVekButton* VekButton_TimeQuery = nullptr;
  vcl::TPaintBox* PaintBox_TimeQuery_Hint = nullptr;
  // The open lesson's number of steps (its extras' TMQU chunk).
  static int32_t ScriptStepCount();
  // The script runs while OperationPanelState().TimedStep is 1..TimedStepCount.
  static bool StudyScriptRunning();
  // The seconds a step of `duration` ms has left after `elapsed` ms, as the hint shows them.
  static std::string ScriptSecondsLeft(int32_t duration, int64_t elapsed);
  void VekButton_TimeQueryClick();
  void Timer15Timer();
  void PaintBox_TimeQuery_HintPaint();

  // ---- the whole-lesson overlay ----
  // The window darkened behind it (Panel_OP_Hide), its frame (Panel_OP) and the room
  // inside the frame (Panel_OP_) that the study area moves into.
  TVekButton* VekButton_Study_All = nullptr;
  QWidget* Panel_OP_Hide = nullptr;
  vcl::TPaintBox* PaintBox_OP_Hide = nullptr;
  vcl::TPicture WindowSnapshot;  // the window as it was, painted dimmed behind the overlay
  QWidget* Panel_OP = nullptr;
  QWidget* Panel_OP_ = nullptr;
  vcl::TPaintBox* PaintBox_OP_Left = nullptr;
  vcl::TPaintBox* PaintBox_OP_Right = nullptr;
  vcl::TPaintBox* PaintBox_OP_Top = nullptr;
  vcl::TPaintBox* PaintBox_OP_Bottom = nullptr;
  vcl::TPaintBox* PaintBox_OP_Close = nullptr;
  TVekButton* VekButton_Full = nullptr;
  void VekButton_Study_AllClick();
  void PaintBox_OP_CloseClick();
  void VekButton_FullClick();
  void PaintBox_OP_TopPaint();

  // ---- the recording panel ----
  QLabel* Label_Record = nullptr;
  TVekButton* VekButton_Record_Start = nullptr;
  TVekButton* VekButton_Record_Play = nullptr;
  TVekButton* VekButton_Record_Stop = nullptr;
  TWavChartBox* Chart_Record = nullptr;
  vcl::TImage* ImgZoomReset1D_Record = nullptr;
  vcl::TImage* ImgZoomReset1U_Record = nullptr;
  vcl::TImage* ImgZoomOut1D_Record = nullptr;
  vcl::TImage* ImgZoomOut1U_Record = nullptr;
  vcl::TImage* ImgZoomIn1D_Record = nullptr;
  vcl::TImage* ImgZoomIn1U_Record = nullptr;
  vcl::TPaintBox* PaintBox_Record_Back = nullptr;
  vcl::TPaintBox* PaintBox_Record_Close = nullptr;
  TVekButton* VekButton_RecSet = nullptr;
  TVekButton* VekButton_Upload = nullptr;
  QLabel* Label_ViewUpload_ = nullptr;
  int32_t RecordingSegment = 0;  // the recorder segment the panel records, plays and uploads
  int32_t RecordingItem = 0;     // the exercise item the upload answers; 0 none
  uint8_t RecordingActive = 0;
  int32_t RecordPanelItem = 0;   // the page operation that opened the panel; 0 none

  void Button_Record_StartClick();
  void Button_Record_playClick();
  void VekButton_Record_StopClick();
  void Button_Record_setClick();
  void Button_Record_UploadClick();
  void PaintBox_Record_CloseClick();
  void PaintBox_Record_BackPaint();
  void Label_ViewUpload_Click();
  // The page's recording item (or a script step) opens the panel over the page.
  void OpenRecordPanel();
  // Hidden, idle, and the page view back on the operation page.
  void CloseRecordPanel();
  void SetRecordButtons(bool recording, bool playing);
  // The upload's file name and ContentType for item: user name + "." + lesson id +
  // "_" + (item + 10000) + ".mp3".
  static std::string RecordUploadFileName(const std::string& userName, int32_t lessonId, int32_t item);

  // The cross of a panel's close box.
  static void PaintCloseCross(vcl::TPaintBox& box, vcl::TColor color);

 private:
  // The timed script stops before any page action, so one cycle runs at a time.
  void StopStudyScript();
  void StartScriptPlay(int32_t start, int32_t length);
  void StartScriptRecording(int32_t seen, int32_t duration);
  void FinishStudyScript();
  void RecordUploadDone(THttpThread* Sender, const std::string& file,
                        const std::function<void(bool uploaded)>& postResult);
  std::function<void(bool uploaded)> RecordResultPoster(const std::string& fileName);

  IStudyPage& page_;
  IPageLessonWindow& window_;
  TPageLessonPanels panels_;
  QRect savedOpRect_;         // Panel_OP's bounds before it filled the window
  bool opFillsWindow_ = false;
  QRect operationHome_;       // where the study area sits outside the overlay
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // an upload's answer finds the page gone
};

}  // namespace vizu
