#pragma once
// The decisions of the main window's study routines that need no window: lesson
// progress and study time, the page zoom, the recording-slot check on entering a
// lesson, the second audio track, and what the message hub does with a message in
// a given mode and step. The form applies them to its widgets and the voice engine;
// here they are plain functions of their inputs.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "book/BokInfos.h"
#include "book/StudyRecord.h"

namespace vizu {

// ---- lesson progress and study time ----

// Progress points per unit for a lesson of sentenceCount sentences: short lessons
// give more per sentence, so a lesson is about as much work to complete at any size.
int32_t LessonProgressStep(int32_t sentenceCount);
// Adds points × step to the block's progress, never below 0 nor above its maximum;
// the completion bit is set the first time progress reaches the maximum.
void AddProgressPoints(TStudyBlock& block, int32_t points, int32_t sentenceCount);
// "progress/maximum", as the score label under the page shows it.
std::string ProgressText(const TStudyBlock& block);
// Study time grows by the time since the last study event; a gap of a minute or
// more (the learner was away) or a clock set back counts as 40 seconds.
void AccumulateStudyTime(TStudyBlock& block, TTimeStamp now);
// The same for the open lesson at rtl::Now(); nothing when no lesson is open.
void AccumulateStudyTime();
// Sum and average (sum div count, 0 for none) of the entries' best scores.
void ComputeAverageRecordScore(TStudyBlock& block, std::span<const TSentenceEntry> entries);
// One more attempt at a sentence: the attempt counter and the mode's counter
// (ModeCounts index 6 role play, 7 whole-text reading) grow up to their caps, the
// best score rises to score.
void CountSentenceAttempt(TSentenceEntry& entry, int modeCounter, int32_t score);

// ---- entering a lesson ----

// Page zoom in quarters that fits a page of pageWidth into panelWidth; at least 4.
int32_t FitPageZoom(int32_t panelWidth, int32_t pageWidth);
// Checks the recording slots of entries (entry 1 first): the first slot must be a
// segment and the slots, read as RecordSlot, RoleSlot, ReciteSlot, ReadSlot, must
// not decrease along the lesson. A failing entry gets four new segments, handed out
// in that same order, and once the order broke so does every later entry. Returns
// how many entries got new ones.
int32_t CheckRecordSlots(std::span<TSentenceEntry> entries, const std::function<bool(int32_t)>& isSegment,
                         const std::function<int32_t()>& addSegment);
// The recording slots of a lesson as the program opens it: a slot that names no segment
// the index has handed out, or one that an earlier slot of the lesson names already, is
// emptied, so a take never goes into another's segment; a take gives an empty slot its
// segment then. Returns how many slots that named a segment were emptied.
int32_t DropLostRecordSlots(std::span<TSentenceEntry> entries, const std::function<bool(int32_t)>& hasSegment);
// The first sentence from the lesson's last study position (0 means 1) that
// practisable accepts; count + 1 when none.
int32_t FirstPractisableSentence(int32_t lastPosition, int32_t count, const std::function<bool(int32_t)>& practisable);
// The next entry after current that playable accepts; count + 1 past the end.
int32_t NextPlayableEntry(int32_t current, int32_t count, const std::function<bool(int32_t)>& playable);

// Which study tabs a lesson offers: a music lesson has both flag words positive
// (they hold its second track), a test lesson a first flag word of exactly -1.
enum class TLessonTabKind { Plain, Test, Music };
TLessonTabKind LessonTabKind(const TLessonRecord& lesson);
// The classroom page is shown in every navigation state but 0, 1, 2, 3, 5, 6, 7.
bool IsRoomPageShown(int32_t navigationState);

// ---- the lesson's audio and its second track ----

struct TAudioSpan {
  int32_t Start = 0;
  int32_t Length = 0;
};
struct TAudioRange {
  int32_t Start = 0;
  int32_t End = 0;
  bool operator==(const TAudioRange&) const = default;
};
TAudioSpan LessonAudio(const TLessonRecord& lesson);
// The second (music) track: the two flag words when both are positive.
std::optional<TAudioSpan> SecondTrack(const TLessonRecord& lesson);
// The part of the second track that accompanies the sentence cur..next of the lesson
// audio; none without a second track or lesson audio.
std::optional<TAudioRange> MusicCueRange(int32_t cur, int32_t next, TAudioSpan lesson, TAudioSpan second);
// The second track cut at the sentences' places: range i starts where sentence i
// maps to and ends where the next begins; the first starts at the track's start,
// the last ends at its end. Empty without lesson audio or sentences.
std::vector<TAudioRange> MusicTrackSpans(std::span<const int32_t> sentenceStarts, TAudioSpan lesson, TAudioSpan second);
// A recitation over the music is one take. The part of it recorded while each range
// of the music played: musicAtTake is where the music stood (book-audio bytes) as
// the take began at takeStart of the recording file; positionScale is the book
// audio's rate x 4 div the recorder's. Each part lies within the take, on whole samples.
std::vector<TAudioRange> TakeCuts(std::span<const TAudioRange> music, int32_t musicAtTake, int32_t takeStart,
                                  int32_t takeEnd, int32_t positionScale);
// Seconds of the sentence cur..next on the chart's axis.
double SentenceAxisSeconds(int32_t cur, int32_t next, double playerRateFactor);

// ---- the message hub ----

// What the hub does with a message before looking at the mode: the engine's
// messages count only from the player's or the recorder's window (a captured block
// from the recorder's only); while stopped (step 10) play-done and recording-start
// are dropped and a finished take only clears the learner feed. Messages the hub
// does not take (the classroom page's keys among them) are Ignore.
enum class THubGate { Ignore, TakeEndedWhileStopped, Handle };
THubGate GateHubMessage(uint32_t message, bool fromPlayer, bool fromRecorder, uint8_t playState);
// A finished take is handled once: true when this call claims it (RecState 2 → 3,
// or a state the recorder did not mark), false when it was handled already.
bool ClaimTakeEnd(std::atomic<int32_t>& recState);

// The chart a played block goes to, and at which rate.
enum class TChartFeed { None, ModelAtPlayerRate, LearnerAtPlayerRate, LearnerAtRecorderRate };
TChartFeed PlayedBlockChart(uint8_t mode, uint8_t playState, bool fromRecorder, bool recordPanelVisible,
                            bool readingMode7);
// A captured block: none, the block, or (armed, no voice yet) the learner chart
// cleared and the pre-roll before the block.
enum class TCaptureFeed { None, Block, ClearPreRollAndBlock };
TCaptureFeed CapturedBlockFeed(uint8_t mode, uint8_t playState, uint8_t learnerWaveFeed);

// Repeat reading of a chosen sentence in continuous play: each play-done counts a
// half; the sentence is played on even counts and followed by a silent turn on odd
// ones, RepeatTimes times.
struct TRepeatInput {
  int32_t RepeatStart = 0, RepeatEnd = 0, RepeatCount = 0, RepeatTimes = 0;
  bool ReadingMode = false, Paused = false;
  int32_t PlayRangeStart = 0, PlayRangeEnd = 0;
};
enum class TRepeatAction {
  NotRepeating,   // no sentence chosen, or it lies outside the range: count unchanged
  NextTurn,       // play the next turn (RepeatPlay with the new count)
  ContinueAfter,  // done: play on from the sentence's end to the range's end
  Finished,       // done at the range's end: the run goes on to its end steps
};
struct TRepeatDecision {
  TRepeatAction Action = TRepeatAction::NotRepeating;
  int32_t RepeatCount = 0;  // the new count
};
TRepeatDecision DecideRepeat(const TRepeatInput& in);
// The range of a turn: the sentence on even counts, a silent run from 25000 bytes
// before it on odd ones (the learner's turn). BasePos is the new PlayBasePos.
struct TRepeatPlay {
  bool Silent = false;
  int32_t BasePos = 0;
  TAudioRange Range;
};
TRepeatPlay RepeatPlay(int32_t repeatStart, int32_t repeatEnd, int32_t repeatCount);

// Continuous play paused at `played` bytes into its run from `base`: where Play goes
// on, kept on a whole sample frame (4 bytes).
int32_t PausedPlayBase(int32_t base, int32_t played);

// ---- the score display ----
// The score a picture shows: 0..100.
int32_t ScorePictureNumber(int32_t score);
// The hint pictures a score draws its hint from: first..last.
struct THintRange {
  int32_t First = 0, Last = 0;
  bool operator==(const THintRange&) const = default;
};
THintRange ScoreHintRange(int32_t score);

}  // namespace vizu
