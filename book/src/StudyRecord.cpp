/*
 * Keeps the learner's study record and looks words up in the dictionary index. The record holds a
 * header, the list of recently studied blocks, a fixed number of study blocks and, behind them,
 * one area per studied lesson with its sentence entries and then its exercise results.
 * ReadStudyRecord must run first: it loads header and blocks and takes the saved copies that
 * WriteStudyRecord later compares with. ReadLessonStudy then brings in the open lesson's area or
 * sets up a new one in memory, which reaches the file only with the next WriteStudyRecord. Other
 * programs may write the same file, so a save merges its changes in under a lock.
 */
#include "book/StudyRecord.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "book/ItemContent.h"
#include "book/LessonData.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "foundation/AppGlobals.h"
#include "foundation/UiText.h"
#include "foundation/UnsavedFiles.h"
#include "study/StudyState.h"
#include "rtl/ByteRecord.h"
#include "rtl/FileLock.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Random.h"
#include "rtl/Strings.h"

namespace vizu {

TStudyRecordState& TStudyRecordState::Default() {
  static TStudyRecordState state;
  return state;
}

// Built on the heap: the entry tables are too large for a worker thread's stack.
void TStudyRecordState::Reset() { *this = std::move(*std::make_unique<TStudyRecordState>()); }


namespace {

// Tells the learner that the user information file could not be initialised.
std::string InitFailedText() { return rtl::Gbk("无法初始化用户信息文件"); }

// Only the flag comes from rec; the number is that of the lesson data in LessonState, so rec must
// be the open lesson's. The clamp keeps it within the table of results.
int GroupCount(const TLessonRecord& rec) {
  return IsFlagSet(rec.Flags, 1) ? std::clamp<int>(LessonState().ExerciseCounts.GroupCount(), 0, kLessonTableSlots) : 0;
}

// Lesson numbers start at 1, so an index of 0 means that none is open.
bool LessonOpen() {
  return LessonState().BokInfos && StudyState().CurLessonIndex >= 1 &&
         StudyState().CurLessonIndex <= LessonState().BokInfos->Count;
}

}  // namespace

// The text is a short string inside the record; SetAnswerText must use the same offset and size.
std::string TExerciseResult::AnswerText() const {
  return rtl::GetShortString(reinterpret_cast<const char*>(Bytes.data()) + 211, 201);
}

void TExerciseResult::SetAnswerText(const std::string& text) {
  rtl::PutShortString(reinterpret_cast<char*>(Bytes.data()) + 211, 201, text);
}

// Empty pointers are allowed afterwards: ReadLessonStudy and ResetLessonStudy make results again
// as needed, and WriteStudyRecord writes zeros for a missing one.
void FreeExerciseResults() {
  for (auto& r : StudyRecordState().ExerciseResults) r.reset();
}

void CreateStudyRecord(const std::string& fileName) {
  // ReadStudyRecord calls this while it holds the same lock, so the lock has to admit a second
  // hold by its holder.
  rtl::TFileLock lock(LearnerFilesLockPath());
  auto f = std::make_unique<rtl::TReplacingFile>(fileName, 0600);  // the learner's alone
  if (!f->Ok()) {
    ReportUnsavedFile(TUnsavedFile::StudyRecord, fileName, f->ErrorCode());
    return;
  }
  TTimeStamp now = DateTimeToTimeStamp(rtl::Now());
  // The blocks in memory are emptied along with the file, so that both start from the same state.
  for (int32_t i = 1; LessonState().BokInfos && i <= LessonState().BokInfos->Count; ++i) {
    TLessonRecord& rec = LessonState().BokInfos->GetLesson(i);
    TStudyBlock& s = rec.Study;
    s.MaxPoints = 0;
    s.LessonId = rec.LessonId;
    s.Points = 0;
    s.AverageScore = 0;
    s.ScoreSum = 0;
    s.EntryCount = 0;
    s.AreaOffset = 0;
    s.Created = s.StudyTime = s.LastStudied = s.FirstStudied = now;
    // Kind holds a class in its upper bits and a value of 0 to 7 in the lower three; a new block
    // starts with the lower three at 0.
    if (i == 1)
      s.Kind = 8;
    else if (rec.LessonId > 0)
      s.Kind = 16;
    else if (rec.LessonId < 0)
      s.Kind = 32;
  }
  StudyRecordState().StudyRecordHeader = TStudyRecordHeader{};
  StudyRecordState().StudyRecordHeader.SetCreated(now);
  StudyRecordState().StudyRecordHeader.SetPeriodStart(now);
  std::string bytes(StudyRecordState().StudyRecordHeader.Bytes.begin(),
                    StudyRecordState().StudyRecordHeader.Bytes.end());
  bytes.append(kStudyFreeBlockSize, '\0');
  // Every slot gets the block of lesson 1. TFileBlocks counts only the first block of an id as
  // taken, so the copies behind it are free for other lessons.
  TStudyBlock slot{};
  if (LessonState().BokInfos && LessonState().BokInfos->Count >= 1) {
    slot = LessonState().BokInfos->GetStudyBlock(1);
  } else {
    slot.Created = slot.StudyTime = slot.LastStudied = slot.FirstStudied = now;
  }
  std::string slots;
  slots.reserve(static_cast<size_t>(kStudySlots) * sizeof slot);
  for (int i = 0; i < kStudySlots; ++i) slots.append(reinterpret_cast<const char*>(&slot), sizeof slot);
  bytes += slots;
  f->SetPosition(0);
  f->Write(bytes);
  if (!f->Commit()) {
    rtl::LogError("Study record \"" + fileName + "\" not made: " + f->Error());
    ReportUnsavedFile(TUnsavedFile::StudyRecord, fileName, f->ErrorCode());
  }
  // No area is handed out yet; the first one will start at kStudyRecordNewSize or later.
  StudyRecordState().NextFreeArea = 0;
}

// The list behind the header is read too, though not kept: a file too short for both counts as
// damaged. On failure the state stays as it was.
bool ReadStudyRecordHeader(rtl::TStream& f, TStudyRecordState& into) {
  std::string head(kStudyHeaderSize + kStudyFreeBlockSize, '\0');
  f.SetPosition(0);
  if (f.Read(head.data(), static_cast<int64_t>(head.size())) != static_cast<int64_t>(head.size())) return false;
  std::memcpy(into.StudyRecordHeader.Bytes.data(), head.data(), kStudyHeaderSize);
  return true;
}

// Without a file the blocks in memory stay as they are and only the adjustments below are made.
void ReadStudyBlocks(rtl::TStream* f, TStudyRecordState& into) {
  into.NextFreeArea = 0;
  if (f && LessonState().BokInfos) {
    f->SetPosition(kStudySlotsOffset);
    LessonState().BokInfos->ReadStudyBlocks(*f, kStudySlots);
  }
  for (int32_t i = 1; LessonState().BokInfos && i <= LessonState().BokInfos->Count; ++i) {
    TLessonRecord& rec = LessonState().BokInfos->GetLesson(i);
    // Only the class is set again, the lower three bits stay: a Kind of 35 on a lesson with a
    // positive id becomes 16 + 3 = 19. Kinds 24 to 31 are left alone there.
    uint8_t& kind = rec.Study.Kind;
    if (rec.BookFileIndex == 0)
      kind = static_cast<uint8_t>(8 + (kind & 7));
    else if (rec.LessonId < 0)
      kind = static_cast<uint8_t>(32 + (kind & 7));
    else if (kind / 8 != 3)
      kind = static_cast<uint8_t>(16 + (kind & 7));
  }
  rtl::TDateTime created = TimeStampToDateTime(into.StudyRecordHeader.Created());
  rtl::TDateTime period = TimeStampToDateTime(into.StudyRecordHeader.PeriodStart());
  if (period > created) period = created;
  // Dates count in days, so this is five hours. With a creation time of 12:00, a period start of
  // 8:00 stays and one of 6:00 becomes 12:00.
  if (created - period > 5.0 / 24.0) period = created;
  into.StudyRecordHeader.SetPeriodStart(DateTimeToTimeStamp(period));
  // Copied after the adjustments above, so these alone do not count as changes to be written.
  // SavedBlocks[i - 1] belongs to lesson i.
  into.SavedHeader = into.StudyRecordHeader;
  into.SavedBlocks.clear();
  for (int32_t i = 1; LessonState().BokInfos && i <= LessonState().BokInfos->Count; ++i)
    into.SavedBlocks.push_back(LessonState().BokInfos->GetStudyBlock(i));
}

void ReadStudyRecord(const std::string& fileName) {
  // Another program may be making or replacing it.
  rtl::TFileLock lock(LearnerFilesLockPath());
  auto f = rtl::TFileStream::TryOpen(fileName, rtl::TFileMode::OpenRead);
  const bool whole = f && ReadStudyRecordHeader(*f, StudyRecordState());
  if (!whole) {
    // Closed before the rename, as Windows may refuse to rename a file that is still open.
    f.reset();
    // The learner's history is not thrown away: the damaged file stays beside.
    if (rtl::FileExists(fileName)) {
      // An earlier backup would stand in the way of the rename, so only the latest damaged file is
      // kept.
      rtl::DeleteFile(fileName + ".bak");
      if (!rtl::RenameFile(fileName, fileName + ".bak")) rtl::CopyFile(fileName, fileName + ".bak", false);
      rtl::DeleteFile(fileName);
    }
    CreateStudyRecord(fileName);
    // This may still be empty when the new file could not be made; ReadStudyBlocks accepts that.
    f = rtl::TFileStream::TryOpen(fileName, rtl::TFileMode::OpenRead);
  }
  ReadStudyBlocks(f.get(), StudyRecordState());
}

namespace {

// The file's blocks as another writer may have left them: each lesson's is the
// first block of its id; a later block of the same id, and a block of id 0 without
// an area, are free for a lesson the file does not hold yet.
class TFileBlocks {
 public:
  // Only blocks that lie whole in the file are taken, so a short file gives a shorter list and not
  // an error.
  explicit TFileBlocks(rtl::TStream& file) {
    const int64_t room = (file.Size() - kStudySlotsOffset) / int64_t{sizeof(TStudyBlock)};
    blocks_.resize(static_cast<size_t>(std::clamp<int64_t>(room, 0, kStudySlots)));
    if (!blocks_.empty()) file.ReadFrom(kStudySlotsOffset, blocks_.data(), int64_t(blocks_.size() * sizeof(TStudyBlock)));
    for (size_t p = 0; p < blocks_.size(); ++p) {
      const TStudyBlock& b = blocks_[p];
      if (b.LessonId == 0 && b.AreaOffset == 0) continue;
      // emplace leaves an existing entry alone, which is what makes the first block of an id the
      // valid one.
      firstOf_.emplace(b.LessonId, static_cast<int32_t>(p));
    }
  }
  // The file's block of the lesson, nullptr when it holds none.
  const TStudyBlock* Find(int32_t lessonId) const {
    auto it = firstOf_.find(lessonId);
    return it == firstOf_.end() ? nullptr : &blocks_[static_cast<size_t>(it->second)];
  }
  // The lesson's block number (0-based), a free one claimed when the file holds
  // none; -1 when every block is taken.
  int32_t Place(int32_t lessonId) {
    if (auto it = firstOf_.find(lessonId); it != firstOf_.end()) return it->second;
    // In a new file where every slot holds id 7, slot 0 is taken and slot 1 is a mere copy, so
    // lesson 9 gets 1 and the next new lesson 2. The search never goes back, so a claimed slot is
    // not offered twice.
    for (; nextFree_ < kStudySlots; ++nextFree_) {
      if (static_cast<size_t>(nextFree_) < blocks_.size()) {
        const TStudyBlock& b = blocks_[static_cast<size_t>(nextFree_)];
        const bool taken = !(b.LessonId == 0 && b.AreaOffset == 0) && firstOf_.at(b.LessonId) == nextFree_;
        if (taken) continue;
      }
      firstOf_[lessonId] = nextFree_;
      return nextFree_++;
    }
    return -1;
  }

