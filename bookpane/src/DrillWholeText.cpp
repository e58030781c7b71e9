// Whole-text reading (panel 7) and recitation (panel 8): the learner reads or
// recites the text sentence by sentence along the model while the text follows;
// each sentence's take goes into its own segment. A song lesson turns recitation
// into singing along: the whole song is one take, cut into the sentences' takes
// when it ends. Here too: the blocks that feed the charts, the operation pane's
// recorder (12), the homework reading (13) and panel 2's chart play pictures.
#include <algorithm>

#include "Drill.h"
#include "DrillSteps.h"
#include "audio/Wave.h"
#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/WavChart.h"
#include "foundation/AppGlobals.h"
#include "rtl/Gbk.h"
#include "study/SongTake.h"
#include "study/StudyRules.h"
#include "study/StudyState.h"

namespace bookpane {

using vizu::StudyState;

namespace {

using namespace drillsteps;

// Segment 3 holds the single take of a whole song while it is recorded. ImgPlayUserWav_8Click
// later sets the same segment to the span of the sentences' takes, so its bounds don't outlive the
// next playback.
constexpr int32_t kSongTakeSegment = 3;
constexpr int32_t kScratchSegment = 8;
// These two only choose which field of the study-record entry SegmentOf reads. They are not
// segment numbers, so kReadSlot being equal to kSongTakeSegment means nothing.
constexpr int kReadSlot = 3, kReciteSlot = 4;
constexpr int kReadCounter = 7, kReciteCounter = 8;



const vizu::TLessonRecord* OpenLesson() {
  return vizu::LessonIsOpen() ? &vizu::LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex) : nullptr;
}

// Sentences count from 1 and n is not checked here. Callers keep it within 1..SentenceCount(),
// which is itself capped at the number of entry slots.
vizu::TSentenceEntry& EntryAt(int32_t n) { return vizu::StudyRecordState().SentenceEntries[static_cast<size_t>(n - 1)]; }

int32_t SegmentOf(int32_t n, int slot) {
  const vizu::TSentenceEntry& e = EntryAt(n);
  return slot == kReadSlot ? e.ReadSlot : e.ReciteSlot;
}

int32_t PointsOf(vizu::TWavChartState* chart) {
  if (!chart) return 0;
  const std::vector<vizu::TChartPoint>* series = vizu::GetWavChartSeries(*chart);
  return series ? static_cast<int32_t>(series->size()) : 0;
}

}  // namespace

bool TDrill::SongLesson() const {
  const vizu::TLessonRecord* lesson = OpenLesson();
  return lesson && vizu::SecondTrack(*lesson).has_value();
}

// Each step between two chart points stands for 88 bytes: one point gives 0, and 501 points give
// 44000, one second at kChartBytesPerSecond. Without a model chart the stored ModelChartPoints
// stands in for the count.
int32_t TDrill::RecordLength() const {
  const int32_t points = ModelChart ? PointsOf(ModelChart) : ModelChartPoints;
  return points * 88 - 88;
}

// Reads the open panel's chart as it is now, so the result is lost once the chart is cleared. A
// panel number past the end of VoiceCharts uses the last entry.
int32_t TDrill::VoiceRecordLength() const {
  vizu::TWavChartState* chart = VoiceCharts[std::min<size_t>(Panel(), VoiceCharts.size() - 1)];
  return PointsOf(chart) * 88 - 88;
}

void TDrill::ResetVoiceChart(double seconds) {
  if (vizu::TWavChartState* chart = VoiceCharts[std::min<size_t>(Panel(), VoiceCharts.size() - 1)])
    vizu::ClearWavChart(*chart, seconds);
}

// Both charts of panel 2 get the same time span, so model and learner can be compared by eye. An
// item of 88000 bytes gives 2 seconds.
void TDrill::ResetFollowCharts() {
  const double seconds = (ItemEnd - ItemStart) / kChartBytesPerSecond;
  for (vizu::TWavChartState* chart : {ModelChart, VoiceCharts[2]})
    if (chart) vizu::ClearWavChart(*chart, seconds);
}

void TDrill::StartChartCursor(vizu::TWavChartState* chart, int32_t at) {
  if (!chart) return;
  chart->FollowMode = 1;
  chart->Cursor = at;
}

