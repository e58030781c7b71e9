// The message hub: the voice engine's messages turned into each mode's play and
// record cycle.
//
// The player and the recorder call the hub from their devices' threads for every
// played or captured block and for the start of a take. There the hub only checks
// the sender, hands the block to the classroom mix and copies it (with the
// recorder's pre-roll) into a slot made with the hub; everything else runs on
// the main thread, in the order the device sent it. The main thread empties the
// slots before it handles any other engine message, so a take's later messages
// (posted from the same thread) never overtake its blocks.
#include <QLabel>
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/Wave.h"
#include "book/ExercisePage.h"
#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/HomeworkSheet.h"
#include "book/LessonData.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "book/OperationPanel.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "book/StudyRecord.h"
#include "book/StudySteps.h"
#include "book/TextLayout.h"
#include "book/WavChart.h"
#include "foundation/AppGlobals.h"
#include "foundation/SystemMsg.h"
#include "foundation/UiText.h"
#include "foundation/VekButton.h"
#include "mainwindow/Classroom.h"
#include "mainwindow/LessonText.h"
#include "mainwindow/MessageHub.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/PageLesson.h"
#include "mainwindow/HomeworkPanel.h"
#include "mainwindow/WholeTextModes.h"
#include "mainwindow/ReadingModes.h"
#include "mainwindow/StudyPage.h"
#include "study/StudyRules.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/ThreadCheck.h"
#include "transport/AudioSettings.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"
#include "voice/VizuVoiceControl.h"
#include "voice/VoiceMessages.h"

namespace vizu {

// One device message as the main thread takes it, with a copy of its block.
struct TMessageHub::THubBlock {
  uint32_t Message = 0;
  bool FromRecorder = false;
  uint32_t SampleCount = 0;
  std::array<int16_t, kHubBlockBytes / 2> Samples{};
  bool HasPreRoll = false;
  std::array<int16_t, TAdvancedwavRec::kPreRollSamples> PreRoll{};
};

// The device half's storage, made with the hub, so that a device's thread never
// allocates: a ring of block slots, filled by the devices' threads in the order they
// claim them and emptied by the main thread in the same order.
class TMessageHub::THubFeed {
 public:
  explicit THubFeed(std::function<void()> drain) : wake_(std::move(drain)) {}

  // Device thread: a free slot, or nullptr when there is none. The last slots are kept
  // for a take's start, which the play and record cycle cannot do without; a block
  // only feeds a chart.
  THubBlock* Claim(uint32_t message) {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t kept = message == MM_REC_START ? 0 : kSlotsForTakeStarts;
    if (used_ + kept >= kHubSlots) {
      ++dropped_;
      return nullptr;
    }
    const size_t slot = (head_ + used_++) % kHubSlots;
    ready_[slot] = false;
    return &blocks_[slot];
  }
  // Device thread: the claimed slot is filled; the main thread takes it in its turn.
  void Publish(const THubBlock* block) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ready_[static_cast<size_t>(block - blocks_.get())] = true;
    }
    wake_.Post();
  }
  // Main thread: the oldest slot once it is filled; Pop frees it.
  const THubBlock* Front() {
    std::lock_guard<std::mutex> lock(mutex_);
    return used_ > 0 && ready_[head_] ? &blocks_[head_] : nullptr;
  }
  void Pop() {
    std::lock_guard<std::mutex> lock(mutex_);
    ready_[head_] = false;
    head_ = (head_ + 1) % kHubSlots;
    --used_;
  }
  size_t TakeDropped() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(dropped_, 0);
  }
  bool Draining = false;  // main thread: a handler's own message loop does not drain again

 private:
  static constexpr size_t kSlotsForTakeStarts = 4;

  std::mutex mutex_;
  std::unique_ptr<THubBlock[]> blocks_ = std::make_unique<THubBlock[]>(kHubSlots);
  std::array<bool, kHubSlots> ready_{};
  size_t head_ = 0, used_ = 0, dropped_ = 0;
  rtl::TWakeCall wake_;
};

namespace {

// How far before a sentence a silent turn starts, so the learner hears the ring first.
constexpr int32_t kSilentLead = 20000;

TWavChartState& ModelChart() { return PageViewState().WavCharts[0]; }
TWavChartState& LearnerChart() { return PageViewState().WavCharts[1]; }

double InitialAxis() { return LearnerChart().InitialAxisMax; }

uint8_t RateStep(int32_t factor) { return static_cast<uint8_t>(std::clamp(factor, 0, 255)); }

const TLessonRecord* OpenLesson() {
  if (!LessonIsOpen()) return nullptr;
  return &LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex);
}

int32_t OpenLessonId() {
  const TLessonRecord* lesson = OpenLesson();
  return lesson ? lesson->LessonId : 0;
}

int32_t OpenListId() { return BookListState().OpenBookList.Header.ListId; }

