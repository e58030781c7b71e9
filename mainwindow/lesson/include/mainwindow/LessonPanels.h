#pragma once
// Entering and leaving a lesson, and what every study panel shares: the mode tabs
// beside the study page, the exit back to the lesson's list, the reset before a mode is
// entered, the lesson's progress and scores, the ring before a turn.
//
// Owns: the mode tabs (the caption tabs of the two columns, the picture tabs and the
// two group tabs with their off faces), the return button, the tool bar's leave button
// Vek_List_T, the hidden Button3 whose Tag says which tab set is shown, the ring tone's
// Timer8, and whether the mode shows a song lesson's own languages.
// Needs: the window's right column and its two pop-ups, on which the tabs lie, and the
// work area and the window for the return button and Button3; of the window through
// ILessonWindow the modes' panels, the score overlay, the layout and the score lines.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Timer.h"

class QWidget;

namespace vizu {

class THttpThread;
class TVekButton;
class TVekImageButton;

// What entering and leaving a lesson needs of the window.
class ILessonWindow {
 public:
  virtual ~ILessonWindow() = default;
  // Every mode's panel hidden and its timers stopped, the drills' marks and the
  // recording panel put away.
  virtual void HideModePanels() = 0;
  virtual void HideScorePanel() = 0;
  virtual void LayoutStudyPanes() = 0;
  // The operation column's score lines: the lesson's progress, the recordings' average.
  virtual void ShowLessonProgress(const std::string& text) = 0;
  virtual void ShowAverageRecordScore(int score) = 0;

  // ---- leaving a lesson ----
  // A homework set is open: its section stays when the lesson is left.
  virtual bool HomeworkSetOpen() const = 0;
  // Every study and window timer but the seconds since start.
  virtual void StopStudyTimers() = 0;
  // Every timer a lesson runs, its modes' and the window's.
  virtual void StopLessonTimers() = 0;
  // The mode's pane back to its start: buttons, charts, sentence mark.
  virtual void ResetModePane(int mode) = 0;
  // The page lesson's operation page in front, the homework panel under it.
  virtual void ShowOperationPage() = 0;
  virtual void UpdateOpButtonsList() = 0;
  virtual void SyncClassroomBook() = 0;
  virtual void DisplayHint() = 0;
  // The lesson pages back in front, the room's tool bar over them when the room shows.
  virtual void ShowLessonPages() = 0;
  // The lessons' page left for the book list or the page it came from.
  virtual void LeaveLessonPage() = 0;
  // The book's lesson table with this many rows; the open book's lesson list.
  virtual void SetLessonRowCount(int rows) = 0;
  virtual void ShowLessonList() = 0;
};

class TLessonPanels {
 public:
  // Where the tabs are made: the two pop-ups of the right column hold the caption tabs
  // and the picture tabs; the bars are raised over a mode's panel when it is shown.
  struct TPlaces {
    QWidget* Popup1 = nullptr;
    QWidget* Popup2 = nullptr;
    QWidget* WorkArea = nullptr;
    QWidget* Window = nullptr;
    int ReturnLeft = 0, ReturnTop = 0;  // the return button's place in the work area
    std::array<QWidget*, 4> Bars{};  // the right column, the operation bar, the two pop-ups
  };
  TLessonPanels(const TPlaces& places, ILessonWindow& window);
  ~TLessonPanels();
  TLessonPanels(const TLessonPanels&) = delete;
  TLessonPanels& operator=(const TLessonPanels&) = delete;

