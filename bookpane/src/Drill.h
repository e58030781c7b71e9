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

#include "DrillWords.h"
#include "book/PageSurface.h"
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
  kMsgTakeHeldElsewhere = 1044,
};

struct TDrillVoice {
  std::function<void(int32_t start, int32_t end)> PlayBookRange;       // with sound
  std::function<void(int32_t start, int32_t end)> PlayWavRangeSilent;  // the learner's turn
  std::function<void(int32_t segment, int32_t length)> StartRecordSegment;
  // The last StartRecordSegment recorded nothing: another window's take holds the
  // learner's recording file.
  std::function<bool()> TakeHeldElsewhere;
  std::function<void()> StopRecordingPlayback;
  std::function<void()> StopAllPlayback;
  // Ends the take under way, keeping what it has recorded; nothing when none runs.
  std::function<void()> FinishRecording;
  std::function<int32_t()> GetPlayPosition;  // bytes played since the range start
  std::function<void(int32_t end)> SetPlayEnd;  // the range playing ends there instead
  std::function<void(bool muted)> SetPlayMute;
  // The take under way: its length recorded so far (updated on asking) and the length
  // it was armed with.
  std::function<int32_t()> RecordedLength, RecordTargetLength;
  std::function<void(int32_t speed)> SetPlaySpeed;  // 0 slowest, 6 normal, 12 fastest
  std::function<void(int32_t level)> SetNoiseMixLevel;  // 0 (no noise) .. 9
  std::function<void(int32_t segment)> PlayRecording;
  // 1..100, or below 0 when the take could not be scored.
  std::function<int32_t(int32_t segment, int32_t start, int32_t end)> ScoreSegmentLocally;
  std::function<void()> RingBell;
  // The recorder's segments: whether n is one, and a new one (0 when none).
  std::function<bool(int32_t n)> IsRecordSegment;
  std::function<int32_t()> AddRecordSegment;
  // Whether segment n holds a recording, its length in seconds (0 when empty), and
  // emptying it.
  std::function<bool(int32_t n)> RecordingExists;
  std::function<double(int32_t n)> SegmentSeconds;
  std::function<void(int32_t n)> ClearSegment;
  // The recorder's end flag (0 waiting, 1 recording, 2 ended, 3 handled).
  std::atomic<int32_t>* RecState = nullptr;
  // Where take n lies in the recording file (false when n is none), and setting it.
  std::function<bool(int32_t n, int32_t& start, int32_t& end)> GetSegment;
  std::function<void(int32_t n, int32_t start, int32_t end)> SetSegment;
  // The next take starts at once instead of waiting for the voice.
  std::function<void()> RecordImmediately;
  // A song's one take (takeSegment) cut into the sentences' recitation takes and
  // mixed over the model audio; musicAtTake is where the music stood as it began.
  std::function<void(int32_t takeSegment, int32_t musicAtTake)> MixSongTake;
  // The group step of the recorder's blocks on a chart (1 at the book audio's rate).
  std::function<uint8_t()> RecorderChartStep;
  // The recorder's last quiet buffer, kept to lead a take: what the learner's chart
  // shows while the recorder waits for the voice.
  std::function<std::vector<int16_t>()> RecorderPreRoll;
};

// The drill switches of panels 1 and 2 and the text switches of the open panel.
struct TDrillSwitches {
  uint8_t LoopPlay = 0, ReadingMode1 = 0, ReadingCount1 = 1, ReadingRing1 = 0;
  uint8_t AutoFollow = 1, LeadIn = 0, SongMusic = 0, AutoSpeed = 0, ReadingMode2 = 0, ReadingRing2 = 0;
  uint8_t ReadLeadIn7 = 0, SongMusic7 = 0, ReadingMode7 = 0, ReadingRing7 = 0, ReadingMode8 = 0;
  uint8_t ShowEnglish = 1, ShowChinese = 1;
  // Panel 1 shows the lesson's third or fourth text column in place of the Chinese.
  uint8_t ShowText3 = 0, ShowText4 = 0;
  uint8_t RoleLeadIn = 0, ReadingMode6 = 0, ReadingRing6 = 0;
};

// The weight of a study point and the study-time step are the program's rules
// (StudyRules); these apply them to the open lesson's block and labels.
struct TDrillLabels {
  std::string LblScore_CurBok, LblScore_Record, MemoHint_2, LblScore_2, Door_LabelPrompt;
  bool Vek_Compare_2 = false, Vek_Play_1 = true, Vek_Stop_1 = true;
  // Panels 3, 4 and 6.
  std::string LblHint_3, LblHint_4, LblScore_6, LblAct_6, EditFill_4;
  bool PaintBox_Right_3 = false, PaintBox_Right_4 = false, EditFill_4Enabled = false, EditFill_4Red = false;
};