// The study entry of the current sentence; nullptr outside the lesson's entries.
TSentenceEntry* CurrentEntry() {
  const int32_t n = StudyState().CurStudyEntry;
  auto& entries = StudyRecordState().SentenceEntries;
  return n >= 1 && n <= static_cast<int32_t>(entries.size()) ? &entries[static_cast<size_t>(n - 1)] : nullptr;
}

// The current sentence's take goes to its slot of the given kind, given now when it has none.
void GiveCurrentTakeSegment(TTakeSlot slot) {
  if (TSentenceEntry* entry = CurrentEntry()) StudyState().CurRecordSlot = TakeSegment(*entry, slot);
}

void SetText(QLabel* label, const char* utf8) {
  if (label) label->setText(QString::fromUtf8(utf8));
}

void Repaint(QWidget* widget) {
  if (widget) widget->update();
}

void Enable(QWidget* widget, bool on) {
  if (widget) widget->setEnabled(on);
}

void Light(TVekButton* button) {
  if (button) button->SetActiveLight(true);
}

void Ring(rtl::TTimer& timer) {
  timer.Tag = 1;
  timer.SetEnabled(true);
}

}  // namespace

TMessageHub::TMessageHub(IStudyPage& page, IHubWindow& window, const THubParts& parts)
    : page_(page), window_(window), parts_(parts), hubFeed_(std::make_shared<THubFeed>([this] { HubDrain(); })) {}

TMessageHub::~TMessageHub() = default;

// ---------------------------------------------------------------------------
// Arrival and the device half
// ---------------------------------------------------------------------------

void TMessageHub::AppMessage(rtl::TMsg& Msg, bool&) {
  // The handles are asked for at each message: the engine may have been rebuilt.
  const bool fromPlayer = Form3 && Form3->Player && Msg.hwnd == Form3->Player->Handle();
  const bool fromRecorder = Form3 && Form3->Recorder && Msg.hwnd == Form3->Recorder->Handle();
  switch (Msg.message) {
    case MM_WOM_DONE:
    case MM_WIM_DATA:
    case MM_REC_START:
    case MM_REC_WAIT:
      // Only the sender counts here; the stopped state is looked at when the main
      // thread takes the message, in its order.
      if (GateHubMessage(Msg.message, fromPlayer, fromRecorder, 0) == THubGate::Ignore) return;
      HubDeviceHalf(Msg, fromRecorder);
      return;
    case MM_PLAY_DONE:
    case MM_PLAY_DONE_ALT:
    case MM_REC_DONE:
    case MM_REC_SILENCE:
    case MM_REC_HELD_ELSEWHERE:
      break;
    default:
      // A second start reaches the window only through this user's hand-over
      // socket (HandleLinkHandover), never as a message any window may send.
      return;
  }

  ONLY_MAIN_THREAD();
  // What the devices sent before this message is handled first, as it was sent.
  HubDrain();
  const THubGate gate = GateHubMessage(Msg.message, fromPlayer, fromRecorder, GetPlayState());
  if (gate == THubGate::Ignore) return;
  switch (Msg.message) {
    case MM_PLAY_DONE:
    case MM_PLAY_DONE_ALT:
      HubPlayDone();
      break;
    case MM_REC_DONE:
      HubRecordDone();
      break;
    case MM_REC_SILENCE:
      HubRecordSilence();
      break;
    case MM_REC_HELD_ELSEWHERE:
      HubTakeHeldElsewhere();
      break;
    default:
      break;
  }
}

void TMessageHub::HubDeviceHalf(const rtl::TMsg& Msg, bool fromRecorder) {
  ONLY_DEVICE_THREAD();
  // Nothing here allocates or reads the main thread's state: the device waits for it.
  const int16_t* samples = nullptr;
  uint32_t count = 0;
  if (Msg.message == MM_WOM_DONE || Msg.message == MM_WIM_DATA) {
    // The header and its data are the device's and are reused once this returns.
    const auto* header = reinterpret_cast<const audio::TWaveHdr*>(Msg.lParam);
    if (header && header->lpData) {
      samples = reinterpret_cast<const int16_t*>(header->lpData);
      count = std::min(Msg.message == MM_WIM_DATA ? header->dwBytesRecorded : header->dwBufferLength,
                       kHubBlockBytes) / 2;
    }
    // The classroom hears the lesson as played (at the position scale its range
    // started with), the learner's take played back (-1) and the microphone (0).
    const int kind = Msg.message == MM_WIM_DATA ? 0
                     : fromRecorder             ? -1
                     : Form3 && Form3->Player   ? Form3->Player->PositionScale.load()
                                                : 0;
    if (samples) ClassroomFrame().MixLessonAudio(samples, static_cast<int>(count), kind);
  }
  THubBlock* block = hubFeed_->Claim(Msg.message);
  if (!block) return;
  block->Message = Msg.message;
  block->FromRecorder = fromRecorder;
  block->SampleCount = count;
  if (count > 0) std::copy_n(samples, count, block->Samples.begin());
  block->HasPreRoll = (Msg.message == MM_WIM_DATA || Msg.message == MM_REC_START) && Form3 && Form3->Recorder;
  if (block->HasPreRoll) block->PreRoll = Form3->Recorder->CopyPreRoll();
  hubFeed_->Publish(block);
}