  // ---- mode tabs ----
  TVekButton* VekButton_1_T = nullptr;
  TVekButton* VekButton_2_T = nullptr;
  TVekButton* VekButton_3_T = nullptr;
  TVekButton* VekButton_4_T = nullptr;
  TVekButton* VekButton_5_T = nullptr;
  TVekButton* VekButton_6_T = nullptr;
  TVekButton* VekButton_7_T = nullptr;
  TVekButton* VekButton_8_T = nullptr;
  TVekButton* VekButton_9_T = nullptr;
  TVekButton* VekButton_10_T = nullptr;
  TVekButton* VekButton_11_T = nullptr;
  TVekButton* VekButton_12_T = nullptr;
  TVekButton* VekButton_1A_T = nullptr;
  TVekButton* VekButton_2A_T = nullptr;
  TVekButton* VekButton_7A_T = nullptr;
  TVekButton* VekButton_8A_T = nullptr;
  TVekButton* VekButton_9A_T = nullptr;
  TVekButton* VekButton_10A_T = nullptr;
  // The picture tabs 1..11 and the two group tabs with their off faces.
  std::array<TVekImageButton*, 12> VekImageButton_T{};  // [k] = VekImageButton_<k>_T, k in 1..11
  TVekImageButton* VekImageButton_T_1 = nullptr;
  TVekImageButton* VekImageButton_T_2 = nullptr;
  TVekImageButton* VekImageButton_T_1_ = nullptr;
  TVekImageButton* VekImageButton_T_2_ = nullptr;
  TVekButton* VekButton_Return = nullptr;
  TVekButton* Button3 = nullptr;  // hidden; its Tag says which tab set is shown
  TVekButton* Vek_List_T = nullptr;  // leaves the lesson; part of the tool bar
  rtl::TTimer Timer8;  // 50 ms, one shot: the ring tone and the chart buttons

  // The leave button on the operation bar, made once the bar's own buttons are there.
  void MakeListButton(QWidget& bar);

  // Every caption tab, mode 1 to 12 and then the second column's.
  std::vector<TVekButton*> CaptionTabs() const;
  // The tabs lit for the mode shown, and the page's bars over its panel.
  void UpdateModeTabs();
  // Word-list tabs: shown when the book has words and the lesson is no test of kind 2 up.
  void ShowWordTabs();
  // Every mode tab lit again, as when no pointer rests on one.
  void LightAllModeTabs();
  // Before a mode is entered: every tab lit and usable, the group tabs in their own faces.
  void ResetModeTabs();

  // ---- entering a mode ----
  // Before a mode is entered: what played stopped, the mode's languages kept, the study
  // saved, every mode's panel, timer and tab reset.
  void ResetStudyPanels();
  // Once StudyMode says the new mode: its languages, play range and layout.
  void PrepareModeEntry();

  // ---- progress, scores and study time ----
  // Points of a scored or answered sentence; the study record is written once the
  // message that scored it is handled, as the word drill keeps each answer.
  void AddLessonProgress(int Points);
  void UpdateAverageRecordScore();
  void AccumulateStudyTime();

  // ---- the book's word list ----
  // The open book's word list: kept under Mybook/, taken from a disc's copy under Temp/
  // or the one the program came with, else fetched (the lesson opens without it; the
  // download completes it).
  void TakeWordList();
  // The word list's download has ended: a whole file takes its place, a partial one goes.
  void WordDataDowned(THttpThread* Thread);

  // ---- leaving a lesson ----
  // Nothing plays or waits for the learner any more; the mode stays where it is.
  static void StopPlayCycle();
  // The one exit of a lesson; a section shown alone returns to the whole lesson instead.
  void Vek_List_TClick(QObject* Sender);
  // What leaving a lesson does to the lesson itself: its timers and play stopped, its
  // study saved, its data freed; the page it leaves to is the caller's.
  void CloseLesson();

  // ---- the ring tone ----
  void Timer8Timer();
  void PlayRinging();

 private:
  // The book's lesson table takes the closed lesson's progress.
  void RefreshLessonRows();
  std::array<QWidget*, 4> bars_;
  QWidget* popup1_;
  QWidget* popup2_;
  ILessonWindow& window_;
  // The mode's languages are a song lesson's own, not the learner's saved choice.
  bool songLessonLayers_ = false;
  bool studySavePending_ = false;
  // The word-list download under way: its file (M + "$") and the size it must reach.
  std::string wordDownloadFile_;
  int32_t wordDownloadSize_ = 0;
  int32_t wordDownloadBookId_ = 0;  // the book the word list is fetched for
  // Goes false when the part goes: a save queued to the main thread checks it first.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vizu
