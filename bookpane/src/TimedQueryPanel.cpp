/*
 * Steps through a lesson's timed query as a small state machine whose position is the shared
 * TimedStep: 0 is idle, 1 to TimedStepCount is running, and one past the count means ended but not
 * yet scored. A click starts the timer, and each tick then reads the current step and starts it,
 * ages it or moves on. TimedQueryElapsed is the second half of the state: zero marks a step that
 * has not begun, so whatever changes TimedStep also clears it. Wait and record steps end by
 * elapsed time, while a play step that has a stretch to play ends through PlayStepEnded.
 */
#include "PaneControls.h"
#include "TimedQueryPanel.h"

#include <QWidget>
#include <algorithm>

#include "Book.h"
#include "BookPage.h"
#include "OperationPanel.h"
#include "PaneUploads.h"
#include "book/ExercisePage.h"
#include "book/LessonState.h"
#include "book/OperationPanel.h"
#include "book/PageTest.h"
#include "book/PageView.h"
#include "book/StudyRecord.h"
#include "book/TimedQuery.h"
#include "foundation/SkinPictures.h"
#include "foundation/UiText.h"
#include "foundation/VekButton.h"
#include "rtl/Gbk.h"
#include "rtl/Strings.h"
#include "study/StudyState.h"
#include "book/TimedQueryHint.h"
#include "vcl/Controls.h"
#include "voice/VizuVoiceControl.h"

