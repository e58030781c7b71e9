// The open item's study bookkeeping, in memory: its progress, its average sentence
// score and its study time follow the program's study rules; the item shows no labels.
#include <algorithm>
#include <span>

#include "Item.h"
#include "book/BokInfos.h"
#include "book/StudyRecord.h"
#include "study/StudyRules.h"
#include "study/StudyState.h"
#include "voice/VizuVoiceControl.h"

namespace itempane {

void TItem::StopStudyStep() {
  values_.StudyStep = 10;
  recording_.RecState = 0;
  auto& voice = form_.Drill().Voice;
  if (voice.StopAllPlayback) voice.StopAllPlayback();
  if (voice.StopRecordingPlayback) voice.StopRecordingPlayback();
}

void TItem::AddLessonProgress(int32_t count) {
  if (!vizu::LessonIsOpen()) return;
  const int32_t lesson = vizu::StudyState().CurLessonIndex;
  vizu::AddProgressPoints(vizu::LessonState().BokInfos->GetStudyBlock(lesson), count,
                          vizu::LessonState().BokInfos->GetLesson(lesson).SentenceCount);
}

void TItem::UpdateLessonAverage() {
  if (!vizu::LessonIsOpen()) return;
  const int32_t lesson = vizu::StudyState().CurLessonIndex;
  const size_t n = std::min<size_t>(vizu::LessonState().BokInfos->GetLesson(lesson).SentenceCount,
                                    vizu::kSentenceEntrySlots);
  vizu::ComputeAverageRecordScore(vizu::LessonState().BokInfos->GetStudyBlock(lesson),
                                  std::span(vizu::StudyRecordState().SentenceEntries.data(), n));
}

void TItem::AddStudyTime() { vizu::AccumulateStudyTime(); }

}  // namespace itempane
