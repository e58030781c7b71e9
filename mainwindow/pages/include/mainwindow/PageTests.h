#pragma once
// The exercise-page tests. Mode 9 plays the lesson block by block, waits for the
// answers after each block and hands the page in at the end; mode 10 lets the learner
// play, hand in and read each block on its own through each block's strip. Both mark
// the answers against the keys, send one recorded answer to the file service and post
// the result lines to the usage log. The current answer item is the operation panel's
// CurAnswerItem.
//
// Owns: the two test pages with their answer edits, tab stops and buttons, mode 9's
// countdown (Timer5) and replay timer, and the pacing's state.
// Needs: the study panels 9 and 10 it fills and the study area's scroll bar (the
// window's); the uploads' one upload; the study modes' shared steps, the mode tabs,
// continuous play and the upload panel through IPageTestWindow; the lesson, the study
// record and the study state through their owners.
#include <Qt>
#include <cstdint>
#include <memory>
#include <string>

#include "rtl/Timer.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace vcl {
class TPaintBox;
}  // namespace vcl

namespace vizu {

class TUploadPanel;
class TVekButton;
class TVekScrollbar;

// What the page tests need of the window.
class IPageTestWindow {
 public:
  virtual ~IPageTestWindow() = default;
  // The study modes' shared steps on entering a mode and after a change.
  virtual void ResetStudyPanels() = 0;
  virtual void PrepareModeEntry() = 0;
  virtual void UpdateOpButtons(int mode) = 0;  // modes 9 and 10
  virtual void RefreshModeButtons(int mode) = 0;
  virtual void UpdateModeTabs() = 0;
  virtual void DisplayHint() = 0;
  virtual void HideSidePanels() = 0;
  // The mode's two tabs unlit and off while the mode shows.
  virtual void DisableModeTabs(int mode) = 0;
  // The upload panel closed, when it shows.
  virtual void CloseUploadPanel() = 0;
  // Continuous play entered, and its two panes painted again.
  virtual void EnterContinuousPlay() = 0;
  virtual void RepaintReaderPanes() = 0;
  // Points of an answered item, as the study record counts them.
  virtual void AddLessonProgress(int Points) = 0;
};

class TPageTests {
 public:
  TPageTests(QWidget& Panel_9, QWidget& Panel_10, TVekScrollbar& VekScrollbar_Operation, TUploadPanel& uploads,
             IPageTestWindow& window);
  ~TPageTests();
  TPageTests(const TPageTests&) = delete;
  TPageTests& operator=(const TPageTests&) = delete;

  vcl::TPaintBox* PbDisplay_9 = nullptr;
  vcl::TPaintBox* PbDisplay_10 = nullptr;
  TVekButton* Vek_Ans_9 = nullptr;
  TVekButton* Vek_Start_9 = nullptr;
  TVekButton* Vek_Stop_9 = nullptr;
  TVekButton* Vek_Handle_9 = nullptr;
  TVekButton* Vek_Ans_10 = nullptr;
  TVekButton* Vek_Handle_10 = nullptr;
  TVekButton* Vek_Start_10 = nullptr;
  TVekButton* Vek_Stop_10 = nullptr;
  QLineEdit* EditFill_9 = nullptr;
  QLineEdit* EditFill_10 = nullptr;
  QPlainTextEdit* MemoFill_9 = nullptr;  // long answers
  QPlainTextEdit* MemoFill_10 = nullptr;
  QLineEdit* EditTemp_9 = nullptr;  // hidden tab stops after the answer edits
  QLineEdit* EditTempa_9 = nullptr;
  QLineEdit* EditTemp_10 = nullptr;
  QLabel* Label_Timer5 = nullptr;  // mode 9's answer countdown
  int32_t QuizQuestionIndex = 0;   // the block mode 9's pacing works on
  int32_t QuizPlayedTo = 0;        // the block's first pass is done after this position
  int32_t AnswerCountdown = 0;     // half-seconds left of the answer wait
  int32_t PractisedBlock = 0;      // mode 10: the block last played or handed in
  int32_t RecordingItemIndex = 0;  // the recording item last started
  int32_t ResumePos = 0;           // where mode 9's stopped play goes on
  uint8_t PlayStopped = 0;         // mode 9 stopped the play for an answer wait
  rtl::TTimer Timer5;              // 500 ms: mode 9's pacing
  rtl::TTimer QuizReplayTimer;     // 2000 ms, one shot: a paused block heard again

  void VekButton_9_TClick();
  void VekButton_10_TClick();
  void Vek_Start_9Click();
  void Vek_Stop_9Click();
  void Vek_Ans_9Click();
  void Vek_Handle_9Click();
  void Vek_Start_10Click();
  void Vek_Stop_10Click();
  void Vek_Ans_10Click();
  void Vek_Handle_10Click();
  void PbDisplay_9Paint();
  void PbDisplay_10Paint();
  void PbDisplay_9MouseDown(int X, int Y);
  void PbDisplay_10MouseDown(int X, int Y);
  void PbDisplay_9MouseMove(vcl::TPaintBox* Box, int X, int Y);  // both pages
  // Enter commits the answer and moves to the next item; a choice item keeps only
  // one of its letters.
  void EditFill_9KeyDown(QLineEdit* Edit, int Key);
  void EditFill_9KeyUp(QLineEdit* Edit, int Key);
  // A tab stop reached: the focus goes back to its answer edit, as after Enter.
  void EditTemp_9Enter(QLineEdit* Trap);
  void Timer5Timer();
  // The page fills the panel above its row of buttons, which keeps to the panel's bottom.
  void LayoutPageTestPanels(int width, int height);

 private:
  struct TPageTestViews;
  std::unique_ptr<TPageTestViews> pageTestViews_;
  TPageTestViews& PageTestViews();
  void EnterPageTest(int mode);
  void StartPageTest(int mode);
  void StopPageTest(int mode);
  void ShowPageTestAnswers(int mode);
  QLineEdit* PageTestEdit(int mode) const;
  void RepaintPageTests();
  void CentreCurrentAnswer(int mode);
  void CommitPageTestEdit(int mode);
  void ShowCurrentAnswer(int mode);
  void PageTestClick(int mode, int X, int Y);
  void QuestionStripClick(int32_t block, int zone);
  void HandInPage(int mode);
  void PlayQuizFrom(int32_t from);
  void QuizAdvance(int32_t to, int32_t resumeAt, int32_t cur);
  // One item as a hand-in marks it; whether it was right (an empty answer is neither).
  bool MarkItem(int32_t i);

  QWidget* Panel_9;  // the window's study panels this part fills
  QWidget* Panel_10;
  TVekScrollbar* VekScrollbar_Operation;  // the window's: the study area's scroll bar
  TUploadPanel& uploads_;
  IPageTestWindow& window_;
};

// Posts result lines ("&Action=...") with the open lesson's ids to the usage log;
// nothing waits for the reply.
void PostStudyResult(const std::string& Action);
// "UserID=..&BookID=..&LessonID=..&type=2" of the open lesson; empty without one.
// A result that is posted later (after an upload) takes it when it is made.
std::string StudyResultHead();
// Posts Head + Action; nothing without a head.
void PostResultLines(const std::string& Head, const std::string& Action);
// The HTML link that stands for a recorded answer sent as FileName.
std::string UploadedAnswerLink(const std::string& FileName);

}  // namespace vizu
