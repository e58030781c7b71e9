// Panels 3 (listen and identify), 4 (dictation) and 6 (role play): their buttons,
// their answers and their part of the state machine. Panels 3 and 4 draw a sentence,
// play it and wait for the learner's answer; the replay after the answer ends in a
// 1033, and Timer4 brings the next sentence 2 s later. Role play plays the lesson
// and, at each line of a role the learner took, records (or replays) the learner
// instead.
#include <algorithm>

#include "Drill.h"
#include "DrillSteps.h"
#include "book/BokInfos.h"
#include "book/BookFile.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/SentenceExercise.h"
#include "book/StudySteps.h"
#include "book/PageView.h"
#include "book/TextLayout.h"
#include "foundation/AppGlobals.h"
#include "rtl/Gbk.h"
#include "rtl/Strings.h"
#include "study/DrillAnswers.h"
#include "study/StudyRules.h"
#include "study/StudyState.h"

namespace bookpane {

using vizu::StudyState;

namespace {

using namespace drillsteps;

// Role play moves to the next line this many bytes before the current one ends, so
// the learner's turn is armed in time.
constexpr int32_t kNextLineLead = 8000;



// Sentence numbers count from 1 and the entries from 0, so sentence 1 is entry 0. A number outside
// 1 to SentenceCount() gives null, which callers with an unchecked number must test for.
vizu::TSentenceEntry* EntryOf(int32_t n) {
  if (n < 1 || n > SentenceCount()) return nullptr;
  return &vizu::StudyRecordState().SentenceEntries[static_cast<size_t>(n - 1)];
}

}  // namespace

bool TDrill::UseOwnVoice() { return vizu::UserSettings().UserVoice345 != 0; }

// A sentence can be drilled when it has a first item, a kind below 16 and a positive length. The
// mark then narrows the choice only if the lesson's summary says some sentence may carry it; with
// that summary flag off, each playable sentence counts. markKind counts from 1, so 0 would index
// before the array.
bool TDrill::DrillSentenceValid(int32_t n, int markKind) const {
  const vizu::TSentenceEntry* e = EntryOf(n);
  const vizu::TSentenceRecord* s = vizu::LessonSentence(n);
  if (!e || e->FirstItem1 == 0 || !s || s->Kind >= 16 || s->Length <= 0) return false;
  const auto& lesson = vizu::LessonState();
  return !lesson.ExerciseSummary()[static_cast<size_t>(markKind - 1)] ||
         lesson.SentenceExercises().Records[static_cast<size_t>(n - 1)].KindOn(markKind);
}

bool TDrill::PanelHasWork(int panel, bool hasRoles) const {
  const int32_t count = SentenceCount();
  switch (panel) {
    case 2:
      for (int32_t n = 1; n <= count; ++n)
        if (DrillSentenceValid(n, 1)) return true;
      return false;
    case 3:
    case 4:
      for (int32_t n = 1; n <= count; ++n) {
        // Panel 3 goes by mark kind 2 and panel 4 by mark kind 3, hence panel - 1. The check also
        // proves that EntryOf(n) is not null for the text lookup below.
        if (!DrillSentenceValid(n, panel - 1)) continue;
        std::string english;
        vizu::GetSentenceItemsText(EntryOf(n)->FirstItem1, 1, english);
        if (!english.empty()) return true;
      }
      return false;
    case 6:
      if (!hasRoles) return false;
      for (int32_t n = 1; n <= count; ++n)
        if (const vizu::TSentenceRecord* s = vizu::LessonSentence(n); s && s->Tag > 0) return true;
      return false;
    default:
      return true;
  }
}

// The order matters: the saved layers come first, a lesson whose first sentence has no Chinese
// text overrides them, and panel 3's one-language rule has the last word.
void TDrill::ResetDrillState() {
  auto& s = StudyState();
  const int panel = Panel();
  if (panel >= 1 && panel <= 8) {
    const auto& saved = vizu::UserSettings().SavedLayersByMode;
    Switches.ShowEnglish = saved[vizu::SavedEnglishLayerAt(panel)];
    Switches.ShowChinese = saved[vizu::SavedChineseLayerAt(panel)];
  }
  if (const vizu::TSentenceRecord* first = vizu::LessonSentence(1); first && first->ChineseTextIndex == 0) {
    Switches.ShowChinese = 0;
    Switches.ShowEnglish = 1;
  }
  // Saved switches may have both languages on or both off. English is derived from Chinese, so
  // both on leaves Chinese alone and both off turns English on.
  if (panel == 3) Switches.ShowEnglish = !Switches.ShowChinese;
  s.ShowLayers[2] = s.ShowLayers[3] = 0;
  Running = 0;
  s.LayerScrollY.fill(0);
  // -1 means that no line is current. CurrentRole() then answers 0, and Timer3Timer looks a line
  // up on its next following tick.
  ItemStart = -1;
  if (vizu::LessonIsOpen()) {
    const auto& lesson = vizu::LessonState().BokInfos->GetLesson(s.CurLessonIndex);
    PlayPos = RangeStart = lesson.AudioStart;
    RangeEnd = lesson.AudioStart + lesson.AudioLength;
  }
  // With no bit set, Timer3Timer finds no line to hand to the learner, so roles have to be taken
  // after the panel is opened.
  s.RoleMask = 0;
}

void TDrill::OpenDrillPanel(int panel) {
  LeaveDrillPanel();
  StudyState().StudyMode = static_cast<uint8_t>(panel);
  ResetDrillState();
}

// ---- panels 3 and 4 ----

void TDrill::StartDrillSentence() {
  Call(Voice.StopAllPlayback);
  ItemStart = -1;
  SetStep(0);
  // The choice is handed over in CurStudyEntry, not in the return value. Nothing is played when
  // there is no choice or when it lies outside the lesson's sentences.
  if (!vizu::ChooseReviewSentence(vizu::TReviewMarks::WhenLessonHasAny) || !EntryOf(StudyState().CurStudyEntry)) {
    Running = 0;
    return;
  }
  CurrentSentence = StudyState().CurStudyEntry;
  const vizu::TSentenceRecord* s = vizu::LessonSentence(CurrentSentence);
  // The range is in audio bytes with its end excluded: a start of 32000 and a length of 16000 give
  // 32000 to 48000. A missing record gives the empty range 0 to 0.
  RangeStart = s ? s->Start : 0;
  RangeEnd = RangeStart + (s ? s->Length : 0);
  CurrentSegment = Entry()->RecordSlot;
  ReplayDrillSentence();
}

// Plays the current sentence without touching the step, so it serves both the question and the
// replay after an answer. Timer4 goes off first, or a pending next sentence could cut into this
// one. With the own voice on, the learner's recording is played in place of the book's range.
void TDrill::ReplayDrillSentence() {
  SetTimer4(false);
  Call(Voice.StopAllPlayback);
  if (UseOwnVoice()) {
    const vizu::TSentenceEntry* e = Entry();
    const int32_t segment = e ? e->RecordSlot : 0;
    ResetVoiceChart(Voice.SegmentSeconds ? Voice.SegmentSeconds(segment) : 0.0);
    if (Voice.PlayRecording) Voice.PlayRecording(segment);
    return;
  }
  ResetVoiceChart((RangeEnd - RangeStart) / kChartBytesPerSecond);
  if (Voice.PlayBookRange) Voice.PlayBookRange(RangeStart, RangeEnd);
}

void TDrill::NextDrillQuestion() {
  StartDrillSentence();
  switch (Panel()) {
    case 3:
      Call(OnDrillSentence);
      Labels.PaintBox_Right_3 = false;
      Labels.LblHint_3 = rtl::Gbk("请在下面字幕上点选您所听到的句子");
      break;
    case 4:
      Labels.EditFill_4.clear();
      Labels.EditFill_4Red = false;  // the next answer is typed in black again
      Labels.PaintBox_Right_4 = false;
      Labels.LblHint_4 = rtl::Gbk("请在空白处填写所缺的单词");
      Labels.EditFill_4Enabled = true;
      break;
    default:
      break;  // panel 5's tiles and hint are the ordering panel's
  }
  Refresh();
}

void TDrill::ImgStart_3Click() {
  Running = 1;
  SetTimer4(false);
  NextDrillQuestion();
}

void TDrill::ImgStart_4Click() {
  SetTimer4(false);
  Running = 1;
  NextDrillQuestion();
}

void TDrill::ImgStop_3Click() {
  SetTimer4(false);
  Running = !Running;
  Call(Voice.StopAllPlayback);
  Labels.LblHint_3.clear();
  Refresh();
}

void TDrill::ImgStop_4Click() {
  SetTimer4(false);
  Running = 0;
  Call(Voice.StopAllPlayback);
  Labels.LblHint_4.clear();
  Refresh();
}

void TDrill::ImgChinese_3Click() {
  // Exactly one language is shown while the learner looks for the sentence.
  const uint8_t chinese = Switches.ShowChinese;
  Switches.ShowChinese = !chinese;
  Switches.ShowEnglish = chinese;
  Refresh();
}

void TDrill::ImgChinese_4Click() {
  Switches.ShowChinese = !Switches.ShowChinese;
  Refresh();
}

void TDrill::ImgVizuVoice_3Click() {
  auto& own = vizu::UserSettings().UserVoice345;
  own = !own;
  Refresh();
}

void TDrill::ImgDeletWav_3Click() {
  SetTimer4(false);
  Call(Voice.StopAllPlayback);
  Running = 0;
  (Panel() == 4 ? Labels.LblHint_4 : Labels.LblHint_3).clear();
  if (const vizu::TSentenceEntry* e = EntryOf(CurrentSentence); e && Voice.ClearSegment) Voice.ClearSegment(e->RecordSlot);
  ++vizu::UserSettings().RecordingCount;
  Refresh();
}

// The points depend on which layers are visible at this moment and on whose voice is played, so
// the switches must not change between the answer and this call.
void TDrill::BookRightAnswer(int panel) {
  if (vizu::TSentenceEntry* e = Entry()) vizu::CountSentenceAttempt(*e, panel, 0);
  const std::array<uint8_t, 4> shown{Switches.ShowEnglish, Switches.ShowChinese, 0, 0};
  AddStudyPoints(vizu::DrillAnswerPoints(panel, shown, UseOwnVoice()));
  Usage(panel, 1);
}

void TDrill::PbDisplay_3MouseDown(bool leftButton, int32_t x, int32_t y) {
  // A right click moves the step to 1, so later clicks on the same sentence are ignored and it is
  // booked as right only once. A miss leaves the step at 0 and the question open.
  if (!Running || !leftButton || Step() != 0) return;
  const vizu::TSentenceEntry* e = Entry();
  if (!e) return;
  const int column = Switches.ShowChinese ? 2 : 1;
  // Items are laid out in unscrolled coordinates: a click at y 40 with the column scrolled by 200
  // is tested at 240.
  const int32_t py = y + StudyState().LayerScrollY[static_cast<size_t>(column - 1)];
  // The Chinese text may be timed apart from the English: its own start keys it then.
  int32_t target = RangeStart;
  const vizu::TTextItem* english = vizu::TextItem(1, e->FirstItem1);
  const vizu::TTextItem* chinese = vizu::TextItem(2, e->FirstItem2);
  if (column == 2 && english && chinese && chinese->Start != english->Start) target = chinese->Start;
  bool hit = false;
  // One sentence can cover several items that share a start, so the walk goes on until the start
  // changes or the items run out. Right and bottom edges are excluded, so a click on a shared edge
  // belongs to one item only.
  for (int n = column == 1 ? e->FirstItem1 : e->FirstItem2; const vizu::TTextItem* it = vizu::TextItem(column, n); ++n) {
    if (it->Start != target) break;
    if (x >= it->Left && x < it->Right && py >= it->Top && py < it->Bottom) hit = true;
  }
  if (hit) {
    ItemStart = RangeStart;
    Labels.LblHint_3 = rtl::Gbk("正确");
    Labels.PaintBox_Right_3 = true;
    SetStep(1);
    BookRightAnswer(3);
  }
  // Right or wrong, the learner hears the sentence again and may try once more.
  SetTimer4(false);
  Call(Voice.StopAllPlayback);
  Usage(3, 0);
  ReplayDrillSentence();
  Refresh();
}

TDictationKey TDrill::EditFill_4KeyPress(const std::string& text, int32_t caret, const std::string& key,
                                         int32_t maxLength) {
  const std::string& word = StudyState().GapWord;
  // AnswerDictation puts the right word into the box, so a key pressed after the answer ends here
  // and cannot be judged a second time.
  if (rtl::SameText(text, word)) return TDictationKey::AnswerShown;
  const bool enter = key == "\r";
  if (!vizu::DictationKeyChecks(static_cast<int32_t>(text.size()), maxLength, enter)) return TDictationKey::Typed;
  // The caret is a byte offset here. It is clamped because substr throws when its start lies
  // beyond the end of the text.
  const size_t at = static_cast<size_t>(std::clamp<int32_t>(caret, 0, static_cast<int32_t>(text.size())));
  // The key is not in the box yet, so the answer is judged as it would look with it: "ct" with the
  // caret at 1 and the key "a" gives "cat". Enter counts as a space at the caret.
  const std::string candidate = text.substr(0, at) + (enter ? std::string(" ") : key) + text.substr(at);
  AnswerDictation(vizu::DictationAnswerRight(candidate, word, vizu::TDictationCheck::PaneKeyPress));
  return TDictationKey::Checked;
}

// Unlike panel 3, a dictation has one try: right or wrong, the word is shown, the step becomes 1
// and the sentence is replayed. The red of a wrong answer stays until NextDrillQuestion clears it.
void TDrill::AnswerDictation(bool right) {
  if (right) {
    Labels.LblHint_4 = rtl::Gbk("正确");
    Labels.PaintBox_Right_4 = true;
    BookRightAnswer(4);
  } else {
    Labels.LblHint_4 = rtl::Gbk("错误");
    Labels.EditFill_4Red = true;
    Usage(4, 0);
  }
  Labels.EditFill_4 = StudyState().GapWord;
  SetTimer4(false);
  SetStep(1);
  Call(Voice.StopAllPlayback);
  ReplayDrillSentence();
  Refresh();
}

// ---- panel 6 ----

int32_t TDrill::CurrentRole() const {
  const vizu::TSentenceRecord* s = vizu::LessonSentence(CurrentSentence);
  // CurrentSentence keeps its last number when no line is found, so ItemStart decides whether
  // there is a role at all.
  return ItemStart >= 0 && s ? s->Tag : 0;
}

// The end of a line is excluded: one at 10000 with length 5000 holds 14999 but not 15000. On
// failure only ItemStart changes; ItemEnd and CurrentSentence keep the values of the line before.
bool TDrill::FindItemAt(int32_t offset) {
  for (int32_t n = 1; n <= SentenceCount(); ++n) {
    const vizu::TSentenceRecord* s = vizu::LessonSentence(n);
    if (!s || s->Length <= 0 || offset < s->Start || offset >= s->Start + s->Length) continue;
    CurrentSentence = n;
    ItemStart = s->Start;
    ItemEnd = s->Start + s->Length;
    return true;
  }
  ItemStart = -1;
  return false;
}

void TDrill::SetTimer3(bool on) { RestartTimer(timer3_, on, 50, &TDrill::Timer3Timer); }

void TDrill::ImgStart_6Click() {
  // A new role-play run may be sent again.
  if (ClearUploadedRow) ClearUploadedRow(1);
  Running = !Running;
  ItemStart = -1;
  ItemEnd = 0;
  StudyState().LayerScrollY[0] = 0;
  PlayPos = RangeStart;
  SetStep(0);
  // Play starts where the first line of a role does, from the end of the line before.
  for (int32_t n = 1; n <= SentenceCount(); ++n) {
    const vizu::TSentenceRecord* s = vizu::LessonSentence(n);
    if (!s || s->Tag <= 0 || s->Length <= 0) continue;
    const vizu::TSentenceRecord* before = n > 1 ? vizu::LessonSentence(n - 1) : nullptr;
    if (n == 1)
      PlayPos = RangeStart;
    else if (before && before->Length > 0)
      PlayPos = before->Start + before->Length;
    else
      PlayPos = s->Start;
    break;
  }
  if (Voice.PlayBookRange) Voice.PlayBookRange(PlayPos, RangeEnd);
  Refresh();
  SetTimer3(Running != 0);
}

void TDrill::ImgPlay_6Click() {
  Running = !Running;
  ItemStart = -1;
  StudyState().LayerScrollY[0] = 0;
  ItemEnd = 0;
  // Step 4 follows the lesson as step 0 does, but at the learner's lines Timer3Timer plays the
  // recorded takes instead of recording new ones.
  SetStep(4);
  PlayPos = RangeStart;
  if (Voice.PlayBookRange) Voice.PlayBookRange(RangeStart, RangeEnd);
  SetTimer3(Running != 0);
  Refresh();
}

void TDrill::ImgStop_6Click() {
  Running = !Running;
  Stopped = 1;
  // The step changes before the sounds are stopped, so whatever the stopping sets off already
  // finds the run stopped.
  SetStep(kStopped);
  Call(Voice.StopRecordingPlayback);
  Call(Voice.StopAllPlayback);
  ItemStart = -1;
  SetTimer3(Running != 0);
  Refresh();
}

void TDrill::ImgEnglish_6Click(bool pageLesson) {
  const uint8_t english = Switches.ShowEnglish;
  Switches.ShowEnglish = !english;
  // In a page lesson the two languages exclude each other: Chinese takes the value English had.
  // Elsewhere each switch stands alone.
  if (pageLesson) Switches.ShowChinese = english;
  Refresh();
}

void TDrill::ImgChinese_6Click(bool pageLesson) {
  const uint8_t chinese = Switches.ShowChinese;
  Switches.ShowChinese = !chinese;
  if (pageLesson) Switches.ShowEnglish = chinese;
  Refresh();
}

void TDrill::ImgDeletWav_6Click() {
  if (!Voice.ClearSegment) return;
  for (int32_t n = 1; n <= SentenceCount(); ++n) Voice.ClearSegment(EntryOf(n)->RoleSlot);
}

// Steps 0 and 4 follow the book's voice and watch for the learner's lines, 2 and 5 only mark
// progress while a take is recorded or replayed, and step 1 follows only in reading mode.
void TDrill::Timer3Timer() {
  const uint8_t step = Step();
  if (step == 2 || step == 5) {
    // The learner's line is being taken or played back: the text is marked as far.
    const int32_t done = step == 2 ? (Voice.RecordedLength ? Voice.RecordedLength() : 0)
                                   : (Voice.GetPlayPosition ? Voice.GetPlayPosition() : 0);
    if (ItemStart >= 0 && DrawProgress) DrawProgress(ItemStart + done);
    return;
  }
  const bool follows = step == 0 || step == 4 || (step == 1 && Switches.ReadingMode6);
  if (!follows) return;
  // GetPlayPosition counts from where the playback began, so PlayPos must hold that start: 26000
  // plus 4000 played is lesson position 30000.
  const int32_t position = PlayPos + (Voice.GetPlayPosition ? Voice.GetPlayPosition() : 0);
  if (ItemStart < 0 || ItemEnd - position <= kNextLineLead) {
    const int32_t before = ItemStart;
    // For a line ending at 40000 the lookup starts at position 32000. It asks for 40000, not
    // 32000, since the latter would find the current line again.
    FindItemAt(std::max(position, ItemStart < 0 ? position : ItemEnd));
    if (ItemStart != before) {
      if (ItemStart >= 0 && MeasureReadingItem) ReadingRate = MeasureReadingItem(ItemStart);
      Refresh();
    }
  } else if (ItemStart >= 0 && DrawProgress) {
    DrawProgress(position);
  }
  if (step == 1) return;
  const int32_t role = CurrentRole();
  // Role n is bit n - 1, so role 3 tests the value 4. The limit of 31 keeps the shift inside a
  // signed 32-bit int, and role 0 means no role.
  if (role < 1 || role > 31 || (StudyState().RoleMask & (1 << (role - 1))) == 0) return;
  vizu::TSentenceEntry* e = Entry();
  if (!e) return;
  if (step == 0 && Switches.ReadingMode6) {
    // The learner reads the line aloud over its silent run.
    SetStep(1);
    Call(Voice.StopRecordingPlayback);
    Call(Voice.StopAllPlayback);
    // The silent run starts ahead of the line by the lead. PlayPos moves back with it, or the
    // marked position would run ahead of the sound.
    PlayPos = ItemStart - kSilentLeadBytes;
    if (Switches.ReadingRing6) Call(Voice.RingBell);
    if (Voice.PlayWavRangeSilent) Voice.PlayWavRangeSilent(PlayPos, ItemEnd);
  } else if (step == 0) {
    CurrentSegment = e->RoleSlot;
    CaptureMode = 1;
    if (Voice.StartRecordSegment) Voice.StartRecordSegment(CurrentSegment, ItemEnd - ItemStart);
    SetStep(1);
  } else if (Voice.RecordingExists && Voice.RecordingExists(e->RoleSlot)) {
    CurrentSegment = e->RoleSlot;
    if (Voice.PlayRecording) Voice.PlayRecording(CurrentSegment);
    SetStep(5);
  }
}

void TDrill::PlayOnAfterItem(uint8_t nextStep) {
  SetTimer3(false);
  SetStep(nextStep);
  // ItemEnd is saved in PlayPos before FindItemAt, which overwrites it with the end of the next
  // line. After the last line PlayPos reaches RangeEnd and the run ends.
  PlayPos = ItemEnd;
  FindItemAt(ItemEnd);
  if (PlayPos < RangeEnd) {
    if (Voice.PlayBookRange) Voice.PlayBookRange(PlayPos, RangeEnd);
    SetTimer3(true);
  } else {
    ItemStart = -1;
    Running = 0;
  }
  Refresh();
}

void TDrill::PlayDonePanel6() {
  switch (Step()) {
    case 0:
    case 4:
      SetTimer3(false);
      ItemStart = -1;
      Running = 0;
      Refresh();
      break;
    case 1:
      // In reading mode the end of the silent run ends the learner's turn. When the line is
      // recorded instead, RecordEndedPanel6 moves the play on.
      if (Switches.ReadingMode6) PlayOnAfterItem(0);
      break;
    case 5:
      PlayOnAfterItem(4);
      break;
    default:
      break;
  }
}

void TDrill::RecordEndedPanel6() {
  UpdateStudyTime();
  SetTimer3(false);
  Call(Voice.StopAllPlayback);
  const int32_t score = ScoreTake(6, true);
  if (score < 0) {
    // A take that could not be scored earns nothing and books nothing.
    Usage(6, -1);
    Labels.LblScore_6 = rtl::Gbk("本句录音得分：") + "-";
  } else {
    int32_t points = 2;
    // Hidden text earns extra above a score of 60: with both languages hidden, 75 gives 2 + 4 + 2
    // + 2 = 10 points, with only English hidden 6, with only Chinese hidden 4. A score of exactly
    // 60, or RoleLeadIn on, leaves the basic 2.
    if (score > 60 && !Switches.RoleLeadIn) {
      if (!Switches.ShowEnglish) points += 4;
      if (!Switches.ShowChinese) points += 2;
      if (!Switches.ShowEnglish && !Switches.ShowChinese) points += 2;
    }
    AddStudyPoints(points);
    Usage(6, score);
    Labels.LblScore_6 = rtl::Gbk("本句录音得分：") + std::to_string(score);
  }
  // The play goes on at step 0 even after a take without a score, so one failed line does not hold
  // up the role play.
  PlayOnAfterItem(0);
}

}  // namespace bookpane