void TMessageHub::HubDrain() {
  ONLY_MAIN_THREAD();
  THubFeed& feed = *hubFeed_;
  if (feed.Draining) return;
  feed.Draining = true;
  struct TDone {
    THubFeed& Feed;
    ~TDone() { Feed.Draining = false; }
  } done{feed};
  while (const THubBlock* block = feed.Front()) {
    HubBlock(*block);
    feed.Pop();
  }
  if (const size_t dropped = feed.TakeDropped())
    rtl::Log("the main thread was busy: " + std::to_string(dropped) + " sound blocks missed the charts");
}

void TMessageHub::HubBlock(const THubBlock& block) {
  ONLY_MAIN_THREAD();
  if (GateHubMessage(block.Message, !block.FromRecorder, block.FromRecorder, GetPlayState()) != THubGate::Handle)
    return;
  switch (block.Message) {
    case MM_WOM_DONE:
      HubPlayedBlock(block);
      break;
    case MM_WIM_DATA:
      HubCapturedBlock(block);
      break;
    case MM_REC_START:
      HubRecordStart(block);
      break;
    case MM_REC_WAIT:
      // A growing row of dots while the recorder waits for the learner's voice.
      if (StudyState().StudyMode == 2 && parts_.Reading.MemoHint_2) parts_.Reading.MemoHint_2->setText(parts_.Reading.MemoHint_2->text() + QStringLiteral(". "));
      break;
    default:
      break;
  }
}

void TMessageHub::HubPlayedBlock(const THubBlock& block) {
  const TStudyState& s = StudyState();
  const TChartFeed feed = PlayedBlockChart(s.StudyMode, s.PlayState, block.FromRecorder,
                                           window_.RecordPanelShown(), UserSettings().ReadingMode7);
  if (feed == TChartFeed::None || block.SampleCount == 0) return;
  TWavChartState& chart = feed == TChartFeed::ModelAtPlayerRate ? ModelChart() : LearnerChart();
  const int32_t rate =
      feed == TChartFeed::LearnerAtRecorderRate ? AudioSettings().RecorderRateFactor : AudioSettings().PlayerRateFactor;
  AddWavChartSamples(chart, block.Samples.data(), static_cast<int32_t>(block.SampleCount), RateStep(rate));
}

void TMessageHub::HubCapturedBlock(const THubBlock& block) {
  const TStudyState& s = StudyState();
  const uint8_t step = RateStep(AudioSettings().RecorderRateFactor);
  switch (CapturedBlockFeed(s.StudyMode, s.PlayState, s.LearnerWaveFeed)) {
    case TCaptureFeed::None:
      return;
    case TCaptureFeed::ClearPreRollAndBlock:
      // Armed, no voice yet: the chart shows only the latest pre-roll.
      ClearWavChart(LearnerChart(), InitialAxis());
      AddWavChartSamples(LearnerChart(), block.PreRoll.data(), static_cast<int32_t>(block.PreRoll.size()), step);
      [[fallthrough]];
    case TCaptureFeed::Block:
      if (block.SampleCount > 0)
        AddWavChartSamples(LearnerChart(), block.Samples.data(), static_cast<int32_t>(block.SampleCount), step);
      return;
  }
}

// ---------------------------------------------------------------------------
// A take started
// ---------------------------------------------------------------------------

void TMessageHub::HubRecordStart(const THubBlock& block) {
  TStudyState& s = StudyState();
  const TUserSettings& us = UserSettings();
  s.LearnerWaveFeed = 2;
  switch (s.StudyMode) {
    case 0:
      window_.LabelPrompt(rtl::Gbk("录音已开始......"));
      break;
    case 2:
      SetText(parts_.Reading.MemoHint_2, "录音已开始......");
      page_.NextStepTimer().SetEnabled(false);
      if (GetPlayState() == 7) break;
      ClearWavChart(LearnerChart(), InitialAxis());
      if (block.HasPreRoll)
        AddWavChartSamples(LearnerChart(), block.PreRoll.data(), static_cast<int32_t>(block.PreRoll.size()),
                           RateStep(AudioSettings().RecorderRateFactor));
      if (us.RecLead2) PlayWavRange(s.CurSentencePos, s.NextBoundaryPos);
      else if (s.SongMusic2) PlayMusicCue();
      parts_.Reading.Timer2.SetEnabled(true);
      break;
    case 6:
      SetPlayState(2);
      if (us.RecLead6) PlayWavRange(s.CurSentencePos, s.NextBoundaryPos);
      break;
    case 8:
      if (GetPlayState() == 7) parts_.WholeText.NoteReciteTakeStart();
      break;
    case 7:
      SetPlayState(3);
      parts_.WholeText.Timer7.SetEnabled(true);
      if (us.RecLead7) PlayWavRange(s.CurSentencePos, s.NextBoundaryPos);
      else if (s.SongMusic7) PlayMusicCue();
      break;
    case 12:
      SetText(parts_.PageLesson.Label_Record, "录音已经开始");
      break;
    default:
      break;
  }
}

