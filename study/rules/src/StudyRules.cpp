/*
 * Holds the rules a study session runs by: progress and study time, the repair of recording slots,
 * the fitting of sentences to a second music track, the sorting of audio messages, repeats and
 * score pictures. Apart from the AccumulateStudyTime without parameters, which looks up the open
 * lesson, the functions work on their arguments and callbacks. For music, SecondTrack tells
 * whether there is a track, MusicTrackSpans divides it among the sentences, and TakeCuts carries
 * those parts over to a take.
 */
#include "study/StudyRules.h"

#include <algorithm>
#include <set>

#include "book/LessonState.h"
#include "study/HubMessages.h"
#include "study/StudyState.h"
#include "rtl/DateTime.h"
#include "voice/VoiceMessages.h"

namespace vizu {

namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kAwayMs = 60000;       // a gap this long means the learner was away
constexpr int64_t kAwayCreditMs = 40000;  // what such a gap counts
constexpr int32_t kAttemptCap = 19780906;
constexpr int32_t kModeCounterCap = 21025;
// Above every real slot: once the order broke, every later slot is below it.
constexpr int32_t kOrderBroken = 0x0FFFFFFF;

// Days and milliseconds become one count, so a gap across midnight comes out right by plain
// subtraction.
int64_t StampMs(TTimeStamp t) { return static_cast<int64_t>(t.Date) * kMsPerDay + t.Time; }

// The time of day comes first in the initializer: 90000000 ms gives a Time of 3600000 and a Date
// of 1.
TTimeStamp MsStamp(int64_t ms) {
  return TTimeStamp{static_cast<int32_t>(ms % kMsPerDay), static_cast<int32_t>(ms / kMsPerDay)};
}

// Delphi's div on the 64-bit products: truncation toward zero, as C++ divides.
int32_t Scale(int64_t offset, TAudioSpan lesson, TAudioSpan second) {
  // The lesson length must not be zero; both callers test it first. The 64-bit offset keeps the
  // product from overflowing before the division.
  return static_cast<int32_t>(offset * second.Length / lesson.Length);
}

}  // namespace

// ---- lesson progress and study time ----

int32_t LessonProgressStep(int32_t sentenceCount) {
  // A point weighs more in a short lesson: 5 sentences give 10, 6 give 9, and 26 or more give 3.
  if (sentenceCount <= 5) return 10;
  if (sentenceCount <= 10) return 9;
  if (sentenceCount <= 15) return 7;
  if (sentenceCount <= 20) return 6;
  if (sentenceCount <= 25) return 4;
  return 3;
}

void AddProgressPoints(TStudyBlock& block, int32_t points, int32_t sentenceCount) {
  // With 90 points, 2 more in a lesson of 12 sentences add 2 * 7 and make 104, which a MaxPoints
  // of 100 holds at 100. Negative points can take the sum down to 0 but no lower.
  int64_t sum = static_cast<int64_t>(block.Points) + static_cast<int64_t>(points) * LessonProgressStep(sentenceCount);
  sum = std::clamp<int64_t>(sum, 0, block.MaxPoints);
  block.Points = static_cast<uint16_t>(sum);
  // The lowest bit of Kind marks a full block. Adding one only while that bit is clear sets it and
  // leaves the other bits alone; later calls do not clear it again if the points drop.
  if ((block.Kind & 1) == 0 && block.Points == block.MaxPoints) ++block.Kind;
}

std::string ProgressText(const TStudyBlock& block) {
  return std::to_string(block.Points) + "/" + std::to_string(block.MaxPoints);
}

void AccumulateStudyTime(TStudyBlock& block, TTimeStamp now) {
  const int64_t gap = StampMs(now) - StampMs(block.LastStudied);
  block.LastStudied = now;
  // A gap of 30000 ms counts in full. One of 60000 or more counts as 40000, and so does a clock
  // that stood still or went back, so the study time never shrinks.
  const int64_t add = (gap >= kAwayMs || gap <= 0) ? kAwayCreditMs : gap;
  block.StudyTime = MsStamp(StampMs(block.StudyTime) + add);
}

void AccumulateStudyTime() {
  if (!LessonIsOpen()) return;
  AccumulateStudyTime(LessonState().BokInfos->GetStudyBlock(StudyState().CurLessonIndex),
                      DateTimeToTimeStamp(rtl::Now()));
}

void ComputeAverageRecordScore(TStudyBlock& block, std::span<const TSentenceEntry> entries) {
  int64_t sum = 0;
  for (const auto& e : entries) sum += e.Score;
  // Only the stored sum is capped to fit its field; the average uses the full one. Entries with
  // score 0 count too: 80, 0 and 70 average 50.
  block.ScoreSum = static_cast<uint16_t>(std::min<int64_t>(sum, UINT16_MAX));
  block.AverageScore = entries.empty() ? 0 : static_cast<uint8_t>(sum / static_cast<int64_t>(entries.size()));
}

