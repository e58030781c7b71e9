// A lesson's timed script on the operation page. Its steps play a
// stretch of the lesson, give the learner a set time to answer, or record the answer
// to a recording item of the page; when the last step is done the page test is
// finished and its result posted. Spoken tests run on it.
#include <QLabel>

#include <algorithm>

#include "book/BokInfos.h"
#include "book/BookFile.h"
#include "book/ExercisePage.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "book/OperationPanel.h"
#include "book/PageTest.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "book/WavChart.h"
#include "book/WavChartBox.h"
#include "book/StudyRecord.h"
#include "book/TimedQuery.h"
#include "foundation/SkinPictures.h"
#include "foundation/UiText.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "mainwindow/MakeControl.h"
#include "mainwindow/PageLesson.h"
#include "mainwindow/StudyPage.h"
#include "mainwindow/PageTests.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "rtl/Strings.h"
#include "book/TimedQueryHint.h"
#include "vcl/Controls.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

namespace {

// Milliseconds between script ticks. Step times are checked only on a tick, so a step's end is
// rounded up to the next one.
constexpr uint32_t kScriptTick = 200;
constexpr TPageColor kScriptSentenceColour = 0x2F2FDF;

// Items count from 1. Null comes back both for an item outside the table and for one without a
// result, so callers test the pointer only.
TExerciseResult* ResultOf(int32_t item) {
  return item >= 1 && item <= kLessonTableSlots ? StudyRecordState().ExerciseResults[static_cast<size_t>(item - 1)].get()
                                                : nullptr;
}

}  // namespace

int32_t TPageLesson::ScriptStepCount() { return TimedQueryCount(); }

// Step 0 means idle and TimedStepCount + 1 means done but not yet handed in; neither counts as
// running.
bool TPageLesson::StudyScriptRunning() {
  const auto& op = OperationPanelState();
  return op.TimedStep >= 1 && op.TimedStep <= op.TimedStepCount;
}

void TPageLesson::InitScript() {
  const int width = panels_.MainOp->width();
  VekButton_TimeQuery = Make<TVekButton>(panels_.MainOp, "VekButton_TimeQuery", width - 130, 32, 100, 28);
  LoadVekButtonFaces(*VekButton_TimeQuery, "button_orange");
  VekButton_TimeQuery->SetCaption(rtl::Gbk("计时答题"));
  VekButton_TimeQuery->SetShowCaption(true);
  VekButton_TimeQuery->OnClick = [this](QObject*) { VekButton_TimeQueryClick(); };
  VekButton_TimeQuery->hide();
  PaintBox_TimeQuery_Hint = Make<vcl::TPaintBox>(panels_.MainOp, "PaintBox_TimeQuery_Hint", 0, 32, width - 140, 24);
  PaintBox_TimeQuery_Hint->OnPaint = [this](QObject*) { PaintBox_TimeQuery_HintPaint(); };
  PaintBox_TimeQuery_Hint->hide();
  // The timer is only set up here; VekButton_TimeQueryClick starts it.
  Timer15.SetInterval(kScriptTick);
  Timer15.SetOnTimer([this](rtl::TTimer*) { Timer15Timer(); });
}

// One button starts and ends the script, and the timer being enabled tells which is meant. Ending
// early does not finish the test here but leaves that to Timer15Timer.
void TPageLesson::VekButton_TimeQueryClick() {
  auto& op = OperationPanelState();
  if (Timer15.Enabled()) {
    // The finishing tick still comes: what was answered is handed in.
    op.TimedStep = op.TimedStepCount + 1;
    ScriptElapsed = 0;
    SetPlayState(10);
    StopAllPlayback();
    StopRecordingPlayback();
    SetPlayState(0);
    return;
  }
  // The panel is closed first because the script's recording steps use the same recording state
  // and buttons.
  CloseRecordPanel();
  SetPlayState(10);
  StopAllPlayback();
  SetPlayState(0);
  window_.DimReaderPlay();
  ScrollToCurrentSentence();
  window_.SetPageTestResume(StudyState().PlayRangeStart);
  // Counted once per run. With no steps, step 1 is already past the count of 0, so the first tick
  // goes straight to the finish.
  op.TimedStepCount = ScriptStepCount();
  op.TimedStep = 1;
  ScriptElapsed = 0;
  Timer15.SetEnabled(true);
  PaintBox_TimeQuery_Hint->show();
  PaintBox_TimeQuery_Hint->raise();
  panels_.Page->update();
}

void TPageLesson::Timer15Timer() {
  auto& op = OperationPanelState();
  if (op.TimedStep < 1 || op.TimedStep > op.TimedStepCount) {
    // Stopped before FinishStudyScript, which may open a message box: a tick arriving then would
    // still find the step past the end and finish the test twice.
    Timer15.SetEnabled(false);
    panels_.Page->update();
    if (op.TimedStep > op.TimedStepCount) FinishStudyScript();
    op.TimedStep = 0;
    ScriptElapsed = 0;
    PaintBox_TimeQuery_Hint->hide();
    return;
  }
  window_.NormalSpeed();
  const TTimedQueryStep step = TimedQueryStepAt(op.TimedStep);
  // Only moves the counters. The new step starts on the next tick, which recognises it by
  // ScriptElapsed being 0.
  auto nextStep = [&] {
    ++op.TimedStep;
    ScriptElapsed = 0;
    PaintBox_TimeQuery_Hint->update();
  };
  switch (step.Kind) {
    case kTimedQueryPlay:
      if (ScriptElapsed == 0) {
        // Nothing to play would leave the step waiting for a play end that never comes.
        if (step.Length <= 0) {
          nextStep();
          return;
        }
        StartScriptPlay(step.Start, step.Length);
      }
      break;
    case kTimedQueryWait:
      // The time is tested before it is advanced. A wait of 1000 sees 0, 200, 400, 600, 800 and
      // 1000, so it ends on its sixth tick.
      if (ScriptElapsed >= step.Duration) {
        nextStep();
        return;
      }
      break;
    case kTimedQueryRecord:
      if (ScriptElapsed == 0) StartScriptRecording(step.Sentence, step.Duration);
      if (ScriptElapsed >= step.Duration) {
        // Set only when a take was really started. A step without a recording item just lets its
        // time run out and has nothing to finish.
        if (ScriptRecording) {
          ScriptRecording = false;
          FinishRecording();
          RecordingActive = 0;
          SetRecordButtons(false, false);
        }
        nextStep();
        return;
      }
      break;
    default:
      PaintBox_TimeQuery_Hint->update();
      return;
  }
  // Advanced after the step's work, so that the test for 0 is true on a step's first tick only and
  // play or recording starts once.
  ScriptElapsed += Timer15.Interval();
  PaintBox_TimeQuery_Hint->update();
}

