/*
 * Carries the open panel's drill from one voice notification to the next. AppMessage filters what
 * the player and recorder send; PlayDone, RecordStarted and RecordEnded then branch on Panel() and
 * Step(), start the next sound or take through Voice and set the step against which the following
 * notification will be read. The run lives in shared fields (the step, Running, CaptureMode, the
 * item and range offsets) and not in a waiting call, so a sound or take and its step must change
 * together. Timers redraw progress or bring the next question after a pause. A scored take updates
 * its sentence's entry, and the lesson's points and average are brought up to date after it.
 */
#include "Drill.h"

#include <array>
#include "DrillSteps.h"

#include <algorithm>

#include "book/BokInfos.h"
#include "book/LessonState.h"
#include "book/BookListFile.h"
#include "book/LessonData.h"
#include "book/WavChart.h"
#include "foundation/AppGlobals.h"
#include "foundation/SystemMsg.h"
#include "rtl/Log.h"
#include "rtl/ThreadCheck.h"
#include "study/StudyRules.h"
#include "rtl/Gbk.h"
#include "study/StudyState.h"
#include "foundation/UiText.h"
#include "voice/VizuVoiceControl.h"

namespace bookpane {

using vizu::StudyState;

// Its parity tells whose turn ended in panel 1's reading mode: odd after a play with sound, even
// after a silent one. It must return to 0 when an item is done, or the next item starts out of
// step.
std::atomic<int32_t> TDrill::RepeatCounter{0};

namespace {

using namespace drillsteps;

constexpr int kFollowCounter = 2;  // the follow-reading drill's pass counter


}  // namespace

bool LessonHasChinese() {
  const vizu::TSentenceRecord* first = vizu::LessonSentence(1);
  return first && !vizu::LessonString(first->ChineseTextIndex).empty();
}

// The timer callbacks hold a plain this, so each timer has to be stopped before the drill goes
// away; a tick after that would run on a destroyed object.
TDrill::~TDrill() {
  SetTimer1(false);
  SetTimer2(false);
  SetTimer3(false);
  SetTimer4(false);
  SetTimer6(false);
  SetTimer7(false);
  SetTimer8(false);
}

// Song music and auto speed come from the study state, the rest from the user settings. The text
// switches (ShowEnglish, ShowChinese, ShowText3, ShowText4) are left as they are.
void TDrill::LoadSwitches() {
  const auto& u = vizu::UserSettings();
  Switches.LoopPlay = u.LoopFlag1;
  Switches.ReadingMode1 = u.ReadingMode1;
  Switches.ReadingCount1 = u.RepeatTimes;
  Switches.ReadingRing1 = u.ReadingRing1;
  Switches.AutoFollow = u.AutoFollow2;
  Switches.LeadIn = u.RecLead2;
  Switches.ReadingMode2 = u.ReadingMode2;
  Switches.ReadingRing2 = u.ReadingRing2;
  Switches.SongMusic = StudyState().SongMusic2;
  Switches.AutoSpeed = StudyState().AutoSpeed2;
  Switches.RoleLeadIn = u.RecLead6;
  Switches.ReadingMode6 = u.ReadingMode6;
  Switches.ReadingRing6 = u.ReadingRing6;
  Switches.ReadLeadIn7 = u.RecLead7;
  Switches.SongMusic7 = StudyState().SongMusic7;
  Switches.ReadingMode7 = u.ReadingMode7;
  Switches.ReadingRing7 = u.ReadingRing7;
  Switches.ReadingMode8 = u.ReadingMode8;
}

// Any running timer is stopped first, so asking twice restarts the interval and leaves one timer,
// not two. An id of 0 means off, which is what Timer1Enabled tests.
void TDrill::SetTimer1(bool on) {
  if (timer1_) rtl::Services().StopTimer(timer1_);
  timer1_ = 0;
  if (on) timer1_ = rtl::Services().StartTimer(50, [this] { Tick(OnTimer1); });
}

void TDrill::SetTimer2(bool on) {
  if (timer2_) rtl::Services().StopTimer(timer2_);
  timer2_ = 0;
  if (on) timer2_ = rtl::Services().StartTimer(50, [this] { Tick(OnTimer2); });
}

// OnTimer1 and OnTimer2 are passed by reference and read at each tick, so a hook bound after the
// timer started is still used, and an unset one makes the tick do nothing.
void TDrill::Tick(const std::function<void()>& draw) {
  if (!draw) return;
  if (EnterPane)
    EnterPane(draw);
  else
    draw();
}

// The handler is a member pointer called on this, inside EnterPane when that is set and directly
// otherwise. The id is cleared before a new start, so with on false the timer reads as disabled.
void TDrill::RestartTimer(rtl::TimerId& timer, bool on, int ms, void (TDrill::*tick)()) {
  if (timer) rtl::Services().StopTimer(timer);
  timer = 0;
  if (on) timer = rtl::Services().StartTimer(ms, [this, tick] {
      if (EnterPane)
        EnterPane([this, tick] { (this->*tick)(); });
      else
        (this->*tick)();
    });
}

void TDrill::SetTimer4(bool on) { RestartTimer(timer4_, on, 2000, &TDrill::Timer4Timer); }

void TDrill::SetTimer8(bool on) { RestartTimer(timer8_, on, 50, &TDrill::Timer8Timer); }

void TDrill::Timer8Timer() {
  // Stopping itself first makes the 50 ms timer a one-shot; otherwise the bell and the chart
  // update would be due again at the next interval.
  SetTimer8(false);
  if (Timer8Tag == 1) PlayRingingSound();
  Timer8Tag = 0;
  // Either chart may be unbound, or bound without a Chart yet; those are passed over.
  for (vizu::TWavChartState* chart : {ModelChart, VoiceCharts[2]})
    if (chart && chart->Chart) vizu::UpdateWavChartButtons(*chart);
}

// Reports twice: to the OnUsage hook and to the usage log. A score of -1 stands for no score, and
// the lesson id stays 0 when no lesson is open.
void TDrill::Usage(int32_t panel, int32_t score) {
  if (OnUsage) OnUsage(panel, score);
  const auto& s = StudyState();
  int32_t lessonId = 0;
  if (vizu::LessonIsOpen()) lessonId = vizu::LessonState().BokInfos->GetLesson(s.CurLessonIndex).LessonId;
  vizu::LogUsageAction(vizu::ProgramState().LoginAccount.UserID, vizu::BookListState().OpenBookList.Header.ListId,
                       lessonId, panel, score);
}

// Sentences count from 1 and slots from 0, so sentence 1 is slot 0. Sentence 0 (none chosen yet)
// and sentences past the slots give null, which callers must test for.
vizu::TSentenceEntry* TDrill::Entry() {
  if (CurrentSentence < 1 || CurrentSentence > vizu::kSentenceEntrySlots) return nullptr;
  return &vizu::StudyRecordState().SentenceEntries[static_cast<size_t>(CurrentSentence - 1)];
}

bool TDrill::AppMessage(uintptr_t window, uint32_t message, uintptr_t, intptr_t lParam) {
  // The device threads hand their notifications over: the drill touches timers and labels.
  ONLY_MAIN_THREAD();
  // A hand-over reaches the pane from its host with its text (HandOverLink); a
  // posted one carries only a length into a shared file and is not taken.
  if (message == kMsgLinkHandOver) return false;
  // An unset window is 0, so a message that carries window 0 would otherwise match a player or
  // recorder not bound yet.
  const bool fromPlayer = window != 0 && window == PlayerWindow;
  const bool fromRecorder = window != 0 && window == RecorderWindow;
  switch (vizu::GateHubMessage(message, fromPlayer, fromRecorder, Step())) {
    case vizu::THubGate::Ignore:
      return false;
    case vizu::THubGate::TakeEndedWhileStopped:
      // The end of a take can be reported more than once, and the claim on RecState lets one
      // report through. Whoever fails to claim it must not raise RecordingCount again; the message
      // still counts as taken.
      if (Voice.RecState && !vizu::ClaimTakeEnd(*Voice.RecState)) return true;
      ++vizu::UserSettings().RecordingCount;
      CaptureMode = 0;
      return true;
    case vizu::THubGate::Handle:
      break;
  }
  switch (message) {
    case kMsgPlayDone:
    case kMsgPlayDoneRecorder:
      PlayDone();
      break;
    case kMsgRecordStarted:
      RecordStarted();
      break;
    case kMsgRecordEnded:
      RecordEnded();
      break;
    case kMsgStillWaiting:
      if (Panel() == 2) Labels.MemoHint_2 += ". ";
      break;
    // Audio blocks go to the charts and return here, skipping the OnLabels call that the other
    // handled messages end with.
    case kMsgBlockPlayed:
    case kMsgBlockCaptured:
      FeedCharts(message, lParam);
      return true;
    default:
      break;
  }
  Call(OnLabels);
  return true;
}

// Called when any play has ended, be it the model, a silent turn or the learner's take; the
// notification doesn't say which, so the panel and its step have to tell.
void TDrill::PlayDone() {
  Usage(Panel(), -1);
  switch (Panel()) {
    case 0:
      // The trial panel runs in a circle: this arms a take in segment 5, RecordEnded plays segment
      // 5 back, and the end of that play comes here again.
      Labels.Door_LabelPrompt = rtl::Gbk("结果如何？现在您可以再试一试！");
      if (Voice.StartRecordSegment) Voice.StartRecordSegment(5, 1000);
      SetTimer8(true);
      break;
    case 1:
      PlayDonePanel1();
      break;
    case 2:
      PlayDonePanel2();
      SetTimer8(true);
      break;
    case 3:
    case 4:
    case 5:
      UpdateStudyTime();
      SetTimer8(true);
      // Step 0 marks a question still waiting for its answer, so the sentence ending there changes
      // nothing; in another step the pause to the next question begins.
      if (Step() != 0) SetTimer4(true);
      break;
    case 6:
      PlayDonePanel6();
      break;
    case 9:
      if (Step() == 0) SetTimer8(true);
      break;
    default:
      PlayDoneWholeText();
      break;
  }
}

// In reading mode each item alternates between sound and silence. With ReadingCount1 at 2, the
// first play ends with count 1 (1/2 = 0, silent turn), then 2 (1, sound), 3 (1, silent turn) and 4
// (2, no longer below 2), so the item is heard twice and read twice before the run moves on.
void TDrill::PlayDonePanel1() {
  UpdateStudyTime();
  if (Switches.ReadingMode1 && ItemStart > 0 && !Stopped) {
    const int32_t count = ++RepeatCounter;
    if (count / 2 < Switches.ReadingCount1) {
      PlayPos = ItemStart;
      if (count % 2 == 1) {
        if (Switches.ReadingRing1) Call(Voice.RingBell);
        // The silent play starts kSilentLeadBytes before the item, so the learner's turn is that
        // much longer than the item itself.
        if (Voice.PlayWavRangeSilent) Voice.PlayWavRangeSilent(ItemStart - kSilentLeadBytes, ItemEnd);
      } else if (Voice.PlayBookRange) {
        Voice.PlayBookRange(ItemStart, ItemEnd);
      }
      return;
    }
    RepeatCounter = 0;
    // The rest of the range is played in one piece from the item's end. ItemStart at -1 says that
    // no item is current, and the reading block above is skipped for as long as that holds.
    if (ItemEnd < RangeEnd) {
      PlayPos = ItemEnd;
      ItemStart = -1;
      if (Voice.PlayBookRange) Voice.PlayBookRange(ItemEnd, RangeEnd);
      return;
    }
  }
  if (vizu::LessonIsOpen()) {
    const auto& lesson = vizu::LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex);
    // A run that reached the end of the lesson's audio is set back to its beginning, so a later
    // Play doesn't start at the end.
    if (ItemEnd == lesson.AudioStart + lesson.AudioLength) {
      PlayPos = ItemEnd = lesson.AudioStart;
      Labels.Vek_Stop_1 = Switches.LoopPlay != 0;
    }
  }
  ItemStart = -1;
  if (!Switches.LoopPlay || Stopped) {
    Usage(1, -1);
    SetTimer1(false);
    Running = 0;
    Labels.Vek_Play_1 = true;
    RefreshPanel(1);
    RepaintPanel(1);
    return;
  }
  PlayPos = ItemEnd = RangeStart;
  if (Voice.PlayBookRange) Voice.PlayBookRange(RangeStart, RangeEnd);
}

