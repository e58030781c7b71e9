/*
 * Decides whether a row of the learner's takes in the open lesson is ready to upload.
 * UploadRowReady walks the lesson's sentences, finds each one's slot for the row in the shared
 * study record, and asks the caller's hasTake whether that segment holds a recording.
 */
#include "study/RecordingUploads.h"

#include <algorithm>

#include "book/BokInfos.h"
#include "book/ClientSettings.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/StudyRecord.h"
#include "study/StudyRules.h"
#include "study/StudyState.h"

namespace vizu {

namespace {

const TLessonRecord* OpenLesson() {
  // Callers get null when no lesson is open, and must test it before using the record.
  if (!LessonIsOpen()) return nullptr;
  return &LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex);
}

// The segment of sentence k's slot for the row (1 role play, 2 reading, 3 recitation).
int32_t RowSegment(const TSentenceEntry& e, int Row) {
  return Row == 1 ? e.RoleSlot : Row == 2 ? e.ReadSlot : e.ReciteSlot;
}

}  // namespace

bool UploadSongLesson() {
  const TLessonRecord* lesson = OpenLesson();
  return lesson && SecondTrack(*lesson).has_value();
}

bool UploadRowReady(int Row, const std::function<bool(int32_t segment)>& hasTake) {
  const TLessonRecord* lesson = OpenLesson();
  if (!lesson || Row < 1 || Row > kUploadRowCount) return false;
  // A lesson with a second track has no role play row to offer.
  if (Row == 1 && UploadSongLesson()) return false;
  const auto& entries = StudyRecordState().SentenceEntries;
  // Keeps k - 1 inside SentenceEntries when a lesson has more sentences than there are slots.
  const int32_t count = std::min<int32_t>(lesson->SentenceCount, kSentenceEntrySlots);
  bool missing = false, some = false;
  for (int32_t k = 1; k <= count; ++k) {
    const TSentenceRecord* s = LessonSentence(k);
    // A sentence without audio length is not counted as missing.
    if (!s || s->Length <= 0) continue;
    const int32_t segment = RowSegment(entries[static_cast<size_t>(k - 1)], Row);
    const bool recorded = segment > 0 && hasTake(segment);
    if (Row == 1) {
      // For role play a single recorded sentence with a Tag above 0 is enough.
      if (recorded && s->Tag > 0) return true;
      continue;
    }
    missing = missing || !recorded;
    some = some || recorded;
  }
  if (Row == 1) return false;
  // Reading and recitation need a take for each counted sentence, unless ClientStyle is 0 or
  // above, where one take will do.
  return !missing || (ClientSettings().ClientStyle >= 0 && some);
}

}  // namespace vizu
