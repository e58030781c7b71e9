#include "book/BokInfos.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "book/LessonData.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "book/SentenceExercise.h"
#include "foundation/AppGlobals.h"
#include "foundation/BookWavList.h"
#include "study/StudyState.h"

namespace vizu {

bool LessonIsOpen() { return StudyState().CurLessonIndex > 0 && LessonState().BokInfos; }

namespace {
// Days from 1 January of year 1 to 30 December 1899, the date-time's day 0.
constexpr int32_t kDateDelta = 693594;
}  // namespace

TTimeStamp DateTimeToTimeStamp(rtl::TDateTime dt) {
  double day = std::floor(dt);
  auto ms = static_cast<int64_t>(std::llround((dt - day) * rtl::kMsPerDay));
  if (ms >= 86400000) {
    ms -= 86400000;
    day += 1;
  }
  // A stamp read from a damaged record can lie at the ends of the day count: it is held
  // there on the way back instead of wrapping.
  const double date = std::clamp(day + kDateDelta, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX));
  return TTimeStamp{static_cast<int32_t>(ms), static_cast<int32_t>(date)};
}

rtl::TDateTime TimeStampToDateTime(TTimeStamp ts) {
  return static_cast<double>(ts.Date) - kDateDelta + ts.Time / rtl::kMsPerDay;
}

void TLessonRecord::AssignEntry(const TLessonEntry& e, rtl::TDateTime version) {
  for (auto& c : LayerItemCount) c = 0;
  LessonId = e.LessonId;
  SentenceCount = e.SentenceCount;
  PictureCount = e.PictureCount;
  PageFlag = e.PageFlag;
  SentencesOffset = e.SentencesOffset;
  StringsOffset = e.StringsOffset;
  RoleNamesOffset = e.RoleNamesOffset;
  PictureTableOffset = e.PictureTableOffset;
  BackColor = e.BackColor;
  AudioStart = e.AudioStart;
  AudioLength = e.AudioLength;
  Flags = e.Flags;
  PageFlags = e.PageFlags;
  BookVersion = version;
}

TBokInfosClass::TBokInfosClass() { AddLesson(0); }

TLessonRecord& TBokInfosClass::GetLesson(int32_t index) {
  if (index < 0) throw std::out_of_range("lesson index " + std::to_string(index));
  if (static_cast<size_t>(index) >= records_.size()) index = 0;
  return *records_[static_cast<size_t>(index)];
}

TStudyBlock& TBokInfosClass::GetStudyBlock(int32_t index) { return GetLesson(index).Study; }

int32_t TBokInfosClass::GetBookFileIndex(int32_t index) {
  if (index < 0) throw std::out_of_range("lesson index " + std::to_string(index));
  if (static_cast<size_t>(index) >= records_.size()) return 0;
  return records_[static_cast<size_t>(index)]->BookFileIndex;
}

void TBokInfosClass::Reserve(size_t more) { records_.reserve(records_.size() + more); }

int32_t TBokInfosClass::AddLesson(int32_t bookFileIndex) {
  auto record = std::make_unique<TLessonRecord>();
  record->BookFileIndex = bookFileIndex;
  records_.push_back(std::move(record));
  return ++Count;
}

int32_t TBokInfosClass::ScanForLesson(int32_t lessonId) const {
  for (int32_t i = 1; i <= Count; ++i)
    if (records_[static_cast<size_t>(i)]->LessonId == lessonId) return i;
  return 0;
}

void TBokInfosClass::IndexNewLessons() const {
  for (; indexed_ < Count; ++indexed_)
    firstOfId_.emplace(records_[static_cast<size_t>(indexed_ + 1)]->LessonId, indexed_ + 1);
}

int32_t TBokInfosClass::FindLesson(int32_t lessonId) const {
  IndexNewLessons();
  auto found = firstOfId_.find(lessonId);
  // A record whose id was changed after it was indexed: the index is taken anew.
  if (found != firstOfId_.end() && records_[static_cast<size_t>(found->second)]->LessonId != lessonId) {
    firstOfId_.clear();
    indexed_ = 0;
    IndexNewLessons();
    found = firstOfId_.find(lessonId);
  }
  const int32_t index = found == firstOfId_.end() ? 0 : found->second;
#ifndef NDEBUG
  // An id changed after its record was indexed is not seen by the index: builds with
  // assertions check every answer against the records themselves.
  if (index != ScanForLesson(lessonId)) {
    std::fprintf(stderr, "lesson %d: the index gives %d, the records %d Err\n", lessonId, index,
                 ScanForLesson(lessonId));
    std::abort();
  }
#endif
  return index;
}

void TBokInfosClass::ReadStudyBlocks(rtl::TStream& file) { ReadStudyBlocks(file, Count); }

