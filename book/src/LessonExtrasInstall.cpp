// A lesson's extras made the open lesson's, and their reset. These run on every load,
// with loops and copies over the lesson's records, and stay built for speed; the
// chunks' reading (LessonExtras.cpp) runs once a load and is built for size.
#include "book/LessonExtras.h"

#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "book/BokInfos.h"
#include "book/LessonState.h"
#include "book/SentenceExercise.h"
#include "study/StudyState.h"

namespace vizu {

bool IsFlagSet(int32_t value, int32_t mask) {
  // -INT32_MIN does not exist; its magnitude has only bit 31.
  if (value >= 0) return false;
  uint32_t magnitude = 0u - static_cast<uint32_t>(value);
  return (magnitude & static_cast<uint32_t>(mask)) != 0;
}

namespace {

// The sentence count the exercise and extra records are reset for: the current lesson's.
int32_t ResetCount(const TLessonState& lesson) {
  if (lesson.BokInfos && StudyState().CurLessonIndex >= 0)
    return lesson.BokInfos->GetLesson(StudyState().CurLessonIndex).SentenceCount;
  return 0;
}

}  // namespace

void ResetLessonExtras() {
  TLessonState& t = LessonState();
  const int32_t n = ResetCount(t);
  TSentenceExercisesTable& exercises = t.LessonExercises.Replace();
  exercises.Header = {MakeFourCC('S', 'E', 'E', 'X'), n, n * kSentenceExerciseSize};
  exercises.Records.fill(t.DefaultSentenceExercise);
  SummarizeSentenceExercises(t);
  t.SentenceExtras.Records.fill(TSentenceExtra{});
  t.SentenceExtras.Header = {MakeFourCC('S', 'E', 'E', 'N'), n, n * kSentenceExtraSize};
  t.LessonSections.Header.Count = 0;
  t.LessonSectionsAll.Count = 0;
  t.LessonSections.Records.Fill(1, t.LessonSections.Records.size(), TLessonSection{});
  t.PageWidth = {MakeFourCC('N', 'P', 'W', 'D'), 0, 550};
  t.TmquTable.Header = {MakeFourCC('T', 'M', 'Q', 'U'), 0, 0};
  t.TmquTable.Entries.clear();
  t.TmquTexts.Clear();
  t.PictureItems.Header.Count = 0;
  t.PictureItems.Items.clear();
  t.PictureItems.Links.clear();
}

void ResetLessonExtras(TLessonExtras& e, const TLessonState& lesson) {
  const int32_t n = ResetCount(lesson);
  e = TLessonExtras{};
  e.SentenceExercisesHeader = {MakeFourCC('S', 'E', 'E', 'X'), n, n * kSentenceExerciseSize};
  e.SentenceExtrasHeader = {MakeFourCC('S', 'E', 'E', 'N'), n, n * kSentenceExtraSize};
  e.DefaultSentenceExercise = lesson.DefaultSentenceExercise;
  e.PageWidth = {MakeFourCC('N', 'P', 'W', 'D'), 0, 550};
  e.TmquTable.Header = {MakeFourCC('T', 'M', 'Q', 'U'), 0, 0};
}
void ResetLessonExtras(TLessonExtras& extras) { ResetLessonExtras(extras, LessonState()); }

namespace {

// What keeps staged records alive where they lie: the read's bytes, or their own
// vector (moved, it keeps its buffer).
template <class T>
std::shared_ptr<const void> Keeping(TStagedRecords<T>& staged) {
  if (staged.Kept) return std::move(staged.Kept);
  if (staged.Own.empty()) return nullptr;
  return std::make_shared<const std::vector<T>>(std::move(staged.Own));
}

void NumberSentenceExtras(std::span<TSentenceExtra> slots) {
  for (size_t k = 0; k < slots.size(); ++k) slots[k].SetSentenceNumber(static_cast<int16_t>(k + 1));
}

}  // namespace

void InstallLessonExtras(TLessonExtras&& e, TLessonState& lesson) {
  // The slots behind the lesson's records take their value by fills that reach the
  // tables' ends: a fill to the end moves where a table's written slots end, and
  // writes none of the slots the lesson before left behind.
  // The records stay where the read put them until a study mode or a panel writes one
  // (or the table is read whole): the page and the study modes only read them.
  TSentenceExercisesTable& table = lesson.LessonExercises.Replace();
  table.Header = e.SentenceExercisesHeader;
  const size_t exercises = e.SentenceExercises.size();
  table.Records.CopyInLater(Keeping(e.SentenceExercises), e.SentenceExercises.Records.data(), exercises);
  table.Records.Fill(exercises, kLessonTableSlots, e.DefaultSentenceExercise);
  SummarizeSentenceExercises(lesson);
  lesson.SentenceExtras.Header = e.SentenceExtrasHeader;
  const size_t extras = e.SentenceExtras.size();
  lesson.SentenceExtras.Records.CopyInLater(Keeping(e.SentenceExtras), e.SentenceExtras.Records.data(), extras,
                                            NumberSentenceExtras);
  lesson.SentenceExtras.Records.Fill(extras, kLessonTableSlots, TSentenceExtra{});
  // Section 0 is the page's own, prepared once at start: a book has none to give it.
  lesson.LessonSections.Header = e.LessonSectionsHeader;
  lesson.LessonSections.Records.CopyIn(1, e.LessonSections.begin(), e.LessonSections.end());
  lesson.LessonSections.Records.Fill(e.LessonSections.size() + 1, kLessonTableSlots, TLessonSection{});
  lesson.LessonSectionsAll = e.LessonSectionsAll;
  lesson.PageWidth = e.PageWidth;
  lesson.TmquTable = std::move(e.TmquTable);
  lesson.TmquTexts = std::move(e.TmquTexts);
  lesson.PictureItems = std::move(e.PictureItems);
}
void InstallLessonExtras(TLessonExtras&& e) { InstallLessonExtras(std::move(e), LessonState()); }

int32_t CurScoreIndex() {
  const int32_t entry = StudyState().CurStudyEntry;
  if (entry < 1 || entry > kLessonTableSlots) return entry;
  const int32_t number = LessonState().SentenceExtras.SentenceNumber(static_cast<size_t>(entry - 1));
  return number != 0 && number != entry ? number : entry;
}

}  // namespace vizu