 private:
  std::vector<TStudyBlock> blocks_;
  std::unordered_map<int32_t, int32_t> firstOf_;
  int32_t nextFree_ = 0;
};

// The header's fields, as spans: the other writer's stay where this one changed nothing.
void MergeHeader(const TStudyRecordHeader& mine, const TStudyRecordHeader& saved, TStudyRecordHeader& onDisk) {
  // Pairs of offset and length that join without a gap from byte 0 to 287. A field changed by both
  // writers ends with this program's value.
  static const std::pair<size_t, size_t> fields[] = {{0, 256}, {256, 8}, {264, 8}, {272, 4}, {276, 4}, {280, 8}};
  for (auto [at, n] : fields)
    if (std::memcmp(mine.Bytes.data() + at, saved.Bytes.data() + at, n) != 0)
      std::memcpy(onDisk.Bytes.data() + at, mine.Bytes.data() + at, n);
}

// Block number p + 1 moved to the end of the recent list (0 ends it).
void MoveToRecentEnd(std::vector<uint16_t>& recent, int32_t p) {
  // Stored one higher than the slot, because 0 marks the end of the list.
  const uint16_t number = static_cast<uint16_t>(p + 1);
  auto end = std::find(recent.begin(), recent.end(), uint16_t{0});
  auto at = std::find(recent.begin(), end, number);
  // With 3, 5, 8 in the list, moving 5 gives 3, 8, 5 and adding 9 gives 3, 5, 8, 9. A full list
  // without the number stays as it is.
  if (at != end) {
    std::rotate(at, at + 1, end);
    *(end - 1) = number;
  } else if (end != recent.end()) {
    *end = number;
  }
}

}  // namespace

// Starts from the file as it is now and lays over it only what differs from the saved copies, plus
// the open lesson's area. The lock is held from the first read to the rename, so no other holder
// of it can write in between.
void WriteStudyRecord(const std::string& fileName) {
  rtl::TFileLock lock(LearnerFilesLockPath());
  TStudyRecordState& st = StudyRecordState();
  auto old = rtl::TFileStream::TryOpen(fileName, rtl::TFileMode::OpenRead);
  // Without a file there is nothing to merge with; the save is reported as failed and no new
  // record is made here.
  if (!old) {
    ReportUnsavedFile(TUnsavedFile::StudyRecord, fileName, errno);
    return;
  }
  const int64_t size0 = old->Size();
  TStudyRecordHeader header;
  old->ReadFrom(0, header.Bytes.data(), kStudyHeaderSize);
  // Filled with zeros first, so a list cut short by the file's end simply ends there.
  std::vector<uint16_t> recent(kStudySlots, 0);
  old->ReadFrom(kStudyHeaderSize, recent.data(), kStudyFreeBlockSize);
  TFileBlocks fileBlocks(*old);

  // The new record is a whole copy beside the old one, renamed over it: the save needs
  // room for one more copy of the record (its size, 1.1 MB and more) so that an end
  // at any point leaves the old record or the new one, never a mix.
  rtl::TReplacingFile out(fileName, 0600);
  out.CopyFrom(*old, 0);
  // Closed before Commit, since Windows may refuse to replace a file that is still open.
  old.reset();
  MergeHeader(st.StudyRecordHeader, st.SavedHeader, header);
  out.SetPosition(0);
  out.Write(header.Bytes.data(), kStudyHeaderSize);

  const TTimeStamp now = DateTimeToTimeStamp(rtl::Now());
  const int32_t open = LessonOpen() ? StudyState().CurLessonIndex : 0;
  const int32_t count = LessonState().BokInfos ? LessonState().BokInfos->Count : 0;
  // The first offset free for a new area; it grows with each area written below.
  int64_t end = std::max(size0, kStudyRecordNewSize);
  bool reserved = false;
  for (int32_t i = 1; i <= count; ++i) {
    TLessonRecord& rec = LessonState().BokInfos->GetLesson(i);
    TStudyBlock& b = rec.Study;
    if (b.LessonId == 0 && b.AreaOffset == 0) continue;  // never opened: nothing of the learner's
    // The id's block is the open lesson's when it shares the id.
    if (open != 0 && i != open && rec.LessonId == LessonState().BokInfos->GetLesson(open).LessonId) continue;
    // The open lesson's area is written at every save, because its entries are not compared with
    // anything. A MaxPoints of 0 means no study has been set up for it.
    const bool writeArea = i == open && b.MaxPoints != 0;
    // A lesson beyond the saved copies joined after they were taken, so it counts as changed.
    const bool changed = writeArea || static_cast<size_t>(i) > st.SavedBlocks.size() ||
                         std::memcmp(&b, &st.SavedBlocks[static_cast<size_t>(i - 1)], sizeof b) != 0;
    if (!changed) continue;
    // Looked up before Place, which may enter a new slot for the same id.
    const TStudyBlock* onDisk = fileBlocks.Find(b.LessonId);
    // True when the file's own block names the same area and entry count, which shows that the
    // area in the file belongs to this lesson.
    const bool established =
        onDisk && onDisk->AreaOffset == b.AreaOffset && onDisk->EntryCount == b.EntryCount && b.AreaOffset != 0;
    const int32_t p = fileBlocks.Place(b.LessonId);
    if (p < 0) {
      rtl::LogError("Study record: no block left for lesson " + std::to_string(b.LessonId) + " Err");
      continue;
    }
    // The entry table holds kSentenceEntrySlots, so a larger count must not be written from it.
    if (writeArea && b.EntryCount <= kSentenceEntrySlots) {
      const int groups = GroupCount(rec);
      const int64_t bytes = int64_t{b.EntryCount} * kSentenceEntrySize + int64_t{groups} * kExerciseResultSize;
      // An area another program may have written over since it was handed out moves
      // to the end; one still beyond the file's end is this writer's alone.
      if (b.AreaOffset < kStudyRecordNewSize || !(established || b.AreaOffset >= size0)) {
        // Past the file, past areas handed out but not yet written, and past the slots. With end
        // at 1,200,000, NextFreeArea at 1,300,000 and a smaller kStudyRecordNewSize, the area goes
        // to 1,300,000.
        b.AreaOffset = static_cast<int32_t>(std::max({end, st.NextFreeArea, kStudyRecordNewSize}));
        st.NextFreeArea = b.AreaOffset + bytes;
      }
      b.LastStudied = now;
      out.SetPosition(b.AreaOffset);
      out.Write(st.SentenceEntries.data(), int64_t{b.EntryCount} * kSentenceEntrySize);
      // Results follow the entries in group order. A missing one is written as zeros, because
      // ReadLessonStudy finds group g by its distance from the entries.
      for (int g = 0; g < groups; ++g) {
        const auto& r = st.ExerciseResults[static_cast<size_t>(g)];
        if (r)
          out.Write(r->Bytes.data(), kExerciseResultSize);
        else
          out.Write(std::string(kExerciseResultSize, '\0'));
      }
      end = std::max(end, int64_t{b.AreaOffset} + bytes);
      MoveToRecentEnd(recent, p);
    } else if (b.AreaOffset != 0 && !established) {
      if (b.AreaOffset >= size0) {
        reserved = true;  // handed out, not written yet: kept free in the file
      } else {
        // Its place was taken by another program's area before it was written.
        b.AreaOffset = 0;
        // With no offset left, ReadLessonStudy looks for the id's stored area again or sets up a
        // new one, and a MaxPoints of 0 keeps this writer from saving an area before that.
        b.EntryCount = 0;
        b.MaxPoints = 0;
      }
    }
    // The block goes out after its area, because the offset and the study time may have changed
    // above.
    out.SetPosition(kStudySlotsOffset + int64_t{p} * int64_t{sizeof b});
    out.Write(&b, sizeof b);
    // The other lessons of the id share the block now in the file.
    for (int32_t j = 1; j <= count; ++j)
      if (j != i && LessonState().BokInfos->GetLesson(j).LessonId == rec.LessonId) LessonState().BokInfos->GetStudyBlock(j) = b;
  }
  out.SetPosition(kStudyHeaderSize);
  out.Write(recent.data(), kStudyFreeBlockSize);
  // The file is stretched over the areas handed out, so another writer looking for room at the end
  // starts behind them.
  if (reserved) end = std::max(end, st.NextFreeArea);
  if (end > out.Size()) out.SetSize(end);
  // On failure the saved copies stay as they were, so the next save finds the same differences and
  // tries again.
  if (!out.Commit()) {
    rtl::LogError("Study record \"" + fileName + "\" not written: " + out.Error());
    ReportUnsavedFile(TUnsavedFile::StudyRecord, fileName, out.ErrorCode());
    return;
  }
  // The merged header is taken over, so fields changed by another writer are now known here too.
  st.StudyRecordHeader = header;
  st.SavedHeader = header;
  st.SavedBlocks.clear();
  for (int32_t i = 1; i <= count; ++i) st.SavedBlocks.push_back(LessonState().BokInfos->GetStudyBlock(i));
}

// Gives block numbers counted from 1, the latest studied last, with 0 after the end. A missing
// file or a short read gives an empty list, never part of one.
std::vector<uint16_t> ReadStudyOrder(const std::string& fileName) {
  std::vector<uint16_t> recent(kStudySlots, 0);
  if (auto f = rtl::TFileStream::TryOpen(fileName, rtl::TFileMode::OpenRead)) {
    if (f->ReadFrom(kStudyHeaderSize, recent.data(), kStudyFreeBlockSize) != kStudyFreeBlockSize)
      std::fill(recent.begin(), recent.end(), uint16_t{0});
  }
  return recent;
}

namespace {

// The file's block of the lesson id: the first of its id, as the start matches them.
bool StoredBlockOfId(rtl::TStream& file, int32_t lessonId, TStudyBlock& found) {
  // Blocks are read in runs, which saves a read for each slot without holding the whole table.
  constexpr int32_t kRun = 256;
  std::vector<TStudyBlock> run(kRun);
  for (int32_t slot = 0; slot < kStudySlots; slot += kRun) {
    const int32_t want = std::min(kRun, kStudySlots - slot);
    const int64_t got = file.ReadFrom(kStudySlotsOffset + int64_t{slot} * int64_t{sizeof(TStudyBlock)}, run.data(),
                                      int64_t{want} * int64_t{sizeof(TStudyBlock)});
    // A block cut off by the file's end is not looked at, and a run that comes back short ends the
    // search.
    const int32_t whole = static_cast<int32_t>(std::max<int64_t>(got, 0) / int64_t{sizeof(TStudyBlock)});
    for (int32_t r = 0; r < whole; ++r) {
      const TStudyBlock& b = run[static_cast<size_t>(r)];
      if (b.LessonId == 0 && b.AreaOffset == 0) continue;  // a lesson never opened
      if (b.LessonId != lessonId) continue;
      found = b;
      return true;
    }
    if (whole < want) break;
  }
  return false;
}

}  // namespace

rtl::TReadResult ReadLessonStudy(const std::string& fileName) {
  auto f = rtl::TFileStream::TryOpen(fileName, rtl::TFileMode::OpenRead);
  if (!f) return rtl::TReadResult::Failed(rtl::TReadFailure::CannotOpen, "study record");
  return ReadLessonStudy(*f, StudyRecordState());
}

// Takes the lesson's area from the file when it is there and whole, otherwise prepares empty
// entries and reserves an offset. It fails without an open lesson or with more sentences than the
// table holds.
rtl::TReadResult ReadLessonStudy(rtl::TStream& file, TStudyRecordState& into) {
  if (!LessonOpen()) return rtl::TReadResult::Failed(rtl::TReadFailure::BadValue, "open lesson");
  TLessonRecord& rec = LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex);
  TStudyBlock& s = rec.Study;
  const int groups = GroupCount(rec);
  TTimeStamp now = DateTimeToTimeStamp(rtl::Now());
  const int64_t fileSize = file.Size();

