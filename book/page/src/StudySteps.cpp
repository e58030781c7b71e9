/*
 * Runs the study of single sentences: it picks a study entry, plays its stretch of the book's
 * audio, records the learner and plays the recording back. The steps share StudyState:
 * PrepareStudySentence sets CurSentencePos and NextBoundaryPos, and RecordStudySentence and
 * PlayStudySentence later find the entry again by matching CurSentencePos against the start of its
 * first text item. PlayState tells which step is on: 0 for the book, 1 while recording, 5 while
 * the learner's recording plays. Review goes through PickReviewSentence, which has
 * ChooseReviewSentence draw entries until one suits the study mode.
 */
#include "book/StudySteps.h"

#include <algorithm>
#include <string>
#include <utility>

#include "book/BokInfos.h"
#include "book/DictationGap.h"
#include "book/LessonData.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "book/PageGeometry.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "book/StudyRecord.h"
#include "book/WavChart.h"
#include "foundation/AppGlobals.h"
#include "foundation/UiText.h"
#include "study/StudyState.h"
#include "rtl/DateTime.h"
#include "rtl/Gbk.h"
#include "rtl/Random.h"
#include "transport/AudioSettings.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

namespace {

// Capped at the number of slots, so numbers 1 to the result can be handed to Entry without a
// further check.
int32_t StudyEntryCount() {
  if (!LessonIsOpen()) return 0;
  return std::min<int32_t>(LessonState().BokInfos->GetStudyBlock(StudyState().CurLessonIndex).EntryCount,
                           kSentenceEntrySlots);
}

// k counts from 1 and is not checked here. The result refers into the shared study record, so
// writing to it changes the record itself.
TSentenceEntry& Entry(int32_t k) { return StudyRecordState().SentenceEntries[static_cast<size_t>(k - 1)]; }

// The first text item of a study entry; its audio is the sentence's.
const TTextItem* FirstItem(int32_t k) { return TextItem(1, Entry(k).FirstItem1); }

// The first of entries 1..n whose sentence starts at the current sentence, or n + 1.
int32_t EntryOfCurrentSentence(int32_t n) {
  int32_t k = 1;
  while (k <= n) {
    const TTextItem* it = FirstItem(k);
    if (it && it->Start == StudyState().CurSentencePos) break;
    ++k;
  }
  return k;
}

// Seconds of audio in a range of the book: the program's charts count 22000 bytes a
// second per rate factor, the pane's 44000 bytes a second whatever the speed.
double RangeSeconds(int32_t from, int32_t to) {
  // Worked for 88000 bytes: here 88000 / 250 / 88 / 2 = 2 seconds. The formula below gives 4
  // seconds at factor 1 and 2 seconds at factor 2, and a factor under 1 counts as 1 so the
  // division holds.
  if (PaneRules()) return (to - from) / 250.0 / 88 / 2;
  return (to - from) / 250.0 / 44 / 2 / std::max(AudioSettings().PlayerRateFactor.load(), 1);
}

// Bytes played since the start of the played range.
int32_t PlayedBytes() {
  GetPlayPosition();
  return VoiceState().PlayPosition;
}

// MoreOverdue turns five points into one minute of delay in modes 2 to 5, so raising the count
// pushes the entry's next review back. Modes outside 0 to 8 have no counter and are ignored.
void RaiseReviewCount(int32_t k, int mode) {
  if (mode >= 0 && mode < 9) Entry(k).ModeCounts[mode] += 2;
}

// Starts 1, 4, 9 are in order and 4, 1, 9 are not. Equal neighbours count as ordered, and so do
// fewer than two pieces.
bool PiecesInFirstOrder() {
  for (int32_t k = 1; k < StudyState().PieceCount; ++k)
    if (StudyState().SentencePieces[static_cast<size_t>(k - 1)].First >
        StudyState().SentencePieces[static_cast<size_t>(k)].First)
      return false;
  return true;
}

void NoSentenceFound() {
  ChiShowMessage(rtl::Gbk("没有找到指定的声音"));
  StudyState().PlayingFlag = false;
}

// Looks at the follow-reading slot only; a recording made by RecordStudySentence lies in RoleSlot
// and does not count here.
bool HasRecording(const TSentenceEntry& e) { return RecordingExists(e.RecordSlot); }

// True when sentence b is due before sentence a in the mode's review.
bool MoreOverdue(const TSentenceEntry& a, const TSentenceEntry& b, int mode) {
  // An entry without a review date cannot be compared, so the sentence already held stays chosen.
  if (a.LastReview.Date == 0 || b.LastReview.Date == 0) return false;
  if (mode != 2 && (mode < 3 || mode > 5)) return false;
  auto due = [mode](const TSentenceEntry& e) {
    // Dates count in days, hence the 1440 minutes. In mode 2 a count of 25 and a score of 10 make
    // the sentence due 5 + 2 = 7 minutes after its last review; in modes 3 to 5 the score plays no
    // part.
    int minutes = static_cast<uint16_t>(e.ModeCounts[mode] / 5);
    if (mode == 2) minutes += e.Score / 5;
    return TimeStampToDateTime(e.LastReview) + minutes / 1440.0;
  };
  return due(b) < due(a);
}

}  // namespace

