// The item's recording panel and the voice engine's notifications: a voice item's one
// take (types 3, 5, 8) or a follow-reading run sentence by sentence (type 4), with the
// learner's waveform in the panel's chart.
#include <QLabel>
#include <QWidget>
#include <algorithm>

#include "Item.h"
#include "ItemFrame.h"
#include "BookPage.h"
#include "OperationPanel.h"
#include "book/OperationPanel.h"
#include "book/PageView.h"
#include "book/BokInfos.h"
#include "book/ExercisePage.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/StudyRecord.h"
#include "book/WavChart.h"
#include "book/WavChartBox.h"
#include "foundation/AppGlobals.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "voice/AdvancedwavRec.h"
#include "voice/VizuVoiceControl.h"
#include "vcl/Controls.h"
#include "voice/VoiceMessages.h"

namespace itempane {

namespace {

// A take's length limit: an hour at 44100 Hz.
constexpr int32_t kTakeLimit = 158760000;
// Marks the sentence being played; the one it leaves goes back to kPageBlack.
constexpr vizu::TPageColor kSentenceRed = 3092447;

// Null when no lesson is open, so callers test the result unless NextFollowSentence has just
// vouched for the sentence.
const vizu::TSentenceRecord* Sentence(int32_t n) { return vizu::LessonIsOpen() ? vizu::LessonSentence(n) : nullptr; }
// Clamped to the slots of SentenceEntries, because FollowSegment indexes that array with any
// number up to this count. With no lesson open the count is 0, which makes every sentence number
// out of range.
int32_t SentenceCount() {
  if (!vizu::LessonIsOpen()) return 0;
  return std::clamp<int32_t>(
      vizu::LessonState().BokInfos->GetLesson(vizu::StudyState().CurLessonIndex).SentenceCount, 0,
      vizu::kSentenceEntrySlots);
}
// The recording segment of a sentence's follow-reading take. Sentences count from 1 and entries
// from 0, so sentence 1 reads entry 0; a number outside the lesson gives 0, which the play button
// treats as no recording.
int32_t FollowSegment(int32_t sentence) {
  return sentence >= 1 && sentence <= SentenceCount()
             ? vizu::StudyRecordState().SentenceEntries[static_cast<size_t>(sentence - 1)].ReadSlot
             : 0;
}

}  // namespace

// Ties the panel's buttons and chart, the engine's messages and the page's clicks to this item.
// Controls the panel lacks are passed over, and the chart is wired only when both the panel and
// the chart exist.
void TItem::BindRecordPanel() {
  bookpane::TOperationPanel& op = form_.Operation();
  auto bind = [this](vizu::TVekButton* button, void (TItem::*handler)()) {
    if (button) button->OnClick = [this, handler](QObject*) { Enter([&] { (this->*handler)(); }); };
  };
  bind(op.VekButton_Record_Start(), &TItem::Button_Record_StartClick);
  bind(op.VekButton_Record_Play(), &TItem::Button_Record_playClick);
  bind(op.VekButton_Record_Stop(), &TItem::VekButton_Record_StopClick);
  if (QWidget* panel = op.Panel_Record())
    if (auto* close = panel->findChild<vcl::TPaintBox*>(QStringLiteral("PaintBox_Record_Close")))
      close->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        Enter([&] { PaintBox_Record_CloseClick(); });
      };
  chartBox_ = op.Chart_Record();
  if (QWidget* panel = op.Panel_Record(); panel && chartBox_) {
    // The images come first: InitRecordChart returns without doing anything while zoom_ is null.
    MakeZoomImages(panel);
    Enter([&] { InitRecordChart(); });
    // A drag on the chart selects part of the take, unless the learner's practice
    // options keep the chart following the voice.
    chartBox_->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
      if (button == Qt::LeftButton) Enter([&] { WavChart1_2MouseDown(x, y); });
    };
    chartBox_->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int y) {
      Enter([&] { WavChart1_2MouseMove(x, y); });
    };
    chartBox_->OnMouseUp = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
      if (button == Qt::LeftButton) Enter([&] { WavChart1_2MouseUp(x, y); });
    };
    // The selection is drawn before the series and so lies under the waveform; the markers are
    // drawn after it and lie on top.
    chartBox_->OnBeforeDrawSeries = [this](vizu::TChartPainter& painter) {
      Enter([&] { vizu::DrawWavChartSelection(recordChart_, painter); });
    };
    chartBox_->OnAfterDrawSeries = [this](vizu::TChartPainter& painter) {
      Enter([&] { vizu::DrawWavChartMarkers(recordChart_, painter); });
    };
  }
  form_.OnAppMessage = [this](const rtl::TMsg& msg) { AppMessage(msg); };
  form_.OnTakeStopped = [this](bool recorded) { TakeStopped(recorded); };
  // The item's page leads only to a play range; the e-book pane's page actions stay out.
  form_.Page().OnPageAction = [this](int32_t action) { PageAction(action); };
}

