// The drill buttons of panels 1 and 2 and the controls every panel shares: each
// changes a few switches, starts or stops the voice engine and leaves the rest of the
// run to the notifications (Drill.cpp).
#include <algorithm>

#include "Drill.h"
#include "DrillSteps.h"
#include "book/BokInfos.h"
#include "book/BookFile.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "study/StudyRules.h"
#include "rtl/Gbk.h"
#include "study/StudyState.h"

namespace bookpane {

using vizu::StudyState;

namespace {

using drillsteps::kStopped;


// With no lesson open the count is 0, so the range test in ImgStart_2Click turns down whatever
// cursor comes back.
int32_t LessonSentenceCount() {
  if (!vizu::LessonIsOpen()) return 0;
  return vizu::LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).SentenceCount;
}

}  // namespace

// Bit k-1 of the mask stands for role k, and a role past the end of roleNames gets a letter. Mask
// 5 with two names gives the first name and then "C", since bit 2 is role 3 and 64 + 3 is "C".
std::string RoleLabel(int32_t roleMask, const std::vector<std::string>& roleNames) {
  if (roleMask == 0) return rtl::Gbk("未选择角色");
  std::string text = rtl::Gbk("选择角色: ");
  for (int k = 1; k <= 31 && (int64_t{1} << (k - 1)) <= roleMask; ++k) {
    if ((roleMask & (1 << (k - 1))) == 0) continue;
    // The length is in bytes, includes the prefix and is tested before a name is added, so the
    // text can run past 32 by one name before the dots end it.
    if (text.size() > 32) {
      text += "...";
      break;
    }
    if (k <= static_cast<int>(roleNames.size()))
      text += roleNames[static_cast<size_t>(k - 1)];
    else
      text += static_cast<char>(64 + k);
    text += ", ";
  }
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, ", ") == 0) text.resize(text.size() - 2);
  return text;
}

bool TDrill::FollowSentenceValid(int32_t n) const { return DrillSentenceValid(n, 1); }

// Without next, a stopped drill repeats its sentence and a running one steps back; with next, or
// with the cursor still 0, the search goes forward. Both directions skip invalid sentences and
// wrap once: of 5 valid sentences, 5 leads on to 1 and 1 leads back to 5.
int32_t TDrill::ChooseFollowSentence(bool next) const {
  const int32_t count = LessonSentenceCount();
  int32_t c = FollowCursor;
  const bool back = !next && Running && c != 0;
  if (!next && !Running && c != 0) return c;
  if (back) {
    auto stepBack = [&] {
      while (c >= 1 && c <= count && !FollowSentenceValid(c)) --c;
    };
    --c;
    stepBack();
    if (c < 1) {
      c = count;
      stepBack();
    }
    return std::max(c, 0);
  }
  auto stepOn = [&] {
    while (c >= 1 && c <= count && !FollowSentenceValid(c)) ++c;
  };
  ++c;
  if (c > count) c = 1;
  stepOn();
  if (c > count) {
    c = 1;
    stepOn();
  }
  // When no sentence is valid this is count + 1, while the backward search gives 0; the caller
  // must test both ends.
  return c;
}

void TDrill::ImgPlay_1Click() {
  if (!vizu::LessonIsOpen()) return;
  Running = !Running;
  if (Running) {
    const auto& lesson = vizu::LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex);
    StudyState().PlayState = 0;
    RepeatCounter = 0;
    ItemStart = -1;
    ItemEnd = 0;
    RangeStart = lesson.AudioStart;
    RangeEnd = lesson.AudioStart + lesson.AudioLength;
    // The end is exclusive: with a range of 1000 to 1500, position 1499 is resumed but 1500 starts
    // again at 1000, as does a position left from outside this lesson.
    if (PlayPos < RangeStart || PlayPos >= RangeEnd) PlayPos = RangeStart;
    if (Voice.PlayBookRange) Voice.PlayBookRange(PlayPos, RangeEnd);
    Labels.Vek_Stop_1 = true;
    Stopped = 0;
  } else {
    // Play goes on where it stopped, on a whole sample frame.
    PlayPos = vizu::PausedPlayBase(PlayPos, Voice.GetPlayPosition ? Voice.GetPlayPosition() : 0);
    Stopped = 1;
    Call(Voice.StopAllPlayback);
  }
  Labels.Vek_Play_1 = !Running;
}

// Unlike a pause, this puts PlayPos back to the lesson's start, so the next play begins there.
void TDrill::ImgStop_1Click() {
  if (!vizu::LessonIsOpen()) return;
  PlayPos = vizu::LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).AudioStart;
  Running = 0;
  Labels.Vek_Play_1 = true;
  Labels.Vek_Stop_1 = false;
  Stopped = 1;
  Call(Voice.StopAllPlayback);
}