// Returns an entry number from 1, or 0 when there is nothing to draw from. The chosen entry is
// stamped as reviewed at once, before the caller has decided whether it can be used, so a later
// draw sees the new date.
int32_t ReviewPickSentence(int mode) {
  if (!LessonIsOpen() || StudyState().CurLessonIndex > LessonState().BokInfos->Count) return 0;
  const int entries =
      std::min<int>(LessonState().BokInfos->GetStudyBlock(StudyState().CurLessonIndex).EntryCount, kSentenceEntrySlots);
  int c = entries;
  if (UserSettings().UserVoice345) {
    c = 0;
    for (int k = 0; k < entries; ++k)
      if (HasRecording(StudyRecordState().SentenceEntries[static_cast<size_t>(k)])) ++c;
  }
  if (c == 0) return 0;
  // With UserVoice345 on, r counts through the recorded entries only. If entries 1, 4 and 6 have
  // recordings and r is 2, entry 1 lowers it to 1, entry 4 lowers it to 0, and 4 is returned.
  auto draw = [&]() -> int {
    int r = rtl::Random(c) + 1;
    if (!UserSettings().UserVoice345) return r;
    for (int k = 0; k < entries; ++k)
      if (HasRecording(StudyRecordState().SentenceEntries[static_cast<size_t>(k)]) && --r == 0) return k + 1;
    return 0;
  };
  int result = draw();
  // Ten more draws challenge the first and the more overdue one is kept each time. This favours
  // overdue sentences without sorting them, and the same entry may be drawn twice.
  for (int i = 0; i < 10; ++i) {
    int other = draw();
    if (MoreOverdue(StudyRecordState().SentenceEntries[static_cast<size_t>(result - 1)],
                    StudyRecordState().SentenceEntries[static_cast<size_t>(other - 1)], mode))
      result = other;
  }
  StudyRecordState().SentenceEntries[static_cast<size_t>(result - 1)].LastReview = DateTimeToTimeStamp(rtl::Now());
  return result;
}

void TakeSavedModeLayers(int mode) {
  if (mode < 1 || mode > 8) return;
  const auto& saved = UserSettings().SavedLayersByMode;
  StudyState().ShowLayers[0] = saved[SavedEnglishLayerAt(mode)];
  StudyState().ShowLayers[1] = saved[SavedChineseLayerAt(mode)];
}

void ResetStudyState() {
  TStudyState& s = StudyState();
  const int mode = s.StudyMode;
  TakeSavedModeLayers(mode);
  // A first sentence without Chinese text overrides the saved layers, so this has to follow
  // TakeSavedModeLayers.
  if (const TSentenceRecord* first = LessonSentence(1); first && first->ChineseTextIndex == 0) {
    s.ShowLayers[1] = 0;
    s.ShowLayers[0] = 1;
  }
  // Mode 3 shows exactly one of the two text layers: English gives way when Chinese is on and is
  // switched on when Chinese is off.
  if (mode == 3) s.ShowLayers[0] = s.ShowLayers[1] ? 0 : 1;
  s.ShowLayers[2] = s.ShowLayers[3] = 0;
  s.PlayingFlag = false;
  s.CurItemIndex = 1;
  s.LayerScrollY[0] = s.LayerScrollY[1] = 0;
  s.CurSentencePos = -1;
  if (!LessonIsOpen()) return;
  const TLessonRecord& lesson = LessonState().BokInfos->GetLesson(s.CurLessonIndex);
  s.PlayBasePos = lesson.AudioStart;
  s.PlayRangeStart = lesson.AudioStart;
  s.PlayRangeEnd = lesson.AudioStart + lesson.AudioLength;
}