void TMessageHub::PlayMusicCue() {
  const TLessonRecord* lesson = OpenLesson();
  if (!lesson) return;
  const std::optional<TAudioSpan> second = SecondTrack(*lesson);
  if (!second) return;
  const TStudyState& s = StudyState();
  if (auto range = MusicCueRange(s.CurSentencePos, s.NextBoundaryPos, LessonAudio(*lesson), *second))
    PlayWavRange(range->Start, range->End);
}

// ---------------------------------------------------------------------------
// Played to the end
// ---------------------------------------------------------------------------

void TMessageHub::HubPlayDone() {
  const uint8_t mode = StudyState().StudyMode;
  window_.AddDebugLine("MM_PLAY_DONE " + std::to_string(mode));
  page_.LogStudyAction(-1);
  if (auto& op = OperationPanelState(); op.TimedStep > 0) {
    ++op.TimedStep;
    parts_.PageLesson.ScriptElapsed = 0;
  }
  bool stopped = false;
  switch (mode) {
    case 0:
      // The recording-threshold test: the learner tries again.
      window_.LabelPrompt(rtl::Gbk("结果如何？现在您可以再试一试！"));
      StartRecordSegment(5, 1000);
      parts_.Lesson.Timer8.SetEnabled(true);
      stopped = true;
      break;
    case 1:
      stopped = HubPlayDoneMode1or12(false);
      break;
    case 2:
      stopped = HubPlayDoneMode2();
      break;
    case 3:
    case 4:
    case 5:
      AccumulateStudyTime();
      parts_.Lesson.Timer8.SetEnabled(true);
      if (GetPlayState() != 0) page_.NextStepTimer().SetEnabled(true);
      break;
    case 6:
      stopped = HubPlayDoneMode6();
      break;
    case 7:
      HubPlayDoneMode7();
      break;
    case 8:
      HubPlayDoneMode8();
      break;
    case 9:
      if (GetPlayState() == 0) parts_.Lesson.Timer8.SetEnabled(true);
      break;
    case 12:
      stopped = HubPlayDoneMode1or12(true);
      break;
    case 13:
      stopped = HubPlayDoneMode13();
      break;
    default:
      break;
  }
  if (!stopped) window_.AddDebugLine("MM_PLAY_DONE deal " + std::to_string(mode));
}

// Continuous play (mode 1) and the operation pane (page true); true when it stops.
bool TMessageHub::HubPlayDoneMode1or12(bool page) {
  AccumulateStudyTime();
  if (HubRepeat(page)) return true;
  TStudyState& s = StudyState();
  const bool loop = UserSettings().LoopFlag1 != 0;
  if (page) {
    SetText(parts_.PageLesson.Label_Record, "");
    Light(parts_.PageLesson.VekButton_Record_Start);
    Enable(parts_.PageLesson.VekButton_Record_Start, true);
    Enable(parts_.PageLesson.VekButton_Record_Play, true);
    Enable(parts_.PageLesson.VekButton_Record_Stop, false);
    if (PageRecordCount > 0) {
      ++PageRecordCount;
      PageRecordFrom = 0;
      PageRecordTo = 0;
    }
    Enable(parts_.Homework.Button_Homework_Start, true);
    Enable(parts_.Homework.Button_Homework_Play, true);
    Enable(parts_.Homework.Button_Homework_Stop, false);
    Repaint(parts_.Homework.PaintBox_Homework);
  }
  const TLessonRecord* lesson = OpenLesson();
  if (lesson && lesson->AudioStart + lesson->AudioLength == s.NextBoundaryPos) {
    s.PlayBasePos = lesson->AudioStart;
    s.NextBoundaryPos = lesson->AudioStart;
    s.CurItemIndex = 1;
    if (!loop) {
      Enable(page ? parts_.PageLesson.VekButton_stop_12 : parts_.Reading.Vek_Stop_1, false);
      if (page) window_.ClearItemSelections(0);
    }
  }
  s.CurSentencePos = -1;
  if (loop && !s.PausedByUser) {
    s.PlayBasePos = static_cast<int32_t>(s.PlayRangeStart);
    s.NextBoundaryPos = static_cast<int32_t>(s.PlayRangeStart);
    PlayWavRange(s.PlayRangeStart, s.PlayRangeEnd);
    if (page) window_.RepaintOperationPage();
    return true;
  }
  // The run is over.
  page_.LogStudyAction(-1);
  s.PlayingFlag = false;
  if (page) {
    parts_.PageLesson.Timer14.SetEnabled(false);
    Light(parts_.PageLesson.VekButton_play_12);
    Enable(parts_.PageLesson.VekButton_stop_12, false);
    window_.ClearItemSelections(0);
    window_.UpdateOpButtonsList();
    window_.RepaintOperationPage();
  } else {
    parts_.Reading.Timer1.SetEnabled(false);
    Light(parts_.Reading.Vek_Play_1);
    Repaint(parts_.Reading.PbChinese_1);
    Repaint(parts_.Reading.PbEnglish_1);
  }
  return false;
}

