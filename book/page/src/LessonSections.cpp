/*
 * Switches the open lesson between its whole form and a part of it, either one section or the page
 * region around one homework sentence. A part is made by overwriting the live sentences, study
 * entries and operations with a renumbered selection from the full-lesson copies. ViewSentences
 * records which full number each shown sentence has, so that study done in the part can return to
 * the right entries. Both Show functions therefore merge the former part first, then build the new
 * one or restore the whole, and finish with the read-along list.
 */
#include "book/LessonSections.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "book/HomeworkSheet.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/OperationRecord.h"
#include "book/PageGeometry.h"
#include "book/StudyRecord.h"
#include "study/StudyState.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

TLessonSectionState& TLessonSectionState::Default() {
  static TLessonSectionState state;
  return state;
}

// Sections are addressed by their own number, 0 included, without the usual shift by one. A number
// outside the table gives the default style.
TSectionStyle LessonSectionStyle(int32_t section) {
  TSectionStyle style;
  if (section < 0 || section > kLessonTableSlots) return style;
  const uint8_t* p = LessonState().LessonSections.Records[static_cast<size_t>(section)].Bytes.data();
  // The fields lie packed in the record, some at odd offsets such as 15, 19 and 21, so they are
  // fetched by byte position.
  style.FillColor = PeekI32(p, 10);
  style.PictureFlag = p[14] != 0;
  style.PenColor = PeekI32(p, 15);
  style.PenWidth = PeekI16(p, 19);
  style.Picture = PeekI32(p, 21);
  return style;
}

namespace {

TLessonRecord& Lesson() { return LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex); }
TStudyBlock& Block() { return LessonState().BokInfos->GetStudyBlock(StudyState().CurLessonIndex); }

// Counted from LessonRecordCopy, because the live record's SentenceCount shrinks to the part while
// one is shown. The clamp keeps indexes inside both the sentence and the entry table.
int32_t FullCount() {
  return std::clamp<int32_t>(LessonState().LessonRecordCopy.SentenceCount, 0,
                             std::min(kLessonTableSlots, kSentenceEntrySlots));
}
// EndView sets EntryCount to the shown sentences; MergeSectionStudy and RestoreWholeLesson set it
// back to the full count.
int32_t ViewCount() {
  return std::clamp<int32_t>(Block().EntryCount, 0, std::min(kLessonTableSlots, kSentenceEntrySlots));
}
// 10 ms of the book audio (16-bit mono at 11025 Hz, the rate of the books' audio).
constexpr int32_t kTenMilliseconds = 220;

bool PartShown() { return StudyState().ShownSection > 0 || StudyState().ShownHomeworkItem > 0; }

void SetSentence(int32_t k, const TSentenceRecord& record) {
  auto& slot = LessonState().LessonSentences[static_cast<size_t>(k - 1)];
  if (!slot) slot = std::make_unique<TSentenceRecord>();
  *slot = record;
}

// Valid only once BeginView has made the copy, which is why callers ask PartShown first.
void RestoreOperations() {
  LessonState().SentenceExtras.Records = LessonSectionState().SentenceExtrasCopy;
}

// The kept sentences' audio: starts at the lesson's end and ends at its start, so
// that the first kept sentence sets both.
struct TAudioRange {
  int64_t Start, End;
  TAudioRange()
      : Start(int64_t{LessonState().LessonRecordCopy.AudioStart} + LessonState().LessonRecordCopy.AudioLength),
        End(LessonState().LessonRecordCopy.AudioStart) {}
  // Widens the range to cover s. Sentences at 2000 (length 500) and 3000 (length 700) give 2000 to
  // 3700, whatever their order.
  void Take(const TSentenceRecord& s) {
    Start = std::min<int64_t>(Start, s.Start);
    End = std::max<int64_t>(End, int64_t{s.Start} + s.Length);
  }
  // Written to the lesson with the tail after the last sentence, never past the lesson's end.
  void Apply() const {
    const int64_t lessonEnd =
        int64_t{LessonState().LessonRecordCopy.AudioStart} + LessonState().LessonRecordCopy.AudioLength;
    // In that example the length becomes 1700 plus the tail. A sentence that ends with the lesson
    // gets no tail, since the lesson's end is the limit.
    const int64_t end = End + kSectionAudioTail < lessonEnd ? End + kSectionAudioTail : lessonEnd;
    Lesson().AudioStart = static_cast<int32_t>(Start);
    Lesson().AudioLength = static_cast<int32_t>(end - Start);
  }
};