// The old timer is stopped before a new one starts, so at most one runs and switching it on again
// restarts the 50 ms period. An id of 0 means no timer.
void TDrill::SetTimer7(bool on) {
  if (timer7_) rtl::Services().StopTimer(timer7_);
  timer7_ = 0;
  if (on) timer7_ = rtl::Services().StartTimer(50, [this] {
      if (EnterPane)
        EnterPane([this] { Timer7Timer(); });
      else
        Timer7Timer();
    });
}

// ---- the charts ----

void TDrill::FeedCharts(uint32_t message, intptr_t lParam) {
  // lParam carries the wave header's address. A played block counts with its full buffer length, a
  // recorded one only with the bytes actually filled in, which may be fewer. Samples are 16 bits,
  // so the count is half the bytes.
  const auto* h = reinterpret_cast<const audio::TWaveHdr*>(lParam);
  if (!h || !h->lpData) return;
  const bool played = message == kMsgBlockPlayed;
  const uint32_t bytes = played ? h->dwBufferLength : h->dwBytesRecorded;
  const auto* samples = reinterpret_cast<const int16_t*>(h->lpData);
  const auto count = static_cast<int32_t>(bytes / 2);
  // The factor given to the chart for the learner's sound is held to 1 or 2, and is 2 when the
  // recorder doesn't tell. The model's sound goes in with factor 1.
  const uint8_t recorderStep = Voice.RecorderChartStep ? std::clamp<uint8_t>(Voice.RecorderChartStep(), 1, 2) : 2;
  const uint8_t panel = Panel(), step = Step();
  vizu::TWavChartState* voice = VoiceCharts[std::min<size_t>(panel, VoiceCharts.size() - 1)];
  if (played) {
    vizu::TWavChartState* chart = nullptr;
    uint8_t factor = 1;
    switch (panel) {
      case 2:
        // Steps 0 and 5 are the model played whole and as a selection, as ImgZoomPlay1U_2MouseUp
        // sets them; steps 2 and 6 are the same pair for the learner's take.
        if (step == 0 || step == 3 || step == 5) chart = ModelChart;
        if (step == 2 || step == 6) chart = voice, factor = recorderStep;
        break;
      case 3: case 4: case 5: case 8:
        if (step != 3) chart = voice;
        break;
      case 7:
        if ((step != 2 && step != 3) || Switches.ReadingMode7) chart = voice;
        break;
      case 12:
        // Only the learner's take played back shows.
        chart = voice, factor = recorderStep;
        break;
      default:
        break;
    }
    if (chart) vizu::AddWavChartSamples(*chart, samples, count, factor);
    return;
  }
  // From here on the block was recorded. CaptureMode 0 drops it, which is how the stop buttons
  // keep late blocks off the chart.
  if (CaptureMode == 0 || !voice) return;
  if (!(panel == 0 || panel == 7 || panel == 8 || panel == 12 || (panel == 2 && step == 1))) return;
  // While waiting for the voice the chart shows the live level only.
  if (CaptureMode == 1 && Voice.RecorderPreRoll) {
    ShowWaitingLevel();
    return;
  }
  // As long as CaptureMode is 1 the chart is emptied before each block, so only the newest block
  // shows. With any other nonzero mode the blocks add up to the whole take.
  if (CaptureMode == 1) vizu::ClearWavChart(*voice, VoiceChartSeconds);
  vizu::AddWavChartSamples(*voice, samples, count, recorderStep);
}

void TDrill::ShowWaitingLevel() {
  vizu::TWavChartState* voice = VoiceCharts[std::min<size_t>(Panel(), VoiceCharts.size() - 1)];
  if (!voice) return;
  // The chart is cleared before the pre-roll is drawn, so repeated calls replace the level instead
  // of appending to it. An empty pre-roll leaves an empty chart.
  vizu::ClearWavChart(*voice, VoiceChartSeconds);
  if (!Voice.RecorderPreRoll) return;
  const std::vector<int16_t> roll = Voice.RecorderPreRoll();
  const uint8_t step = Voice.RecorderChartStep ? std::clamp<uint8_t>(Voice.RecorderChartStep(), 1, 2) : 2;
  if (!roll.empty()) vizu::AddWavChartSamples(*voice, roll.data(), static_cast<int32_t>(roll.size()), step);
}

// ---- sentences and the walk ----