// The chosen sentence's repetition; true when it played the next turn or the rest.
bool TMessageHub::HubRepeat(bool page) {
  TStudyState& s = StudyState();
  const TUserSettings& us = UserSettings();
  TRepeatInput in;
  in.RepeatStart = s.RepeatStart;
  in.RepeatEnd = s.RepeatEnd;
  in.RepeatCount = s.RepeatCount;
  in.RepeatTimes = us.RepeatTimes;
  in.ReadingMode = us.ReadingMode1 != 0;
  in.Paused = s.PausedByUser;
  in.PlayRangeStart = s.PlayRangeStart;
  in.PlayRangeEnd = s.PlayRangeEnd;
  const TRepeatDecision d = DecideRepeat(in);
  if (d.Action == TRepeatAction::NotRepeating) return false;
  s.RepeatCount = d.RepeatCount;
  if (d.Action == TRepeatAction::NextTurn) {
    if (page) vizu::HighlightPageSentence(s.RepeatStart, kHighlightColor);
    RepeatSentenceStep();
    return true;
  }
  if (page) vizu::HighlightPageSentence(s.RepeatStart, 0);
  if (d.Action == TRepeatAction::Finished) return false;
  const int32_t end = s.RepeatEnd;
  MarkCurrentSentence(false);
  s.PlayBasePos = end;
  s.CurSentencePos = -1;
  s.NextBoundaryPos = end;
  s.RepeatStart = 0;
  PlayWavRange(end, s.PlayRangeEnd);
  return true;
}

void TMessageHub::RepeatSentenceStep() {
  TStudyState& s = StudyState();
  const int32_t start = s.RepeatStart, end = s.RepeatEnd;
  s.CurSentencePos = start;
  MarkCurrentSentence(true);
  s.NextBoundaryPos = end;
  const TRepeatPlay turn = RepeatPlay(start, end, s.RepeatCount);
  s.PlayBasePos = turn.BasePos;
  if (turn.Silent) {
    // The learner's turn: a silent run as long as the sentence, after the ring.
    if (UserSettings().ReadingRing1) Ring(parts_.Lesson.Timer8);
    PlayWavRangeSilent(turn.Range.Start, turn.Range.End);
  } else {
    PlayWavRange(turn.Range.Start, turn.Range.End);
  }
}