  // A lesson whose block the start did not match (its book joined since, or a
  // second lesson of an id, the same book listed from two places) still has its id's
  // study: the writer keeps one block per id, and an area made afresh here would
  // be made again at every start, the learner's entries lost each time.
  if (s.AreaOffset == 0) {
    TStudyBlock stored{};
    if (StoredBlockOfId(file, rec.LessonId, stored) && stored.AreaOffset != 0) s = stored;
  }
  bool haveArea = false;
  if (s.AreaOffset != 0) {
    // A stored area is taken only when it lies whole in the file, past the slots.
    int64_t bytes = int64_t{s.EntryCount} * kSentenceEntrySize + int64_t{groups} * kExerciseResultSize;
    if (s.AreaOffset >= kStudyRecordNewSize && s.EntryCount <= kSentenceEntrySlots &&
        s.AreaOffset + bytes <= fileSize) {
      // Read into a buffer first, so a failed read leaves the entries and results in memory
      // untouched.
      std::string area(static_cast<size_t>(bytes), '\0');
      file.SetPosition(s.AreaOffset);
      if (file.Read(area.data(), bytes) == bytes) {
        std::memcpy(into.SentenceEntries.data(), area.data(), size_t{s.EntryCount} * kSentenceEntrySize);
        for (int g = 0; g < groups; ++g) {
          auto& r = into.ExerciseResults[static_cast<size_t>(g)];
          if (!r) r = std::make_unique<TExerciseResult>();
          std::memcpy(r->Bytes.data(), area.data() + size_t{s.EntryCount} * kSentenceEntrySize + size_t(g) * kExerciseResultSize,
                      kExerciseResultSize);
        }
        s.LastStudied = now;
        haveArea = true;
      }
    }
  }
  // This also covers a stored offset that did not fit or could not be read: the lesson then starts
  // anew at another offset.
  if (!haveArea) {
    if (rec.SentenceCount > kSentenceEntrySlots)
      return rtl::TReadResult::Failed(rtl::TReadFailure::BadCount, "lesson area", s.AreaOffset);
    for (int k = 0; k < rec.SentenceCount; ++k) {
      TSentenceEntry& e = into.SentenceEntries[static_cast<size_t>(k)];
      e = TSentenceEntry{};
      e.LastReview = now;
    }
    for (int g = 0; g < groups; ++g) {
      auto& r = into.ExerciseResults[static_cast<size_t>(g)];
      if (!r) r = std::make_unique<TExerciseResult>();
      std::fill_n(r->Bytes.begin(), 11, 0);
      r->SetAnswerText("");
    }
    // Only reserved here, nothing is written. NextFreeArea keeps two lessons opened before a save
    // from getting the same place.
    int64_t offset = std::max({fileSize, into.NextFreeArea, kStudyRecordNewSize});
    s.AreaOffset = static_cast<int32_t>(offset);
    into.NextFreeArea = offset + int64_t{rec.SentenceCount} * kSentenceEntrySize + int64_t{groups} * kExerciseResultSize;
    s.LessonId = rec.LessonId;
    s.EntryCount = rec.SentenceCount;
    // Besides being the points limit, a value other than 0 is what lets WriteStudyRecord save the
    // area.
    s.MaxPoints = 3000;
    s.StudyTime = now;
    s.NewFlag = 0;
    s.LastStudied = s.FirstStudied = s.Created = now;
  }
  into.SentenceEntriesLoaded = into.SentenceEntries;

