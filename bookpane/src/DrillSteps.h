#pragma once
// What every drill source reads of the shared study state, and the numbers they
// count with: the open panel and its step, the stopped step, the silence played
// before a learner's turn, the charts' book bytes per second.
#include <algorithm>
#include <cstdint>

#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/StudyRecord.h"
#include "study/StudyState.h"

namespace bookpane::drillsteps {

inline constexpr uint8_t kStopped = 10;
inline constexpr int32_t kSilentLeadBytes = 20000;
inline constexpr double kChartBytesPerSecond = 44000;

inline uint8_t Panel() { return vizu::StudyState().StudyMode; }
inline uint8_t Step() { return vizu::StudyState().PlayState; }
inline void SetStep(uint8_t s) { vizu::StudyState().PlayState = s; }

// The open lesson's sentences that have a study-record entry.
inline int32_t SentenceCount() {
  if (!vizu::LessonIsOpen()) return 0;
  return std::min<int32_t>(
      vizu::LessonState().BokInfos->GetLesson(vizu::StudyState().CurLessonIndex).SentenceCount,
      vizu::kSentenceEntrySlots);
}

}  // namespace bookpane::drillsteps