// The steps chain as follows: 0 the model has played, 1 the learner's turn, 2 or 6 the learner's
// take has played, 3 the model has played again for comparison. Steps 5, 7 and 8 serve the longer
// run on segment 1: the model, the take, then the take played back.
void TDrill::PlayDonePanel2() {
  UpdateStudyTime();
  switch (Step()) {
    case 0:
      SetTimer2(false);
      // Has to come before the take is armed: the model's curve is complete only now, and the
      // length of the take is derived from it.
      FitFollowChartsToModel();
      RefreshPanel(2);
      if (Switches.ReadingMode2) {
        if (Switches.ReadingRing2) Call(Voice.RingBell);
        if (Voice.PlayWavRangeSilent) Voice.PlayWavRangeSilent(ItemStart - kSilentLeadBytes, ItemEnd);
        SetTimer2(true);
      } else {
        Labels.MemoHint_2 = rtl::Gbk("等待您的录音");
        // CaptureMode is 1 while a take is armed and awaits the voice, 2 from RecordStarted on and
        // 0 once the take has ended.
        CaptureMode = 1;
        if (Voice.StartRecordSegment) Voice.StartRecordSegment(CurrentSegment, RecordLength());
      }
      SetStep(1);
      break;
    case 1:
      // In reading mode the silent turn has ended and the model plays again, so steps 0 and 1
      // alternate until something stops them. When recording, a play that ends here is the lead-in
      // or the music under the take, and the recorder's own notification moves the step on.
      if (!Switches.ReadingMode2) break;
      SetTimer2(false);
      RefreshPanel(2);
      if (Voice.PlayBookRange) Voice.PlayBookRange(ItemStart, ItemEnd);
      SetTimer2(true);
      SetStep(0);
      break;
    case 2:
    case 6:
      // With auto speed the same sentence comes back one position faster after each take. Starting
      // from the -6 that Timer4Timer sets, takes at -6 to 5 each raise the speed, and the one at 6
      // falls through to the comparison with the model.
      if (Step() == 2 && Switches.AutoSpeed && SpeedBars[0] < 6) {
        SetSpeed(SpeedBars[0] + 1);
        CaptureMode = 0;
        ResetFollowCharts();
        if (Voice.PlayBookRange) Voice.PlayBookRange(ItemStart, ItemEnd);
        SetTimer2(true);
        Labels.MemoHint_2 = rtl::Gbk("正在播放原声");
        SetStep(0);
        break;
      }
      Labels.MemoHint_2 = rtl::Gbk("正在播放原声");
      // The model heard again only moves its cursor: its curve keeps the length the
      // next take is armed with.
      StartChartCursor(ModelChart, 0);
      if (Voice.PlayBookRange) Voice.PlayBookRange(ItemStart, ItemEnd);
      SetStep(3);
      break;
    case 3:
      SetTimer2(false);
      Labels.Vek_Compare_2 = true;
      RefreshPanel(2);
      // Two things are now pending, the two-second timer and an armed take. If the learner speaks
      // first, RecordStarted cancels the timer and the sentence is recorded again; if the timer
      // fires first, Timer4Timer goes on to the next sentence.
      if (Switches.AutoFollow) {
        SetTimer4(true);
        CaptureMode = 1;
        Labels.MemoHint_2 = rtl::Gbk("您可以重录本句声音");
        if (Voice.StartRecordSegment) Voice.StartRecordSegment(CurrentSegment, RecordLength());
        SetStep(1);
      } else {
        Labels.MemoHint_2.clear();
      }
      break;
    case 5:
      SetTimer2(false);
      Labels.MemoHint_2 = rtl::Gbk("等待您的录音");
      CaptureMode = 1;
      ReplaySegment = 1;
      if (Voice.StartRecordSegment) Voice.StartRecordSegment(1, RecordLength());
      SetStep(7);
      break;
    case 8:
      Labels.MemoHint_2 = rtl::Gbk("正在播放原声");
      CaptureMode = 0;
      if (Voice.PlayBookRange) Voice.PlayBookRange(RangeStart, RangeEnd);
      SetStep(kStopped);
      break;
    default:
      break;
  }
}