void TDrill::ImgStart_2Click(bool next) {
  SetTimer4(false);
  StudyState().PlayState = kStopped;
  Call(Voice.StopRecordingPlayback);
  Call(Voice.StopAllPlayback);
  if (Switches.AutoSpeed) SetSpeed(-6);
  // Running must still hold its earlier value here, because it decides between repeating and
  // stepping back; it is set to 1 only after the choice.
  const int32_t c = ChooseFollowSentence(next);
  FollowCursor = c;
  if (c < 1 || c > LessonSentenceCount()) return;
  Running = 1;
  StartFollowSentence(c);
  if (MoveFollowSlider) MoveFollowSlider(0, c);
  SetTimer2(true);
  Labels.MemoHint_2 = rtl::Gbk("正在播放原声");
  ShowFollowScore(-1);
}

// n counts from 1 and must already be within the lesson, as it indexes the entries and the
// sentence record is used without a null test. Item and range both become this one sentence, so
// Start 2000 and Length 300 play 2000 to 2300.
void TDrill::StartFollowSentence(int32_t n) {
  CurrentSentence = n;
  const vizu::TSentenceEntry entry = vizu::StudyRecordState().SentenceEntries[static_cast<size_t>(n - 1)];
  CurrentSegment = entry.RecordSlot;
  const vizu::TSentenceRecord* s = vizu::LessonSentence(n);
  ItemStart = RangeStart = s->Start;
  ItemEnd = RangeEnd = s->Start + s->Length;
  PlayPos = ItemStart;
  CaptureMode = 0;
  StudyState().PlayState = 0;
  ResetFollowCharts();
  if (Voice.PlayBookRange) Voice.PlayBookRange(ItemStart, ItemEnd);
}

void TDrill::ImgStop_2Click() {
  SetTimer4(false);
  Running = !Running;
  SetTimer2(false);
  StudyState().PlayState = kStopped;
  Call(Voice.StopRecordingPlayback);
  Call(Voice.StopAllPlayback);
  Labels.MemoHint_2.clear();
  Labels.LblScore_2.clear();
}

void TDrill::ImgCompare_2Click() {
  SetTimer4(false);
  SetTimer2(false);
  Labels.Vek_Compare_2 = false;
  StudyState().PlayState = kStopped;
  Call(Voice.StopAllPlayback);
  Call(Voice.StopRecordingPlayback);
  Labels.MemoHint_2 = rtl::Gbk("正在播用户录音");
  // The state becomes 2 only after both players were stopped under kStopped, and before the timer
  // and the recording start.
  StudyState().PlayState = 2;
  SetTimer2(true);
  // The take is drawn again as it plays, on a chart emptied to its length: left as it
  // was, the chart would run its cursor on from where the last hearing left it.
  ResetVoiceChart(Voice.SegmentSeconds ? Voice.SegmentSeconds(CurrentSegment) : 0.0);
  if (Voice.PlayRecording) Voice.PlayRecording(CurrentSegment);
}

void TDrill::ImgAutoFollow_2Click() {
  Switches.AutoFollow = !Switches.AutoFollow;
  if (!Switches.AutoFollow) Switches.AutoSpeed = 0;
}

// Auto speed needs auto follow: switching speed on brings follow with it, and ImgAutoFollow_2Click
// clears speed when follow goes off.
void TDrill::VekAutoSpeed_2Click() {
  Switches.AutoSpeed = !Switches.AutoSpeed;
  if (Switches.AutoSpeed) Switches.AutoFollow = 1;
}

// The two lead-ins exclude each other, though both may be off.
void TDrill::ImgRecordLead_2Click(bool songMusic) {
  if (songMusic) {
    Switches.SongMusic = !Switches.SongMusic;
    if (Switches.SongMusic) Switches.LeadIn = 0;
  } else {
    Switches.LeadIn = !Switches.LeadIn;
    if (Switches.LeadIn) Switches.SongMusic = 0;
  }
}

void TDrill::SetSpeed(int32_t position) {
  // Positions outside the bar's range leave the speed as it is.
  if (position < -6 || position > 6) return;
  // The bar's -6 to 6 becomes the player's 0 to 12, so normal speed 0 is sent as 6.
  if (Voice.SetPlaySpeed) Voice.SetPlaySpeed(position + 6);
  SpeedBars.fill(position);
  if (OnSpeedBars) OnSpeedBars(position);
}

}  // namespace bookpane