namespace bookpane {

namespace {

constexpr vizu::TPageColor kQuerySentenceColour = 3092447;

// Fields count from 1 and slots from 0, so field 1 reads slot 0. Null comes back for a field
// outside the table, 0 included, and for a slot that holds no result, so callers must test it.
vizu::TExerciseResult* ResultOf(int32_t field) {
  return field >= 1 && field <= vizu::kLessonTableSlots
             ? vizu::StudyRecordState().ExerciseResults[static_cast<size_t>(field - 1)].get()
             : nullptr;
}

bool Running() {
  const auto& op = vizu::OperationPanelState();
  return op.TimedStep >= 1 && op.TimedStep <= op.TimedStepCount;
}

}  // namespace

TTimedQueryPanel::TTimedQueryPanel(TBook& book, QWidget* parent) : book_(book) {
  // 80 wide: the bar places it 85 pixels left of the study button, which it must not cover.
  button_ = MakeControl<vizu::TVekButton>(parent, "VekButton_TimeQuery", parent ? parent->width() - 130 : 0, 32, 80, 28);
  vizu::GiveCaptionFaces(*button_, "button_orange", rtl::Gbk("计时答题"));
  button_->OnClick = [this](QObject*) { book_.Enter([&] { VekButton_TimeQueryClick(); }); };
  button_->hide();
  hint_ = new vcl::TPaintBox(parent);
  hint_->setObjectName(QStringLiteral("PaintBox_TimeQuery_Hint"));
  hint_->resize(400, 24);
  hint_->Color = vcl::clWhite;
  hint_->OnPaint = [this](QObject*) { book_.Enter([&] { PaintBox_TimeQuery_HintPaint(); }); };
  hint_->hide();
}

// The timer's callback holds this, so it must not outlive the panel.
TTimedQueryPanel::~TTimedQueryPanel() { StopTimer15(); }

vizu::TVekButton* TTimedQueryPanel::VekButton_TimeQuery() const { return button_; }
vcl::TPaintBox* TTimedQueryPanel::PaintBox_TimeQuery_Hint() const { return hint_; }

// A second call keeps the running timer; overwriting its id would leave the first one with nothing
// to stop it by.
void TTimedQueryPanel::StartTimer15() {
  if (timer15_) return;
  timer15_ = rtl::Services().StartTimer(kInterval, [this] { book_.Enter([&] { Timer15Timer(); }); });
}

void TTimedQueryPanel::StopTimer15() {
  if (timer15_) rtl::Services().StopTimer(timer15_);
  timer15_ = 0;
}

// Drops a query still running without scoring it: with the timer stopped, no tick is left to reach
// Finish.
void TTimedQueryPanel::LessonEntered() {
  StopTimer15();
  vizu::OperationPanelState().TimedStep = 0;
  TimedQueryElapsed = 0;
  if (button_) button_->setVisible(vizu::TimedQueryCount() > 0);
  if (hint_) hint_->hide();
}

void TTimedQueryPanel::VekButton_TimeQueryClick() {
  auto& op = vizu::OperationPanelState();
  auto& s = vizu::StudyState();
  // A running timer turns the click into a cancel. The timer is left on, because the ending is
  // done by its next tick: with 5 steps TimedStep becomes 6, which Timer15Timer takes as past the
  // end.
  if (Timer15Enabled()) {
    // The next tick ends the query as a finished one: what was answered is scored.
    op.TimedStep = op.TimedStepCount + 1;
    TimedQueryElapsed = 0;
    vizu::SetPlayState(10);
    vizu::StopAllPlayback();
    vizu::StopRecordingPlayback();
    vizu::SetPlayState(0);
    return;
  }
  vizu::SetPlayState(10);
  vizu::StopAllPlayback();
  vizu::SetPlayState(0);
  vizu::ScrollToCurrentSentence();
  s.PlayBasePos = s.PlayRangeStart.load();
  // The count is fixed here for the whole run. Step 1 is only marked as current; its work starts
  // on the first tick.
  op.TimedStepCount = vizu::TimedQueryCount();
  op.TimedStep = 1;
  TimedQueryElapsed = 0;
  StartTimer15();
  PlaceHint();
  hint_->show();
  if (vcl::TPaintBox* page = book_.Page().PaintBox_Main_Op()) page->update();
}

// The hint reads on the strip above the page, left of the sheet's buttons: over the
// page it would hide the page's title and first lines, what the query is about.
void TTimedQueryPanel::PlaceHint() {
  QWidget* sheet = hint_ ? hint_->parentWidget() : nullptr;
  if (!sheet) return;
  auto child = [sheet](const char* name) {
    return sheet->findChild<QWidget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
  };
  QWidget* strip = child("PaintBox_Main_Op_T");
  QWidget* side = child("PaintBox_Main_Op_L");
  const int left = side ? side->width() : 0;
  // The right edge starts at the sheet's width and moves left to the nearest button not hidden.
  // With left 40 and such a button at x 600, the hint is 600 - 8 - 40 = 552 wide; when the buttons
  // leave no room, the width is 0 rather than negative.
  int right = sheet->width();
  for (const char* name : {"Vek_List_T_2", "VekButton_Full_Main_OP"})
    if (QWidget* b = child(name); b && !b->isHidden()) right = std::min(right, b->x());
  constexpr int kGap = 8;
  hint_->setGeometry(left, 0, std::max(right - kGap - left, 0), strip ? strip->height() : hint_->height());
  hint_->raise();
}

// Only moves the position; the new step begins on the next tick. From the last step this gives
// TimedStepCount + 1, which that tick treats as the end.
void TTimedQueryPanel::NextStep() {
  ++vizu::OperationPanelState().TimedStep;
  TimedQueryElapsed = 0;
}

// A playback end that arrives while idle or during a wait or record step is ignored, so it cannot
// cut that step short.
void TTimedQueryPanel::PlayStepEnded() {
  if (!Running() || vizu::TimedQueryStepAt(vizu::OperationPanelState().TimedStep).Kind != vizu::kTimedQueryPlay) return;
  vizu::StudyState().PlayingFlag = false;
  NextStep();
}

// op is a reference, so both strings are read as they stand after FinishPageTest.
void TTimedQueryPanel::Finish() {
  const auto& op = vizu::OperationPanelState();
  vizu::FinishPageTest();
  // A cancelled query is scored and reported like one run to its end.
  if (!op.ResultString.empty()) book_.Operation().PostClientLog(op.ResultString);
  if (!op.TestEndMessage.empty()) vizu::ChiShowMessage(op.TestEndMessage);
}

void TTimedQueryPanel::Timer15Timer() {
  auto& op = vizu::OperationPanelState();
  vizu::TStudyState& s = vizu::StudyState();
  if (op.TimedStep < 1 || op.TimedStep > op.TimedStepCount) {
    // The timer stops before Finish because TimedStep stays past the count until Finish returns; a
    // tick in between would score the query again.
    StopTimer15();
    if (vcl::TPaintBox* page = book_.Page().PaintBox_Main_Op()) page->update();
    if (op.TimedStep > op.TimedStepCount) Finish();
    op.TimedStep = 0;
    TimedQueryElapsed = 0;
    hint_->hide();
    return;
  }
  const vizu::TTimedQueryStep step = vizu::TimedQueryStepAt(op.TimedStep);
  switch (step.Kind) {
    case vizu::kTimedQueryPlay:
      // Playback is started on the step's first tick only. The addition after this block makes the
      // elapsed time non-zero, and without it each tick would start the stretch afresh.
      if (TimedQueryElapsed == 0) {
        // Nothing to play would wait for a play end that never comes.
        if (step.Length <= 0) {
          NextStep();
          break;
        }
        s.PlayRangeStart = step.Start;
        s.PlayRangeEnd = step.Start + step.Length;
        s.CurSentencePos = step.Start;
        s.NextBoundaryPos = step.Start + step.Length;
        s.CharTimeUnit = vizu::GetPageSentenceCharTime();
        s.PlayingFlag = true;
        vizu::SetPlayState(10);
        vizu::StopAllPlayback();
        vizu::SetPlayState(0);
        vizu::ScrollToCurrentSentence();
        s.PlayBasePos = step.Start;
        vizu::HighlightPageSentence(step.Start, kQuerySentenceColour);
        book_.PlayBookRange(step.Start, step.Start + step.Length);
        s.PausedByUser = false;
      }
      TimedQueryElapsed += kInterval;
      break;
    case vizu::kTimedQueryWait:
      // The test comes before the addition, so a 1000 ms wait sees 0, 200, 400, 600 and 800, then
      // moves on at its sixth tick. A duration that is no multiple of the interval rounds up: 500
      // ends when 600 is seen.
      if (TimedQueryElapsed >= step.Duration) {
        NextStep();
        return;
      }
      TimedQueryElapsed += kInterval;
      break;
    case vizu::kTimedQueryRecord:
      // When recording could not be started the step still lasts its full duration, but
      // FinishRecording is skipped at its end.
      if (TimedQueryElapsed == 0) recording_ = StartRecordStep(step.Sentence, step.Duration);
      if (TimedQueryElapsed >= step.Duration) {
        if (recording_) vizu::FinishRecording();
        recording_ = false;
        NextStep();
        return;
      }
      TimedQueryElapsed += kInterval;
      break;
    default:
      break;
  }
  hint_->update();
}

bool TTimedQueryPanel::StartRecordStep(int32_t sentence, int32_t duration) {
  auto& op = vizu::OperationPanelState();
  const int32_t field = vizu::TimedQueryRecordingField(sentence);
  vizu::TExerciseResult* result = ResultOf(field);
  if (field == 0 || !result) {
    // No field to answer: the learner is shown the recording prompt and the step
    // only lasts its time.
    if (vizu::HasTimedQueryHint(op.TimedStep))
      vizu::LessonState().TmquTexts[op.TimedStep - 1] = rtl::Gbk("正在录音");
    return false;
  }
  op.RecordAnswerItem = field;
  // The answer text of a recording field is its segment number. "12" records into segment 12
  // again, while an empty or non-numeric text gives 0 and a new segment is added, whose number is
  // then stored as the answer.
  int32_t segment = rtl::StrToIntDef(result->AnswerText(), 0);
  if (segment <= 0) segment = vizu::AddRecordSegment();
  result->SetAnswerText(std::to_string(segment));
  op.RecordSegment = segment;
  vizu::StopAllPlayback();
  TOperationPanel& panel = book_.Operation();
  panel.BindLearnerChart();
  panel.ClearLearnerChart();
  panel.RecordPanelRecording = 1;
  // The answer is recorded from the first moment, voice or not.
  vizu::VoiceState().ImmediateRecordStart = 1;
  book_.Uploads().LabelRecord = rtl::Gbk("正在录音");
  if (segment <= 0) return false;
  vizu::StartRecordSegment(segment, duration * 45);
  return true;
}

std::string TTimedQueryPanel::HintText() const {
  const int32_t n = vizu::OperationPanelState().TimedStep;
  // The last step's hint is the texts' last entry: it shows too.
  if (!Running() || !vizu::HasTimedQueryHint(n)) return {};
  return vizu::TimedQueryHint(n);
}

void TTimedQueryPanel::PaintBox_TimeQuery_HintPaint() {
  vcl::TCanvas& c = hint_->Canvas();
  c.Brush = vcl::TBrush{vcl::clWhite, vcl::bsSolid};
  // Cleared before the text is looked at, so an old hint disappears even when there is nothing new
  // to draw.
  c.FillRect(vcl::Rect(0, 0, hint_->width(), hint_->height()));
  const std::string text = HintText();
  if (text.empty()) return;
  const vizu::TTimedQueryStep step = vizu::TimedQueryStepAt(vizu::OperationPanelState().TimedStep);
  // Only wait and record steps run against Duration, so a play step shows its hint without seconds
  // left.
  const bool timed = step.Kind == vizu::kTimedQueryWait || step.Kind == vizu::kTimedQueryRecord;
  vizu::PaintTimedQueryHint(c, text, timed ? vizu::TimedQuerySecondsLeft(step.Duration, TimedQueryElapsed, kInterval) : "");
}

}  // namespace bookpane