void TDrill::TakeHeldElsewhere(const std::string& text) {
  if (!Voice.TakeHeldElsewhere || !Voice.TakeHeldElsewhere()) return;
  // Each panel's Stop, as the learner's click runs it, for what the panel puts away.
  using TStop = void (TDrill::*)();
  // Indexed by panel number. Panel 0 has no Stop and holds null, and the range test below gives
  // null for panels past 8 as well.
  static constexpr std::array<TStop, 9> kStops{nullptr,
                                               &TDrill::ImgStop_1Click,
                                               &TDrill::ImgStop_2Click,
                                               &TDrill::ImgStop_3Click,
                                               &TDrill::ImgStop_4Click,
                                               &TDrill::ImgStop_5Click,
                                               &TDrill::ImgStop_6Click,
                                               &TDrill::ImgStop_7Click,
                                               &TDrill::ImgStop_8Click};
  // Read once before the Stop runs, so the message and the refresh go to the panel whose take
  // failed even if the mode changes meanwhile.
  const int panel = Panel();
  const TStop stop = panel >= 0 && panel < static_cast<int>(kStops.size()) ? kStops[static_cast<size_t>(panel)] : nullptr;
  // A Stop turns the run off only while it runs; the stopped state holds whatever it did.
  if (stop && Running) (this->*stop)();
  SetTimer4(false);
  SetTimer2(false);
  Running = 0;
  CaptureMode = 0;
  SetStep(kStopped);
  Call(Voice.StopRecordingPlayback);
  Call(Voice.StopAllPlayback);
  switch (panel) {
    case 0:
      Labels.Door_LabelPrompt = text;
      break;
    case 2:
      Labels.MemoHint_2.clear();
      Labels.LblScore_2 = text;
      break;
    case 6:
      Labels.LblScore_6 = text;
      break;
    default:
      vizu::ChiShowMessage(text);
      break;
  }
  RefreshPanel(panel);
  Call(OnLabels);
}