int32_t TDrill::ReadableSentenceFrom(int32_t n) const {
  // The first sentence from n on that has a first item in its entry and a length of at least 1.
  // When there is none the result lies above SentenceCount(), and callers test for that; with no
  // lesson open the count is 0 and the result at least 1, so the test still holds.
  const int32_t count = SentenceCount();
  n = std::max(n, 1);
  for (; n <= count; ++n) {
    const vizu::TSentenceRecord* s = vizu::LessonSentence(n);
    if (EntryAt(n).FirstItem1 != 0 && s && s->Length >= 1) break;
  }
  return n;
}

// Makes sentence n the current one: its segment, its byte range in the book's audio, the reading
// rate and the highlighted position. A missing sentence record gives the empty range 0..0.
// ItemStart has to be set before MeasureReadingItem, which is handed that position.
void TDrill::WholeTextItem(int32_t n, int segmentSlot) {
  const vizu::TSentenceRecord* s = vizu::LessonSentence(n);
  CurrentSentence = n;
  CurrentSegment = SegmentOf(n, segmentSlot);
  ItemStart = PlayPos = s ? s->Start : 0;
  ItemEnd = ItemStart + (s ? s->Length : 0);
  ReadingRate = MeasureReadingItem ? MeasureReadingItem(ItemStart) : 20;
  StudyState().CurSentencePos = ItemStart;
}

// Moves on to the next readable sentence, skipping the others: from 3 it goes to 5 when 4 has no
// length. On false EndOfDrill has already run and set the stopped step, so the caller must start
// no sound and set no step.
bool TDrill::Walk(int segmentSlot, bool fromHomework) {
  StudyState().CurSentencePos = -1;
  const int32_t n = ReadableSentenceFrom(CurrentSentence + 1);
  if (n > SentenceCount()) {
    EndOfDrill(fromHomework);
    return false;
  }
  WholeTextItem(n, segmentSlot);
  ResetVoiceChart((ItemEnd - ItemStart) / kChartBytesPerSecond);
  return true;
}

// The stopped step is set before the playback calls, so a "played" message that arrives afterwards
// finds no case in panels 7 and 8 and starts nothing. fromHomework decides whether the homework
// buttons are told too.
void TDrill::EndOfDrill(bool fromHomework) {
  Running = 0;
  Stopped = 1;
  SetStep(kStopped);
  ItemStart = -1;
  StudyState().CurSentencePos = -1;
  Call(Voice.StopRecordingPlayback);
  Call(Voice.StopAllPlayback);
  SetTimer7(false);
  // A song's highlight has nothing more to follow.
  if (Panel() == 8) SetTimer1(false);
  RefreshPanel(Panel());
  Call(RepaintText);
  if (fromHomework) Call(HomeworkIdle);
}

// ---- 1033: a range or a take has played ----

