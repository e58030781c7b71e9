/*
 * Cuts one long take sung over a lesson's music into a piece for each sentence and mixes the
 * pieces with the music; it also finds the span that a row of takes covers. MixSongTakeWithMusic
 * turns sentence starts into music ranges and those into cuts, stores both in the shared voice
 * state, and only then starts the mix.
 */
#include "study/SongTake.h"

#include <algorithm>
#include <vector>

#include "book/LessonData.h"
#include "book/StudyRecord.h"
#include "book/StudySteps.h"
#include "study/StudyRules.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

int32_t MixSongTakeWithMusic(const TLessonRecord& lesson, int32_t sentenceCount, int32_t takeSegment,
                             int32_t musicAtTake) {
  const std::optional<TAudioSpan> music = SecondTrack(lesson);
  if (!music || !Form3 || !Form3->Recorder) return 0;
  // Bounded by both tables, since the count later indexes the dub positions and the sentence
  // entries.
  const int32_t count = std::clamp<int32_t>(sentenceCount, 0, std::min(kSongTakeSentences, kSentenceEntrySlots));
  std::vector<int32_t> starts;
  for (int32_t i = 1; i <= count; ++i) {
    const TSentenceRecord* record = LessonSentence(i);
    // A missing record still adds a start, so position i in the list stays sentence i + 1.
    starts.push_back(record ? record->Start : lesson.AudioStart);
  }
  int32_t takeStart = 0, takeEnd = 0;
  TSegFile* index = Form3->Recorder->SegFile();
  if (!index || !index->GetSegment(takeSegment, takeStart, takeEnd)) return 0;
  // Without lesson audio there are no parts: the music cannot be matched to the text.
  const std::vector<TAudioRange> parts = MusicTrackSpans(starts, LessonAudio(lesson), *music);
  const std::vector<TAudioRange> cuts = TakeCuts(parts, musicAtTake, takeStart, takeEnd, VoiceState().PositionScale);
  auto& dub = VoiceState().DubMixPositions;
  auto& entries = StudyRecordState().SentenceEntries;
  for (size_t i = 0; i < cuts.size(); ++i) {
    // The table is used from 1 in two halves: the first sentence's cut is at 1 and its music at
    // kSongTakeSentences + 1.
    dub[i + 1] = {cuts[i].Start, cuts[i].End};
    dub[static_cast<size_t>(kSongTakeSentences) + 1 + i] = {parts[i].Start, parts[i].End};
    // The sentence's recitation segment is set to its cut of the long take.
    Form3->Recorder->SetSegment(TakeSegment(entries[i], TTakeSlot::Recitation), cuts[i].Start, cuts[i].End);
  }
  // Runs after the loop, when both halves of the table are filled.
  MixRecordingsWithOriginal(static_cast<int32_t>(cuts.size()));
  return static_cast<int32_t>(cuts.size());
}

bool SongTakeSpan(int32_t count, const std::function<bool(int32_t k, int32_t& start, int32_t& end)>& take,
                  int32_t& from, int32_t& to) {
  // The start is never taken from the last sentence nor the end from the first: with a count of 3
  // the start is sought in 1 then 2, the end in 3 then 2. A count below 2 therefore gives false.
  // Callers must not use from or to on false, as one of them may already be written.
  int32_t a = 0, b = 0;
  bool first = false, last = false;
  for (int32_t k = 1; k < count && !first; ++k)
    if ((first = take(k, a, b))) from = a;
  for (int32_t k = count; k > 1 && !last; --k)
    if ((last = take(k, a, b))) to = b;
  return first && last && to > from;
}

}  // namespace vizu