// Zoom in, out and reset, each a released image over its pressed face, beside the
// chart where the item's frame places them.
void TItem::MakeZoomImages(QWidget* panel) {
  // The names stand in pairs, the D face before the U face, for reset, out and in. ZoomImage finds
  // the images by these same names.
  zoom_ = new vizu::TWavChartZoomImages(*chartBox_,
                                        {"ImgZoomReset1D_Record", "ImgZoomReset1U_Record", "ImgZoomOut1D_Record",
                                         "ImgZoomOut1U_Record", "ImgZoomIn1D_Record", "ImgZoomIn1U_Record"},
                                        *panel, 22);
  zoom_->OnZoom = [this](vizu::TChartImage* released) { Enter([&] { ImgZoomIn1U_2MouseDown(released); }); };
}

// Hands the six images to the chart by their Z index, so the chart can later tell from the
// released image which zoom was asked for.
void TItem::InitRecordChart() {
  if (!chartBox_ || !zoom_) return;
  using Z = vizu::TWavChartZoomImages;
  vizu::InitWavChart(recordChart_, chartBox_->View, 0x00FF00, zoom_->Image(Z::ResetD), zoom_->Image(Z::ResetU),
                     zoom_->Image(Z::OutD), zoom_->Image(Z::OutU), zoom_->Image(Z::InD), zoom_->Image(Z::InU));
}

void TItem::ImgZoomIn1U_2MouseDown(vizu::TChartImage* released) { vizu::ZoomWavChart(recordChart_, released); }

// Searches the six zoom controls by object name; null for an unknown name or before the images are
// made.
vcl::TImage* TItem::ZoomImage(const char* name) const {
  for (size_t k = 0; zoom_ && k < 6; ++k)
    if (vcl::TImage* image = zoom_->Control(k); image && image->objectName() == QLatin1String(name)) return image;
  return nullptr;
}

namespace {

// The second practice option: the chart follows the voice and takes no selection.
bool ChartFollowsVoice() { return vizu::UserSettings().AutoFollow2 != 0; }

}  // namespace

// Starts a selection, but not while the chart follows the voice or the player is active. Playback
// is stopped only when the chart accepts the press.
void TItem::WavChart1_2MouseDown(int32_t x, int32_t y) {
  if (ChartFollowsVoice() || vizu::VoiceState().PlayerActive != 0) return;
  if (!vizu::WavChartMouseDown(recordChart_, x, y)) return;
  // Step 10 is set before the stops, so a play-done message they cause finds the run ended and
  // starts nothing further.
  values_.StudyStep = 10;
  auto& voice = form_.Drill().Voice;
  if (voice.StopRecordingPlayback) voice.StopRecordingPlayback();
  if (voice.StopAllPlayback) voice.StopAllPlayback();
}

void TItem::WavChart1_2MouseMove(int32_t x, int32_t y) {
  if (!ChartFollowsVoice()) vizu::WavChartMouseMove(recordChart_, x, y);
}

void TItem::WavChart1_2MouseUp(int32_t x, int32_t y) {
  if (!ChartFollowsVoice()) vizu::WavChartMouseUp(recordChart_, x, y);
}

QWidget* TItem::ChartRecord() const { return chartBox_; }

void TItem::SayRecord(const char* utf8) {
  if (QLabel* label = form_.Operation().Label_Record()) label->setText(QString::fromUtf8(utf8));
}