// Sentence n of the full lesson becomes sentence k of the view.
void Keep(int32_t k, int32_t n, int32_t dy) {
  // Call it with k rising by one from 1: n is appended to ViewSentences, and entry k - 1 there
  // must name the sentence in slot k. The sources are the whole-lesson lists, as the live slots
  // are being overwritten meanwhile.
  TSentenceRecord s = LessonState().LessonSentenceCopies[static_cast<size_t>(n - 1)];
  s.PageY = static_cast<int16_t>(s.PageY - dy);
  SetSentence(k, s);
  StudyRecordState().SentenceEntries[static_cast<size_t>(k - 1)] =
      StudyRecordState().SentenceEntriesLoaded[static_cast<size_t>(n - 1)];
  LessonState().SentenceExtras.Records[static_cast<size_t>(k - 1)] =
      LessonSectionState().SentenceExtrasCopy[static_cast<size_t>(n - 1)];
  LessonSectionState().ViewSentences.push_back(n);
}

// Clears the 16-bit word at the start of each result and leaves the answer text in place.
void ClearAnswerStates() {
  for (auto& r : StudyRecordState().ExerciseResults)
    if (r) PokeI16(r->Bytes.data(), 0, 0);
}

// The pane's way back from a section starts the page's answers anew; back from a
// homework region they stay, as in the program.
void ClearAnswers() {
  for (auto& r : StudyRecordState().ExerciseResults)
    if (r) {
      PokeI16(r->Bytes.data(), 0, 0);
      r->SetAnswerText("");
    }
}

// Callers merge the part's study first, because the live entries are replaced from
// SentenceEntriesLoaded here and unmerged work would be lost.
void RestoreWholeLesson() {
  TLessonRecord& rec = Lesson();
  TLessonRecord whole = LessonState().LessonRecordCopy;
  // Layer counts and extents of the live record outlive the part, so they go into the copy before
  // it is written back. Study and BookFileIndex are kept in the live record alone.
  std::copy(std::begin(rec.LayerItemCount), std::end(rec.LayerItemCount), std::begin(whole.LayerItemCount));
  std::copy(std::begin(rec.LayerExtent), std::end(rec.LayerExtent), std::begin(whole.LayerExtent));
  LessonState().LessonRecordCopy = whole;
  whole.Study = rec.Study;
  whole.BookFileIndex = rec.BookFileIndex;
  rec = whole;
  const int32_t n = FullCount();
  for (int32_t k = 1; k <= n; ++k) SetSentence(k, LessonState().LessonSentenceCopies[static_cast<size_t>(k - 1)]);
  StudyRecordState().SentenceEntries = StudyRecordState().SentenceEntriesLoaded;
  RestoreOperations();
  Block().EntryCount = static_cast<uint16_t>(n);
  LessonState().LessonSections.Header = LessonState().LessonSectionsAll;
  LessonState().PageRangeTop = 0;
  // Far beyond the 16-bit PageY of a sentence, so the range has no effective lower end.
  LessonState().PageRangeBottom = 0xFFFFFF;
  LessonState().PageBandTop = LessonState().PageBandHeight = 0;
  StudyState().ShownSection = 0;
  StudyState().ShownHomeworkItem = 0;
  StudyState().ShownHomeworkHeight = 0;
  // An empty list means the shown numbers are the full ones.
  LessonSectionState().ViewSentences.clear();
}

// What a new view starts from: the whole lesson's operations, no exercise block
// flags, no sentences yet.
void BeginView() {
  // The live operations of a part are already renumbered, so they must be restored before the next
  // line copies them; otherwise the copy of the whole lesson would be lost.
  if (PartShown()) RestoreOperations();
  LessonSectionState().SentenceExtrasCopy = LessonState().SentenceExtras.Records;
  LessonSectionState().ViewSentences.clear();
  // Set to 0 while the part is being filled; EndView writes the final count.
  Lesson().SentenceCount = 0;
}