void TBokInfosClass::ReadStudyBlocks(rtl::TStream& file, int32_t maxBlocks) {
  // The file is shared with other programs whose lessons differ: every block is
  // looked at, and a lesson takes the first block of its id (a later one of the same
  // id is a stale copy, room for a lesson still to come). Every lesson of that id
  // takes it: the same book listed twice (from two folders, or as its copy under
  // Temp/) is one lesson to the learner, and its writer keeps one block per id.
  std::unordered_map<int32_t, std::vector<int32_t>> lessonsOfId;
  for (int32_t k = 1; k <= Count; ++k) lessonsOfId[records_[static_cast<size_t>(k)]->LessonId].push_back(k);
  // The file's 20,000 slots are read a run of blocks at a time, not one system call
  // each: the start reads them all. A short read ends the blocks, as it ends the file.
  constexpr int32_t kRun = 256;
  std::vector<TStudyBlock> run(static_cast<size_t>(std::min(std::max(maxBlocks, 0), kRun)));
  for (int32_t i = 0; i < maxBlocks;) {
    const int32_t want = std::min(kRun, maxBlocks - i);
    const int64_t got = file.Read(run.data(), int64_t{want} * int64_t{sizeof(TStudyBlock)});
    const int32_t whole = static_cast<int32_t>(std::max<int64_t>(got, 0) / int64_t{sizeof(TStudyBlock)});
    for (int32_t r = 0; r < whole; ++r) {
      const TStudyBlock& block = run[static_cast<size_t>(r)];
      // The directory reader's block of a lesson never opened carries id 0 and no
      // area: it is written back as it is and belongs to no lesson, least of all to
      // one whose id is 0. Its word at +50 tells nothing: leaving a lesson keeps the
      // study cursor there, and a lesson of id 0 left at sentence 1 carries a 1 too.
      if (block.LessonId == 0 && block.AreaOffset == 0) continue;
      auto lessons = lessonsOfId.find(block.LessonId);
      if (lessons == lessonsOfId.end()) continue;
      for (int32_t k : lessons->second) GetLesson(k).Study = block;
      lessonsOfId.erase(lessons);  // later blocks of the id are stale copies
    }
    if (whole < want) return;
    i += want;
  }
}

namespace {

// Steps shared by both readers: the book file of the index, opened, its directory
// read and checked. A reader that still reads that file unchanged has its directory.
TBookReadResult OpenDirectory(int32_t bookFileIndex, TBookFileReader& reader) {
  std::string path;
  bool copied = false;
  if (bookFileIndex < 0 || bookFileIndex >= BookWavState().WavFileNames.Count ||
      !BookWavFilePath(bookFileIndex, copied, path))
    return TBookReadResult::Failed(TBookFileError::Missing, "book file");
  return reader.OpenIfChanged(path);
}

}  // namespace

TBookReadResult ReadBookDirectory(int32_t bookFileIndex) {
  TBookFileReader& reader = LessonState().OpenBook;
  if (TBookReadResult r = OpenDirectory(bookFileIndex, reader); !r) return r;
  rtl::TDateTime version = reader.Info.VersionTime();
  // One reading of the clock serves every lesson: the directory is read at one time.
  const TTimeStamp now = DateTimeToTimeStamp(rtl::Now());
  TLessonState& lessons = LessonState();
  TBokInfosClass& infos = *lessons.BokInfos;
  infos.Reserve(reader.Entries.size());
  for (const TLessonEntry& e : reader.Entries) {
    TLessonRecord& r = infos.GetLesson(infos.AddLesson(bookFileIndex));
    TStudyBlock& s = r.Study;
    s = TStudyBlock{};
    s.Created = s.StudyTime = s.LastStudied = s.FirstStudied = now;
    s.NewFlag = 1;
    r.AssignEntry(e, version);
    lessons.LessonTitles.Add(e.Title1);
    lessons.LessonTitles2.Add(e.Title2);
  }
  return {};
}

bool RefreshLessonRecord(int32_t bookFileIndex, int32_t lessonIndex) {
  TBookFileReader reader;
  if (!OpenDirectory(bookFileIndex, reader)) return false;
  return RefreshLessonRecord(reader, LessonState().BokInfos->GetLesson(lessonIndex));
}

bool RefreshLessonRecord(const TBookFileReader& reader, TLessonRecord& r) {
  const TLessonEntry* match = nullptr;
  for (const TLessonEntry& e : reader.Entries) {
    if (e.LessonId != r.LessonId) continue;
    if (!match || e.SentencesOffset == r.SentencesOffset) match = &e;
    if (e.SentencesOffset == r.SentencesOffset) break;
  }
  if (!match) return false;
  r.Study.EntryCount = match->SentenceCount;
  r.AssignEntry(*match, reader.Info.VersionTime());
  return true;
}

void GetLessonBookFile(int32_t lessonIndex, std::string& path) {
  path = GetBookWavFileName(LessonState().BokInfos->GetBookFileIndex(lessonIndex));
}

void InitLessonDirectory() {
  LessonState().BokInfos = std::make_unique<TBokInfosClass>();
  LessonState().LessonTitles.Clear();
  LessonState().LessonTitles2.Clear();
  PrepareExtrasDefaults();
  LessonState().PageWidth = TExtraChunkHeader{MakeFourCC('N', 'P', 'W', 'D'), 0, 550};
  StudyState().CurLessonIndex = 0;
  LessonState().PageRangeTop = 0;
  LessonState().PageRangeBottom = 0xFFFFFF;
  LessonState().TmquTexts.Clear();
}

}  // namespace vizu