  // For each group already answered, the item that was chosen loses its mark in
  // ExerciseItemInGroup.
  for (int g = 0; g < groups; ++g) {
    const TExerciseGroup* group = LessonState().ExerciseGroups[static_cast<size_t>(g)].get();
    const TExerciseResult* r = into.ExerciseResults[static_cast<size_t>(g)].get();
    if (!group || !r || !r->Answered() || group->MemberCount() == 0) continue;
    // Options are capital letters: B is 66, so n is 2 and the group's second member is meant.
    // Codes outside the group's members are passed over.
    int n = r->Option() - 64;
    if (n < 1 || n > group->MemberCount()) continue;
    int m = group->Member(n);
    if (m > 0 && m <= LessonState().ExerciseCounts.ItemCount())
      LessonState().ExerciseItemInGroup[static_cast<size_t>(m - 1)] = 0;
  }
  return {};
}

// True only when the lesson's study is in memory. With no lesson open it returns false silently;
// other failures are logged and shown.
bool LoadLessonStudy() {
  const rtl::TReadResult read = ReadLessonStudy(ProgramState().UserFilePrefix + ".EHR");
  // Without an open lesson there is nothing to read and nothing to tell.
  if (read || read.What == rtl::TReadFailure::BadValue) return read.Ok();
  rtl::LogError("Study record not read: " + rtl::Describe(read));
  ChiShowMessage(InitFailedText());
  return false;
}