void CountSentenceAttempt(TSentenceEntry& entry, int modeCounter, int32_t score) {
  // ModeCounts[0] is the total over the modes, so modeCounter must be a valid index above 0, or
  // one attempt would count twice.
  if (entry.ModeCounts[0] < kAttemptCap) ++entry.ModeCounts[0];
  if (entry.ModeCounts[modeCounter] < kModeCounterCap) ++entry.ModeCounts[modeCounter];
  // Only a better score replaces the stored one, and 300 would be kept as 255 to fit a byte.
  if (entry.Score < score) entry.Score = static_cast<uint8_t>(std::min(score, 255));
}

// ---- entering a lesson ----

int32_t FitPageZoom(int32_t panelWidth, int32_t pageWidth) {
  const int32_t quarterPage = pageWidth / 4;
  if (quarterPage <= 0) return 4;
  // Zoom counts in quarters of the page width. A panel of 1600 and a page of 800 give 3 * 400 /
  // 200 + 1 = 7, a width of 1400, which fits. The next line steps back when the result would be
  // wider than the panel, and the result is at least 4, the full page width.
  int32_t z = 3 * (panelWidth / 4) / quarterPage + 1;
  if (panelWidth < static_cast<int64_t>(pageWidth) * z / 4) --z;
  return std::max(z, 4);
}

int32_t CheckRecordSlots(std::span<TSentenceEntry> entries, const std::function<bool(int32_t)>& isSegment,
                         const std::function<int32_t()>& addSegment) {
  // The slots must never fall from one to the next, through an entry and on into the following
  // one. Equal neighbours pass.
  int32_t highest = 0;
  int32_t renewed = 0;
  for (auto& e : entries) {
    // Recitation is checked before reading. The entry is packed: its slots are
    // read and written by value.
    const int32_t slots[] = {e.RecordSlot, e.RoleSlot, e.ReciteSlot, e.ReadSlot};
    // Only the first slot is tested as a segment. An entry failing here is renewed by itself and
    // leaves highest as it was.
    bool ok = isSegment(slots[0]);
    if (ok) {
      for (int32_t s : slots) {
        if (s < highest) {
          // After {1, 2, 3, 4} the entry {5, 6, 4, 7} breaks at 4. From then on the later entries
          // fail as well and get new segments.
          highest = kOrderBroken;
          ok = false;
        } else {
          highest = s;
        }
      }
    }
    if (ok) continue;
    // Segments are added in the order the check reads them, so rising numbers from addSegment keep
    // each renewed entry in order.
    e.RecordSlot = addSegment();
    e.RoleSlot = addSegment();
    e.ReciteSlot = addSegment();
    e.ReadSlot = addSegment();
    ++renewed;
  }
  return renewed;
}

int32_t DropLostRecordSlots(std::span<TSentenceEntry> entries, const std::function<bool(int32_t)>& hasSegment) {
  std::set<int32_t> named;
  int32_t dropped = 0;
  auto keep = [&](int32_t slot) {
    if (slot == 0) return 0;
    // The first slot to name a segment keeps it. A second slot naming it, or one whose segment is
    // gone, becomes 0 and is counted: 5 and 5 end as 5 and 0 with one dropped. Slots already 0 are
    // not counted.
    if (hasSegment(slot) && named.insert(slot).second) return slot;
    ++dropped;
    return 0;
  };
  for (auto& e : entries) {
    // The entry is packed: its slots are read and written by value.
    e.RecordSlot = keep(e.RecordSlot);
    e.RoleSlot = keep(e.RoleSlot);
    e.ReadSlot = keep(e.ReadSlot);
    e.ReciteSlot = keep(e.ReciteSlot);
  }
  return dropped;
}

int32_t FirstPractisableSentence(int32_t lastPosition, int32_t count, const std::function<bool(int32_t)>& practisable) {
  // Starts at lastPosition itself, or at 1 if that is lower. A result above count means no
  // sentence was found, so callers must test it before use.
  int32_t n = std::max(lastPosition, 1);
  while (n <= count && !practisable(n)) ++n;
  return n;
}

int32_t NextPlayableEntry(int32_t current, int32_t count, const std::function<bool(int32_t)>& playable) {
  // Starts after current; a result above count means nothing further can be played.
  int32_t n = current + 1;
  while (n <= count && !playable(n)) ++n;
  return n;
}

