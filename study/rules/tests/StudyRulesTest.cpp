/*
 * Checks the study rules as functions over plain values: lesson progress and time, scores,
 * recording slots, sentence search, the music track, hub messages, chart feeds and repetition.
 * Most tests run a table of inputs against expected results and print the row that fails. Rules
 * that change something do so in the block, entry or atomic handed to them, so a test builds its
 * own and reads it back. The repeat test instead feeds the count from one decision into the next,
 * as a running repetition would.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "study/HubMessages.h"
#include "study/StudyRules.h"
#include "voice/VoiceMessages.h"

using namespace vizu;

namespace {

// The fields not given stay zero. Kind holds flag bits, of which bit 0 marks the lesson as
// completed.
TStudyBlock Block(uint16_t points, uint16_t maxPoints, uint8_t kind = 0) {
  TStudyBlock b{};
  b.Points = points;
  b.MaxPoints = maxPoints;
  b.Kind = kind;
  return b;
}

// The arguments go record, role, read, recite, while CheckRecordSlots takes recite before read. An
// entry in rising order therefore has its last two arguments swapped, as in Slots(5, 6, 8, 7).
TSentenceEntry Slots(int32_t record, int32_t role, int32_t read, int32_t recite) {
  TSentenceEntry e{};
  e.RecordSlot = record;
  e.RoleSlot = role;
  e.ReadSlot = read;
  e.ReciteSlot = recite;
  return e;
}

}  // namespace

TEST(LessonProgress, TheStepShrinksWithTheLessonAndProgressStaysWithinZeroAndTheMaximum) {
  struct Row {
    int32_t sentences, step;
  };
  // The rows sit on both sides of each change of step, for example 5 sentences give 10 and 6 give
  // 9, so a bound moved by one sentence fails here.
  for (auto r : std::vector<Row>{{0, 10}, {5, 10}, {6, 9}, {10, 9}, {11, 7}, {15, 7}, {16, 6}, {20, 6}, {21, 4},
                                 {25, 4}, {26, 3}, {30, 3}})
    EXPECT_EQ(LessonProgressStep(r.sentences), r.step) << r.sentences << " sentences";

  struct Case {
    TStudyBlock before;
    int32_t points, sentences;
    uint16_t progress;
    uint8_t kind;
  };
  // The points are multiplied by the lesson's step before they are added. With 4 sentences the
  // step is 10, so 195 + 2 * 10 = 215 is cut to 200, and 5 - 10 ends at 0. Reaching the maximum
  // sets bit 0 and keeps the rest, so a Kind of 16 becomes 17.
  const std::vector<Case> cases = {
      {Block(0, 200), 1, 30, 3, 0},         // a scored recording in a long lesson
      {Block(0, 200), 1, 4, 10, 0},         // and in a short one
      {Block(195, 200), 2, 4, 200, 1},      // capped at the maximum, which completes it
      {Block(5, 200), -1, 4, 0, 0},         // never below 0
      {Block(200, 200, 1), 1, 4, 200, 1},   // completed once only
      {Block(190, 200, 16), 1, 4, 200, 17}, // the other bits of the flags stay
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    TStudyBlock b = cases[i].before;
    AddProgressPoints(b, cases[i].points, cases[i].sentences);
    // The unary plus makes a plain int of the field, so the macro binds no reference to the
    // record's own member and a uint8_t prints as a number, not as a character.
    EXPECT_EQ(+b.Points, cases[i].progress) << "case " << i;
    EXPECT_EQ(+b.Kind, cases[i].kind) << "case " << i;
  }
  EXPECT_EQ(ProgressText(Block(30, 200)), "30/200");
}

TEST(StudyTime, AGapOfAMinuteOrMoreOrAClockSetBackCountsFortySeconds) {
  // A time stamp is the milliseconds since midnight and a day number: 10 hours * 3600000 =
  // 36000000.
  const TTimeStamp last{36000000, 739000};  // 10:00
  struct Case {
    const char* what;
    TTimeStamp now;
    int64_t addedMs;
  };
  // Only a gap above 0 and below 60000 ms counts as it is; the others count as 40000. The last row
  // has a later time of day on the day before, so comparing Time without Date would wrongly count
  // 10 s.
  const std::vector<Case> cases = {
      {"30 s later", {36030000, 739000}, 30000},
      {"59.999 s later", {36059999, 739000}, 59999},
      {"a minute later", {36060000, 739000}, 40000},
      {"two minutes later", {36120000, 739000}, 40000},
      {"at the same time", {36000000, 739000}, 40000},
      {"clock set back", {35000000, 739000}, 40000},
      {"clock set back a day", {36010000, 738999}, 40000},
  };
  for (const auto& c : cases) {
    TStudyBlock b{};
    b.LastStudied = last;
    // The study time is a duration kept as a time stamp, with Date starting at 1 and rising by one
    // for each full 24 hours.
    b.StudyTime = {0, 1};
    AccumulateStudyTime(b, c.now);
    EXPECT_EQ(+b.StudyTime.Time, c.addedMs) << c.what;
    EXPECT_EQ(+b.StudyTime.Date, 1) << c.what;
    EXPECT_EQ(+b.LastStudied.Time, c.now.Time) << c.what;
    EXPECT_EQ(+b.LastStudied.Date, c.now.Date) << c.what;
  }

  // Across midnight the gap is 20 s, and the study time carries into the next day.
  TStudyBlock b{};
  b.LastStudied = {86390000, 739000};
  // 86395000 + 20000 = 86415000, which is 15000 past the 86400000 ms of a day, so Time wraps to
  // 15000 and Date goes to 2.
  b.StudyTime = {86395000, 1};
  AccumulateStudyTime(b, TTimeStamp{10000, 739001});
  EXPECT_EQ(+b.StudyTime.Time, 15000);
  EXPECT_EQ(+b.StudyTime.Date, 2);
}

TEST(RecordScores, AverageAndAttemptCountersWithTheirCaps) {
  std::vector<TSentenceEntry> entries(3);
  entries[0].Score = 80;
  entries[1].Score = 90;
  entries[2].Score = 101;
  TStudyBlock b{};
  // The sum is 80 + 90 + 101 = 271, and 271 / 3 is rounded down to 90. The 101 goes in uncut.
  ComputeAverageRecordScore(b, entries);
  EXPECT_EQ(+b.ScoreSum, 271);
  EXPECT_EQ(+b.AverageScore, 90);
  // Without entries there is nothing to divide by; both fields go back to 0 and do not keep the
  // last result.
  ComputeAverageRecordScore(b, {});
  EXPECT_EQ(+b.ScoreSum, 0);
  EXPECT_EQ(+b.AverageScore, 0);

  TSentenceEntry e{};
  e.Score = 70;
  // Both counters start one below their caps. The first attempt in mode 7 raises the mode's own
  // counter and counter 0 to the cap, and the second leaves them there but still stores its better
  // score.
  e.ModeCounts[0] = 19780905;
  e.ModeCounts[7] = 21024;
  CountSentenceAttempt(e, 7, 60);
  EXPECT_EQ(+e.ModeCounts[0], 19780906);
  EXPECT_EQ(+e.ModeCounts[7], 21025);
  EXPECT_EQ(+e.Score, 70);  // a lower score keeps the best
  CountSentenceAttempt(e, 7, 85);
  EXPECT_EQ(+e.ModeCounts[0], 19780906);
  EXPECT_EQ(+e.ModeCounts[7], 21025);
  EXPECT_EQ(+e.ModeCounts[6], 0);
  EXPECT_EQ(+e.Score, 85);
}

TEST(PageFitZoom, FitsThePageIntoThePanelAndNeverGoesBelowFour) {
  struct Row {
    int32_t panel, page, zoom;
  };
  // Zoom is in quarters, 4 being 100 %. It grows more slowly than the panel: twice the page size
  // gives 7, not 8, and four times gives 13, not 16. A panel smaller than the page, or a page size
  // of 0 or 3, gives 4.
  for (auto r : std::vector<Row>{{1200, 600, 7}, {2400, 600, 13}, {600, 600, 4}, {400, 600, 4}, {1200, 0, 4},
                                 {1200, 3, 4}})
    EXPECT_EQ(FitPageZoom(r.panel, r.page), r.zoom) << r.panel << " / " << r.page;
}

TEST(RecordSlots, EntriesOutOfOrderGetNewSegmentsAndSoDoesEveryLaterOne) {
  struct Case {
    const char* what;
    std::vector<TSentenceEntry> entries;
    std::vector<int32_t> missing;  // slots that are not segments
    std::vector<bool> renewed;
  };
  // An entry renewed for its order takes the later ones with it, as their old numbers now lie
  // below the new ones. One renewed because its first segment is lost does not: in the last case
  // entry 3 keeps 9 although entry 2 now holds 100 to 103.
  const std::vector<Case> cases = {
      // Recitation is read before reading: 5, 6, 8, 7 as stored is 5, 6, 7, 8 as checked.
      {"in order", {Slots(1, 2, 4, 3), Slots(5, 6, 8, 7)}, {}, {false, false}},
      {"order broken", {Slots(1, 2, 4, 3), Slots(5, 6, 7, 8), Slots(9, 10, 12, 11)}, {}, {false, true, true}},
      {"below an earlier entry", {Slots(5, 6, 8, 7), Slots(1, 2, 4, 3), Slots(9, 10, 12, 11)}, {}, {false, true, true}},
      {"first slot lost", {Slots(1, 2, 4, 3), Slots(5, 6, 8, 7), Slots(9, 10, 12, 11)}, {5}, {false, true, false}},
  };
  for (const auto& c : cases) {
    auto entries = c.entries;
    // New segments start above the stored slot numbers, so a renewed slot cannot be mistaken for a
    // kept one.
    int32_t next = 100;
    int32_t renewed = CheckRecordSlots(
        entries,
        [&](int32_t n) { return std::find(c.missing.begin(), c.missing.end(), n) == c.missing.end(); },
        [&] { return next++; });
    int32_t expected = 0;
    // Follows the numbers the callback gives out, four for each renewed entry. An entry that is
    // kept must use up none, or the numbers expected after it would be wrong.
    int32_t handed = 100;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (!c.renewed[i]) {
        EXPECT_EQ(+entries[i].RecordSlot, +c.entries[i].RecordSlot) << c.what << ", entry " << i + 1;
        continue;
      }
      ++expected;
      // New segments go to the slots in the order they are checked.
      EXPECT_EQ(+entries[i].RecordSlot, handed) << c.what << ", entry " << i + 1;
      EXPECT_EQ(+entries[i].RoleSlot, handed + 1) << c.what << ", entry " << i + 1;
      EXPECT_EQ(+entries[i].ReciteSlot, handed + 2) << c.what << ", entry " << i + 1;
      EXPECT_EQ(+entries[i].ReadSlot, handed + 3) << c.what << ", entry " << i + 1;
      handed += 4;
    }
    EXPECT_EQ(renewed, expected) << c.what;
  }
}

// Opening a lesson gives no segment: it only empties the slots a take could not
// safely go into, so that the take gives them one of their own.
TEST(RecordSlots, SlotsNamingNoSegmentOrAnotherSlotsAreEmptiedAndNothingIsGiven) {
  struct Case {
    const char* what;
    std::vector<TSentenceEntry> entries, kept;
    // Counts slots, not entries. An empty slot, 0, is neither lost nor a duplicate and is not
    // counted. A number is taken whichever kind of slot names it: in the last case 7 and 8 change
    // places in entry 2, and both are emptied.
    int32_t dropped;
  };
  // The index has handed out segments 1 to 20.
  const std::vector<Case> cases = {
      {"a lesson never recorded", {Slots(0, 0, 0, 0), Slots(0, 0, 0, 0)}, {Slots(0, 0, 0, 0), Slots(0, 0, 0, 0)}, 0},
      {"takes in any order", {Slots(9, 0, 3, 0), Slots(2, 20, 0, 1)}, {Slots(9, 0, 3, 0), Slots(2, 20, 0, 1)}, 0},
      {"past the index", {Slots(21, 4, 0, 0), Slots(5, 0, 0, 400)}, {Slots(0, 4, 0, 0), Slots(5, 0, 0, 0)}, 2},
      {"not a segment number", {Slots(-3, 4, 0, 0)}, {Slots(0, 4, 0, 0)}, 1},
      {"named twice: the first keeps it", {Slots(7, 8, 0, 0), Slots(8, 7, 0, 9)}, {Slots(7, 8, 0, 0), Slots(0, 0, 0, 9)}, 2},
  };
  for (const auto& c : cases) {
    auto entries = c.entries;
    EXPECT_EQ(DropLostRecordSlots(entries, [](int32_t n) { return n >= 1 && n <= 20; }), c.dropped) << c.what;
    // The comparison covers the whole record, so a change to a field other than the four slots
    // fails as well.
    for (size_t i = 0; i < entries.size(); ++i)
      EXPECT_EQ(std::memcmp(&entries[i], &c.kept[i], sizeof entries[i]), 0) << c.what << ", entry " << i + 1;
  }
}

TEST(SentenceSearch, StartsAtTheFirstPractisableAndStepsToTheNextPlayable) {
  // Stands in for the caller's test of a sentence. The first search may return the position it is
  // given, the second begins one after it, and both answer count + 1 when nothing fits: from 3 of
  // 4 only the even 4 is left, so the result is 5.
  auto odd = [](int32_t n) { return n % 2 == 1; };
  EXPECT_EQ(FirstPractisableSentence(0, 5, odd), 1);  // no position yet: sentence 1
  EXPECT_EQ(FirstPractisableSentence(2, 5, odd), 3);
  EXPECT_EQ(FirstPractisableSentence(3, 5, odd), 3);
  EXPECT_EQ(FirstPractisableSentence(6, 5, odd), 6);  // past the end
  EXPECT_EQ(NextPlayableEntry(0, 5, odd), 1);
  EXPECT_EQ(NextPlayableEntry(1, 5, odd), 3);         // never the current one
  EXPECT_EQ(NextPlayableEntry(5, 5, odd), 6);
  EXPECT_EQ(NextPlayableEntry(3, 4, odd), 5);
}

TEST(SecondTrack, TheMusicCueAndTheTrackCutAtTheSentences) {
  TLessonRecord lesson{};
  lesson.AudioStart = 1000;
  lesson.AudioLength = 100000;
  // For a lesson with music these two fields hold the start and length of the second track.
  lesson.Flags = 200000;
  lesson.PageFlags = 50000;
  ASSERT_TRUE(SecondTrack(lesson));
  const TAudioSpan music = *SecondTrack(lesson);
  EXPECT_EQ(music.Start, 200000);
  EXPECT_EQ(music.Length, 50000);

  // A position keeps its share of the lesson: (21000 - 1000) * 50000 / 100000 = 10000 into the
  // music, so 210000. A music start of 0 or a lesson length of 0 gives no range, the latter
  // because it would be the divisor.
  EXPECT_EQ(MusicCueRange(21000, 41000, LessonAudio(lesson), music), (TAudioRange{210000, 220000}));
  EXPECT_FALSE(MusicCueRange(21000, 41000, LessonAudio(lesson), {0, 50000}));
  EXPECT_FALSE(MusicCueRange(21000, 41000, {1000, 0}, music));
  // 64-bit products: a long lesson does not overflow.
  EXPECT_EQ(MusicCueRange(1000 + 40000000, 1000 + 80000000, {1000, 100000000}, {1, 100000000}),
            (TAudioRange{40000001, 80000001}));

  const std::vector<int32_t> starts = {5000, 21000, 61000};
  // The first span begins at the music's start, 200000, and not at the 202000 that the sentence at
  // 5000 would give, so the introduction belongs to it. Each span ends where the next begins, and
  // the last runs to the end of the music, 250000.
  EXPECT_EQ(MusicTrackSpans(starts, LessonAudio(lesson), music),
            (std::vector<TAudioRange>{{200000, 210000}, {210000, 230000}, {230000, 250000}}));
  EXPECT_TRUE(MusicTrackSpans({}, LessonAudio(lesson), music).empty());

  struct Row {
    int32_t flags, pageFlags;
    TLessonTabKind kind;
  };
  // Music needs both values above 0. Flags of -1 mean a test whatever PageFlags holds, and the
  // other pairs here are plain.
  for (auto r : std::vector<Row>{{200000, 50000, TLessonTabKind::Music},
                                 {-1, 0, TLessonTabKind::Test},
                                 {-1, 7, TLessonTabKind::Test},
                                 {-3, 5, TLessonTabKind::Plain},
                                 {5, 0, TLessonTabKind::Plain},
                                 {0, 0, TLessonTabKind::Plain}}) {
    lesson.Flags = r.flags;
    lesson.PageFlags = r.pageFlags;
    EXPECT_EQ(LessonTabKind(lesson), r.kind) << r.flags << ", " << r.pageFlags;
  }
  // 88000 bytes make 2 seconds at 44000 bytes a second; the factor divides, so 0.5 doubles the
  // time to 4.
  EXPECT_DOUBLE_EQ(SentenceAxisSeconds(1000, 1000 + 88000, 1.0), 2.0);
  EXPECT_DOUBLE_EQ(SentenceAxisSeconds(1000, 1000 + 88000, 0.5), 4.0);
}

TEST(MusicTrack, ARecitationOverTheMusicIsCutWhereEachSentencesMusicPlayed) {
  // Music M 100000, K 200000 under lesson audio A 0, L 400000: a sentence at 100000
  // lies half as far into the music.
  TLessonRecord lesson{};
  lesson.AudioStart = 0;
  lesson.AudioLength = 400000;
  const std::vector<int32_t> starts{0, 100000, 300000};
  const std::vector<TAudioRange> music = MusicTrackSpans(starts, LessonAudio(lesson), {100000, 200000});
  ASSERT_EQ(music, (std::vector<TAudioRange>{{100000, 150000}, {150000, 250000}, {250000, 300000}}));

  // The take began at file offset 5000 with the music at 120000; it ran 150000 bytes.
  struct Row {
    int32_t musicAtTake, positionScale;
    std::vector<TAudioRange> cuts;
  } rows[] = {
      // Same rates: a byte of music is a byte of take; before the take and after its end clip.
      {120000, 4, {{5000, 35000}, {35000, 135000}, {135000, 155000}}},
      // A book at twice the recorder's rate: half the bytes; cuts stay on whole samples.
      {120001, 8, {{5000, 19998}, {19998, 69998}, {69998, 94998}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.positionScale);
    // At scale 4 the music position 150000 lies 30000 after the take's 120000, so the cut is at
    // 5000 + 30000 = 35000. The start at 100000 clips to 5000, and the end, 185000, to 155000. At
    // scale 8 the distance 29999 is halved to 14999 and lowered to the even 14998, which gives
    // 19998.
    const std::vector<TAudioRange> cuts = TakeCuts(music, r.musicAtTake, 5000, 155000, r.positionScale);
    EXPECT_EQ(cuts, r.cuts);
    // Each part of the music has its own part of the take: none repeats another.
    for (size_t i = 1; i < cuts.size(); ++i) EXPECT_EQ(cuts[i].Start, cuts[i - 1].End);
  }
}

TEST(HubGate, SenderAndStoppedStepDecideWhatReachesTheModes) {
  struct Row {
    uint32_t message;
    bool player, recorder;
    uint8_t playState;
    THubGate gate;
  };
  // Step 10 means stopped. It holds back play ends and recording starts, but a take's end from the
  // recorder gets a result of its own, so that the take can still be dealt with. Messages about
  // single audio blocks, MM_WIM_DATA and MM_WOM_DONE, pass at step 10 too.
  const std::vector<Row> rows = {
      {MM_PLAY_DONE, false, false, 0, THubGate::Ignore},  // a foreign window
      {MM_PLAY_DONE, true, false, 0, THubGate::Handle},
      {MM_PLAY_DONE, false, true, 1, THubGate::Handle},
      {MM_PLAY_DONE, true, false, 10, THubGate::Ignore},
      {MM_PLAY_DONE_ALT, true, false, 0, THubGate::Handle},
      {MM_PLAY_DONE_ALT, true, false, 10, THubGate::Ignore},
      {MM_REC_START, false, true, 0, THubGate::Handle},
      {MM_REC_START, false, true, 10, THubGate::Ignore},
      {MM_REC_DONE, false, true, 2, THubGate::Handle},
      {MM_REC_DONE, false, true, 10, THubGate::TakeEndedWhileStopped},
      {MM_REC_DONE, false, false, 2, THubGate::Ignore},
      {MM_WIM_DATA, false, true, 10, THubGate::Handle},
      {MM_WIM_DATA, true, false, 1, THubGate::Ignore},  // captured blocks come from the recorder only
      {MM_WOM_DONE, true, false, 10, THubGate::Handle},
      {MM_WOM_DONE, false, false, 0, THubGate::Ignore},
      {MM_REC_WAIT, false, true, 1, THubGate::Handle},
      {MM_REC_WAIT, false, false, 1, THubGate::Ignore},
      {MM_REC_SILENCE, false, false, 10, THubGate::Handle},  // any window
      // A refused arming reaches the run that armed it whatever step it is at.
      {MM_REC_HELD_ELSEWHERE, false, true, 10, THubGate::Handle},
      {MM_REC_HELD_ELSEWHERE, true, false, 1, THubGate::Ignore},
      {WM_LINK_HANDOVER, false, false, 10, THubGate::Handle},
      {MM_PLAY_END, true, false, 0, THubGate::Ignore},
      {WM_KEYDOWN, false, false, 0, THubGate::Ignore},
  };
  for (const auto& r : rows)
    EXPECT_EQ(GateHubMessage(r.message, r.player, r.recorder, r.playState), r.gate)
        << r.message << " player " << r.player << " recorder " << r.recorder << " step " << int(r.playState);

  // Claiming moves the state from 2 to 3, and finding 3 refuses the claim, so a take reported
  // twice is finished once. From state 1 the claim succeeds and leaves the state as it was.
  std::atomic<int32_t> recState{2};
  EXPECT_TRUE(ClaimTakeEnd(recState));
  EXPECT_EQ(recState, 3);
  EXPECT_FALSE(ClaimTakeEnd(recState));  // the same take reported twice
  recState = 1;
  EXPECT_TRUE(ClaimTakeEnd(recState));
  EXPECT_EQ(recState, 1);
}

TEST(HubCharts, WhichChartABlockFeedsByModeAndStep) {
  struct Played {
    uint8_t mode, playState;
    bool fromRecorder, recordPanel, readingMode7;
    TChartFeed feed;
  };
  // In mode 2 the step tells the voices apart: 0, 3 and 5 feed the model's chart, 2 and 6 the
  // learner's. The learner's sound is drawn at the rate of the device that plays it, so mode 4
  // uses the player's rate.
  const std::vector<Played> played = {
      {1, 0, true, true, false, TChartFeed::LearnerAtRecorderRate},
      {12, 0, true, false, false, TChartFeed::None},
      {1, 0, false, true, false, TChartFeed::None},
      {2, 0, false, false, false, TChartFeed::ModelAtPlayerRate},
      {2, 3, false, false, false, TChartFeed::ModelAtPlayerRate},
      {2, 5, false, false, false, TChartFeed::ModelAtPlayerRate},
      {2, 2, true, false, false, TChartFeed::LearnerAtRecorderRate},
      {2, 6, true, false, false, TChartFeed::LearnerAtRecorderRate},
      {2, 1, false, false, false, TChartFeed::None},
      {4, 0, false, false, false, TChartFeed::LearnerAtPlayerRate},
      {8, 3, false, false, false, TChartFeed::None},
      {7, 2, false, false, false, TChartFeed::None},
      {7, 3, false, false, true, TChartFeed::LearnerAtPlayerRate},
      {7, 1, false, false, false, TChartFeed::LearnerAtPlayerRate},
      {6, 0, false, false, false, TChartFeed::None},
  };
  for (const auto& p : played)
    EXPECT_EQ(PlayedBlockChart(p.mode, p.playState, p.fromRecorder, p.recordPanel, p.readingMode7), p.feed)
        << "mode " << int(p.mode) << " step " << int(p.playState);

  // The feed values are those of LearnerWaveFeed: 0 off, 1 armed, 2 speech has started. An armed
  // block also clears the chart's pre-roll, but only where mode and step draw at all: mode 2 does
  // at step 1, not at step 0.
  struct Captured {
    uint8_t mode, playState, feed;
    TCaptureFeed result;
  };
  const std::vector<Captured> captured = {
      {2, 1, 1, TCaptureFeed::ClearPreRollAndBlock}, {2, 1, 2, TCaptureFeed::Block},
      {2, 0, 2, TCaptureFeed::None},                 {7, 3, 0, TCaptureFeed::None},
      {0, 10, 2, TCaptureFeed::Block},               {14, 0, 1, TCaptureFeed::ClearPreRollAndBlock},
      {6, 1, 2, TCaptureFeed::None},                 {12, 0, 2, TCaptureFeed::Block},
  };
  for (const auto& c : captured)
    EXPECT_EQ(CapturedBlockFeed(c.mode, c.playState, c.feed), c.result)
        << "mode " << int(c.mode) << " step " << int(c.playState) << " feed " << int(c.feed);
}

TEST(RepeatReading, TwoTimesGiveFourPlayEndsWithPlaysAtZeroAndTwoThenPlayGoesOn) {
  TRepeatInput in{.RepeatStart = 100000, .RepeatEnd = 150000, .RepeatTimes = 2, .ReadingMode = true,
                  .PlayRangeStart = 1000, .PlayRangeEnd = 500000};

  std::vector<int32_t> played = {0};  // the sentence was first played at count 0
  std::vector<int32_t> silent;
  int ends = 0;
  TRepeatDecision d;
  // The count goes up by one at each play end. With two repeats, counts 1, 2 and 3 bring another
  // turn, and the fourth end stops the loop with the count back at 0.
  while (true) {
    ++ends;
    d = DecideRepeat(in);
    in.RepeatCount = d.RepeatCount;
    if (d.Action != TRepeatAction::NextTurn) break;
    TRepeatPlay turn = RepeatPlay(in.RepeatStart, in.RepeatEnd, in.RepeatCount);
    (turn.Silent ? silent : played).push_back(in.RepeatCount);
    if (turn.Silent) {
      // The silent turn starts half a sentence early: 100000 - 50000 / 2 = 75000. It thus lasts
      // one and a half times as long as the sentence, which leaves time to repeat it.
      EXPECT_EQ(turn.BasePos, 75000);
      EXPECT_EQ(turn.Range, (TAudioRange{75000, 150000}));
    } else {
      EXPECT_EQ(turn.BasePos, 100000);
      EXPECT_EQ(turn.Range, (TAudioRange{100000, 150000}));
    }
    // Ends the test if the decision keeps asking for another turn, which would otherwise loop
    // forever.
    ASSERT_LT(ends, 10);
  }
  EXPECT_EQ(ends, 4);
  EXPECT_EQ(played, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(silent, (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(d.Action, TRepeatAction::ContinueAfter);
  EXPECT_EQ(d.RepeatCount, 0);

  // A sentence ending the range finishes into the run's end steps.
  TRepeatInput last = in;
  // The loop left the count at 0, so it is put back to the last silent turn, where the next play
  // end completes the repetition.
  last.RepeatCount = 3;
  last.RepeatEnd = last.PlayRangeEnd;
  EXPECT_EQ(DecideRepeat(last).Action, TRepeatAction::Finished);

  // No repetition: nothing chosen, read-along off, paused, or outside the range.
  for (auto change : std::vector<void (*)(TRepeatInput&)>{
           [](TRepeatInput& r) { r.RepeatStart = 0; }, [](TRepeatInput& r) { r.ReadingMode = false; },
           [](TRepeatInput& r) { r.Paused = true; }, [](TRepeatInput& r) { r.RepeatEnd = r.PlayRangeEnd + 1; },
           [](TRepeatInput& r) { r.RepeatStart = r.PlayRangeStart - 1; }}) {
    TRepeatInput r = in;
    // A count other than 0 shows that the refusal hands the count back unchanged and does not
    // reset it. Each change breaks just one condition of an input that would otherwise repeat.
    r.RepeatCount = 1;
    change(r);
    EXPECT_EQ(DecideRepeat(r).Action, TRepeatAction::NotRepeating);
    EXPECT_EQ(DecideRepeat(r).RepeatCount, 1);
  }
}

TEST(RoomPage, ShownInTheClassroomStateAndAnyLaterOne) {
  // States 5 to 7 do not show the page although they come after 4; from 8 on it is shown again.
  for (int32_t state = 0; state <= 9; ++state)
    EXPECT_EQ(IsRoomPageShown(state), state == 4 || state >= 8) << state;
}
