// The word panel drills the open book's words: the pane plays a word and the learner
// types its spelling or picks its meaning out of four. Each answer moves the word's
// familiarity of that kind in the learner's word records, less the more help was
// shown; a timer then brings the next word. Panel 4's gap of a word that begins with
// a double-byte character (Chinese, or pinyin with tone marks) is judged here too,
// once as many characters are typed as the word has bytes.
#include <algorithm>
#include <cstdio>

#include "Drill.h"
#include "book/BokInfos.h"
#include "book/LessonState.h"
#include "book/WordRecords.h"
#include "foundation/AppGlobals.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "study/DrillAnswers.h"
#include "study/StudyRules.h"
#include "study/StudyState.h"

namespace bookpane {

using vizu::StudyState;

namespace {

constexpr int kSpelling = 0, kMeaning = 1;
constexpr int32_t kChoiceRowGap = 10;
const char* const kGapHint = "请在空白处填写所缺的单词";

// The step a familiarity moves by: smaller the more of the word the learner saw.
int WordStep(bool shownA, bool shownB) { return shownA && shownB ? 5 : shownA || shownB ? 7 : 10; }

// The count of words at or above a mark follows a familiarity crossing it either way.
void CountCrossing(int before, int after, int mark, int32_t& count) {
  if (before < mark && after >= mark) ++count;
  if (before >= mark && after < mark) --count;
}

int32_t OpenLessonId() {
  if (!vizu::LessonIsOpen()) return 0;
  return vizu::LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).LessonId;
}

}  // namespace

void TDrill::SetTimer6(bool on) {
  if (timer6_) rtl::Services().StopTimer(timer6_);
  timer6_ = 0;
  if (on) timer6_ = rtl::Services().StartTimer(static_cast<uint32_t>(Words.Timer6Interval), [this] {
      if (EnterPane)
        EnterPane([this] { Timer6Timer(); });
      else
        Timer6Timer();
    });
}

void TDrill::VekButton_11_TClick() {
  OpenDrillPanel(11);
  RefreshWordPanel();
  Words.Edit_FillWordClear = true;
  Words.Label_Phonetic.clear();
  Words.Label_Explain.clear();
  ComboBox_RangeChange(Words.ComboBox_Range);
}

void TDrill::ComboBox_RangeChange(int item) {
  Words.WordSource = item == 0 ? 1 : item == 1 ? OpenLessonId() : 0;
  vizu::BuildWordDrillList(Words.WordSource);
  RefreshWordPanel();
  VekButton_WordNextClick();
}

void TDrill::ComboBox_QueeTypeChange(int item) { Words.WordOrder = static_cast<uint8_t>(std::clamp(item, 0, 2)); }

void TDrill::ComboBox_TimerChange(int item) {
  Words.Timer6Interval = item == 0 ? 1000 : item == 2 ? 4000 : item == 3 ? 8000 : 2000;
  if (Timer6Enabled()) SetTimer6(true);
}

void TDrill::VekButton_SpellClick() {
  Words.WordMode = kSpelling;
  VekButton_WordNextClick();
}

void TDrill::VekButton_ExplainClick() {
  Words.WordMode = kMeaning;
  VekButton_WordNextClick();
}

void TDrill::VekButton_ShowPhoneticClick() {
  Words.ShowPhonetic = !Words.ShowPhonetic;
  RefreshWordPanel();
}

void TDrill::VekButton_ShowSpellClick() {
  Words.ShowSpelling = !Words.ShowSpelling;
  RefreshWordPanel();
}

void TDrill::VekButton_ShowExplainClick() {
  Words.ShowExplanation = !Words.ShowExplanation;
  RefreshWordPanel();
}

void TDrill::Timer6Timer() {
  SetTimer6(false);
  VekButton_WordNextClick();
  if (OnWordShown) OnWordShown();
}