void TDrill::PlayDoneWholeText() {
  // red marks the current sentence and repaints at once; black only clears the mark, which shows
  // at the next repaint.
  auto red = [this] {
    StudyState().CurSentencePos = ItemStart;
    Call(RepaintText);
  };
  auto black = [] { StudyState().CurSentencePos = -1; };
  // The chart's span for a take comes from the segment's bounds at 22050 bytes a second, so 44100
  // bytes give 2 seconds. A segment that is missing or empty falls back to VoiceChartSeconds.
  auto recordingSeconds = [this] {
    int32_t start = 0, end = 0;
    if (Voice.GetSegment && Voice.GetSegment(CurrentSegment, start, end) && end > start) return (end - start) / 22050.0;
    return VoiceChartSeconds;
  };
  switch (Panel()) {
    case 7:
      switch (Step()) {
        case 1:
          SetTimer7(false);
          red();
          // In reading mode no take is started: the learner reads during a silent range, whose end
          // comes back here as step 2. Otherwise the recorder runs, and RecordEndedWholeText moves
          // the run on.
          if (Switches.ReadingMode7) {
            ResetVoiceChart(VoiceChartSeconds);
            if (Switches.ReadingRing7) Call(Voice.RingBell);
            if (Voice.PlayWavRangeSilent) Voice.PlayWavRangeSilent(ItemStart - kSilentLeadBytes, ItemEnd);
            SetTimer7(true);
          } else {
            CaptureMode = 1;
            // The model just played onto the chart: the take is as long as it.
            const int32_t length = VoiceRecordLength();
            // Clearing the chart has to wait until the length above is taken, because
            // VoiceRecordLength counts the chart's points.
            ResetVoiceChart(VoiceChartSeconds);
            if (Voice.StartRecordSegment) Voice.StartRecordSegment(CurrentSegment, length);
          }
          SetStep(2);
          break;
        case 2:
          SetTimer7(false);
          Call(Voice.StopAllPlayback);
          if (!Walk(kReadSlot, true)) break;
          if (Voice.PlayBookRange) Voice.PlayBookRange(ItemStart, ItemEnd);
          red();
          SetTimer7(true);
          SetStep(1);
          break;
        case 4:
          SetTimer7(false);
          red();
          ResetVoiceChart(recordingSeconds());
          if (Voice.PlayRecording) Voice.PlayRecording(CurrentSegment);
          SetTimer7(true);
          SetStep(5);
          break;
        case 5:
        case 6: {
          // Step 5 belongs to comparing and goes back to step 4 with the next sentence's model.
          // Step 6 plays takes only and stays at 6 until Walk finds no more sentences.
          const bool own = Step() == 6;
          SetTimer7(false);
          black();
          if (!Walk(kReadSlot, true)) break;
          if (own) {
            if (Voice.PlayRecording) Voice.PlayRecording(CurrentSegment);
          } else if (Voice.PlayBookRange) {
            Voice.PlayBookRange(ItemStart, ItemEnd);
            SetStep(4);
          }
          SetTimer7(true);
          break;
        }
        default:
          break;
      }
      break;
    case 8:
      switch (Step()) {
        case 1:
          // In reading mode step 1 repeats itself, one silent range per sentence, with 2 points
          // for each. When the learner is being recorded instead, the take's end drives the run
          // and this message is ignored.
          if (!Switches.ReadingMode8) break;
          black();
          AddStudyPoints(2);
          Usage(8, 0);
          if (!Walk(kReciteSlot, true)) break;
          if (Voice.PlayWavRangeSilent) Voice.PlayWavRangeSilent(ItemStart - kSilentLeadBytes, ItemEnd);
          Call(RepaintText);
          break;
        case 2:
          red();
          ResetVoiceChart(recordingSeconds());
          if (Voice.PlayRecording) Voice.PlayRecording(CurrentSegment);
          SetStep(3);
          break;
        case 3:
          black();
          if (!Walk(kReciteSlot, true)) break;
          if (Voice.PlayBookRange) Voice.PlayBookRange(ItemStart, ItemEnd);
          SetStep(2);
          break;
        case 4:
          black();
          if (!Walk(kReciteSlot, true)) break;
          if (Voice.PlayRecording) Voice.PlayRecording(CurrentSegment);
          break;
        case 8:
          EndOfDrill(false);
          break;
        default:
          break;
      }
      break;
    case 12:
      UpdateStudyTime();
      if (const vizu::TLessonRecord* lesson = OpenLesson()) ItemEnd = PlayPos = lesson->AudioStart;
      ItemStart = -1;
      if (OnRecordPanel) OnRecordPanel(kMsgPlayDone);
      Call(HomeworkIdle);
      Usage(12, -1);
      break;
    case 13:
      PlayDonePanel13();
      break;
    default:
      break;
  }
}

// For homework read aloud RepeatCounter counts the times the item has finished. The model's end
// makes it 1 and the first silent turn's end 2, and both start a silent turn; the second turn's
// end makes it 3, since 3 / 3 is 1, and the drill goes on.
void TDrill::PlayDonePanel13() {
  if (HomeworkReadsAloud && HomeworkReadsAloud()) {
    if (ItemStart > 0 && !Stopped) {
      const int32_t count = ++RepeatCounter;
      // The learner reads each item twice after the model.
      if (count / 3 < 1) {
        StudyState().CurSentencePos = ItemStart;
        if (Voice.PlayWavRangeSilent) Voice.PlayWavRangeSilent(ItemStart - kSilentLeadBytes, ItemEnd);
        return;
      }
      RepeatCounter = 0;
      // The rest of the range plays from the end of this item. ItemStart is -1 until a new item is
      // set, so a range that ends without one goes straight to the idle buttons.
      if (ItemEnd < RangeEnd) {
        StudyState().CurSentencePos = -1;
        ItemStart = -1;
        if (Voice.PlayBookRange) Voice.PlayBookRange(ItemEnd, RangeEnd);
        return;
      }
    }
  }
  Call(HomeworkIdle);
}

// ---- 1036: a take has ended ----