void TDrill::RecordStarted() {
  CaptureMode = 2;
  switch (Panel()) {
    case 0:
      Labels.Door_LabelPrompt = rtl::Gbk("录音已开始......");
      break;
    case 2:
      Labels.MemoHint_2 = rtl::Gbk("录音已开始......");
      // Speaking within the pause after a replay records the same sentence again.
      SetTimer4(false);
      // In step 7 the take runs without lead-in, music, level display or Timer2.
      if (Step() == 7) break;
      ShowWaitingLevel();
      // The lead-in wins when both switches are on: one play range is started, not two over each
      // other.
      if (Switches.LeadIn) {
        if (Voice.PlayBookRange) Voice.PlayBookRange(ItemStart, ItemEnd);
      } else if (Switches.SongMusic) {
        PlayMusicRange();
      }
      SetTimer2(true);
      break;
    case 6:
      SetStep(2);
      if (Switches.RoleLeadIn && Voice.PlayBookRange) Voice.PlayBookRange(ItemStart, ItemEnd);
      break;
    case 7:
      SetStep(3);
      SetTimer7(true);
      if (Switches.ReadLeadIn7) {
        if (Voice.PlayBookRange) Voice.PlayBookRange(ItemStart, ItemEnd);
      } else if (Switches.SongMusic7) {
        PlayMusicRange();
      }
      break;
    case 12:
      if (OnRecordPanel) OnRecordPanel(kMsgRecordStarted);
      break;
    default:
      break;
  }
}