// A part cut from the page pictures keeps their rows under it, [top, top + height)
// of the whole page, as its one page picture; any other shows on its own background.
void CutPagePictures(bool fromPictures, int32_t top, int32_t height) {
  // All three conditions are needed: the caller wants pictures, the whole lesson has them, and the
  // part has some height. Otherwise the band is cleared, so none is left from an earlier part.
  const bool cut = fromPictures && LessonState().LessonRecordCopy.PageFlag > 0 && height > 0;
  Lesson().PageFlag = cut ? 1 : 0;
  LessonState().PageBandTop = cut ? top : 0;
  LessonState().PageBandHeight = cut ? height : 0;
}

void EndView(int32_t count, const TAudioRange& audio) {
  StudyState().StudyCursor = 1;
  audio.Apply();
  Lesson().SentenceCount = static_cast<uint16_t>(count);
  Block().EntryCount = static_cast<uint16_t>(count);
}

// The shown sentences' entries go back under their own numbers in the whole lesson's list.
void TakeBackViewStudy() {
  auto& study = StudyRecordState();
  const int32_t full = FullCount();
  const auto& view = LessonSectionState().ViewSentences;
  for (int32_t k = 1; k <= ViewCount(); ++k) {
    // With view sentences 3, 5 and 8, shown entry 2 goes back to full entry 5. An empty view maps
    // k to itself, and a number past the list becomes 0 and is skipped.
    const int32_t n = view.empty() ? k : k <= static_cast<int32_t>(view.size()) ? view[static_cast<size_t>(k - 1)] : 0;
    if (n >= 1 && n <= full)
      study.SentenceEntriesLoaded[static_cast<size_t>(n - 1)] = study.SentenceEntries[static_cast<size_t>(k - 1)];
  }
}

}  // namespace

// Leaves the live entries and their count in whole-lesson form while the sentences are still those
// of the part, so the caller must go on to build a view or restore the lesson.
void MergeSectionStudy() {
  if (!LessonIsOpen()) return;
  TakeBackViewStudy();
  auto& study = StudyRecordState();
  study.SentenceEntries = study.SentenceEntriesLoaded;
  Block().EntryCount = static_cast<uint16_t>(FullCount());
  SaveStudyRecord();
}

void SaveLessonStudy() {
  if (!LessonIsOpen() || !PartShown()) {
    SaveStudyRecord();
    return;
  }
  TakeBackViewStudy();
  // The record is written as with the whole lesson shown; the part stays as it is.
  auto& study = StudyRecordState();
  TLessonRecord& rec = Lesson();
  // The shown entries, the count and the flags are kept aside, replaced by the whole lesson's for
  // SaveStudyRecord, and put back afterwards. ViewSentences is not touched, so a later take-back
  // still finds the right entries.
  const auto shown = std::make_unique<decltype(study.SentenceEntries)>(study.SentenceEntries);
  const uint16_t count = Block().EntryCount;
  const int32_t flags = rec.Flags;
  study.SentenceEntries = study.SentenceEntriesLoaded;
  Block().EntryCount = static_cast<uint16_t>(FullCount());
  rec.Flags = LessonState().LessonRecordCopy.Flags;
  SaveStudyRecord();
  study.SentenceEntries = *shown;
  Block().EntryCount = count;
  rec.Flags = flags;
}

// Shows one section; 0, a negative number or one beyond the table returns to the whole lesson. The
// merge comes first because Keep fills the part from SentenceEntriesLoaded.
void ShowLessonSection(int32_t section) {
  if (!LessonIsOpen()) return;
  if (PartShown()) MergeSectionStudy();
  if (section > kLessonTableSlots) section = 0;
  if (section <= 0) {
    if (PartShown()) RestoreWholeLesson();
    // Done under pane rules even when no part was shown.
    if (PaneRules()) ClearAnswers();
    BuildReadAlongList();
    return;
  }
  BeginView();
  const TSectionBox box = LessonSectionBox(section);
  const TSectionStyle style = LessonSectionStyle(section);
  TLessonRecord& rec = Lesson();
  CutPagePictures(style.PictureFlag, box.Y, box.Height);
  rec.Flags = 0;
  rec.PageFlags = 0;
  rec.BackColor = style.PictureFlag ? LessonState().LessonRecordCopy.BackColor : style.FillColor;
  TAudioRange audio;
  int32_t count = 0;
  for (int32_t n = 1; n <= FullCount(); ++n) {
    if (PeekI16(LessonSectionState().SentenceExtrasCopy[static_cast<size_t>(n - 1)].Bytes.data(), 0) != section)
      continue;
    // The section's top becomes row 0: a sentence at 340 in a box at 300 moves to 40.
    Keep(++count, n, box.Y);
    audio.Take(LessonState().LessonSentenceCopies[static_cast<size_t>(n - 1)]);
  }
  ClearAnswerStates();
  EndView(count, audio);
  // Set only now, because BeginView uses PartShown to learn whether the former view was a part.
  StudyState().ShownSection = section;
  StudyState().ShownHomeworkItem = 0;
  BuildReadAlongList();
}