void PrepareStudySentence() {
  const int32_t n = StudyEntryCount();
  if (n < 1) return;
  // The cursor wraps at both ends: with 8 entries, 9 becomes 1 and 0 becomes 8, so callers can
  // simply step it by one.
  if (StudyState().StudyCursor > n) StudyState().StudyCursor = 1;
  if (StudyState().StudyCursor < 1) StudyState().StudyCursor = n;
  StudyState().CurStudyEntry = StudyState().StudyCursor;
  TSentenceEntry& e = Entry(StudyState().CurStudyEntry);
  GetSentenceItemsText(e.FirstItem1, 1, StudyState().CurSentenceTexts[0]);
  GetSentenceItemsText(e.FirstItem2, 2, StudyState().CurSentenceTexts[1]);
  StudyState().CurRecordSlot = e.RecordSlot;
  StudyState().PlayState = 0;
  StudyState().LearnerWaveFeed = 0;
  const TTextItem* it = FirstItem(StudyState().CurStudyEntry);
  // An entry without a text item gets the empty range 0 to 0.
  StudyState().CurSentencePos = it ? it->Start : 0;
  StudyState().NextBoundaryPos = StudyState().CurSentencePos + (it ? it->Length : 0);
  const double seconds = RangeSeconds(StudyState().CurSentencePos, StudyState().NextBoundaryPos);
  ClearWavChart(PageViewState().WavCharts[0], seconds);
  ClearWavChart(PageViewState().WavCharts[1], seconds);
  StudyState().CharTimeUnit = GetCurrentSentenceCharTime();
  PlayWavRange(StudyState().CurSentencePos, StudyState().NextBoundaryPos);
}

int32_t TakeSegment(TSentenceEntry& e, TTakeSlot slot) {
  // The entry is packed: its slots are read and written by value.
  const int32_t now = slot == TTakeSlot::FollowReading ? e.RecordSlot
                      : slot == TTakeSlot::RolePlay    ? e.RoleSlot
                      : slot == TTakeSlot::Reading     ? e.ReadSlot
                                                       : e.ReciteSlot;
  // A segment that exists is used again, so a new take goes to the same number. Otherwise a new
  // segment is added and its number stored in the entry, where the next call finds it.
  if (HasRecordSegment(now)) return now;
  const int32_t given = AddRecordSegment();
  switch (slot) {
    case TTakeSlot::FollowReading: e.RecordSlot = given; break;
    case TTakeSlot::RolePlay: e.RoleSlot = given; break;
    case TTakeSlot::Reading: e.ReadSlot = given; break;
    case TTakeSlot::Recitation: e.ReciteSlot = given; break;
  }
  return given;
}

void RecordStudySentence() {
  StudyState().CharTimeUnit = GetCurrentSentenceCharTime();
  // The bytes played are added before the stops below, while the position still belongs to the
  // running playback.
  StudyState().PlayBasePos += PlayedBytes();
  StopRecordingPlayback();
  StopAllPlayback();
  const int32_t n = StudyEntryCount();
  const int32_t k = EntryOfCurrentSentence(n);
  if (k > n) return;  // the current sentence has no study entry: nothing to record into
  StudyState().CurStudyEntry = k;
  StudyState().CurRecordSlot = TakeSegment(Entry(k), TTakeSlot::RolePlay);
  StudyState().PlayState = 1;
  // 88000 bytes at factor 2 ask for 88000 / 2 / 2 = 22000, in whole numbers.
  StartRecordSegment(StudyState().CurRecordSlot, (StudyState().NextBoundaryPos - StudyState().CurSentencePos) /
                                                     std::max(AudioSettings().PlayerRateFactor.load(), 1) / 2);
}