void TDrill::VekButton_WordNextClick() {
  SetTimer6(false);
  Words.Image_Wrong_Word = Words.Image_Right_Word = false;
  vizu::WordState().WordDrillOrder = Words.WordOrder;
  // The familiarity the pick prefers low ones of is the mode's own.
  vizu::WordState().WordDrillCounter = Words.WordMode == kMeaning ? 1 : 0;
  vizu::PickNextWordQuestion(Words.Card);
  Words.Selected = 0;
  if (Words.Card.RecordIndex < 0) {
    Words.Card.WordNumber = 0;
    return;
  }
  // The word books carry no phonetic transcription: the line stays empty.
  Words.Label_Phonetic.clear();
  const uint8_t right = Words.Card.RightChoice;
  Words.Label_Explain = right >= 1 && right <= 4 ? Words.Card.Choices[right - 1u] : std::string();
  Words.PaintBox_Word = true;
  Words.Label_TrueAnswer.clear();
  Words.Label_Spell = Words.Card.Word;
  Words.Edit_FillWordClear = true;
  Words.Edit_FillWordReadOnly = false;
  Words.Edit_FillWordRed = false;
  VekButton_Play_WordClick();
  RefreshWordPanel();
  if (OnWordShown) OnWordShown();
}

void TDrill::VekButton_Play_WordClick() {
  if (Words.StopMp3) Words.StopMp3();
  if (Words.Card.RecordIndex < 0) return;
  const std::string name = vizu::WordBookFileName(Words.Card.BookId);
  const std::string work = vizu::ProgramState().AppRootPath;
  std::string book = work + "Temp/" + name;
  if (!rtl::FileExists(book)) book = work + "MyBook/" + name;
  if (!rtl::FileExists(book)) return;
  std::string sound;
  if (const rtl::TReadResult got = vizu::ExtractWordSound(book, Words.Card.WordNumber, sound); !got) {
    rtl::LogError("word " + std::to_string(Words.Card.WordNumber) + " of " + book + ": " + rtl::Describe(got));
    return;
  }
  if (Words.PlayMp3) Words.PlayMp3(sound);
}

void TDrill::PlayRingingSound() {
  if (Words.StopMp3) Words.StopMp3();
  const std::string ring = vizu::ProgramState().AppRootPath + "Lib/Ringing.mivo";
  if (rtl::FileExists(ring) && Words.PlayMp3) Words.PlayMp3(ring);
}

void TDrill::PaintBox_WordPaint(vizu::TPageCanvas& canvas) {
  if (Words.Card.RecordIndex < 0) return;
  canvas.Font = vizu::TPageFont{"SimSun", StudyState().PageZoom * 18 / 4, 0, vizu::kPageBlack, 134};
  canvas.BrushClear = true;
  int32_t y = kChoiceRowGap;
  for (size_t i = 0; i < 4; ++i) {
    const std::string& text = Words.Card.Choices[i];
    canvas.TextOut(20, y, text);
    Words.ChoiceRects[i] = {0, y, 20 + canvas.TextWidth(text), y + 20};
    y += std::max(canvas.TextHeight(text), 20) + kChoiceRowGap;
  }
}

bool TDrill::PaintBox_WordMouseMove(int32_t x, int32_t y) const {
  return std::any_of(Words.ChoiceRects.begin(), Words.ChoiceRects.end(), [&](const auto& r) {
    return x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
  });
}

void TDrill::PaintBox_WordMouseDown(int32_t x, int32_t y) {
  if (Words.Card.RecordIndex < 0 || !Words.PaintBox_Word) return;
  uint8_t chosen = 0;
  for (uint8_t i = 1; i <= 4; ++i) {
    const auto& r = Words.ChoiceRects[i - 1u];
    if (x >= r[0] && x < r[2] && y >= r[1] && y < r[3]) chosen = i;
  }
  if (chosen == 0) return;
  Words.Selected = chosen;
  const uint8_t right = Words.Card.RightChoice;
  // Two choices of one meaning are the same answer.
  if (right >= 1 && right <= 4 && Words.Card.Choices[chosen - 1u] == Words.Card.Choices[right - 1u])
    Words.Card.RightChoice = chosen;
  const bool isRight = Words.Card.RightChoice == chosen;
  AnswerWord(true, isRight, WordStep(Words.ShowPhonetic, Words.ShowSpelling));
  Words.PaintBox_Word = false;
}