// Clears the open lesson's study in memory only; the file follows at the next WriteStudyRecord.
// The area offset is kept, but if the entry count changed, that save no longer finds the area
// established and may move it to the end.
bool ResetLessonStudy() {
  if (!LessonOpen()) return false;
  TLessonRecord& rec = LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex);
  if (rec.SentenceCount > kSentenceEntrySlots) return false;
  TStudyRecordState& into = StudyRecordState();
  const TTimeStamp now = DateTimeToTimeStamp(rtl::Now());
  for (int k = 0; k < rec.SentenceCount; ++k) {
    TSentenceEntry& e = into.SentenceEntries[static_cast<size_t>(k)];
    e = TSentenceEntry{};
    e.LastReview = now;
  }
  into.SentenceEntriesLoaded = into.SentenceEntries;
  for (int g = 0; g < GroupCount(rec); ++g) {
    auto& r = into.ExerciseResults[static_cast<size_t>(g)];
    if (!r) r = std::make_unique<TExerciseResult>();
    std::fill_n(r->Bytes.begin(), 10, 0);
    r->Bytes[10] = 0;  // the answer text's length
    r->SetAnswerText("");
  }
  TStudyBlock& s = rec.Study;
  s.LessonId = rec.LessonId;
  s.EntryCount = rec.SentenceCount;
  s.MaxPoints = 3000;
  s.NewFlag = 0;
  s.Created = s.StudyTime = s.LastStudied = s.FirstStudied = now;
  return true;
}