// Sentence follow-reading; true when it stops.
bool TMessageHub::HubPlayDoneMode2() {
  AccumulateStudyTime();
  window_.AddDebugLine("MM_PLAY_DONE PlayState = " + std::to_string(GetPlayState()));
  TStudyState& s = StudyState();
  const TUserSettings& us = UserSettings();
  TWavChartState& model = ModelChart();
  const double last = GetWavChartLastTime(model);
  // The learner answers on a chart as long as the model sentence.
  auto prepareCharts = [&] {
    SetWavChartRange(model, 0, last);
    ClearWavChart(LearnerChart(), last);
  };
  auto startTake = [&] {
    const int32_t count = GetWavChartSampleCount(model);
    window_.AddDebugLine(std::to_string(count));
    GiveCurrentTakeSegment(TTakeSlot::FollowReading);
    StartRecordSegment(s.CurRecordSlot, count);
  };
  switch (GetPlayState()) {
    case 0:
      // Nothing was charted: nothing to answer.
      if (last == 0) return true;
      parts_.Reading.Timer2.SetEnabled(false);
      Repaint(parts_.Reading.PbSentenDisp_2);
      if (us.ReadingMode2) {
        SetPlayState(1);
        prepareCharts();
        window_.RefreshOperationBar();
        if (us.ReadingRing2) Ring(parts_.Lesson.Timer8);
        PlayWavRangeSilent(s.CurSentencePos - kSilentLead, s.NextBoundaryPos);
        parts_.Reading.Timer2.SetEnabled(true);
      } else {
        SetText(parts_.Reading.MemoHint_2, "等待您的录音");
        SetPlayState(1);
        s.LearnerWaveFeed = 1;
        prepareCharts();
        parts_.Lesson.Timer8.SetEnabled(true);
        window_.RefreshOperationBar();
        startTake();
      }
      break;
    case 1:
      if (!us.ReadingMode2) break;
      parts_.Reading.Timer2.SetEnabled(false);
      Repaint(parts_.Reading.PbSentenDisp_2);
      SetPlayState(0);
      ClearWavChart(model, last);
      window_.RefreshOperationBar();
      PlayWavRange(s.CurSentencePos, s.NextBoundaryPos);
      parts_.Reading.Timer2.SetEnabled(true);
      break;
    case 2:
    case 6:
      SetText(parts_.Reading.MemoHint_2, "");
      Repaint(parts_.Reading.PbSentenDisp_2);
      model.FollowMode = 1;
      model.Cursor = 0;
      window_.ShowScorePanel();
      break;
    case 3:
      parts_.Reading.Timer2.SetEnabled(false);
      Repaint(parts_.Reading.PbSentenDisp_2);
      Enable(parts_.Reading.Vek_Compare_2, true);
      if (us.AutoFollow2) {
        page_.NextStepTimer().SetEnabled(true);
        s.LearnerWaveFeed = 1;
        SetText(parts_.Reading.MemoHint_2, "您可以重录本句声音");
        parts_.Lesson.Timer8.SetEnabled(true);
        SetPlayState(1);
        prepareCharts();
        startTake();
      } else {
        SetText(parts_.Reading.MemoHint_2, "");
      }
      break;
    case 5:
      parts_.Reading.Timer2.SetEnabled(false);
      Repaint(parts_.Reading.PbSentenDisp_2);
      SetText(parts_.Reading.MemoHint_2, "等待您的录音");
      SetPlayState(7);
      s.LearnerWaveFeed = 1;
      parts_.Lesson.Timer8.SetEnabled(true);
      s.ScratchSlot = 1;
      StartRecordSegment(s.ScratchSlot, model.SelEnd - model.SelStart);
      break;
    case 8:
      SetText(parts_.Reading.MemoHint_2, "正在播放原声");
      SetPlayState(10);
      s.LearnerWaveFeed = 0;
      model.FollowMode = 1;
      model.Cursor = model.SelStart;
      PlayWavRange(s.PlayRangeStart, s.PlayRangeEnd);
      break;
    default:
      break;
  }
  parts_.Lesson.Timer8.SetEnabled(true);
  window_.AddDebugLine("MM_PLAY_DONE PlayState deal = " + std::to_string(GetPlayState()));
  return false;
}

// Role play; it always stops here.
bool TMessageHub::HubPlayDoneMode6() {
  AccumulateStudyTime();
  TStudyState& s = StudyState();
  switch (GetPlayState()) {
    case 0:
    case 4:
      parts_.WholeText.Timer3.SetEnabled(false);
      MarkCurrentSentence(false);
      s.PlayingFlag = false;
      window_.RefreshOperationBar();
      break;
    case 1:
      if (!UserSettings().ReadingMode6) break;
      parts_.WholeText.Timer3.SetEnabled(false);
      MarkCurrentSentence(false);
      SetPlayState(0);
      HubRoleContinue();
      break;
    case 5:
      parts_.WholeText.Timer3.SetEnabled(false);
      MarkCurrentSentence(false);
      SetPlayState(4);
      HubRoleContinue();
      break;
    default:
      break;
  }
  return true;
}

// Role play goes on after the current line, or ends at the range's end.
void TMessageHub::HubRoleContinue() {
  TStudyState& s = StudyState();
  s.PlayBasePos = static_cast<int32_t>(s.NextBoundaryPos);
  MarkCurrentSentence(false);
  LocateTextItemAtPosition(s.NextBoundaryPos + 1);
  if (s.CurSentencePos > 0) s.CharTimeUnit = GetCurrentSentenceCharTime();
  ScrollToCurrentSentence();
  if (s.PlayBasePos < s.PlayRangeEnd) {
    PlayWavRange(s.PlayBasePos, s.PlayRangeEnd);
    parts_.WholeText.Timer3.SetEnabled(true);
  } else {
    parts_.WholeText.Timer3.SetEnabled(false);
    MarkCurrentSentence(false);
    s.PlayingFlag = false;
    window_.RefreshOperationBar();
  }
}