// The open lesson carries a Chinese text column (its first sentence has one).
bool LessonHasChinese();
// The outcome of a key typed into panel 4's edit.
enum class TDictationKey { Typed, Checked, AnswerShown };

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
  // The labels set by a notification or a timer are shown as it ends, not at the
  // panel's next refresh.
  std::function<void()> OnLabels;
  // The speed bars' widgets go to the drill's speed position.
  std::function<void(int32_t position)> OnSpeedBars;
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
  // Where the comparison aligned the take with the model, in bytes of the take; the
  // local scoring aligns none, so it stays 0.
  int32_t LastOffset = 0;
  int32_t ReadingRate = 20;  // bytes of audio per character of the current item
  int32_t AnswerMode = 0;    // panel 10: below 2 its Start and Stop drive it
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

  // Timers: Timer1 (50 ms) panel 1's text progress; Timer2 (50 ms) panel 2's; Timer4
  // (2 s, one shot) the next question.
  void SetTimer1(bool on);
  bool Timer1Enabled() const { return timer1_ != 0; }
  void SetTimer2(bool on);
  void SetTimer4(bool on);
  bool Timer2Enabled() const { return timer2_ != 0; }
  bool Timer4Enabled() const { return timer4_ != 0; }
  void Timer4Timer();
  // Timer8 (50 ms, one shot): once a play has ended, panel 2's two charts offer the
  // zoom their curves allow. With Timer8Tag 1 the bell rings first; the tick clears it.
  void SetTimer8(bool on);
  bool Timer8Enabled() const { return timer8_ != 0; }
  void Timer8Timer();
  int32_t Timer8Tag = 0;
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
  // The engine went to another pane during the drill's take: the take counts as one
  // that ended while stopped, and the drill stops where it is, asking the engine
  // nothing more.
  void TakeStopped(bool recorded);
  // The take just armed records nothing: another window's take holds the learner's
  // recording file. The panel's run stops as its Stop stops it, and text (GBK) says why
  // on the panel's line, or in a box where the panel has none. Nothing when the
  // recorder has been armed again or stopped since.
  void TakeHeldElsewhere(const std::string& text);

  // ---- opening a panel, and panels 3 (listen and identify), 4 (dictation) and 6
  // (role play) ----
  // Whether the lesson has something to drill in panel (the mode buttons' test);
  // hasRoles: the lesson lists roles (panel 6).
  bool PanelHasWork(int panel, bool hasRoles) const;
  // A mode button opens panel: the previous one is left, the switches it saved taken
  // back and the run reset to the whole lesson.
  void OpenDrillPanel(int panel);
  void ResetDrillState();
  // Panels 3-5 replay the learner's take instead of the model (a learner setting).
  static bool UseOwnVoice();
  // Sentence n can be drilled in a panel whose exercise mark is markKind (1 follow-
  // reading, 2 listening, 3 dictation, 4 ordering): English text, audio, no heading,
  // and the mark when the lesson marks that kind anywhere.
  bool DrillSentenceValid(int32_t n, int markKind) const;
  // Panels 3-5: the next sentence drawn and played.
  void StartDrillSentence();
  // The next question of panel 3, 4 or 5: a sentence drawn and played, the answer
  // cleared.
  void NextDrillQuestion();
  // The current sentence again: the learner's take with UseOwnVoice, else the model.
  void ReplayDrillSentence();
  void ImgStart_3Click();
  void ImgStart_4Click();
  void ImgStop_3Click();
  void ImgStop_4Click();
  void ImgRePlay_3Click() { ReplayDrillSentence(); }
  void ImgRePlay_4Click() { ReplayDrillSentence(); }
  void ImgChinese_3Click();
  void ImgChinese_4Click();
  void ImgVizuVoice_3Click();
  void ImgVizuVoice_4Click() { ImgVizuVoice_3Click(); }
  void ImgDeletWav_3Click();
  void ImgDeletWav_4Click() { ImgDeletWav_3Click(); }
  // Panel 3: a click at (x, y) of the shown column (unscrolled by the caller); only
  // the left button while the question waits.
  void PbDisplay_3MouseDown(bool leftButton, int32_t x, int32_t y);
  // Panel 4: key (one character, "\r" for Enter) typed at caret into text, the
  // edit holding at most maxLength bytes.
  TDictationKey EditFill_4KeyPress(const std::string& text, int32_t caret, const std::string& key, int32_t maxLength);
  // Both dictation checks end here: the answer shown, booked when right, the
  // sentence played again.
  void AnswerDictation(bool right);
  // Panel 6.
  void ImgStart_6Click();
  void ImgPlay_6Click();
  void ImgStop_6Click();
  void ImgRecordLead_6Click() { Switches.RoleLeadIn = !Switches.RoleLeadIn; }
  void ImgEnglish_6Click(bool pageLesson);
  void ImgChinese_6Click(bool pageLesson);
  void ImgDeletWav_6Click();
  // Timer3 (50 ms): role play follows the play position from line to line.
  void SetTimer3(bool on);
  bool Timer3Enabled() const { return timer3_ != 0; }
  void Timer3Timer();
  // The open panel's widgets follow the drill (the panels' owner sets it).
  std::function<void()> OnRefresh;
  // Follow-reading started sentence n of count: panel 2's slider stands at it.
  std::function<void(int32_t count, int32_t n)> MoveFollowSlider;
  // Panel 3 drew a new sentence: the text scrolls to it (the panels' owner sets it).
  std::function<void()> OnDrillSentence;

  // ---- panel 5: the sentence's words as tiles the learner drags into order (DrillOrdering.cpp) ----
  TOrderingPanel Ordering;
  void Image_5HClick();
  // The tiles and what the panel shows cleared, as the panel opens.
  void ClearOrdering();
  void ImgStart_5Click();
  void ImgStop_5Click();
  void ImgReplay_5Click();
  void ImgChinese_5Click();
  void ImgVizuVoice_5Click();
  void ImgDeletWav_5Click();
  // Draws the tiles (and the Chinese line) and books a right order once; paneHeight
  // is the pane's height, which lifts the tiles on a tall pane.
  void PbDisplay_5Paint(vizu::TPageCanvas& canvas, const vizu::TPageRect& box, int32_t paneHeight);
  // Left button down: the tile under the point is taken (false: none).
  bool PbDisplay_5MouseDown(int32_t x, int32_t y);
  // The insertion mark under the point (false: none there).
  bool PbDisplay_5MouseMove(int32_t x, int32_t y, TDropMark& mark);
  // The taken tile goes where the point is; true when it moved (the box repaints).
  bool PbDisplay_5MouseUp(int32_t x, int32_t y);
  // The order of the tiles is the sentence's.
  bool TilesInOrder() const;

  // ---- the word panel and the dictation check of Chinese-led answers (DrillWords.cpp) ----
  TWordPanel Words;
  // A new word is on show (also when the timer brought it).
  std::function<void()> OnWordShown;
  void VekButton_11_TClick();
  void ComboBox_RangeChange(int item);
  void ComboBox_QueeTypeChange(int item);
  void ComboBox_TimerChange(int item);
  void VekButton_SpellClick();
  void VekButton_ExplainClick();
  void VekButton_ShowPhoneticClick();
  void VekButton_ShowSpellClick();
  void VekButton_ShowExplainClick();
  void VekButton_WordNextClick();
  void VekButton_Play_WordClick();
  void Timer6Timer();
  bool Timer6Enabled() const { return timer6_ != 0; }
  // The four meanings, each with its mark; their click rectangles are kept.
  void PaintBox_WordPaint(vizu::TPageCanvas& canvas);
  bool PaintBox_WordMouseMove(int32_t x, int32_t y) const;  // over a choice
  void PaintBox_WordMouseDown(int32_t x, int32_t y);
  // Enter in the spelling edit, with what it holds then.
  void Edit_FillWordKeyDown(const std::string& typed);
  void RefreshWordPanel();
  void PlayRingingSound();
  // Panel 4: a key released in the gap edit, with what it holds then.
  void EditFill_4KeyUp(const std::string& typed);
  // Panels 7 (whole-text reading) and 8 (recitation, singing along for a song).
  void ImgStart_7Click();
  void ImgCompare_7Click();
  void ImgPlayUserWav_7Click();
  void ImgStop_7Click();
  void ImgRecordLeadN_7Click(bool songMusic);
  void ImgStart_8Click();
  void ImgCompare_8Click();
  void ImgPlayUserWav_8Click();
  // The recitation's take of the first sentence that has a study entry, alone: how a
  // homework hears its recitation on any lesson, a song's too.
  void PlayFirstRecitationTake();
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
  void PlayDonePanel6();
  void RecordEndedPanel6();
  // Role play goes on after the current line, or ends at the range's end.
  void PlayOnAfterItem(uint8_t nextStep);
  // The line (sentence) whose audio holds offset becomes current; false when none.
  bool FindItemAt(int32_t offset);
  int32_t CurrentRole() const;
  void Refresh() { Call(OnRefresh); }
  // Stops timer and, when on, starts it again to run tick every ms as an entry into
  // the pane.
  void RestartTimer(rtl::TimerId& timer, bool on, int ms, void (TDrill::*tick)());
  void BookRightAnswer(int panel);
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
  // The open panel's learner chart reset to VoiceChartSeconds with the recorder's
  // pre-roll on it: the live level while the voice is awaited.
  void ShowWaitingLevel();
  // Panel 2's two charts emptied for the current sentence: the model's curve that
  // comes next sets the length its take is armed with.
  void ResetFollowCharts();
  // Once the model has played: its chart shows the whole curve, the learner's chart is
  // emptied to the same length.
  void FitFollowChartsToModel();
  // A chart whose audio plays again: its samples move the play cursor from at
  // instead of adding to the curve.
  static void StartChartCursor(vizu::TWavChartState* chart, int32_t at);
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
  // A timer's drawing, run as an entry into the pane.
  void Tick(const std::function<void()>& draw);
  void Call(const std::function<void()>& fn) {
    if (fn) fn();
  }

  void AnswerWord(bool meaning, bool right, int step);
  void SetTimer6(bool on);

  rtl::TimerId timer1_ = 0, timer2_ = 0, timer3_ = 0, timer4_ = 0, timer6_ = 0, timer7_ = 0, timer8_ = 0;
};

}  // namespace bookpane