void TDrill::RecordEndedWholeText() {
  switch (Panel()) {
    case 7: {
      UpdateStudyTime();
      SetTimer7(false);
      Call(Voice.StopAllPlayback);
      StudyState().CurSentencePos = -1;
      // ScoreTake is given no sentence, so it has to run before Walk moves on to the next one. A
      // negative score earns no points and is logged as -1.
      const int32_t score = ScoreTake(kReadCounter, true);
      if (score < 0) {
        Usage(7, -1);
      } else {
        int32_t points = 2;
        // A score of 75 with the lead-in off and English hidden earns 2 + 2 + 2 = 6 points. With
        // the lead-in on it stays at 2.
        if (score > 70 && !Switches.ReadLeadIn7) points += 2;
        if (!Switches.ShowEnglish && !Switches.ReadLeadIn7) points += 2;
        AddStudyPoints(points);
        Usage(7, score);
      }
      // The step is set before Walk so that, at the last sentence, the stopped step from
      // EndOfDrill is the one that remains.
      SetStep(1);
      if (!Walk(kReadSlot, true)) break;
      if (Voice.PlayBookRange) Voice.PlayBookRange(ItemStart, ItemEnd);
      StudyState().CurSentencePos = ItemStart;
      Call(RepaintText);
      SetTimer7(true);
      break;
    }
    case 8: {
      if (SongLesson()) {
        // The song was one take: every sentence gets its part of it over the music.
        const vizu::TLessonRecord& lesson = *OpenLesson();
        // The run is ended, and with it the music, before the take is mixed. A song leaves here
        // without a score or study points.
        EndOfDrill(false);
        if (Voice.MixSongTake) Voice.MixSongTake(kSongTakeSegment, lesson.Flags);
        break;
      }
      UpdateStudyTime();
      Call(Voice.StopAllPlayback);
      StudyState().CurSentencePos = -1;
      const int32_t score = ScoreTake(kReciteCounter, true);
      if (score < 0) {
        Usage(8, -1);
      } else {
        // A score of 85 passes 50, 60, 70 and 80, giving 2 + 8 = 10; with both languages hidden it
        // also passes 60, 70 and 80 for another 6, 16 in all. The limits are exclusive, so exactly
        // 50 earns 2.
        int32_t points = 2;
        for (int32_t above : {50, 60, 70, 80, 90})
          if (score > above) points += 2;
        if (!Switches.ShowEnglish && !Switches.ShowChinese)
          for (int32_t above : {60, 70, 80, 90})
            if (score > above) points += 2;
        AddStudyPoints(points);
        Usage(8, score);
      }
      SetStep(1);
      if (!Walk(kReciteSlot, true)) break;
      if (Voice.StartRecordSegment) Voice.StartRecordSegment(CurrentSegment, ItemEnd - ItemStart);
      StudyState().CurSentencePos = ItemStart;
      Call(RepaintText);
      break;
    }
    case 12:
      if (OnRecordPanel) OnRecordPanel(kMsgRecordEnded);
      Usage(12, -1);
      break;
    default:
      break;
  }
}

// ---- Timer7 ----

void TDrill::Timer7Timer() {
  if (Panel() != 7) return;
  const uint8_t step = Step();
  int32_t position = 0;
  if (step == 3) {
    position = PlayPos + (Voice.RecordedLength ? Voice.RecordedLength() : 0);
  } else if (step == 1 || step == 4 || step == 5 || step == 6 || (step == 2 && Switches.ReadingMode7)) {
    // The player counts from the start of what it plays, so PlayPos is added to get a position in
    // the book's audio. While a take is being recorded at step 2 nothing is drawn.
    position = PlayPos + (Voice.GetPlayPosition ? Voice.GetPlayPosition() : 0);
  } else {
    return;
  }
  if (Switches.ShowEnglish && DrawProgress) DrawProgress(position);
}

// ---- the buttons of panels 7 and 8 ----

bool TDrill::BeginWholeTextRun(int32_t n, int segmentSlot, uint8_t step, double chartBytesPerSecond) {
  // With no readable sentence left this returns false before any state has changed. On success the
  // run is marked and the first sentence set, but the caller still has to start the sound. A
  // smaller chartBytesPerSecond widens the chart: 88000 bytes span 2 seconds at 44000 and 4 at
  // 22000.
  n = ReadableSentenceFrom(n);
  if (n > SentenceCount()) return false;
  Running = 1;
  Stopped = 0;
  SetStep(step);
  WholeTextItem(n, segmentSlot);
  ResetVoiceChart((ItemEnd - ItemStart) / chartBytesPerSecond);
  // Stop is live, the other buttons wait for the run's end.
  RefreshPanel(Panel());
  return true;
}