// The flags are, in order, Start's light, then whether Start, Play and Stop can be pressed.
// Buttons the panel lacks are skipped.
void TItem::SetRecordButtons(bool startLit, bool startEnabled, bool playEnabled, bool stopEnabled) {
  bookpane::TOperationPanel& op = form_.Operation();
  if (auto* b = op.VekButton_Record_Start()) {
    b->SetActiveLight(startLit);
    b->SetEnabled(startEnabled);
  }
  if (auto* b = op.VekButton_Record_Play()) b->SetEnabled(playEnabled);
  if (auto* b = op.VekButton_Record_Stop()) b->SetEnabled(stopEnabled);
}

void TItem::ClearRecordChart() {
  const int width = chartBox_ ? chartBox_->width() : 80;
  vizu::ClearWavChart(recordChart_, width / 80);
}

// For types 3, 5 and 8 the button toggles a single take. For type 4 it starts the run at sentence
// 1: the model plays at step 1, its end starts the take at step 2, and the take's end moves to the
// next sentence at step 1 again, all driven from AppMessage.
void TItem::Button_Record_StartClick() {
  auto& voice = form_.Drill().Voice;
  TItemRecording& r = recording_;
  if (values_.ItemType == 3 || values_.ItemType == 5 || values_.ItemType == 8) {
    // Pressed again during its own take: the take ends. Another pane's take is that
    // pane's to end (the engine stops it as this take takes it over).
    if (r.RecState != 0 && vizu::IsRecording()) {
      vizu::FinishRecording();
      // Remembers that the take was ended with this button, so the next press asks the recorder to
      // continue it rather than start over.
      r.StartTag = 1;
      SetRecordButtons(true, true, true, false);
      SayRecord("");
      r.RecState = 0;
      return;
    }
    if (voice.StopAllPlayback) voice.StopAllPlayback();
    // Leaves any earlier step 10 behind; at that step AppMessage would ignore the new take's start
    // and skip the finishing work at its end.
    values_.StudyStep = 0;
    const bool goOn = r.StartTag == 1;
    if (!goOn) ClearRecordChart();
    r.StartTag = 0;
    // State 1 is waiting for the voice; MM_REC_START raises it to 2. The difference decides
    // whether incoming blocks replace the chart or add to it.
    r.RecState = 1;
    if (vizu::Form3 && vizu::Form3->Recorder) vizu::Form3->Recorder->ContinueSelected = goOn ? 1 : 0;
    vizu::VoiceState().ImmediateRecordStart = 1;
    // The take reports to this pane: the engine is taken over for it first.
    if (values_.AnswerSegment > 0 && voice.StartRecordSegment) voice.StartRecordSegment(values_.AnswerSegment, kTakeLimit);
    SayRecord("正在等待您的录音");
    SetRecordButtons(false, true, true, true);
    return;
  }
  if (values_.ItemType != 4) return;
  r.CurSentence = 1;
  values_.StudyStep = 1;
  SetRecordButtons(false, false, true, true);
  ClearRecordChart();
  r.CurRecordSegment = FollowSegment(1);
  const vizu::TSentenceRecord* s = Sentence(1);
  if (!s) return;
  // The range runs from the sentence's start for its length: start 5000 and length 3000 play 5000
  // to 8000. RangeOffset is what Timer14Timer adds to the player's position.
  r.PlayStart = r.RangeOffset = s->Start;
  r.PlayEnd = s->Start + s->Length;
  if (voice.PlayBookRange) voice.PlayBookRange(r.PlayStart, r.PlayEnd);
  RepaintPage();
}

void TItem::PaintBox_Record_CloseClick() {}

// Plays back the single take, or for type 4 the takes sentence by sentence from the first. Any
// take under way is finished first. With no segment or no recording in it, only the record line
// changes and the buttons stay as they were.
void TItem::Button_Record_playClick() {
  auto& voice = form_.Drill().Voice;
  TItemRecording& r = recording_;
  const bool one = values_.ItemType == 3 || values_.ItemType == 5 || values_.ItemType == 8;
  if (!one && values_.ItemType != 4) return;
  vizu::FinishRecording();
  r.RecState = 0;
  // Step 4 makes each play-done message go on to the next sentence's take; step 0 lets the single
  // take end without a successor.
  values_.StudyStep = one ? 0 : 4;
  ClearRecordChart();
  int32_t segment = values_.AnswerSegment;
  if (!one) {
    r.CurSentence = 1;
    segment = r.CurRecordSegment = FollowSegment(1);
  }
  if (segment > 0 && vizu::RecordingExists(segment) && voice.PlayRecording) {
    voice.PlayRecording(segment);
    SayRecord("正在播放您的录音");
    SetRecordButtons(true, true, false, true);
    if (!one) RepaintPage();
  } else {
    SayRecord("您尚未录音");
  }
}

