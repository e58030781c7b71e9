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
  std::function<void(int32_t end)> SetPlayEnd;  // the range playing ends there instead
  // The take under way: its length recorded so far (updated on asking) and the length
  // it was armed with.
  std::function<int32_t()> RecordedLength, RecordTargetLength;
  std::function<bool(int32_t segment)> RecordingExists;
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
};

// The drill switches of panels 1 and 2 and the text switches of the open panel.
struct TDrillSwitches {
  uint8_t LoopPlay = 0, ReadingMode1 = 0, ReadingCount1 = 1, ReadingRing1 = 0;
  uint8_t AutoFollow = 1, LeadIn = 0, SongMusic = 0, AutoSpeed = 0, ReadingMode2 = 0, ReadingRing2 = 0;
  uint8_t ShowEnglish = 1, ShowChinese = 1;
  // Panel 1 shows the lesson's third or fourth text column in place of the Chinese.
  uint8_t ShowText3 = 0, ShowText4 = 0;
};

// The weight of a study point and the study-time step are the program's rules
// (StudyRules); these apply them to the open lesson's block and labels.
struct TDrillLabels {
  std::string LblScore_CurBok, LblScore_Record, MemoHint_2, LblScore_2, Door_LabelPrompt;
  bool Vek_Compare_2 = false, Vek_Play_1 = true, Vek_Stop_1 = true;
};

// The open lesson carries a Chinese text column (its first sentence has one).
bool LessonHasChinese();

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
  // The panels' widgets follow the drill (DrillPanels.cpp): a panel's buttons and
  // labels set from the switches, its text boxes repainted, the panels put away when
  // one is left, and what Timer1 (panel 1's progress) and Timer2 (panel 2's) draw.
  std::function<void(int panel)> OnRefreshPanel, OnRepaintPanel;
  std::function<void()> OnLeavePanel, OnTimer1, OnTimer2;
  void RefreshPanel(int panel) {
    if (OnRefreshPanel) OnRefreshPanel(panel);
  }
  void RepaintPanel(int panel) {
    if (OnRepaintPanel) OnRepaintPanel(panel);
  }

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
  int32_t ReadingRate = 20;  // bytes of audio per character of the current item
  int32_t AnswerMode = 0;    // panel 10: below 2 its Start and Stop drive it

  // The settings' switches taken in (on entering a panel).
  void LoadSwitches();

  // The notification hook; false when the message is not the drill's.
  bool AppMessage(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);

  // Timers: Timer1 (50 ms) panel 1's text progress; Timer2 (50 ms) panel 2's; Timer4
  // (2 s, one shot) the next question.
  void SetTimer1(bool on);
  bool Timer1Enabled() const { return timer1_ != 0; }
  void SetTimer2(bool on);
  void SetTimer4(bool on);
  bool Timer2Enabled() const { return timer2_ != 0; }
  bool Timer4Enabled() const { return timer4_ != 0; }
  void Timer4Timer();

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

  // Process-wide: plays of the current item in reading mode, shared by every pane.
  static std::atomic<int32_t> RepeatCounter;

 private:
  void PlayDone();
  void PlayDonePanel1();
  void PlayDonePanel2();
  void RecordStarted();
  void RecordEnded();
  void RecordEndedPanel2();
  // Scores the take of CurrentSegment; below 0 when it could not be scored.
  int32_t ScoreTake(int modeCounter, bool keepBest);
  int32_t RecordLength() const { return ModelChartPoints * 88 - 88; }
  vizu::TSentenceEntry* Entry();
  void Usage(int32_t panel, int32_t score);
  // A timer's drawing, run as an entry into the pane.
  void Tick(const std::function<void()>& draw);
  void Call(const std::function<void()>& fn) {
    if (fn) fn();
  }

  rtl::TimerId timer1_ = 0, timer2_ = 0, timer4_ = 0;
};

}  // namespace bookpane