TLessonTabKind LessonTabKind(const TLessonRecord& lesson) {
  // Must agree with SecondTrack: a Flags of -1 can never be a track start, so the first two tests
  // cannot both hold.
  if (SecondTrack(lesson)) return TLessonTabKind::Music;
  if (lesson.Flags == -1) return TLessonTabKind::Test;
  return TLessonTabKind::Plain;
}

bool IsRoomPageShown(int32_t navigationState) {
  switch (navigationState) {
    // 4 is left out on purpose of the list: it and numbers outside 0 to 7 count as a room page.
    case 0: case 1: case 2: case 3: case 5: case 6: case 7:
      return false;
    default:
      return true;
  }
}

// ---- the lesson's audio and its second track ----

TAudioSpan LessonAudio(const TLessonRecord& lesson) { return {lesson.AudioStart, lesson.AudioLength}; }

std::optional<TAudioSpan> SecondTrack(const TLessonRecord& lesson) {
  // In these two fields lies the second track's start and length, and both must be above 0 for it
  // to exist.
  if (lesson.Flags > 0 && lesson.PageFlags > 0) return TAudioSpan{lesson.Flags, lesson.PageFlags};
  return std::nullopt;
}

std::optional<TAudioRange> MusicCueRange(int32_t cur, int32_t next, TAudioSpan lesson, TAudioSpan second) {
  if (lesson.Length <= 0 || second.Start <= 0 || second.Length <= 0) return std::nullopt;
  // With a lesson from 1000 of length 10000 and a track from 50000 of length 20000, a sentence
  // from 2000 to 3000 maps to 52000 up to 54000.
  const int32_t start = Scale(static_cast<int64_t>(cur) - lesson.Start, lesson, second) + second.Start;
  const int32_t length = Scale(static_cast<int64_t>(next) - cur, lesson, second);
  return TAudioRange{start, start + length};
}

std::vector<TAudioRange> MusicTrackSpans(std::span<const int32_t> sentenceStarts, TAudioSpan lesson, TAudioSpan second) {
  std::vector<TAudioRange> spans;
  if (lesson.Length <= 0 || sentenceStarts.empty()) return spans;
  for (int32_t s : sentenceStarts)
    spans.push_back({Scale(static_cast<int64_t>(s) - lesson.Start, lesson, second) + second.Start, 0});
  // The first part is moved to the track's start and the last runs to its end, while each part
  // between ends where the next begins. The parts so cover the whole track, and music before the
  // first sentence belongs to it.
  spans.front().Start = second.Start;
  for (size_t i = 0; i + 1 < spans.size(); ++i) spans[i].End = spans[i + 1].Start;
  spans.back().End = second.Start + second.Length;
  return spans;
}

std::vector<TAudioRange> TakeCuts(std::span<const TAudioRange> music, int32_t musicAtTake, int32_t takeStart,
                                  int32_t takeEnd, int32_t positionScale) {
  std::vector<TAudioRange> cuts;
  // Keeps the division below from meeting zero.
  const int64_t scale = std::max(positionScale, 1);
  auto at = [&](int32_t bookPos) {
    const int64_t bytes = (static_cast<int64_t>(bookPos) - musicAtTake) * 4 / scale;
    // A cut cannot leave the take. The inner max keeps the upper bound from falling below the
    // lower, which std::clamp requires.
    const int64_t offset = std::clamp<int64_t>(takeStart + bytes, takeStart, std::max(takeStart, takeEnd));
    // Steps back to an even distance from takeStart: with a take from 100, 601 becomes 600.
    return static_cast<int32_t>(offset - (offset - takeStart) % 2);
  };
  for (const TAudioRange& r : music) cuts.push_back({at(r.Start), at(r.End)});
  return cuts;
}

double SentenceAxisSeconds(int32_t cur, int32_t next, double playerRateFactor) {
  // At a rate factor of 1, 44000 units make a second, so 88000 gives 2. The factor must not be
  // zero.
  return static_cast<double>(next - cur) / 250 / 88 / 2 / playerRateFactor;
}

// ---- the message hub ----

THubGate GateHubMessage(uint32_t message, bool fromPlayer, bool fromRecorder, uint8_t playState) {
  const bool engine = fromPlayer || fromRecorder;
  // Play state 10 holds back the play-done and record-start messages below.
  const bool stopped = playState == 10;
  switch (message) {
    case MM_WIM_DATA:
      return fromRecorder ? THubGate::Handle : THubGate::Ignore;
    case MM_WOM_DONE:
    case MM_REC_WAIT:
      return engine ? THubGate::Handle : THubGate::Ignore;
    case MM_PLAY_DONE:
    case MM_PLAY_DONE_ALT:
    case MM_REC_START:
      return engine && !stopped ? THubGate::Handle : THubGate::Ignore;
    case MM_REC_DONE:
      if (!engine) return THubGate::Ignore;
      // The end of a take is still reported after a stop, with a verdict of its own, so the caller
      // can tell it from a normal end.
      return stopped ? THubGate::TakeEndedWhileStopped : THubGate::Handle;
    case MM_REC_HELD_ELSEWHERE:
      return fromRecorder ? THubGate::Handle : THubGate::Ignore;
    case MM_REC_SILENCE:
    case WM_LINK_HANDOVER:
      return THubGate::Handle;
    default:
      return THubGate::Ignore;
  }
}