void TMessageHub::HubPlayDoneMode7() {
  AccumulateStudyTime();
  TStudyState& s = StudyState();
  const TUserSettings& us = UserSettings();
  switch (GetPlayState()) {
    case 1:
      parts_.WholeText.Timer7.SetEnabled(false);
      SetPlayState(2);
      MarkCurrentSentence(true);
      if (us.ReadingMode7) {
        ClearWavChart(LearnerChart(), InitialAxis());
        if (us.ReadingRing7) Ring(parts_.Lesson.Timer8);
        PlayWavRangeSilent(s.CurSentencePos - kSilentLead, s.NextBoundaryPos);
        parts_.WholeText.Timer7.SetEnabled(true);
      } else {
        s.LearnerWaveFeed = 1;
        // The learner may speak as long as the model sentence as charted.
        const int32_t count = GetWavChartSampleCount(LearnerChart());
        ClearWavChart(LearnerChart(), InitialAxis());
        GiveCurrentTakeSegment(s.StudyMode == 8 ? TTakeSlot::Recitation : TTakeSlot::Reading);
        window_.AddDebugLine("RecordID " + std::to_string(s.CurRecordSlot));
        StartRecordSegment(s.CurRecordSlot, count);
      }
      break;
    case 2:
      parts_.WholeText.Timer7.SetEnabled(false);
      StopAllPlayback();
      MarkCurrentSentence(false);
      SetPlayState(1);
      parts_.WholeText.NextReadingSentence(false);
      break;
    case 4:
      parts_.WholeText.Timer7.SetEnabled(false);
      SetPlayState(5);
      MarkCurrentSentence(true);
      RecordingExists(s.CurRecordSlot);
      ClearWavChart(LearnerChart(), VoiceState().ScoreSegmentDuration);
      window_.AddDebugLine("RecordID " + std::to_string(s.CurRecordSlot));
      PlayRecording(s.CurRecordSlot);
      parts_.WholeText.Timer7.SetEnabled(true);
      break;
    case 5:
      parts_.WholeText.Timer7.SetEnabled(false);
      SetPlayState(4);
      MarkCurrentSentence(false);
      parts_.WholeText.NextReadingSentence(false);
      break;
    case 6:
      parts_.WholeText.Timer7.SetEnabled(false);
      MarkCurrentSentence(false);
      parts_.WholeText.NextReadingSentence(true);
      break;
    default:
      break;
  }
}

void TMessageHub::HubPlayDoneMode8() {
  AccumulateStudyTime();
  TStudyState& s = StudyState();
  switch (GetPlayState()) {
    case 1:
      if (!UserSettings().ReadingMode8) break;
      MarkCurrentSentence(false);
      parts_.Lesson.AddLessonProgress(2);
      page_.LogStudyAction(0);
      parts_.WholeText.NextReadingSentence(false, true);
      break;
    case 2:
      MarkCurrentSentence(true);
      SetPlayState(3);
      RecordingExists(s.CurRecordSlot);
      ClearWavChart(LearnerChart(), VoiceState().ScoreSegmentDuration);
      PlayRecording(s.CurRecordSlot);
      break;
    case 3:
      MarkCurrentSentence(false);
      SetPlayState(2);
      parts_.WholeText.NextReadingSentence(false);
      break;
    case 4:
      MarkCurrentSentence(false);
      parts_.WholeText.NextReadingSentence(true);
      break;
    case 8:
      parts_.WholeText.EndRun(false);
      break;
    default:
      break;
  }
}

// Homework read-aloud: each sentence, then a silent turn, then on; true when it stops.
bool TMessageHub::HubPlayDoneMode13() {
  const THomeworkState& hw = HomeworkState();
  const int32_t q = hw.CurrentHomeworkQuestion;
  if (q < 1 || q > static_cast<int32_t>(hw.HomeworkQuestions.size())) return false;
  const THomeworkQuestion& question = hw.HomeworkQuestions[static_cast<size_t>(q - 1)];
  if (question.ListId == 0 || question.Kind != 16) return false;
  TStudyState& s = StudyState();
  if (s.CurSentencePos > 0 && !s.PausedByUser) {
    s.RepeatCount = s.RepeatCount + 1;
    if (s.RepeatCount / 3 < 1) {
      MarkCurrentSentence(true);
      s.PlayBasePos = s.CurSentencePos - kSilentLead;
      PlayWavRangeSilent(s.CurSentencePos - kSilentLead, s.NextBoundaryPos);
      return true;
    }
    s.RepeatCount = 0;
    if (s.NextBoundaryPos < s.PlayRangeEnd) {
      const int32_t next = s.NextBoundaryPos;
      MarkCurrentSentence(false);
      s.PlayBasePos = next;
      s.CurSentencePos = -1;
      PlayWavRange(next, s.PlayRangeEnd);
      return true;
    }
  }
  Enable(parts_.Homework.Button_Homework_Start, true);
  Enable(parts_.Homework.Button_Homework_Play, true);
  Enable(parts_.Homework.Button_Homework_Stop, false);
  return false;
}

// ---------------------------------------------------------------------------
// A take ended; silence during a take
// ---------------------------------------------------------------------------

