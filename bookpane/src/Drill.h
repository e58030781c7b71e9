#pragma once
// The pane's drills advance on the shared recorder's and player's notifications:
// TDrill is the one handler (AppMessage) and the timers that pace it, a state machine
// over the open panel (StudyMode) and its step (PlayState), with the bookkeeping every
// panel shares (study points, the average score, study time). It runs on the main
// thread: the voice engine's device half hands each notification over in order.
//
// What the drill asks of the voice engine goes through TDrillVoice, which the pane's
// owner binds to the shared player and recorder when the pane is activated.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "book/StudyRecord.h"
#include "rtl/Services.h"

namespace vizu {
struct TWavChartState;
}

namespace bookpane {

// The notifications the voice engine raises (window message numbers).
enum : uint32_t {
  kMsgBlockPlayed = 957,
  kMsgBlockCaptured = 960,
  kMsgPlayDone = 1033,
  kMsgRecordStarted = 1035,
  kMsgRecordEnded = 1036,
  kMsgStillWaiting = 1037,
  kMsgPlayDoneRecorder = 1041,
  kMsgLinkHandOver = 1043,
};

struct TDrillVoice {
  std::function<void(int32_t start, int32_t end)> PlayBookRange;       // with sound
  std::function<void(int32_t start, int32_t end)> PlayWavRangeSilent;  // the learner's turn
  std::function<void(int32_t segment, int32_t length)> StartRecordSegment;
  std::function<void()> StopRecordingPlayback;
  std::function<void()> StopAllPlayback;
  std::function<int32_t()> GetPlayPosition;  // bytes played since the range start
  std::function<void(int32_t speed)> SetPlaySpeed;  // 0 slowest, 6 normal, 12 fastest
  std::function<void(int32_t segment)> PlayRecording;
  // 1..100, or below 0 when the take could not be scored.
  std::function<int32_t(int32_t segment, int32_t start, int32_t end)> ScoreSegmentLocally;
  std::function<void()> RingBell;
  // The recorder's segments: whether n is one, and a new one (0 when none).
  std::function<bool(int32_t n)> IsRecordSegment;
  std::function<int32_t()> AddRecordSegment;
  // The recorder's end flag (0 waiting, 1 recording, 2 ended, 3 handled).
  std::atomic<int32_t>* RecState = nullptr;
  // Where take n lies in the recording file (false when n is none), and setting it.
  std::function<bool(int32_t n, int32_t& start, int32_t& end)> GetSegment;
  std::function<void(int32_t n, int32_t start, int32_t end)> SetSegment;
  // The next take starts at once instead of waiting for the voice.
  std::function<void()> RecordImmediately;
  // Book-audio bytes recorded of the take under way.
  std::function<int32_t()> UpdateRecordPosition;
  // A song's one take (takeSegment) cut into the sentences' recitation takes and
  // mixed over the model audio; musicAtTake is where the music stood as it began.
  std::function<void(int32_t takeSegment, int32_t musicAtTake)> MixSongTake;
  // The group step of the recorder's blocks on a chart (1 at the book audio's rate).
  std::function<uint8_t()> RecorderChartStep;
};

// The drill switches of panels 1 and 2 and the text switches of the open panel.
struct TDrillSwitches {
  uint8_t LoopPlay = 0, ReadingMode1 = 0, ReadingCount1 = 1, ReadingRing1 = 0;
  uint8_t AutoFollow = 1, LeadIn = 0, SongMusic = 0, AutoSpeed = 0, ReadingMode2 = 0, ReadingRing2 = 0;
  uint8_t ReadLeadIn7 = 0, SongMusic7 = 0, ReadingMode7 = 0, ReadingRing7 = 0, ReadingMode8 = 0;
  uint8_t ShowEnglish = 1, ShowChinese = 1;
};

// The weight of a study point and the study-time step are the program's rules
// (StudyRules); these apply them to the open lesson's block and labels.
struct TDrillLabels {
  std::string LblScore_CurBok, LblScore_Record, MemoHint_2, LblScore_2, Door_LabelPrompt;
  bool Vek_Compare_2 = false, Vek_Play_1 = true, Vek_Stop_1 = true;
};

// The role-play label: the chosen roles by name (or letter), cut short with "..."
// once it passes 32 bytes.
std::string RoleLabel(int32_t roleMask, const std::vector<std::string>& roleNames);

class TDrill {
 public:
  TDrill() = default;
  ~TDrill();
  TDrill(const TDrill&) = delete;
  TDrill& operator=(const TDrill&) = delete;

