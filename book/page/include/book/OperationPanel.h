#pragma once
// The operation panel of a page lesson: what lies under the mouse on the page box
// (a sentence's operation, an answer item, a member of one), the cursor and hint
// shown there, and what a click does: play a sentence or a range, record an answer,
// switch a sentence group's language, show or fold a section, choose, stack, drag
// and connect answers, and, while a homework is composed, tick items and give them
// points. Painting is the exercise page's; the main window acts on the click's code.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "book/PageSurface.h"
#include "rtl/Installed.h"

namespace vizu {

enum class TPageCursor { Arrow, IBeam, HandPoint };

// HandlePageClick's codes: what the main window does next.
enum TPageClickResult : int32_t {
  kPageClickNone = 0,
  kPageClickPlayRange = 1,     // play PlayRangeStart .. PlayRangeEnd
  kPageClickSectionShown = 2,  // a section is shown alone
  kPageClickSubmitted = 3,     // post ResultString when it is not empty
  kPageClickStopPlaying = 4,
  kPageClickStartRecording = 5,  // into RecordSegment
  kPageClickStopRecording = 6,
  kPageClickHomeworkPicked = 8,  // PickedHomeworkItem
};

constexpr int kMaxPendingPairs = 20;

// The panel's state; the program has one (OperationPanelState()), a pane with a page
// of its own installs its own. Reset gives the values before any page was worked on.
struct TOperationPanelState {
  static TOperationPanelState& Default();
  void Reset() { *this = TOperationPanelState{}; }

  int32_t CurAnswerItem = 0;  // the answer item being edited; 0 none
  int32_t CurScoreItem = 0;   // the homework item whose points are edited; 0 none
  bool Dragging = false;
  // Dragging: [0], [1] the grip; connecting: the preview line (X1, Y1) - (X2, Y2).
  std::array<int32_t, 4> MarkLine{-1, -1, -1, -1};
  std::array<int32_t, kMaxPendingPairs> PendingItems{}, PendingChoices{};
  int32_t PendingCount = 0;
  int32_t RecordSegment = 0, RecordAnswerItem = 0, RecordOperation = 0;
  int32_t PickedHomeworkItem = 0;
  std::string ResultString;  // what a submit or the end of a test posts; empty: nothing
  std::string TestEndMessage;
  int32_t CurPenGroup = 0;  // the mark record whose answer items are current; 0 none
  // A homework is being composed (items ticked and given points beside the page).
  bool ComposingHomework = false;
  // The lesson's timed sequence: a step between 1 and the count means it runs.
  int32_t TimedStep = 0, TimedStepCount = 0;
  // What the page box shows under the mouse.
  TPageCursor Cursor = TPageCursor::Arrow;
  std::string Hint;
  bool ShowHint = false;
};

inline TOperationPanelState& OperationPanelState() { return rtl::TInstalled<TOperationPanelState>::Get(); }

// The answer letter of choice code c: 1 is "A".
std::string ChoiceLetter(int32_t code);

int32_t FindOperationAt(int32_t x, int32_t y);
// Where the page's operations answer a click now, in the page box's pixels: each
// place a click at whose middle finds its operation, with the operation's number and
// type (4 records an answer), for those who look for them on the screen.
struct TOperationPlace {
  int32_t Number = 0, Type = 0;
  TPageRect Rect;
};
std::vector<TOperationPlace> OperationPlaces();
int32_t FindAnswerItemAt(int32_t x, int32_t y);
void HandlePageMouseMove(int32_t x, int32_t y);
int32_t HandlePageClick(int32_t x, int32_t y);
void HandleAnswerClick(int32_t x, int32_t y);
void CommitExerciseEdit();
void ClearItemSelections(int32_t keep);
// The page's range has played to its end: its play buttons stand off again, while a
// record button stays as it is.
void ClearPlayRangeSelections();
void ClearGroupMarks(int32_t item);
// A right click while a piece is dragged puts it back: the drag ends and the item it
// came from loses its answer. False when nothing was dragged.
bool CancelPageDrag();
void SetHintText(const std::string& text);
// The homework column beside the page while a homework is composed.
int32_t HomeworkListClick(int32_t x, int32_t y);
int32_t HomeworkListHover(int32_t x, int32_t y);
bool HomeworkItemPick(int32_t x, int32_t y);
void PaintHomeworkList(TPageCanvas& canvas);
// The marker's sub-item scores of the current exercise question, boxed at their items:
// a click on a box (mode 3, marked items) puts its score into the edit box.
bool HomeworkSubScoreClick(int32_t x, int32_t y);
void PaintSubScoreBoxes(TPageCanvas& canvas);

// The drag's inverse of the folded-section mapping: the page y shown at screenY.
int32_t PageYForScreenY(int32_t screenY);

}  // namespace vizu
