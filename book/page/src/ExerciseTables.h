#pragma once
// The open lesson's exercise tables read through their counts: a number outside a
// table gives nullptr, never a read past it.
#include <algorithm>
#include <cstdint>
#include <string>

#include "book/LessonState.h"
#include "book/StudyRecord.h"
#include "study/StudyState.h"

namespace vizu::exercise {

inline int32_t Bounded(int16_t n) { return std::clamp<int32_t>(n, 0, kLessonTableSlots); }
inline int32_t ItemCount() { return Bounded(LessonState().ExerciseCounts.ItemCount()); }
inline int32_t GroupCount() { return Bounded(LessonState().ExerciseCounts.GroupCount()); }
inline int32_t MarkCount() { return Bounded(LessonState().ExerciseCounts.MarkCount()); }

inline const TExerciseItem* Item(int32_t i) {
  return i >= 1 && i <= ItemCount() ? LessonState().ExerciseItems[static_cast<size_t>(i - 1)].get() : nullptr;
}
inline const TExerciseGroup* Group(int32_t i) {
  return i >= 1 && i <= GroupCount() ? LessonState().ExerciseGroups[static_cast<size_t>(i - 1)].get() : nullptr;
}
inline TExerciseResult* Result(int32_t i) {
  return i >= 1 && i <= GroupCount() ? StudyRecordState().ExerciseResults[static_cast<size_t>(i - 1)].get() : nullptr;
}
inline const TExerciseMark* Mark(int32_t i) {
  return i >= 1 && i <= MarkCount() ? LessonState().ExerciseMarks[static_cast<size_t>(i - 1)].get() : nullptr;
}
// An answer is kept to this many bytes.
inline constexpr int kMaxAnswerLength = 200;
inline std::string AnswerOf(int32_t i) {
  const TExerciseResult* r = Result(i);
  return r ? r->AnswerText() : std::string();
}
inline void SetAnswer(int32_t i, const std::string& text) {
  if (TExerciseResult* r = Result(i)) r->SetAnswerText(text.substr(0, kMaxAnswerLength));
}
// The open lesson's sentences; 0 without a lesson.
inline int32_t SentenceCount() {
  if (!LessonIsOpen()) return 0;
  return std::clamp<int32_t>(LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).SentenceCount, 0,
                             kLessonTableSlots);
}

}  // namespace vizu::exercise