void SaveStudyRecord() {
  SaveUserSettings();
  WriteStudyRecord(ProgramState().UserFilePrefix + ".EHR");
}


namespace {

constexpr int64_t kDictEntrySize = sizeof(TDictIndexEntry);

// The lookup stops at the first match, so a longer ending must stand before a shorter one it
// contains: IES before ES, and ES before S.
const char* const kSuffixes[] = {"IER", "ER", "IEST", "EST", "IES", "ES", "ING", "IED", "ED",
                                 "ION", "LY", "NESS", "LESS", "ISM", "MENT", "FUL", "ABLE", "S"};

// Binary search over the index file, reading one entry per step. lastMiddle keeps the last entry
// looked at, which lies near the place of a word that is not found.
struct TDictSearch {
  rtl::TStream& f;
  TStudyRecordState& into;
  int32_t count;
  int32_t lastMiddle = 0;

  bool Read(int32_t n, TDictIndexEntry& e) {
    // The entries follow a count of 4 bytes. Entry 0 takes up room too, but the search starts at
    // 1.
    f.SetPosition(4 + int64_t{n} * kDictEntrySize);
    return f.Read(&e, kDictEntrySize) == kDictEntrySize;
  }
  // Needs the word in upper case and the index sorted by its upper-case words. DictCurrentEntry is
  // overwritten at each step, so it holds the wanted entry only when this returns true.
  bool Find(const std::string& upperWord) {
    int32_t low = 1, high = count;
    while (low <= high) {
      int32_t middle = low + (high - low) / 2;
      lastMiddle = middle;
      if (!Read(middle, into.DictCurrentEntry)) return false;
      std::string entry = rtl::UpperCase(into.DictCurrentEntry.WordText());
      int cmp = upperWord.compare(entry);
      if (cmp == 0) return true;
      if (cmp < 0)
        high = middle - 1;
      else
        low = middle + 1;
    }
    return false;
  }
};

}  // namespace