// Finds the stretch of the second track that goes with the current item and plays it. Without an
// open lesson, a second track or a matching range nothing sounds, and the take simply goes on
// without music.
void TDrill::PlayMusicRange() {
  if (!vizu::LessonIsOpen()) return;
  const auto& lesson = vizu::LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex);
  const std::optional<vizu::TAudioSpan> music = vizu::SecondTrack(lesson);
  if (!music) return;
  // None without lesson audio: the music cannot be matched to the sentence.
  const std::optional<vizu::TAudioRange> range = vizu::MusicCueRange(ItemStart, ItemEnd, vizu::LessonAudio(lesson), *music);
  if (range && Voice.PlayBookRange) Voice.PlayBookRange(range->Start, range->End);
}

void TDrill::FitFollowChartsToModel() {
  // The model's whole curve is in view, and the take to come gets as long an axis.
  if (!ModelChart || !ModelChart->Chart) return;
  const double last = vizu::GetWavChartLastTime(*ModelChart);
  vizu::SetWavChartRange(*ModelChart, 0, last);
  VoiceChartSeconds = last;
  if (VoiceCharts[2]) vizu::ClearWavChart(*VoiceCharts[2], last);
}

void TDrill::RecordEnded() {
  // A second report of the same end stops here, before the count is raised or the recording played
  // twice.
  if (Voice.RecState && !vizu::ClaimTakeEnd(*Voice.RecState)) return;
  ++vizu::UserSettings().RecordingCount;
  CaptureMode = 0;
  switch (Panel()) {
    case 0:
      Labels.Door_LabelPrompt = rtl::Gbk("录音已结束，现在正在播放您的录音......");
      if (Voice.PlayRecording) Voice.PlayRecording(5);
      break;
    case 2:
      // In steps 0 and 5 the model is playing and no take is awaited, so an end that arrives then
      // is counted above but neither played nor scored.
      if (Step() != 0 && Step() != 5) RecordEndedPanel2();
      break;
    case 6:
      RecordEndedPanel6();
      break;
    default:
      RecordEndedWholeText();
      break;
  }
}