void TMessageHub::HubRecordDone() {
  // Once per take: a second notice of the same take finds it claimed.
  if (!Form3 || !Form3->Recorder || !ClaimTakeEnd(Form3->Recorder->RecState)) return;
  TStudyState& s = StudyState();
  TUserSettings& us = UserSettings();
  ++us.RecordingCount;
  s.LearnerWaveFeed = 0;
  if (GetPlayState() == 10) return;
  switch (s.StudyMode) {
    case 0:
      window_.LabelPrompt(rtl::Gbk("录音已结束，现在正在播放您的录音......"));
      PlayRecording(5);
      break;
    case 2: {
      AccumulateStudyTime();
      const uint8_t state = GetPlayState();
      if (state == 0 || state == 5) break;
      StopAllPlayback();
      SetText(parts_.Reading.MemoHint_2, "正在播用户录音");
      parts_.Reading.Timer2.SetEnabled(false);
      Repaint(parts_.Reading.PbSentenDisp_2);
      if (state == 7) {
        SetPlayState(8);
        PlayRecording(s.ScratchSlot);
        break;
      }
      TWavChartState& learner = LearnerChart();
      learner.FollowMode = 1;
      learner.Cursor = 0;
      SetPlayState(2);
      parts_.Reading.Timer2.SetEnabled(true);
      // The score comes later, through the voice form's score event.
      s.LastScore = ScoreSentenceOnline(s.CurRecordSlot, OpenListId(), OpenLessonId(), CurScoreIndex());
      PlayRecording(s.CurRecordSlot);
      if (learner.Chart) SetWavChartRange(learner, 0, learner.Chart->BottomMax - learner.Chart->BottomMin);
      break;
    }
    case 6:
      AccumulateStudyTime();
      parts_.WholeText.Timer3.SetEnabled(false);
      StopAllPlayback();
      s.LastScore = 0;
      if (TSentenceEntry* entry = CurrentEntry()) CountSentenceAttempt(*entry, 6, s.LastScore);
      parts_.Lesson.AddLessonProgress(2);
      page_.LogStudyAction(s.LastScore);
      SetPlayState(0);
      HubRoleContinue();
      break;
    case 7:
      AccumulateStudyTime();
      parts_.WholeText.Timer7.SetEnabled(false);
      StopAllPlayback();
      MarkCurrentSentence(false);
      s.LastScore = 0;
      if (TSentenceEntry* entry = CurrentEntry()) CountSentenceAttempt(*entry, 7, s.LastScore);
      parts_.Lesson.AddLessonProgress(2);
      // Reading without the model's lead and without the English text counts double.
      if (!us.RecLead7 && s.ShowLayers[0] != 1) parts_.Lesson.AddLessonProgress(2);
      page_.LogStudyAction(s.LastScore);
      SetPlayState(1);
      parts_.WholeText.NextReadingSentence(false);
      break;
    case 8:
      // A plain recitation ends by Stop or by its scores; the one over the music
      // ends here, its take cut into the sentences' parts and mixed with the music.
      if (GetPlayState() != 7 || !OpenLesson() || !SecondTrack(*OpenLesson())) break;
      parts_.WholeText.EndRecitationOverMusic();
      break;
    case 12:
      SetText(parts_.PageLesson.Label_Record, "录音已经结束");
      Light(parts_.PageLesson.VekButton_Record_Start);
      Enable(parts_.PageLesson.VekButton_Record_Start, true);
      Enable(parts_.PageLesson.VekButton_Record_Play, true);
      Enable(parts_.PageLesson.VekButton_Record_Stop, false);
      page_.LogStudyAction(-1);
      break;
    default:
      break;
  }
}

void TMessageHub::HubRecordSilence() {
  if (StudyState().StudyMode != 8 || !Form3) return;
  // Speech has started: score what was said so far; else the take's tail.
  if (StudyState().LearnerWaveFeed == 2) Form3->ScoreRecordingChunk(OpenListId(), OpenLessonId());
  else Form3->ScoreRecordingTail(OpenListId(), OpenLessonId());
}

// Nothing is recorded while another window of the learner has its take under way: the
// run that armed would wait for a take that cannot come. It stops as its Stop stops it,
// and the learner reads why and what to do where that run speaks, or in a box where it
// has no line of its own.
void TMessageHub::HubTakeHeldElsewhere() {
  // Armed again or stopped since the refusal: nothing waits in vain.
  if (!TakeHeldElsewhere()) return;
  const std::string text = TakeHeldElsewhereText();
  TPageLesson& page = parts_.PageLesson;
  if (parts_.Homework.Running()) {
    parts_.Homework.Button_Homework_StopClick();
    ChiShowMessage(text);
  } else if (page.RecordingActive && window_.RecordPanelShown()) {
    page.VekButton_Record_StopClick();
    page.Label_Record->setText(vcl::ToQString(text));
  } else if (const uint8_t mode = StudyState().StudyMode; mode == 0) {
    CancelRecording();
    window_.LabelPrompt(text);
  } else if (mode == 2) {
    parts_.Reading.FollowTakeHeldElsewhere();
  } else {
    if (const auto& stop = page_.ModeButtons(mode).Stop) stop();
    else CancelRecording();
    ChiShowMessage(text);
  }
}

}  // namespace vizu