void TDrill::Edit_FillWordKeyDown(const std::string& typed) {
  // An answered word takes no second answer: the edit is read-only until the next.
  if (Words.Card.RecordIndex < 0 || Words.Edit_FillWordReadOnly) return;
  Words.Edit_FillWordReadOnly = true;
  const uint8_t right = Words.Card.RightChoice;
  Words.Selected = right;
  const bool isRight = rtl::UpperCase(Words.Card.Word) == rtl::UpperCase(typed);
  if (!isRight) {
    Words.Label_TrueAnswer = Words.Card.Word;
    Words.Edit_FillWordRed = true;
    Words.Selected = static_cast<uint8_t>(right + 1);
  }
  AnswerWord(false, isRight, WordStep(Words.ShowPhonetic, Words.ShowExplanation));
}

void TDrill::AnswerWord(bool meaning, bool right, int step) {
  auto& records = vizu::WordState().WordRecords;
  const size_t at = static_cast<size_t>(Words.Card.RecordIndex);
  if (at < records.size()) {
    int8_t& familiarity = meaning ? records[at].Counter2 : records[at].Counter1;
    const int before = familiarity;
    const int after = std::clamp(before + (right ? step : -step), 0, 100);
    familiarity = static_cast<int8_t>(after);
    vizu::TWordDrillList& list = vizu::WordState().WordDrillList;
    CountCrossing(before, after, 10, meaning ? list.Counter2From10 : list.Counter1From10);
    CountCrossing(before, after, 30, meaning ? list.Counter2From30 : list.Counter1From30);
  }
  TWordCounters& counters = Words.Counters[meaning ? kMeaning : kSpelling];
  ++counters.Answers;
  if (right) ++counters.Right;
  Usage(11, right ? 1 : 0);
  RefreshWordPanel();
  Words.Image_Right_Word = right;
  Words.Image_Wrong_Word = !right;
  SetTimer6(true);
}

void TDrill::RefreshWordPanel() {
  const int mode = Words.WordMode == kMeaning ? kMeaning : kSpelling;
  Words.Label_SelectionHint =
      rtl::Gbk(mode == kMeaning ? "请选择单词词义" : "请填写听到的单词，然后按回车键确认");
  const vizu::TWordDrillList& list = vizu::WordState().WordDrillList;
  const TWordCounters& c = Words.Counters[static_cast<size_t>(mode)];
  Words.Label_DoneWord = std::to_string(mode == kMeaning ? list.Counter2From10 : list.Counter1From10);
  Words.Label_CompressWord = std::to_string(mode == kMeaning ? list.Counter2From30 : list.Counter1From30);
  Words.Label_CurWordCount = std::to_string(c.Answers);
  Words.Label_CurRate = std::to_string(c.Answers > 0 ? c.Right * 100 / c.Answers : 0) + "%";
  Words.Label_WordCount = std::to_string(list.Items.size());
  Words.ComboBox_Range = Words.WordSource == 0 ? 2 : Words.WordSource == 1 ? 0 : 1;
}

void TDrill::EditFill_4KeyUp(const std::string& typed) {
  const std::string& word = StudyState().GapWord;
  if (word.empty() || static_cast<uint8_t>(word[0]) <= 128 || typed.size() != word.size() ||
      Labels.LblHint_4 != rtl::Gbk(kGapHint))
    return;
  // Tone marks are typed as the letter and its tone digit, letter case as written.
  AnswerDictation(vizu::DictationAnswerRight(typed, word, vizu::TDictationCheck::PaneKeyRelease));
}

}  // namespace bookpane