void TDrill::RecordEndedPanel2() {
  UpdateStudyTime();
  Call(Voice.StopRecordingPlayback);
  Labels.MemoHint_2 = rtl::Gbk("正在播用户录音");
  SetTimer2(false);
  RepaintPanel(2);
  // The run on segment 1 is only played back, without score, points or average; step 8 then lets
  // the end of that play start the model's whole range.
  if (Step() == 7) {
    SetStep(8);
    if (Voice.PlayRecording) Voice.PlayRecording(ReplaySegment);
    return;
  }
  StartChartCursor(VoiceCharts[2], 0);
  SetStep(2);
  SetTimer2(true);
  // With the lead-in the model sounds during the take, so its score isn't kept as a best one; the
  // attempt itself is still counted.
  const int32_t score = ScoreTake(kFollowCounter, !Switches.LeadIn);
  if (Voice.PlayRecording) Voice.PlayRecording(CurrentSegment);
  // The take's chart starts where the comparison aligned it with the model, as wide
  // as it was.
  if (vizu::TWavChartState* voice = VoiceCharts[2]; voice && voice->Chart) {
    // Turns bytes into seconds and moves the axis without changing its width: an offset of 11025
    // gives 0.5, so a chart that showed 0 to 4 then shows 0.5 to 4.5. An offset of 0 starts the
    // axis at 0.
    const double from = LastOffset / 22050.0;
    vizu::SetWavChartRange(*voice, from, from + (voice->Chart->BottomMax - voice->Chart->BottomMin));
  }
  if (score < 0) {
    // A take that could not be scored earns nothing and books nothing.
    Usage(2, -1);
    ShowFollowScore(score);
    return;
  }
  // One point for a scored take, one more for a score above 70 without lead-in, one more with the
  // English text hidden. A score of 85 with no lead-in and hidden text earns 3; a score of exactly
  // 70 in the same setting earns 2.
  int32_t points = 1;
  if (score > 70 && !Switches.LeadIn) ++points;
  if (!Switches.ShowEnglish) ++points;
  AddStudyPoints(points);
  Usage(2, score);
  UpdateAverageScore();
  ShowFollowScore(score);
}

// Without a scoring callback the result is -3, handled like any other failed scoring: a negative
// score returns before the entry is touched, so it adds no attempt. When keepBest is false, 0 is
// passed in place of the score.
int32_t TDrill::ScoreTake(int modeCounter, bool keepBest) {
  LastScore = Voice.ScoreSegmentLocally ? Voice.ScoreSegmentLocally(CurrentSegment, ItemStart, ItemEnd) : -3;
  if (LastScore < 0) return LastScore;
  if (vizu::TSentenceEntry* e = Entry()) {
    vizu::TSentenceEntry copy = *e;
    vizu::CountSentenceAttempt(copy, modeCounter, keepBest ? LastScore : 0);
    *e = copy;
  }
  return LastScore;
}

// The best score is read from the sentence's entry, so this has to run after ScoreTake for the
// latest take to be reflected. Callers pass -1 for a sentence just begun, which shows a dash
// beside any earlier best.
void TDrill::ShowFollowScore(int32_t score) {
  std::string best = "-";
  if (const vizu::TSentenceEntry* e = Entry(); e && e->Score > 0) best = std::to_string(e->Score);
  Labels.LblScore_2 =
      std::string(rtl::Gbk("本句录音得分：")) + (score < 0 ? std::string("-") : std::to_string(score)) + rtl::Gbk("  最高得分：") + best;
}