int LookupDictionary(const std::string& word) {
  StudyRecordState().DictHitCount = 0;
  auto f = rtl::TFileStream::TryOpen(ProgramState().AppRootPath + "Dict.idx", rtl::TFileMode::OpenRead);
  if (!f) return 10;
  return LookupDictionary(*f, word, StudyRecordState());
}

// Returns 0 with the entry in DictCurrentEntry, 1 when the word itself is missing and DictHits
// holds its neighbours, or 10 when the index cannot be used.
int LookupDictionary(rtl::TStream& index, const std::string& word, TStudyRecordState& into) {
  std::string w = rtl::UpperCase(word.substr(0, std::min<size_t>(word.size(), 80)));
  into.DictHitCount = 0;
  int32_t n = 0;
  index.SetPosition(0);
  // Entry 0 is counted besides the n others, so a file too short for its own count is refused
  // before the search.
  if (index.Read(&n, 4) != 4 || n < 0 || 4 + (int64_t{n} + 1) * kDictEntrySize > index.Size()) return 10;
  TDictSearch search{index, into, n};
  if (search.Find(w)) return 0;
  for (const char* suffix : kSuffixes) {
    std::string_view sfx(suffix);
    if (w.size() > sfx.size() && w.compare(w.size() - sfx.size(), sfx.size(), sfx) == 0) {
      // Run for its effect on lastMiddle: WALKING is cut to WALK, and the suggestions then come
      // from around the stem. Even a stem that is found gives 1, as the word asked for is not in
      // the index.
      search.Find(w.substr(0, w.size() - sfx.size()));
      break;
    }
  }
  // Starts one entry before the last one looked at: from 500, suggestions run from 499 to 508 in a
  // large index. An empty index leaves lastMiddle at 0 and gives none.
  int32_t p = search.lastMiddle > 1 ? search.lastMiddle - 1 : search.lastMiddle;
  while (p >= 1 && p < n && into.DictHitCount < 10) {
    if (!search.Read(p, into.DictHits[static_cast<size_t>(into.DictHitCount)])) break;
    ++into.DictHitCount;
    ++p;
  }
  return 1;
}

}  // namespace vizu
