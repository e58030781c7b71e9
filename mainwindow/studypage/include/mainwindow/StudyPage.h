#pragma once
// The study page that every study mode shows itself on: the operation bar under it,
// the mode tabs beside it, the guide panel and the score lines. The window holds the
// page; a mode asks it through IStudyPage and never reaches the window's members.
//
// Owns: nothing; the shape of the operation bar in each kind of mode.
// Needs: the window, which implements IStudyPage.
#include <cstdint>
#include <functional>
#include <optional>

namespace rtl {
class TTimer;
}  // namespace rtl

namespace vizu {

class TVekScrollbar;
class TWavChartBox;

// What one mode shows of the operation bar's buttons.
struct TOpButtons {
  bool Play = false, Pause = false, NextSent = false, NextWord = false;
  bool English = false, EnglishOff = false, Chinese = false, ChineseOff = false;
  bool CircleNo = false, Circle = false;
  std::optional<bool> Replay;   // shown, with this state
  bool Handle = false;
  std::optional<bool> Leading;  // shown, with this state
  bool Usable = true;           // Config and Stop enabled
};

// Modes 1 and 12 (the list page): play or pause, the loop switch and the read-along switch.
TOpButtons ContinuousPlay(bool playing, bool english, bool chinese);
// Modes 2 to 5: start, or go on to the next sentence while playing.
TOpButtons SentenceSteps(bool playing);
// Modes 6 to 8: play or pause the run, both languages as chosen, replay.
TOpButtons RunOfSentences(bool playing, bool english, bool chinese, uint8_t readingMode);

// What the bar's buttons do in one study mode; a mode fills its own entries. An empty
// entry does nothing.
struct TModeButtons {
  std::function<void()> Play, Pause, Stop, English, Chinese, Circle, NextSent, Handle, Leading;
};

// What a study mode needs of the page.
class IStudyPage {
 public:
  virtual ~IStudyPage() = default;
  // Before a mode is entered: what played stopped, the study saved, every mode's panel,
  // timer and tab reset.
  virtual void ResetStudyPanels() = 0;
  // Once StudyMode says the new mode: its languages, play range and layout.
  virtual void PrepareModeEntry() = 0;
  // The tabs lit for the mode shown, and the page's bars over its panel.
  virtual void UpdateModeTabs() = 0;
  virtual void RaiseRoomPage() = 0;
  virtual void HideSidePanels() = 0;
  virtual void LayoutStudyPanes() = 0;
  // The guide panel for the study state's current step.
  virtual void DisplayHint() = 0;
  virtual void ShowOpButtons(const TOpButtons& buttons) = 0;
  virtual TModeButtons& ModeButtons(int mode) = 0;
  // The usage log's line for an answer or a score of the open lesson.
  virtual void LogStudyAction(int32_t score) = 0;
  // Points of a scored or answered sentence.
  virtual void AddLessonProgress(int Points) = 0;
  // The bar that scrolls the study text, and the timer of the automatic next step
  // (4 s), which the hub arms when a mode's round has ended.
  virtual TVekScrollbar& TextScrollBar() = 0;
  virtual rtl::TTimer& NextStepTimer() = 0;
  // The operation column's box and bar follow what the pane shows.
  virtual void RepaintOperationBoxes() = 0;
  // Every mode tab lit again, as when no pointer rests on one.
  virtual void LightAllModeTabs() = 0;
  // A mode's learner chart with its own zoom images, made with the chart and bound to
  // the learner chart's state when the mode is entered.
  virtual void MakeLearnerZoomImages(int mode, TWavChartBox* chart) = 0;
  virtual void BindLearnerChart(int mode, TWavChartBox* chart) = 0;
  // The window's height: a tall window leaves room above a drill's sentence.
  virtual int WindowHeight() const = 0;
};

}  // namespace vizu