// Serves both the start button and a click on a sentence in the text. Step 1 differs by panel: in
// 7 the model plays first and the learner follows, in 8 the learner's recording starts at once.
bool TDrill::StartWholeTextAt(int panel, int32_t n) {
  if (!BeginWholeTextRun(n, panel == 7 ? kReadSlot : kReciteSlot, 1, kChartBytesPerSecond)) return false;
  if (panel == 7) {
    if (Voice.PlayBookRange) Voice.PlayBookRange(ItemStart, ItemEnd);
    SetTimer7(true);
  } else if (Voice.StartRecordSegment) {
    Voice.StartRecordSegment(CurrentSegment, ItemEnd - ItemStart);
  }
  Call(RepaintText);
  return true;
}

void TDrill::ImgStart_7Click() {
  if (ClearUploadedRow) ClearUploadedRow(2);
  if (!StartWholeTextAt(7, 1)) return;
}

void TDrill::ImgCompare_7Click() {
  if (!BeginWholeTextRun(1, kReadSlot, 4, kChartBytesPerSecond)) return;
  if (Voice.PlayBookRange) Voice.PlayBookRange(ItemStart, ItemEnd);
  SetTimer7(true);
  Call(RepaintText);
}

void TDrill::ImgPlayUserWav_7Click() {
  // The takes are played at the recorder's rate: the chart spans twice as long.
  if (!BeginWholeTextRun(1, kReadSlot, 6, kChartBytesPerSecond / 2)) return;
  if (Voice.PlayRecording) Voice.PlayRecording(CurrentSegment);
  SetTimer7(true);
  Call(RepaintText);
}

void TDrill::ImgStop_7Click() {
  SetTimer7(false);
  ImgStop_8Click();
}

// Lead-in and song music exclude each other: switching one on switches the other off, though both
// may be off. Both values are written back each time, since either may have changed.
void TDrill::ImgRecordLeadN_7Click(bool songMusic) {
  if (songMusic) {
    Switches.SongMusic7 = !Switches.SongMusic7;
    if (Switches.SongMusic7) Switches.ReadLeadIn7 = 0;
  } else {
    Switches.ReadLeadIn7 = !Switches.ReadLeadIn7;
    if (Switches.ReadLeadIn7) Switches.SongMusic7 = 0;
  }
  vizu::UserSettings().RecLead7 = Switches.ReadLeadIn7;
  StudyState().SongMusic7 = Switches.SongMusic7;
}

void TDrill::ImgStart_8Click() {
  if (ClearUploadedRow) ClearUploadedRow(3);
  const vizu::TLessonRecord* lesson = OpenLesson();
  if (!lesson) return;
  if (SongLesson()) {
    // The whole song in one take, started at once with the music.
    const int32_t count = SentenceCount();
    // The bounds of every earlier recitation take are reset, so that none of them is left beside
    // the new song's take.
    for (int32_t k = 1; k <= count; ++k)
      if (Voice.SetSegment) Voice.SetSegment(EntryAt(k).ReciteSlot, 0, 0);
    Running = 1;
    Stopped = 0;
    SetStep(7);
    ItemStart = -1;
    ItemEnd = 0;
    StudyState().CurSentencePos = -1;
    // For a song, Flags is used as the start of the music in the book's audio and PageFlags as its
    // length: 500000 and 4000000 give the range 500000..4500000.
    RangeStart = lesson->Flags;
    RangeEnd = lesson->Flags + lesson->PageFlags;
    Call(Voice.RecordImmediately);
    CurrentSentence = 0;
    CaptureMode = 1;
    // Timer1 follows the music from the lesson audio's start through the text.
    PlayPos = lesson->AudioStart;
    if (Voice.PlayBookRange) Voice.PlayBookRange(RangeStart, RangeEnd);
    if (Voice.StartRecordSegment) Voice.StartRecordSegment(kSongTakeSegment, lesson->PageFlags);
    // The song's text follows the singing line by line.
    SetTimer1(true);
    Call(RepaintText);
    return;
  }
  if (!BeginWholeTextRun(1, kReciteSlot, 1, kChartBytesPerSecond)) return;
  if (Switches.ReadingMode8) {
    Call(Voice.StopRecordingPlayback);
    Call(Voice.StopAllPlayback);
    // The silent range begins 20000 bytes before the sentence, and PlayPos is moved back with it
    // so that it matches where playback starts.
    PlayPos = ItemStart - kSilentLeadBytes;
    if (Voice.PlayWavRangeSilent) Voice.PlayWavRangeSilent(PlayPos, ItemEnd);
  } else if (Voice.StartRecordSegment) {
    Voice.StartRecordSegment(CurrentSegment, ItemEnd - ItemStart);
  }
  Call(RepaintText);
}