  TDrillVoice Voice;
  TDrillSwitches Switches;
  TDrillLabels Labels;
  // Notifications count only from these windows.
  uintptr_t PlayerWindow = 0, RecorderWindow = 0;
  // Lines for LogUsageAction: (panel, score or -1); the log itself is written too.
  std::function<void(int32_t panel, int32_t score)> OnUsage;
  // Runs a timer's tick as an entry into the pane (in its own state); the pane sets it.
  std::function<void(const std::function<void()>&)> EnterPane;

  // Drill fields (the shared ones, StudyMode and PlayState, live in the study state).
  uint8_t Running = 0, Stopped = 0, CaptureMode = 0;
  int32_t CurrentSentence = 0, CurrentSegment = 0, FollowCursor = 0;
  int32_t ItemStart = -1, ItemEnd = 0, RangeStart = 0, RangeEnd = 0, PlayPos = 0;
  int32_t ModelChartPoints = 0;  // points of the model chart: sets the record length
  int32_t ReplaySegment = 0;
  // The four speed bars (panels, the homework pane) at one position, -6..6.
  std::array<int32_t, 4> SpeedBars{};
  int32_t LastScore = 0;
  int32_t LastOffset = 0;
  int32_t ReadingRate = 20;  // bytes of audio per character of the item read
  double VoiceChartSeconds = 10;

  // The charts the blocks feed: panel 2's model chart and each panel's learner chart
  // (by panel), bound by the pane; a panel without one feeds nothing.
  vizu::TWavChartState* ModelChart = nullptr;
  std::array<vizu::TWavChartState*, 13> VoiceCharts{};
  // What the pane draws for the whole-text drills: the text boxes repainted, the
  // read part marked up to a book-audio position, the bytes per character of the
  // item starting at a position (it becomes the current one).
  std::function<void()> RepaintText;
  std::function<void(int32_t position)> DrawProgress;
  std::function<int32_t(int32_t itemStart)> MeasureReadingItem;
  // The homework panel's buttons go back to idle once a walk it started ends.
  std::function<void()> HomeworkIdle;
  // The operation pane's recorder (panel 12): 1033, 1035 or 1036 reached it.
  std::function<void(uint32_t message)> OnRecordPanel;
  // Homework reading (panel 13) goes on only while the homework's current item is
  // a reading-aloud item of the open lesson.
  std::function<bool()> HomeworkReadsAloud;
  // A new run of a row (2 whole-text reading, 3 recitation) is not uploaded yet.
  std::function<void(int row)> ClearUploadedRow;
  // Whether the open lesson is a song: both mode words above 0.
  bool SongLesson() const;

  // The settings' switches taken in (on entering a panel).
  void LoadSwitches();

  // The notification hook; false when the message is not the drill's.
  bool AppMessage(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);

  // Timers: Timer2 (50 ms) panel 2's text progress; Timer4 (2 s, one shot) the next
  // question.
  void SetTimer2(bool on);
  void SetTimer4(bool on);
  bool Timer2Enabled() const { return timer2_ != 0; }
  bool Timer4Enabled() const { return timer4_ != 0; }
  void Timer4Timer();
  // Timer7 (50 ms): the whole-text drill's progress over the text.
  void SetTimer7(bool on);
  bool Timer7Enabled() const { return timer7_ != 0; }
  void Timer7Timer();