// Shows the surroundings of one sentence, given by its full-lesson number; a number outside the
// lesson returns to the whole. Unlike the way back from a section, this leaves the answers alone.
void ShowHomeworkSection(int32_t item) {
  if (!LessonIsOpen()) return;
  if (PartShown()) MergeSectionStudy();
  if (item <= 0 || item > FullCount()) {
    if (PartShown()) RestoreWholeLesson();
    BuildReadAlongList();
    return;
  }
  BeginView();
  // The region, in folded page units: the sentence's line and picture, and the
  // answer items a submit operation works on.
  const TSentenceRecord& s = LessonState().LessonSentenceCopies[static_cast<size_t>(item - 1)];
  int32_t top = s.PageY + s.LineTop, bottom = top + s.LineHeight;
  if (s.PictureNumber != 0) {
    top = std::min<int32_t>(top, s.PageY + s.PictureTop);
    bottom = std::max<int32_t>(bottom, s.PageY + s.PictureTop + s.PictureHeight);
  }
  const TOperationRecord op{LessonSectionState().SentenceExtrasCopy[static_cast<size_t>(item - 1)].Bytes.data()};
  if (op.Type() == 6) {
    const int32_t groups = std::clamp<int32_t>(LessonState().ExerciseCounts.GroupCount(), 0, kLessonTableSlots);
    for (int32_t i = std::max<int32_t>(op.First(), 1); i < op.First() + op.Count() && i <= groups; ++i) {
      const TExerciseGroup* g = LessonState().ExerciseGroupCopies[static_cast<size_t>(i - 1)].get();
      if (!g) continue;
      top = std::min({top, int32_t{g->Top()}, g->Top() + g->FieldY()});
      bottom = std::max({bottom, g->Top() + 10, g->Top() + g->FieldY() + g->FieldHeight() + 5});
    }
  }
  // Both edges are folded before they are subtracted, so a folded section inside the region
  // shortens it. Top 200 and bottom 500 with a folded section at 300 of height 100 give rows 200
  // to 400, a height of 200.
  const int32_t foldedTop = AdjustForFoldedBlocks(top);
  const int32_t height = std::max(AdjustForFoldedBlocks(bottom) - foldedTop, 0);
  TLessonRecord& rec = Lesson();
  CutPagePictures(true, top, height);
  rec.Flags = -1;
  rec.PageFlags = -1;
  TAudioRange audio;
  int32_t count = 0;
  std::array<int32_t, kLessonTableSlots + 1> renumbered{};  // full-lesson number -> view number
  for (int32_t n = 1; n <= FullCount(); ++n) {
    const TSentenceRecord& c = LessonState().LessonSentenceCopies[static_cast<size_t>(n - 1)];
    const TOperationRecord o{LessonSectionState().SentenceExtrasCopy[static_cast<size_t>(n - 1)].Bytes.data()};
    // Sentences whose operation is neither type 0 nor type 3 are left out, the homework sentence
    // itself included.
    if (o.Type() != 0 && o.Type() != 3) continue;
    // Only a hidden operation's sentence is placed by its picture: a shown one is where
    // its first word box says, even when it has no words.
    const int32_t middle = o.Hidden() ? c.PageY + c.PictureTop + c.PictureHeight / 2
                                      : c.PageY + c.EnglishBoxes[0].Y + c.EnglishBoxes[0].Height / 2;
    const int32_t folded = AdjustForFoldedBlocks(middle);
    // The sentence's middle decides, so one that only overlaps the region's edge may stay out.
    // Both limits count as inside.
    if (folded < foldedTop || folded > foldedTop + height) continue;
    // The shift makes the new PageY the folded row counted from foldedTop. PageY 450 folded to 350
    // with foldedTop 200 gives a shift of 300 and a new row of 150.
    Keep(++count, n, c.PageY - (AdjustForFoldedBlocks(c.PageY) - foldedTop));
    renumbered[static_cast<size_t>(n)] = count;
    uint8_t* kept = LessonState().SentenceExtras.Records[static_cast<size_t>(count - 1)].Bytes.data();
    const int16_t section = PeekI16(kept, 0);
    // Changes the live record only; the saved copy keeps the section number for the way back. A
    // section that is not shown keeps its number here too.
    if (section == 0 || LessonSectionBox(section).Shown) PokeI16(kept, 0, 0);
    // 11025 samples of 2 bytes make 220.5 bytes in 10 ms, cut to 220. Sentences up to that length
    // are shown but do not stretch the audio range.
    if (c.Start >= 0 && c.Length > kTenMilliseconds) audio.Take(c);
  }
  // A kept range play follows its sentences to their new numbers.
  for (int32_t k = 1; k <= count; ++k) {
    uint8_t* p = LessonState().SentenceExtras.Records[static_cast<size_t>(k - 1)].Bytes.data();
    const TOperationRecord o{p};
    if (o.Type() != 3) continue;
    int32_t first = 0, last = 0;
    // A second pass, because a range may name sentences that were numbered after it. If it covers
    // 4 to 7 and only 5 and 7 were kept, as 2 and 3, it becomes first 2, count 2. Kept sentences
    // are numbered without gaps, so the span equals their count; with none kept both values are 0.
    for (int32_t n = std::max<int32_t>(o.First(), 1); n < o.First() + o.Count() && n <= FullCount(); ++n)
      if (const int32_t v = renumbered[static_cast<size_t>(n)]) {
        if (!first) first = v;
        last = v;
      }
    PokeI16(p, 16, static_cast<int16_t>(first));
    PokeI16(p, 18, static_cast<int16_t>(first ? last - first + 1 : 0));
  }
  LessonState().PageRangeTop = top;
  LessonState().PageRangeBottom = height;
  EndView(count, audio);
  StudyState().ShownHomeworkItem = item;
  StudyState().ShownHomeworkHeight = height;
  StudyState().ShownSection = 0;
  BuildReadAlongList();
}