// Sets the study state to the stretch before playing it: start 4000 and length 1500 give a range
// and next boundary ending at 5500. The playback running before is stopped ahead of PlayWavRange,
// since stopping afterwards would end the new one.
void TPageLesson::StartScriptPlay(int32_t start, int32_t length) {
  auto& s = StudyState();
  s.PlayRangeStart = start;
  s.PlayRangeEnd = start + length;
  s.CurSentencePos = start;
  s.NextBoundaryPos = start + length;
  s.CharTimeUnit = GetPageSentenceCharTime();
  s.PlayingFlag = true;
  SetPlayState(10);
  StopAllPlayback();
  SetPlayState(0);
  window_.DimReaderPlay();
  ScrollToCurrentSentence();
  panels_.Page->update();
  window_.SetPageTestResume(start);
  vizu::HighlightPageSentence(start, kScriptSentenceColour);
  PlayWavRange(start, start + length);
  window_.PageTestPlayStarted();
  window_.EnableReaderStop(true);
  Timer14.SetEnabled(true);
  page_.LogStudyAction(-1);
}

void TPageLesson::StartScriptRecording(int32_t seen, int32_t duration) {
  const int32_t item = TimedQueryRecordingField(seen);
  TExerciseResult* result = ResultOf(item);
  if (item == 0 || !result) {
    // No item to answer: the learner is shown the recording prompt and simply waits.
    rtl::TStringList& texts = LessonState().TmquTexts;
    // Steps count from 1 and the texts from 0, hence n - 1. The entry in the lesson's own list is
    // overwritten, not a copy.
    const int32_t n = OperationPanelState().TimedStep;
    if (n >= 1 && n <= texts.Count()) texts[n - 1] = rtl::Gbk("正在录音");
    return;
  }
  auto& op = OperationPanelState();
  op.RecordAnswerItem = item;
  // A recording item's answer text is its segment number. "7" records into segment 7 again, while
  // an empty or non-numeric text gives 0 and so a new segment, whose number is then stored as the
  // answer.
  int32_t segment = rtl::StrToIntDef(result->AnswerText(), 0);
  if (segment <= 0) segment = AddRecordSegment();
  result->SetAnswerText(std::to_string(segment));
  op.RecordSegment = segment;
  // The recording panel works on the same take, should the learner open it.
  RecordingItem = item;
  RecordingSegment = segment;
  StopAllPlayback();
  Timer14.SetEnabled(false);
  window_.BindRecordChart();
  page_.LogStudyAction(-1);
  ClearWavChart(PageViewState().WavCharts[1], Chart_Record->width() / 80);
  RecordingActive = 1;
  if (segment > 0) {
    // The step's milliseconds are scaled to the recorder's length: 20000 gives 900000. The step's
    // end on the timer still finishes the take.
    StartRecordSegment(segment, duration * 45);
    ScriptRecording = true;
    SetRecordButtons(true, false);
  }
  Label_Record->setText(QString::fromUtf8("正在录音"));
}

void TPageLesson::FinishStudyScript() {
  // A reference, not a copy: the result string and end message are read as they stand after
  // FinishPageTest.
  const auto& op = OperationPanelState();
  FinishPageTest();
  if (!op.ResultString.empty()) PostStudyResult(op.ResultString);
  page_.LogStudyAction(-1);
  // Shown last, so the result is posted and logged without waiting for the learner to close the
  // message.
  if (!op.TestEndMessage.empty()) ChiShowMessage(op.TestEndMessage);
}

void TPageLesson::PaintBox_TimeQuery_HintPaint() {
  const auto& op = OperationPanelState();
  if (!StudyScriptRunning()) return;
  const std::string text = TimedQueryHint(op.TimedStep);
  if (text.empty()) return;
  vcl::TCanvas& c = PaintBox_TimeQuery_Hint->Canvas();
  c.Brush = vcl::TBrush{vcl::clWhite, vcl::bsSolid};
  c.FillRect(vcl::Rect(0, 0, PaintBox_TimeQuery_Hint->width(), PaintBox_TimeQuery_Hint->height()));
  const TTimedQueryStep step = TimedQueryStepAt(op.TimedStep);
  // Only these two kinds run against a duration. A play step ends with its sound, so its hint is
  // painted without seconds.
  const bool timed = step.Kind == kTimedQueryWait || step.Kind == kTimedQueryRecord;
  PaintTimedQueryHint(c, text, timed ? ScriptSecondsLeft(step.Duration, ScriptElapsed) : "");
}

std::string TPageLesson::ScriptSecondsLeft(int32_t duration, int64_t elapsed) {
  return TimedQuerySecondsLeft(duration, elapsed, kScriptTick);
}

}  // namespace vizu