void TDrill::Timer4Timer() {
  // Turned off before the work, not after it, so a new pause begun by the code called below isn't
  // cancelled.
  SetTimer4(false);
  switch (Panel()) {
    case 3:
    case 4:
      NextDrillQuestion();
      return;
    case 5:
      StartDrillSentence();
      Ordering.PaintBox_Right_5 = false;
      Ordering.LblHint_5 = rtl::Gbk("请按句子的正确顺序排列下面的单词(用鼠标把各单词拖到正确位置)。");
      Ordering.PbDisplay_5 = true;
      Refresh();
      return;
    case 2:
      break;
    default:
      return;
  }
  Call(Voice.StopRecordingPlayback);
  // A new sentence starts at the slowest position again; the climb back to 6 is made in
  // PlayDonePanel2.
  if (Switches.AutoSpeed) SetSpeed(-6);
  const int32_t next = ChooseFollowSentence(true);
  // When no sentence qualifies the choice may be 0 or lie past the count, so both tests are needed
  // before the cursor moves.
  if (next < 1 || !FollowSentenceValid(next)) return;
  FollowCursor = next;
  StartFollowSentence(next);
  if (MoveFollowSlider) MoveFollowSlider(0, next);
  Labels.MemoHint_2 = rtl::Gbk("正在播放原声");
  SetTimer2(true);
  ShowFollowScore(-1);
  RepaintPanel(2);
}

void TDrill::AddStudyPoints(int32_t points) {
  if (!vizu::LessonIsOpen()) return;
  auto& lesson = vizu::LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex);
  auto& block = vizu::LessonState().BokInfos->GetStudyBlock(StudyState().CurLessonIndex);
  vizu::AddProgressPoints(block, points, lesson.SentenceCount);
  Labels.LblScore_CurBok = vizu::ProgressText(block);
  Call(OnLabels);
}

// The lesson may have more sentences than there are entry slots, so the span is cut to the smaller
// number; sentences past the slots don't enter the average.
void TDrill::UpdateAverageScore() {
  if (!vizu::LessonIsOpen()) return;
  auto& lesson = vizu::LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex);
  auto& block = vizu::LessonState().BokInfos->GetStudyBlock(StudyState().CurLessonIndex);
  const size_t n = std::min<size_t>(lesson.SentenceCount, vizu::kSentenceEntrySlots);
  vizu::ComputeAverageRecordScore(block, std::span(vizu::StudyRecordState().SentenceEntries.data(), n));
  Labels.LblScore_Record = rtl::Gbk("录音平均得分：") + std::to_string(block.AverageScore);
  Call(OnLabels);
}

void TDrill::UpdateStudyTime() { vizu::AccumulateStudyTime(); }

void TDrill::TakeStopped(bool recorded) {
  // An idle drill has no take to count. The fields cleared below also make a second call return
  // here, so one take isn't counted twice.
  if (!Running && CaptureMode == 0) return;
  if (recorded) ++vizu::UserSettings().RecordingCount;
  Running = 0;
  Stopped = 1;
  CaptureMode = 0;
  SetStep(kStopped);
  SetTimer1(false);
  SetTimer2(false);
  SetTimer3(false);
  SetTimer4(false);
  SetTimer7(false);
  Labels.Door_LabelPrompt.clear();
  Labels.MemoHint_2.clear();
  Call(OnLabels);
}

// The state is set to stopped before the playbacks are ended, so a notification that follows from
// ending them meets kStopped and can't start the next step.
void TDrill::LeaveDrillPanel() {
  Running = 0;
  Stopped = 1;
  CaptureMode = 0;
  SetStep(kStopped);
  Call(Voice.StopAllPlayback);
  Call(Voice.StopRecordingPlayback);
  // Each panel opens again with the texts the learner left it with.
  const int panel = Panel();
  if (panel >= 1 && panel <= 8 && vizu::LessonIsOpen()) {
    auto& saved = vizu::UserSettings().SavedLayersByMode;
    saved[vizu::SavedEnglishLayerAt(panel)] = Switches.ShowEnglish;
    // Saved only when the lesson has Chinese text; otherwise the choice the learner made on
    // another lesson would be overwritten by one that had no effect here.
    if (LessonHasChinese()) saved[vizu::SavedChineseLayerAt(panel)] = Switches.ShowChinese;
  }
  if (vizu::LessonIsOpen()) vizu::SaveStudyRecord();
  SetTimer1(false);
  SetTimer2(false);
  SetTimer3(false);
  SetTimer4(false);
  SetTimer7(false);
  Call(OnLeavePanel);
}

}  // namespace bookpane