// Plays the role-play segment that RecordStudySentence fills. The checks come before any change,
// so without an entry or a recording the running playback and PlayState stay as they are.
void PlayStudySentence() {
  if (!LessonIsOpen()) return;
  const int32_t n = std::min<int32_t>(LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).SentenceCount,
                                      kSentenceEntrySlots);
  const int32_t k = EntryOfCurrentSentence(n);
  if (k > n || Entry(k).FirstItem1 == 0) return;
  const int32_t segment = Entry(k).RoleSlot;
  if (!RecordingExists(segment)) return;
  StudyState().CharTimeUnit = GetCurrentSentenceCharTime();
  StudyState().PlayBasePos += PlayedBytes();
  StopAllPlayback();
  StudyState().PlayState = 5;
  PlayRecording(segment);
}

// Makes up to 500 draws and leaves the entry, its two texts and the gap in StudyState. After a
// failure it has shown the message and cleared PlayingFlag, so the caller only has to return.
bool ChooseReviewSentence(TReviewMarks marks) {
  const int mode = StudyState().StudyMode;
  for (int attempt = 0; attempt < 500; ++attempt) {
    StudyState().CurStudyEntry = ReviewPickSentence(mode);
    if (StudyState().CurStudyEntry == 0) break;
    if (StudyState().CurStudyEntry < 1 || StudyState().CurStudyEntry > kSentenceEntrySlots) continue;
    if (mode >= 2 && mode <= 5) {
      const int kind = mode - 1;
      const bool offered = LessonState().ExerciseSummary()[static_cast<size_t>(kind - 1)] != 0;
      const size_t entry = static_cast<size_t>(StudyState().CurStudyEntry - 1);
      const bool marked = std::as_const(LessonState()).SentenceExercises().Records[entry].KindOn(kind);
      // Modes 2 to 5 stand for exercise kinds 1 to 4. If the lesson offers the kind, only marked
      // entries pass; if it does not, Required turns every entry down and other marks let every
      // entry through.
      if (offered ? !marked : marks == TReviewMarks::Required) continue;
    }
    const TSentenceEntry& e = Entry(StudyState().CurStudyEntry);
    const TTextItem* first = FirstItem(StudyState().CurStudyEntry);
    std::string english, chinese;
    GetSentenceItemsText(e.FirstItem1, 1, english);
    if (!first || first->Kind >= 16 || english.empty()) {
      // Titles and sentences without English text cannot be practised; the raised count makes them
      // come up later.
      RaiseReviewCount(StudyState().CurStudyEntry, mode);
      continue;
    }
    GetSentenceItemsText(e.FirstItem2, 2, chinese);
    StudyState().CurSentenceTexts = {english, chinese};
    ChooseDictationGap(StudyState().GapPos, english, StudyState().GapWord);
    if (mode == 4 && StudyState().GapWord.empty()) continue;  // its exercise record allows none of its words
    // Mode 5 also needs at least two pieces that are out of order; pieces already in order lead to
    // another draw.
    if (mode != 5) return true;
    if (StudyState().PieceCount <= 1)
      RaiseReviewCount(StudyState().CurStudyEntry, mode);  // nothing to put in order
    else if (!PiecesInFirstOrder())
      return true;
  }
  NoSentenceFound();
  return false;
}

void PickReviewSentence() {
  StopAllPlayback();
  StudyState().CurSentencePos = -1;
  StudyState().PlayState = 0;
  if (!ChooseReviewSentence(TReviewMarks::Required)) return;
  // The draw is limited by the block's entry count, but the lesson may have been closed or changed
  // the count, so the number is checked once more before its item is used.
  if (StudyState().CurStudyEntry > StudyEntryCount()) {
    StudyState().PlayingFlag = false;
    return;
  }
  const TTextItem* it = FirstItem(StudyState().CurStudyEntry);
  StudyState().PlayRangeStart = it ? it->Start : 0;
  StudyState().PlayRangeEnd = StudyState().PlayRangeStart + (it ? it->Length : 0);
  if (UserSettings().UserVoice345) {
    const int32_t segment = Entry(StudyState().CurStudyEntry).RecordSlot;
    RecordingExists(segment);
    ClearWavChart(PageViewState().WavCharts[1], VoiceState().ScoreSegmentDuration);
    PlayRecording(segment);
  } else {
    ClearWavChart(PageViewState().WavCharts[1], RangeSeconds(StudyState().PlayRangeStart, StudyState().PlayRangeEnd));
    PlayWavRange(StudyState().PlayRangeStart, StudyState().PlayRangeEnd);
  }
}

}  // namespace vizu