bool ClaimTakeEnd(std::atomic<int32_t>& recState) {
  // Lets one caller alone move the state from 2 to 3; others racing for the same take then see 3
  // and get false. States other than 2 and 3 give true and are left unchanged. A failed exchange
  // reloads state, so the loop judges the new value.
  int32_t state = recState.load();
  while (true) {
    if (state == 3) return false;
    if (state != 2) return true;
    if (recState.compare_exchange_weak(state, 3)) return true;
  }
}

TChartFeed PlayedBlockChart(uint8_t mode, uint8_t playState, bool fromRecorder, bool recordPanelVisible,
                            bool readingMode7) {
  // The recorder and panel flags matter only in modes 1 and 12, and readingMode7 only in mode 7.
  switch (mode) {
    case 1:
    case 12:
      return recordPanelVisible && fromRecorder ? TChartFeed::LearnerAtRecorderRate : TChartFeed::None;
    case 2:
      if (playState == 0 || playState == 3 || playState == 5) return TChartFeed::ModelAtPlayerRate;
      if (playState == 2 || playState == 6) return TChartFeed::LearnerAtRecorderRate;
      return TChartFeed::None;
    case 3:
    case 4:
    case 5:
    case 8:
      return playState != 3 ? TChartFeed::LearnerAtPlayerRate : TChartFeed::None;
    case 7:
      if ((playState == 2 || playState == 3) && !readingMode7) return TChartFeed::None;
      return TChartFeed::LearnerAtPlayerRate;
    default:
      return TChartFeed::None;
  }
}

TCaptureFeed CapturedBlockFeed(uint8_t mode, uint8_t playState, uint8_t learnerWaveFeed) {
  // Mode 2 feeds only in play state 1; the other modes named here feed in any play state.
  const bool modeFeeds = (mode == 2 && playState == 1) || mode == 0 || mode == 1 || mode == 7 || mode == 8 ||
                         mode == 12 || mode == 14;
  if (!modeFeeds || learnerWaveFeed == 0) return TCaptureFeed::None;
  return learnerWaveFeed == 1 ? TCaptureFeed::ClearPreRollAndBlock : TCaptureFeed::Block;
}

TRepeatDecision DecideRepeat(const TRepeatInput& in) {
  // The repeat range must lie inside the play range. When it does not, or play is paused, the
  // count goes back unchanged.
  const bool repeating = in.RepeatStart > 0 && in.ReadingMode && !in.Paused && in.RepeatEnd <= in.PlayRangeEnd &&
                         in.RepeatStart >= in.PlayRangeStart;
  if (!repeating) return {TRepeatAction::NotRepeating, in.RepeatCount};
  const int32_t count = in.RepeatCount + 1;
  // Two passes make one turn. With a RepeatTimes of 2, counts 1 to 3 ask for another pass and 4
  // ends the repeat.
  if (count / 2 < in.RepeatTimes) return {TRepeatAction::NextTurn, count};
  // Play goes on only if something is left after the repeated part. The count restarts at 0 either
  // way.
  if (in.RepeatEnd < in.PlayRangeEnd) return {TRepeatAction::ContinueAfter, 0};
  return {TRepeatAction::Finished, 0};
}

TRepeatPlay RepeatPlay(int32_t repeatStart, int32_t repeatEnd, int32_t repeatCount) {
  // Odd passes begin 25000 earlier: a repeat from 100000 to 150000 plays from 75000, while even
  // passes start at 100000.
  if (repeatCount % 2 != 0) return {true, repeatStart - 25000, {repeatStart - 25000, repeatEnd}};
  return {false, repeatStart, {repeatStart, repeatEnd}};
}

// Drops the remainder so that the base moves in steps of 4: 5000 with 1003 played gives 6000.
int32_t PausedPlayBase(int32_t base, int32_t played) { return base + played / 4 * 4; }

// ---- the score display ----

int32_t ScorePictureNumber(int32_t score) { return std::clamp(score, 0, 100); }

THintRange ScoreHintRange(int32_t score) {
  // Tested from the top down, so 90 gets the first range, 89 the second and 59 the last.
  if (score >= 90) return {0, 1};
  if (score >= 60) return {2, 4};
  return {5, 7};
}

}  // namespace vizu