// Step 20 has no branch in the play-done handling and is not the step 2 that a follow-reading take
// needs to advance, so the run goes no further. Unlike step 10, it still lets a single take's
// MM_REC_DONE complete the chart and the buttons.
void TItem::VekButton_Record_StopClick() {
  SayRecord("");
  vizu::FinishRecording();
  recording_.RecState = 0;
  values_.StudyStep = 20;
  SetRecordButtons(true, true, true, false);
}

// The form's report that a take has stopped. RecState 0 means a button or MM_REC_DONE has already
// closed the take, so it is not counted again here. On type 4 this ends the whole run, not just
// the current sentence.
void TItem::TakeStopped(bool recorded) {
  TItemRecording& r = recording_;
  if (r.RecState == 0) return;
  r.RecState = 0;
  if (recorded) ++r.ActionCounter;
  if (values_.ItemType == 4) return EndFollowReading();
  values_.StudyStep = 20;
  SayRecord(recorded ? "录音已经结束" : "");
  SetRecordButtons(true, true, true, false);
  if (recorded) vizu::UpdateWavChartButtons(recordChart_);
}

// The next sentence with audio after the current one; past the count when none.
bool TItem::NextFollowSentence() {
  // With 5 sentences, the current one 2 and sentence 3 of length 0, the result is 4; if 3 to 5 are
  // all empty, CurSentence ends at 6 and the answer is false. True guarantees a sentence that
  // exists and has a positive length.
  TItemRecording& r = recording_;
  ++r.CurSentence;
  while (r.CurSentence <= SentenceCount() && (!Sentence(r.CurSentence) || Sentence(r.CurSentence)->Length <= 0))
    ++r.CurSentence;
  return r.CurSentence <= SentenceCount();
}

// RecState is left alone, so callers clear it first. Step 10 goes in before the stops, or a
// play-done message from them could move the run on; PlayStart -1 says that no sentence is
// current.
void TItem::EndFollowReading() {
  auto& voice = form_.Drill().Voice;
  values_.StudyStep = 10;
  recording_.PlayStart = -1;
  if (voice.StopRecordingPlayback) voice.StopRecordingPlayback();
  if (voice.StopAllPlayback) voice.StopAllPlayback();
  SetRecordButtons(true, true, true, false);
}