void TDrill::ImgCompare_8Click() {
  // Comparing alternates between step 2, the model, and step 3, the learner's take of the same
  // sentence; PlayDoneWholeText switches between them until the text ends.
  if (!BeginWholeTextRun(1, kReciteSlot, 2, kChartBytesPerSecond)) return;
  if (Voice.PlayBookRange) Voice.PlayBookRange(ItemStart, ItemEnd);
  Call(RepaintText);
}

void TDrill::ImgPlayUserWav_8Click() {
  const vizu::TLessonRecord* lesson = OpenLesson();
  if (!lesson) return;
  const int32_t count = SentenceCount();
  if (SongLesson()) {
    // From the first sentence that has a take to the last one that has.
    auto take = [&](int32_t k, int32_t& start, int32_t& end) {
      return EntryAt(k).ReciteSlot > 0 && Voice.GetSegment && Voice.GetSegment(EntryAt(k).ReciteSlot, start, end);
    };
    int32_t from = 0, to = 0;
    Running = 1;
    Stopped = 0;
    SetStep(8);
    if (!vizu::SongTakeSpan(count, take, from, to)) return;
    // The song segment is set to the span found, so that takes lying in several sentences'
    // segments play in one go. The end of it arrives as step 8 and closes the run.
    if (Voice.SetSegment) Voice.SetSegment(kSongTakeSegment, from, to);
    if (Voice.PlayRecording) Voice.PlayRecording(kSongTakeSegment);
    ItemStart = -1;
    ItemEnd = 0;
    StudyState().CurSentencePos = -1;
    RangeStart = lesson->Flags;
    RangeEnd = lesson->Flags + lesson->PageFlags;
    CurrentSentence = 1;
    PlayPos = lesson->AudioStart;
    SetTimer1(true);
    Call(RepaintText);
    return;
  }
  PlayFirstRecitationTake();
}

void TDrill::PlayFirstRecitationTake() {
  if (!OpenLesson()) return;
  const int32_t count = SentenceCount();
  // Only the first item is checked here, whereas Walk, which picks the sentences after this one,
  // also wants a length of at least 1.
  int32_t n = 1;
  while (n <= count && EntryAt(n).FirstItem1 == 0) ++n;
  if (n > count) return;
  Running = 1;
  Stopped = 0;
  SetStep(4);
  WholeTextItem(n, kReciteSlot);
  ResetVoiceChart((ItemEnd - ItemStart) / kChartBytesPerSecond);
  if (Voice.PlayRecording) Voice.PlayRecording(CurrentSegment);
  Call(RepaintText);
}

// Both whole-text drills stop alike; reading also has its progress timer to stop.
void TDrill::ImgStop_8Click() {
  // Ends a run from whatever step it is in; ImgStop_7Click and both mode switches come through
  // here as well. The step is set before playback stops, so a late message can't start the next
  // sentence, and CaptureMode 0 keeps further recorded blocks off the chart.
  Running = 0;
  Stopped = 1;
  SetStep(kStopped);
  CaptureMode = 0;
  Call(Voice.StopRecordingPlayback);
  Call(Voice.StopAllPlayback);
  ItemStart = -1;
  StudyState().CurSentencePos = -1;
  if (Panel() == 8) SetTimer1(false);
  RefreshPanel(Panel());
  Call(RepaintText);
}

void TDrill::Vek_Reading_Mode_7Click() {
  // The run is stopped first because PlayDoneWholeText reads the mode at the end of each range,
  // and a change halfway would mix silent turns with recorded ones.
  ImgStop_7Click();
  Switches.ReadingMode7 = !Switches.ReadingMode7;
  vizu::UserSettings().ReadingMode7 = Switches.ReadingMode7;
}

void TDrill::Vek_Reading_Mode_8Click() {
  ImgStop_8Click();
  Switches.ReadingMode8 = !Switches.ReadingMode8;
  vizu::UserSettings().ReadingMode8 = Switches.ReadingMode8;
}

