// What every study mode shares: the reset before a mode is entered, the mode's
// languages and play range, the lesson's progress and scores, and the ring tone.
#include <QString>

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonSections.h"
#include "book/LessonState.h"
#include "book/PageViewState.h"
#include "book/StudyRecord.h"
#include "book/StudySteps.h"
#include "book/WavChart.h"
#include "foundation/AppGlobals.h"
#include "mainwindow/LessonPanels.h"
#include "rtl/Services.h"
#include "study/StudyRules.h"
#include "study/StudyState.h"
#include "voice/VizuVoiceControl.h"
#include "voice/XaudioPlayerThread.h"

namespace vizu {

namespace {

bool LessonHasSentences(const TLessonRecord& lesson) { return lesson.SentenceCount > 0; }

// Whether the lesson's first sentence has a Chinese text; nullopt when it is missing.
std::optional<bool> FirstSentenceHasChinese() {
  const TSentenceRecord* first = LessonSentence(1);
  if (!first) return std::nullopt;
  return !LessonString(first->ChineseTextIndex).empty();
}

}  // namespace

// ---- entering a mode ----

void TLessonPanels::ResetStudyPanels() {
  auto& s = StudyState();
  s.PlayingFlag = false;
  s.PausedByUser = true;
  s.LearnerWaveFeed = 0;
  s.PlayState = 10;
  window_.HideScorePanel();
  StopAllPlayback();
  StopRecordingPlayback();
  const int mode = s.StudyMode;
  if (mode >= 1 && mode <= 8 && !songLessonLayers_) {
    auto& saved = UserSettings().SavedLayersByMode;
    saved[SavedEnglishLayerAt(mode)] = s.ShowLayers[0];
    if (LessonIsOpen() && FirstSentenceHasChinese().value_or(false)) saved[SavedChineseLayerAt(mode)] = s.ShowLayers[1];
  }
  SaveLessonStudy();
  window_.HideModePanels();
  ResetModeTabs();
}

void TLessonPanels::PrepareModeEntry() {
  auto& s = StudyState();
  const int mode = s.StudyMode;
  TakeSavedModeLayers(mode);
  // A song lesson sings along with its English words alone, its language switches hidden:
  // the lesson's own view, so the learner's choice is neither taken nor changed by it and
  // the next lesson shows the languages the learner chose.
  const TLessonRecord& lesson = LessonState().BokInfos->GetLesson(s.CurLessonIndex);
  songLessonLayers_ = (mode == 1 || mode == 2 || mode == 7 || mode == 8) && LessonTabKind(lesson) == TLessonTabKind::Music;
  if (songLessonLayers_) {
    s.ShowLayers[0] = 1;
    s.ShowLayers[1] = 0;
  }
  if (LessonHasSentences(lesson)) {
    const std::optional<bool> chinese = FirstSentenceHasChinese();
    if (!chinese) return;
    if (!*chinese) {
      s.ShowLayers[1] = 0;
      s.ShowLayers[0] = 1;
    }
  } else {
    s.ShowLayers[1] = 0;
    s.ShowLayers[0] = 1;
  }
  // Mode 3 shows exactly one language.
  if (mode == 3) s.ShowLayers[0] = s.ShowLayers[1] ? 0 : 1;
  s.ShowLayers[2] = 0;
  s.ShowLayers[3] = 0;
  s.PlayingFlag = false;
  s.CurItemIndex = 1;
  s.CurSentencePos = -1;
  const TAudioSpan audio = LessonAudio(lesson);
  s.PlayBasePos = audio.Start;
  s.PlayRangeStart = audio.Start;
  s.PlayRangeEnd = audio.Start + audio.Length;
  window_.LayoutStudyPanes();
  popup1_->hide();
  popup2_->hide();
}

// ---- progress, scores and study time ----

void TLessonPanels::AddLessonProgress(int Points) {
  if (!LessonIsOpen()) return;
  const auto& s = StudyState();
  TStudyBlock& block = LessonState().BokInfos->GetStudyBlock(s.CurLessonIndex);
  // While a section is shown alone, the saved record still counts the whole lesson.
  const int32_t sentences = s.ShownSection > 0 ? LessonState().LessonRecordCopy.SentenceCount
                                               : LessonState().BokInfos->GetLesson(s.CurLessonIndex).SentenceCount;
  AddProgressPoints(block, Points, sentences);
  window_.ShowLessonProgress(ProgressText(block));
  // Kept at once: a study ended by a crash, a power cut or a kill loses no point. A
  // hand-in that marks many items writes the record once.
  if (Points <= 0 || std::exchange(studySavePending_, true)) return;
  rtl::CallAfter([this, alive = std::weak_ptr<bool>(alive_)] {
    if (auto a = alive.lock(); !a || !*a) return;
    studySavePending_ = false;
    SaveLessonStudy();
  });
}

void TLessonPanels::UpdateAverageRecordScore() {
  if (!LessonIsOpen()) return;
  TStudyBlock& block = LessonState().BokInfos->GetStudyBlock(StudyState().CurLessonIndex);
  const auto& entries = StudyRecordState().SentenceEntries;
  ComputeAverageRecordScore(block, std::span(entries.data(), std::min<size_t>(block.EntryCount, entries.size())));
  window_.ShowAverageRecordScore(block.AverageScore);
}

void TLessonPanels::AccumulateStudyTime() { vizu::AccumulateStudyTime(); }

// ---- the ring tone ----

void TLessonPanels::Timer8Timer() {
  if (Timer8.Tag == 1) PlayRinging();
  Timer8.Tag = 0;
  for (TWavChartState& chart : PageViewState().WavCharts)
    if (GetWavChartSampleCount(chart) > 0) UpdateWavChartButtons(chart);
  Timer8.SetEnabled(false);
}

void TLessonPanels::PlayRinging() {
  if (XaudioPlayerThread) XaudioPlayerThread->PlayRinging(ProgramState().AppRootPath);
}

}  // namespace vizu