  // Bookkeeping shared by the panels.
  void AddStudyPoints(int32_t points);
  void UpdateAverageScore();
  void UpdateStudyTime();
  // Panel 2's score line: a take that could not be scored shows "-".
  void ShowFollowScore(int32_t score);
  // Panel 1: play or pause, stop.
  void ImgPlay_1Click();
  void ImgStop_1Click();
  // Panel 2: start (back a sentence while running) or next, stop, compare, switches.
  void ImgStart_2Click(bool next);
  void ImgStop_2Click();
  void ImgCompare_2Click();
  void ImgAutoFollow_2Click();
  void VekAutoSpeed_2Click();
  void ImgRecordLead_2Click(bool songMusic);
  // A speed bar moved to position: the player's speed and the other bars follow.
  void SetSpeed(int32_t position);
  // Sentence n can be read after the model: it has English text, audio and is no
  // heading.
  bool FollowSentenceValid(int32_t n) const;
  // Where Start (next false) or Next (next true) takes follow-reading; 0 or past the
  // count when no sentence qualifies.
  int32_t ChooseFollowSentence(bool next) const;
  void StartFollowSentence(int32_t n);

  // Leaves the open panel: the drill stops and its timers with it.
  void LeaveDrillPanel();

  // Panels 7 (whole-text reading) and 8 (recitation, singing along for a song).
  void ImgStart_7Click();
  void ImgCompare_7Click();
  void ImgPlayUserWav_7Click();
  void ImgStop_7Click();
  void ImgRecordLeadN_7Click(bool songMusic);
  void ImgStart_8Click();
  void ImgCompare_8Click();
  void ImgPlayUserWav_8Click();
  void ImgStop_8Click();
  // The reading-mode toggles: the panel's run stops first.
  void Vek_Reading_Mode_7Click();
  void Vek_Reading_Mode_8Click();
  // A whole-text run started at sentence n (a click on its text): false when no
  // sentence from n on can be read.
  bool StartWholeTextAt(int panel, int32_t n);
  // The first sentence from n on with English text and audio; past the count when none.
  int32_t ReadableSentenceFrom(int32_t n) const;
  // The play pictures under panel 2's charts: the selection (or the whole take) played.
  void ImgZoomPlay1U_2MouseUp();
  void ImgZoomPlay2U_2MouseUp();
  // A left-button drag on panel 2's model chart (model) or learner chart selects a
  // stretch to play; not while auto-follow runs.
  void WavChart_2MouseDown(bool model, int32_t x, int32_t y, bool playing);
  void WavChart_2MouseMove(bool model, int32_t x, int32_t y);
  void WavChart_2MouseUp(bool model, int32_t x, int32_t y);

  // Process-wide: plays of the current item in reading mode, shared by every pane.
  static std::atomic<int32_t> RepeatCounter;

 private:
  void PlayDone();
  void PlayDonePanel1();
  void PlayDonePanel2();
  void RecordStarted();
  void RecordEnded();
  void RecordEndedPanel2();
  // DrillWholeText.cpp
  void FeedCharts(uint32_t message, intptr_t lParam);
  void PlayDoneWholeText();
  void RecordEndedWholeText();
  void WholeTextItem(int32_t n, int segmentSlot);
  // A run from the first readable sentence from n on, its chart reset to the
  // sentence's length at chartBytesPerSecond; false when there is none.
  bool BeginWholeTextRun(int32_t n, int segmentSlot, uint8_t step, double chartBytesPerSecond);
  // Moves to the next readable sentence; false (and the drill ended) past the last.
  bool Walk(int segmentSlot, bool fromHomework);
  void EndOfDrill(bool fromHomework);
  void ResetVoiceChart(double seconds);
  void PlayDonePanel13();
  // The sentence's part of the song's music.
  void PlayMusicRange();
  // Scores the take of CurrentSegment; below 0 when it could not be scored.
  int32_t ScoreTake(int modeCounter, bool keepBest);
  // A take's target length: 88 bytes a point of the chart that shows the model.
  int32_t RecordLength() const;
  int32_t VoiceRecordLength() const;
  vizu::TSentenceEntry* Entry();
  void Usage(int32_t panel, int32_t score);
  void Call(const std::function<void()>& fn) {
    if (fn) fn();
  }

  rtl::TimerId timer2_ = 0, timer4_ = 0, timer7_ = 0;
};

}  // namespace bookpane