// ---- panel 2's chart play pictures ----

void TDrill::ImgZoomPlay1U_2MouseUp() {
  if (ItemStart <= 0 || !ModelChart) return;
  vizu::TWavChartState& chart = *ModelChart;
  SetStep(kStopped);
  Call(Voice.StopAllPlayback);
  Call(Voice.StopRecordingPlayback);
  Labels.MemoHint_2 = rtl::Gbk("正在播放原声");
  // Selections are measured at 44 positions per step between points, so 501 points make 22000. A
  // chart without points gives a negative number, which counts as no data, and the whole sentence
  // plays.
  const int32_t whole = (PointsOf(&chart) - 1) * 44;
  const bool partial = whole > 0 && (chart.SelStart != 0 || chart.SelEnd != whole);
  if (partial) {
    SetStep(5);
  } else {
    SetTimer2(true);
    SetStep(0);
  }
  CaptureMode = 0;
  StartChartCursor(&chart, chart.SelStart);
  // The selection's share of the sentence (a chart without data plays it whole).
  const double perPosition = whole > 0 ? static_cast<double>(ItemEnd - ItemStart) / whole : 0;
  // For a sentence at 1000000..1088000 and a chart of 44000 positions, each position is worth 2
  // bytes: a selection of 11000..22000 plays 1022000..1044000.
  RangeStart = whole > 0 ? ItemStart + static_cast<int32_t>(perPosition * chart.SelStart) : ItemStart;
  RangeEnd = whole > 0 ? ItemStart + static_cast<int32_t>(perPosition * chart.SelEnd) : ItemEnd;
  if (Voice.PlayBookRange) Voice.PlayBookRange(RangeStart, RangeEnd);
}

void TDrill::ImgZoomPlay2U_2MouseUp() {
  vizu::TWavChartState* voice = VoiceCharts[2];
  if (ItemStart <= 0 || !voice) return;
  vizu::TWavChartState& chart = *voice;
  SetStep(kStopped);
  Call(Voice.StopAllPlayback);
  Call(Voice.StopRecordingPlayback);
  Labels.MemoHint_2 = rtl::Gbk("正在播用户录音");
  const int32_t whole = (PointsOf(&chart) - 1) * 44;
  if (whole > 0 && (chart.SelStart != 0 || chart.SelEnd != whole)) {
    SetStep(6);
  } else {
    SetTimer2(true);
    SetStep(2);
  }
  CaptureMode = 0;
  StartChartCursor(&chart, chart.SelStart);
  // A chart position is worth half a byte of the take, so the selection is halved before it is
  // added to the segment's start: with a start of 10000, 11000..22000 becomes 15500..21000. The
  // take's own segment keeps its bounds.
  int32_t start = 0, end = 0;
  if (!Voice.GetSegment || !Voice.GetSegment(CurrentSegment, start, end)) return;
  // The scratch segment holds the selected part of the take.
  if (Voice.SetSegment) Voice.SetSegment(kScratchSegment, start + chart.SelStart / 2, start + chart.SelEnd / 2);
  if (Voice.PlayRecording) Voice.PlayRecording(kScratchSegment);
}

void TDrill::WavChart_2MouseDown(bool model, int32_t x, int32_t y, bool playing) {
  vizu::TWavChartState* chart = model ? ModelChart : VoiceCharts[2];
  if (!chart || Switches.AutoFollow) return;
  // While something plays the chart isn't even offered the press. Playback and the two timers are
  // stopped only once the chart has accepted it, so a press it refuses disturbs nothing.
  if (playing || !vizu::WavChartMouseDown(*chart, x, y)) return;
  SetStep(kStopped);
  Call(Voice.StopAllPlayback);
  Call(Voice.StopRecordingPlayback);
  SetTimer4(false);
  SetTimer2(false);
}

void TDrill::WavChart_2MouseMove(bool model, int32_t x, int32_t y) {
  vizu::TWavChartState* chart = model ? ModelChart : VoiceCharts[2];
  if (chart && !Switches.AutoFollow) vizu::WavChartMouseMove(*chart, x, y);
}

void TDrill::WavChart_2MouseUp(bool model, int32_t x, int32_t y) {
  vizu::TWavChartState* chart = model ? ModelChart : VoiceCharts[2];
  if (chart && !Switches.AutoFollow) vizu::WavChartMouseUp(*chart, x, y);
}

}  // namespace bookpane