// Takes the voice engine's messages for this pane's own player and recorder windows. A zero handle
// matches neither, so a window not yet made cannot claim a message. StudyStep then decides what a
// finished play or take leads to.
void TItem::AppMessage(const rtl::TMsg& msg) {
  const uintptr_t window = static_cast<uintptr_t>(msg.hwnd);
  const auto& drill = form_.Drill();
  const bool fromPlayer = window != 0 && window == drill.PlayerWindow;
  const bool fromRecorder = window != 0 && window == drill.RecorderWindow;
  if (!fromPlayer && !fromRecorder) return;
  TItemRecording& r = recording_;
  const int mode = vizu::StudyState().StudyMode;
  const auto* block = reinterpret_cast<const audio::TWaveHdr*>(msg.lParam);
  // At least 1, so a rate factor of 0 still gives a usable step through the samples.
  const uint8_t step = static_cast<uint8_t>(std::max(vizu::VoiceState().RateFactor, 1));
  switch (msg.message) {
    case vizu::MM_WOM_DONE: {
      QWidget* panel = form_.Operation().Panel_Record();
      if (mode != 12 || !panel || panel->isHidden() || !block) return;
      // Played blocks draw the waveform of the model or of a replayed take. Samples are 16 bits,
      // so the byte length is halved: 8820 bytes are 4410 samples.
      vizu::AddWavChartSamples(recordChart_, reinterpret_cast<const int16_t*>(block->lpData),
                               static_cast<int32_t>(block->dwBufferLength / 2), step);
      return;
    }
    case vizu::MM_WIM_DATA: {
      if (!fromRecorder || (mode != 0 && mode != 12) || r.RecState == 0 || !block) return;
      // While still waiting for the voice, each block wipes the chart first, so the silence before
      // speech does not pile up ahead of the take.
      if (r.RecState == 1) vizu::ClearWavChart(recordChart_, recordChart_.InitialAxisMax);
      // Uses the bytes recorded, not the buffer's size, since a buffer can come back partly
      // filled.
      vizu::AddWavChartSamples(recordChart_, reinterpret_cast<const int16_t*>(block->lpData),
                               static_cast<int32_t>(block->dwBytesRecorded / 2), step);
      return;
    }
    case vizu::MM_REC_HELD_ELSEWHERE:
      // Another window of the learner records on the learner's file: this take never
      // began. The item stops as its Stop would, rather than wait for a voice it cannot
      // record, and says why on its record line.
      if (!fromRecorder || r.RecState == 0) return;
      if (values_.ItemType == 4) {
        r.RecState = 0;
        EndFollowReading();
      } else {
        VekButton_Record_StopClick();
      }
      // Said last, because VekButton_Record_StopClick empties the record line.
      SayRecord(rtl::GbkToUtf8(vizu::TakeHeldElsewhereText()).c_str());
      return;
    case vizu::MM_REC_START:
      // At step 10 the run has been stopped, so a start arriving late must not revive RecState.
      if (values_.StudyStep == 10) return;
      r.RecState = 2;
      if (mode == 12) SayRecord("录音已经开始");
      return;
    case vizu::MM_PLAY_DONE:
    case vizu::MM_PLAY_DONE_ALT: {
      if (values_.StudyStep == 10 || values_.ItemType != 4) return;
      auto& voice = form_.Drill().Voice;
      if (values_.StudyStep == 1) {
        values_.StudyStep = 2;
        // The take is as long as the model the chart has just drawn: 88 bytes a point.
        const std::vector<vizu::TChartPoint>* points = vizu::GetWavChartSeries(recordChart_);
        // The points are counted before the chart is cleared below, which empties the series. A
        // model of 1001 points allows a take of 1000 * 88 = 88000 bytes.
        const int32_t n = points ? static_cast<int32_t>(points->size()) : 0;
        vizu::ClearWavChart(recordChart_, recordChart_.InitialAxisMax);
        r.RecState = 1;
        if (voice.StartRecordSegment) voice.StartRecordSegment(r.CurRecordSegment, (n - 1) * 88);
      } else if (values_.StudyStep == 4) {
        if (!NextFollowSentence()) return EndFollowReading();
        r.CurRecordSegment = FollowSegment(r.CurSentence);
        if (voice.PlayRecording) voice.PlayRecording(r.CurRecordSegment);
      }
      return;
    }
    case vizu::MM_REC_DONE: {
      // A take's end is counted once.
      if (auto* recState = form_.Drill().Voice.RecState) {
        // State 3 marks a take whose end was already handled; 2 becomes 3 here, so a repeated
        // message for the same take returns at once.
        if (*recState == 3) return;
        if (*recState == 2) *recState = 3;
      }
      // Counted ahead of the step test, so a take cut short by a stop at step 10 counts too.
      ++r.ActionCounter;
      if (values_.StudyStep == 10) {
        r.RecState = 0;
        return;
      }
      r.RecState = 0;
      if (values_.ItemType == 3 || values_.ItemType == 5 || values_.ItemType == 8) {
        SayRecord("录音已经结束");
        SetRecordButtons(true, true, true, false);
        // The take is whole: its chart offers the zoom images and takes a selection.
        vizu::UpdateWavChartButtons(recordChart_);
        LogUsage(-1);
      } else if (values_.ItemType == 4 && values_.StudyStep == 2) {
        // Back to step 1 before the next model plays, so that the end of that play starts the next
        // take.
        values_.StudyStep = 1;
        if (!NextFollowSentence()) return EndFollowReading();
        // Must come before PlayStart changes: it is still the start of the sentence just read, the
        // one to turn black.
        vizu::HighlightPageSentence(r.PlayStart, vizu::kPageBlack);
        r.CurRecordSegment = FollowSegment(r.CurSentence);
        // Needs no null test, since NextFollowSentence returned true.
        const vizu::TSentenceRecord* s = Sentence(r.CurSentence);
        r.PlayStart = s->Start;
        r.PlayEnd = s->Start + s->Length;
        vizu::HighlightPageSentence(r.PlayStart, kSentenceRed);
        // Sizes the axis to the coming model: a range of 110000 gives 110000 / 250 / 88 / 2 = 2.5.
        // The 250.0 keeps the fraction that whole division would drop.
        vizu::ClearWavChart(recordChart_, (r.PlayEnd - r.PlayStart) / 250.0 / 88 / 2);
        if (auto& play = form_.Drill().Voice.PlayBookRange) play(r.PlayStart, r.PlayEnd);
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace itempane

namespace itempane {

// A click on the page: only a play range leads anywhere, and not on the items whose
// sentences are the question (types 5 and 8); the page shows as being answered again.
void TItem::PageAction(int32_t action) {
  if (action != vizu::kPageClickPlayRange) return;
  vizu::TStudyState& s = vizu::StudyState();
  // An empty or reversed range plays nothing.
  if (s.PlayRangeStart >= s.PlayRangeEnd || values_.ItemType == 5 || values_.ItemType == 8) return;
  auto& voice = form_.Drill().Voice;
  // Step 10 covers the stop, so the old play's end is ignored; step 0 then keeps the end of this
  // play from starting a take on a type 4 item.
  values_.StudyStep = 10;
  if (voice.StopAllPlayback) voice.StopAllPlayback();
  values_.StudyStep = 0;
  vizu::SetPlayState(0);
  TItemRecording& r = recording_;
  r.RangeOffset = s.PlayRangeStart;
  r.PlayStart = s.CurSentencePos;
  // The highlighted sentence ends at the next boundary if that lies after its start, otherwise at
  // the end of the range: start 5000 with boundary 8000 ends at 8000, with boundary 0 at
  // PlayRangeEnd.
  r.PlayEnd = s.NextBoundaryPos > r.PlayStart ? s.NextBoundaryPos.load() : s.PlayRangeEnd.load();
  // The repaint goes before the highlight, so that the red is painted onto the fresh page.
  RepaintPage();
  vizu::HighlightPageSentence(r.PlayStart, kSentenceRed);
  if (voice.PlayBookRange) voice.PlayBookRange(s.PlayRangeStart, s.PlayRangeEnd);
  // One timer serves all later clicks; a new one starts only after StopTimer14 has zeroed the
  // handle.
  if (!timer14_) timer14_ = rtl::Services().StartTimer(200, [this] { Enter([&] { Timer14Timer(); }); });
  LogUsage(-1);
}

// The highlight follows the playing range on a voice item and during follow-reading.
void TItem::Timer14Timer() {
  if (values_.ItemType != 3 && !(values_.ItemType == 4 && values_.StudyStep == 1)) return;
  auto& voice = form_.Drill().Voice;
  if (!voice.GetPlayPosition) return;
  TItemRecording& r = recording_;
  // The player counts from the start of its range, so the offset turns that into a place in the
  // book: 1200 into a range from 5000 is 6200.
  const int32_t pos = voice.GetPlayPosition() + r.RangeOffset;
  if (pos >= r.PlayEnd) {
    vizu::HighlightPageSentence(r.PlayStart, vizu::kPageBlack);
    // Updates CurSentencePos and NextBoundaryPos, which are read next; the old sentence was turned
    // black before PlayStart is replaced.
    vizu::LocateSentenceAtPosition(pos);
    r.PlayStart = vizu::StudyState().CurSentencePos;
    r.PlayEnd = vizu::StudyState().NextBoundaryPos;
    vizu::HighlightPageSentence(r.PlayStart, kSentenceRed);
  } else if (r.PlayStart > 0) {
    vizu::PaintPageSentenceProgress(pos);
  }
}

// Harmless when no timer runs. Zeroing the handle lets the next page click start one.
void TItem::StopTimer14() {
  if (!timer14_) return;
  rtl::Services().StopTimer(timer14_);
  timer14_ = 0;
}

}  // namespace itempane
