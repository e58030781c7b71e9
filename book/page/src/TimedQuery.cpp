/*
 * Reads the open lesson's timed-query table and hint texts, both numbered from 1, words the
 * countdown, and tells whether a sentence's operation record leads to an exercise group of kind
 * -7. It keeps no state of its own: lesson and study state are looked up when asked for, and a
 * number out of range gives an empty value, 0 or false.
 */
#include "book/TimedQuery.h"

#include <algorithm>

#include "book/BokInfos.h"
#include "book/ExercisePage.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "book/OperationRecord.h"
#include "rtl/Gbk.h"
#include "study/StudyState.h"

namespace vizu {

int32_t TimedQueryCount() {
  const TTmquTable& t = LessonState().TmquTable;
  // The header's count is held to the entries really there, so steps 1 to the count can be read.
  return std::clamp<int32_t>(t.Header.Count, 0, static_cast<int32_t>(t.Entries.size()));
}

TTimedQueryStep TimedQueryStepAt(int32_t n) {
  const auto& entries = LessonState().TmquTable.Entries;
  if (n < 1 || n > static_cast<int32_t>(entries.size())) return {};
  // Two bytes of the entry that the query does not use lead it.
  const uint8_t* b = entries[static_cast<size_t>(n - 1)].Bytes.data();
  return {b[2], PeekI32(b, 3), PeekI16(b, 7), PeekI32(b, 9), PeekI32(b, 13)};
}

bool HasTimedQueryHint(int32_t n) { return n >= 1 && n <= LessonState().TmquTexts.Count(); }

std::string TimedQueryHint(int32_t n) { return HasTimedQueryHint(n) ? LessonState().TmquTexts[n - 1] : std::string(); }

std::string TimedQuerySecondsLeft(int32_t duration, int64_t elapsed, int32_t tick) {
  // The division drops the fraction: 5000 with 1200 elapsed and a tick of 100 leaves 3700 and
  // shows 3.
  return std::to_string(std::max<int64_t>(0, (duration - elapsed - tick) / 1000)) + rtl::Gbk("秒");
}

int32_t TimedQueryRecordingField(int32_t t) {
  const TStudyState& s = StudyState();
  if (!LessonState().BokInfos || s.CurLessonIndex < 1 || s.CurLessonIndex > LessonState().BokInfos->Count) return 0;
  const int32_t sentences = LessonState().BokInfos->GetLesson(s.CurLessonIndex).SentenceCount;
  if (t < 1 || t > std::min<int32_t>(sentences, kLessonTableSlots)) return 0;
  const int32_t field = OperationOf(t).First();
  const int32_t groups = std::clamp<int32_t>(LessonState().ExerciseCounts.GroupCount(), 0, kLessonTableSlots);
  if (field < 1 || field > groups) return 0;
  const TExerciseGroup* group = LessonState().ExerciseGroups[static_cast<size_t>(field - 1)].get();
  return group && group->Kind() == -7 ? field : 0;
}

}  // namespace vizu