// Rebuilds the score table and the comma-separated list of sentences to read along with. It runs
// after the view is final, since it reads the shown sentences and their entries.
void BuildReadAlongList() {
  if (!LessonIsOpen() || !Form3) return;
  std::string list;
  for (int32_t k = 1; k <= ViewCount() && k <= kScoreTableSize; ++k) {
    TSentenceScore& score = Form3->ScoreTable[static_cast<size_t>(k)];
    // Cleared before the tests, so a sentence they skip does not keep the id of an earlier view.
    score.SentenceId = 0;
    const TSentenceEntry& entry = StudyRecordState().SentenceEntries[static_cast<size_t>(k - 1)];
    const TSentenceRecord* s = LessonSentence(k);
    if (!s || entry.FirstItem1 == 0 || s->Kind >= 16 || s->Length <= 0) continue;
    // The exercise records stay numbered as the whole lesson's sentences.
    const auto& view = LessonSectionState().ViewSentences;
    // In a part, the shown number is translated to the full one before the exercise record is
    // looked up.
    const int32_t full = k <= static_cast<int32_t>(view.size()) ? view[static_cast<size_t>(k - 1)] : k;
    if (LessonSectionState().ReadAlongFilter &&
        !std::as_const(LessonState().SentenceExercises().Records)[static_cast<size_t>(full - 1)].KindOn(3))
      continue;
    int32_t number = LessonState().SentenceExtras.SentenceNumber(static_cast<size_t>(k - 1));
    // A sentence without a number of its own goes by its place in the view. If three such
    // sentences are shown and the second is skipped, the list is "1,3".
    if (number == 0) number = k;
    score = TSentenceScore{static_cast<uint16_t>(number), 0, 0, 0};
    if (!list.empty()) list += ",";
    list += std::to_string(number);
  }
  Form3->ChunkSentenceList = list;
}

}  // namespace vizu
