#pragma once
// The open lesson's text as a study page picks from it: the item under a point, a
// sentence by where its audio starts; the sentence being heard, marked.
#include <algorithm>
#include <cstdint>

#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/PageView.h"
#include "book/StudyRecord.h"
#include "book/TextLayout.h"
#include "study/StudyState.h"

namespace vizu {

inline bool TextItemHolds(const TTextItem& it, int32_t x, int32_t y) {
  return x >= it.Left && x < it.Right && y >= it.Top && y < it.Bottom;
}

// The open lesson's sentences a study entry can stand for; 0 with no lesson open.
inline int32_t StudySentenceCount() {
  if (!LessonIsOpen()) return 0;
  return std::min<int32_t>(LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).SentenceCount,
                           kSentenceEntrySlots);
}

// The 1-based number of the first sentence starting at key; 0 when none does.
inline int32_t SentenceNumberAt(int32_t key) {
  for (int32_t k = 1; k <= StudySentenceCount(); ++k)
    if (const TSentenceRecord* s = LessonSentence(k); s && s->Start == key) return k;
  return 0;
}

// The current sentence marked in both text layers, or its mark taken off.
inline void MarkCurrentSentence(bool red) {
  const int32_t at = StudyState().CurSentencePos;
  HighlightSentenceText(at, red ? kHighlightColor : 0, 1);
  HighlightSentenceText(at, red ? kHighlightColor : 0, 2);
}

}  // namespace vizu
