#include "book/LessonData.h"
#include "book/LessonState.h"

#include <algorithm>
#include <climits>
#include <span>
#include <utility>

#include "book/ItemContent.h"
#include "book/LessonExtras.h"
#include "book/SentenceExercise.h"
#include "book/StudyRecord.h"
#include "foundation/AppGlobals.h"
#include "foundation/UiText.h"
#include "foundation/SystemMsg.h"
#include "study/StudyState.h"
#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"

namespace vizu {

TLessonState& TLessonState::Default() {
  static TLessonState state;
  return state;
}

TItemContentState& TItemContentState::Default() {
  static TItemContentState state;
  return state;
}

// The fresh tables are built on the heap: the lesson's tables are too large for a
// worker thread's stack.
void TLessonState::Reset() { *this = std::move(*std::make_unique<TLessonState>()); }

ILessonModes& ILessonModes::Default() {
  class TOrdinary : public ILessonModes {
   public:
    int32_t LessonModeInOpenList(int32_t) override { return 0; }
  };
  static TOrdinary ordinary;
  return ordinary;
}

bool TJpegPicture::LoadFromBytes(std::string bytes) {
  auto kept = std::make_shared<const std::string>(std::move(bytes));
  const size_t size = kept->size();
  return LoadFromBytes(std::shared_ptr<const char[]>(kept, kept->data()), size);
}

bool TJpegPicture::LoadFromBytes(std::shared_ptr<const char[]> bytes, size_t size) {
  data_.reset();
  size_ = 0;
  Width = Height = 0;
  auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (size < 4 || at(0) != 0xFF || at(1) != 0xD8) return false;
  size_t i = 2;
  while (i + 4 <= size) {
    if (at(i) != 0xFF) return false;
    unsigned char marker = at(i + 1);
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      i += 2;
      continue;
    }
    size_t length = static_cast<size_t>(at(i + 2)) << 8 | at(i + 3);
    if (length < 2 || i + 2 + length > size) return false;
    bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (length < 7) return false;
      Height = at(i + 5) << 8 | at(i + 6);
      Width = at(i + 7) << 8 | at(i + 8);
      data_ = std::move(bytes);
      size_ = size;
      return true;
    }
    if (marker == 0xDA || marker == 0xD9) return false;  // scan data before any frame header
    i += 2 + length;
  }
  return false;
}

std::string LessonString(int32_t index) {
  const TLessonTexts& texts = LessonState().LessonStrings;
  return index >= 0 && index < texts.Count() ? std::string(texts.View(index)) : std::string();
}

TSentenceRecord* LessonSentence(int k) {
  if (k < 1 || k > kLessonTableSlots) return nullptr;
  // Looked up, not handed out for writing: a look past the lesson's sentences stores
  // no slot, and keeps a small lesson's slots in their block (TLessonTable::Expect).
  return std::as_const(LessonState().LessonSentences)[static_cast<size_t>(k - 1)].get();
}

bool EnsureSpeedMarkFile(TBookFileReader& book, const std::string& bookPath) {
  std::string markPath = bookPath + "s";
  if (rtl::FileExists(markPath)) return true;
  auto out = rtl::TFileStream::TryOpen(markPath, rtl::TFileMode::Create);
  if (!out) return false;
  int32_t n = book.SpeedMarkCount;
  bool ok = out->Write(&n, 4) == 4;
  // The marks go over in 512-byte blocks, then the rest.
  char block[512];
  int64_t from = book.SpeedMarksOffset;
  for (int32_t b = 0; ok && b < n / 128; ++b, from += 512)
    ok = book.ReadAt(from, block, 512) && out->Write(block, 512) == 512;
  int64_t rest = int64_t{n % 128} * 4;
  if (ok && rest > 0) ok = book.ReadAt(from, block, rest) && out->Write(block, rest) == rest;
  out.reset();
  if (!ok) rtl::DeleteFile(markPath);  // a half copy would be taken for the real one
  return ok;
}

namespace {

// Everything read for the lesson before any table of the open lesson changes.
struct TStagedLesson {
  // The sentence records as they lie in the lesson's read window (the book reader
  // keeps it while the lesson is read), or in OwnSentences when they lie outside it.
  std::span<const TSentenceRecord> Sentences;
  std::shared_ptr<const char[]> SentenceBytes;
  std::vector<TSentenceRecord> OwnSentences;
  TExerciseCounts Counts;
  std::vector<TExerciseItem> Items;
  std::vector<TExerciseGroup> Groups;
  std::vector<TExerciseMark> Marks;
  TLessonTexts Strings;
  rtl::TStringList Roles;
  std::vector<TPictureTableEntry> Pictures;
  std::vector<TJpegPicture> Jpegs;
  TLessonExtras Extras;
};

// The record types are the stored layouts, so count records are count * sizeof(T)
// bytes of the file.
template <typename T>
bool ReadRecords(TBookFileReader& book, int64_t& at, int count, std::vector<T>& out) {
  out.resize(static_cast<size_t>(count));
  int64_t bytes = int64_t{count} * static_cast<int64_t>(sizeof(T));
  if (count > 0 && !book.ReadAt(at, out.data(), bytes)) return false;
  at += bytes;
  return true;
}

// Where a lesson's data lies by the directory: behind the previous lesson's start
// (or the directory) and before the next lesson's start (or anywhere), in the order
// the lessons are listed.
struct TLessonBounds {
  int64_t From = 0;
  int64_t To = INT64_MAX;
};

TLessonBounds BoundsOf(const TBookFileReader& book, const TLessonRecord& rec) {
  TLessonBounds b{book.DirectoryEnd, INT64_MAX};
  for (size_t i = 0; i < book.Entries.size(); ++i) {
    const TLessonEntry& e = book.Entries[i];
    if (e.LessonId != rec.LessonId || e.SentencesOffset != rec.SentencesOffset) continue;
    if (i > 0) b.From = std::max<int64_t>(b.From, book.Entries[i - 1].SentencesOffset);
    if (i + 1 < book.Entries.size()) b.To = book.Entries[i + 1].SentencesOffset;
    break;
  }
  return b;
}

// Why a structure at `at` is not inside the file. One that starts where the lesson's
// layout puts it (behind what was read before it, within the lesson's bounds) was
// cut off with the file's end; one anywhere else has a damaged offset.
TBookFileError Outside(const TBookFileReader& book, int64_t at, int64_t after, const TLessonBounds& bounds) {
  if (book.Inside(at, 0)) return TBookFileError::Truncated;
  return at >= after && at <= bounds.To ? TBookFileError::Truncated : TBookFileError::BadOffset;
}

TBookReadResult ReadLesson(TBookFileReader& book, const TLessonRecord& rec, const TLessonBounds& bounds,
                           TStagedLesson& s, int64_t& stringsEnd) {
  using R = TBookReadResult;
  const int n = rec.SentenceCount;
  int64_t at = rec.SentencesOffset;
  if (n > kLessonTableSlots) return R::Failed(TBookFileError::BadCount, "sentence records", at);
  if (!book.Inside(at, int64_t{n} * kSentenceRecordSize))
    return R::Failed(Outside(book, at, bounds.From, bounds), "sentence records", at);
  // The records are the stored layout, byte-aligned: those the window holds are read
  // where they lie.
  if (n > 0 && (s.SentenceBytes = book.Kept(at, int64_t{n} * kSentenceRecordSize))) {
    s.Sentences = {reinterpret_cast<const TSentenceRecord*>(s.SentenceBytes.get()), static_cast<size_t>(n)};
    at += int64_t{n} * kSentenceRecordSize;
  } else if (!ReadRecords(book, at, n, s.OwnSentences)) {
    return R::Failed(TBookFileError::Truncated, "sentence records", at);
  } else {
    s.Sentences = s.OwnSentences;
  }

  if (IsFlagSet(rec.Flags, 1)) {
    const int64_t header = at;
    if (!book.ReadAt(at, s.Counts.Bytes.data(), kExerciseHeaderSize))
      return R::Failed(TBookFileError::Truncated, "exercise header", header);
    at += kExerciseHeaderSize;
    int items = s.Counts.ItemCount(), groups = s.Counts.GroupCount(), marks = s.Counts.MarkCount();
    for (int c : {items, groups, marks})
      if (c < 0 || c > kLessonTableSlots) return R::Failed(TBookFileError::BadCount, "exercise header", header);
    const int64_t itemsAt = at;
    if (!ReadRecords(book, at, items, s.Items)) return R::Failed(TBookFileError::Truncated, "exercise items", itemsAt);
    const int64_t groupsAt = at;
    if (!ReadRecords(book, at, groups, s.Groups)) return R::Failed(TBookFileError::Truncated, "exercise groups", groupsAt);
    const int64_t marksAt = at;
    if (!ReadRecords(book, at, marks, s.Marks)) return R::Failed(TBookFileError::Truncated, "exercise marks", marksAt);
  } else {
    s.Counts.SetCounts(0, 0, 0);
  }

  if (!book.Inside(rec.StringsOffset, 0))
    return R::Failed(Outside(book, rec.StringsOffset, at, bounds), "lesson strings", rec.StringsOffset);
  if (!book.ReadStringList(rec.StringsOffset, s.Strings))
    return R::Failed(TBookFileError::Truncated, "lesson strings", rec.StringsOffset);
  stringsEnd = int64_t{rec.StringsOffset} + static_cast<int64_t>(s.Strings.TextLength()) + 4;
  return {};
}

TBookReadResult ReadRolesAndPictures(TBookFileReader& book, const TLessonRecord& rec, const TLessonBounds& bounds,
                                     int64_t stringsEnd, TStagedLesson& s) {
  using R = TBookReadResult;
  if (!book.Inside(rec.RoleNamesOffset, 0))
    return R::Failed(Outside(book, rec.RoleNamesOffset, stringsEnd, bounds), "role names", rec.RoleNamesOffset);
  int64_t rolesLength = 0;
  if (!book.ReadStringList(rec.RoleNamesOffset, s.Roles, &rolesLength))
    return R::Failed(TBookFileError::Truncated, "role names", rec.RoleNamesOffset);
  if (rec.PictureCount == 0) return {};
  int64_t at = rec.PictureTableOffset;
  if (!book.Inside(at, 0))
    return R::Failed(Outside(book, at, int64_t{rec.RoleNamesOffset} + rolesLength, bounds), "picture table", at);
  s.Pictures.resize(rec.PictureCount);
  const int64_t tableEnd = at + int64_t{rec.PictureCount} * kPictureTableEntrySize;
  if (!book.ReadAt(at, s.Pictures.data(), tableEnd - at)) return R::Failed(TBookFileError::Truncated, "picture table", at);
  s.Jpegs.resize(rec.PictureCount);
  for (size_t k = 0; k < s.Pictures.size(); ++k) {
    const TPictureTableEntry& p = s.Pictures[k];
    // Named only when it fails: a first load would otherwise bring in the string code
    // for it.
    const auto picture = [k] { return "picture " + std::to_string(k + 1); };
    // The item pane shows a picture stored without bytes as a blank one.
    if (p.Size == 0 && ItemContentState().ItemPane) {
      s.Jpegs[k] = TJpegPicture{};
      s.Jpegs[k].Width = s.Jpegs[k].Height = 2;
      continue;
    }
    if (!book.Inside(p.Offset, p.Size))
      return R::Failed(p.Size < 0 ? TBookFileError::BadOffset : Outside(book, p.Offset, tableEnd, bounds), picture(),
                       p.Offset);
    // The picture keeps the bytes as the lesson's read brought them in; one outside
    // them is read on its own.
    std::shared_ptr<const char[]> bytes = book.Kept(p.Offset, p.Size);
    if (!bytes) {
      std::shared_ptr<char[]> own = std::make_shared_for_overwrite<char[]>(static_cast<size_t>(p.Size));
      if (!book.ReadAt(p.Offset, own.get(), p.Size)) return R::Failed(TBookFileError::Truncated, picture(), p.Offset);
      bytes = std::move(own);
    }
    if (!s.Jpegs[k].LoadFromBytes(std::move(bytes), static_cast<size_t>(p.Size)))
      return R::Failed(TBookFileError::BadPicture, picture(), p.Offset);
  }
  return {};
}

// The lesson's data is read in one piece: from its sentences to the end of the last
// of its structures the entry and the picture table place behind them, within the
// lesson's bounds and the file. Structures placed elsewhere are read on their own.
void PreloadLesson(TBookFileReader& book, const TLessonRecord& rec, const TLessonBounds& bounds) {
  constexpr int64_t kMostAtOnce = int64_t{256} << 20;  // a damaged entry must not pull in a whole large book
  const int64_t from = rec.SentencesOffset;
  if (!book.Inside(from, 0)) return;
  const int64_t limit = std::min({book.FileSize(), bounds.To, from + kMostAtOnce});
  // Nothing of the lesson lies behind the next lesson's start: a small lesson is read
  // up to there at once, without a look at its picture table first (a damaged next
  // entry then pulls in at most that much).
  constexpr int64_t kWholeUpTo = int64_t{1} << 20;
  if (bounds.To != INT64_MAX && limit > from && limit - from <= kWholeUpTo) return book.Preload(from, limit);
  int64_t to = from;
  auto reach = [&](int64_t at, int64_t bytes) {
    if (at >= from && bytes >= 0 && at + bytes <= limit) to = std::max(to, at + bytes);
  };
  reach(from, int64_t{rec.SentenceCount} * kSentenceRecordSize);
  reach(rec.StringsOffset, 1);
  reach(rec.RoleNamesOffset, 1);
  const int64_t table = rec.PictureTableOffset, tableBytes = int64_t{rec.PictureCount} * kPictureTableEntrySize;
  std::vector<TPictureTableEntry> pictures(rec.PictureCount);
  if (rec.PictureCount > 0 && book.ReadAt(table, pictures.data(), tableBytes)) {
    reach(table, tableBytes);
    for (const TPictureTableEntry& p : pictures) reach(p.Offset, p.Size);
  } else if (to < limit) {
    // Without pictures the role names end the lesson; their end is not known yet.
    to = std::max(to, std::min(limit, std::max<int64_t>(rec.RoleNamesOffset, from) + 4096));
  }
  book.Preload(from, to);
}

template <typename T>
void Keep(std::unique_ptr<T>& slot, const T& value) {
  if (!slot) slot = std::make_unique<T>();
  *slot = value;
}

}  // namespace

TBookReadResult ReadLessonData(TBookFileReader& book, const TLessonRecord& rec, TLessonState& lesson,
                               rtl::TStream* exerciseOverride) {
  const TLessonBounds bounds = BoundsOf(book, rec);
  PreloadLesson(book, rec, bounds);
  TStagedLesson s;
  s.Strings = std::move(lesson.SpareLessonStrings);
  int64_t stringsEnd = 0;
  if (TBookReadResult r = ReadLesson(book, rec, bounds, s, stringsEnd); !r) return r;
  ResetLessonExtras(s.Extras, lesson);
  if (rec.RoleNamesOffset != stringsEnd) {
    // The string list's closing bytes are cut off.
    if (stringsEnd > book.FileSize())
      return TBookReadResult::Failed(TBookFileError::Truncated, "lesson strings", rec.StringsOffset);
    book.File().SetPosition(stringsEnd);
    if (TBookReadResult r = ReadLessonExtras(book.File(), s.Extras, lesson, &book); !r) return r;
  }
  if (TBookReadResult r = ReadRolesAndPictures(book, rec, bounds, stringsEnd, s); !r) return r;

  // Everything is read: the staged lesson becomes the open one.
  const int n = rec.SentenceCount;
  lesson.RoleCount = 0;
  // The records as read stay where the read put them until the copies are looked at
  // (a vector moved keeps its buffer, where s.Sentences still points).
  std::shared_ptr<const void> records = s.SentenceBytes;
  if (!records && !s.OwnSentences.empty())
    records = std::make_shared<const std::vector<TSentenceRecord>>(std::move(s.OwnSentences));
  lesson.LessonSentenceCopies.CopyInLater(std::move(records), s.Sentences.data(), s.Sentences.size());
  lesson.LessonSentences.Expect(static_cast<size_t>(std::max(n, 1)));
  const std::span<std::unique_ptr<TSentenceRecord>> sentences = lesson.LessonSentences.First(static_cast<size_t>(n));
  // One pass over the records, while they are in the cache, also tells the roles
  // and whether every sentence is on one page.
  lesson.AllOnOnePage = 1;
  for (int k = 0; k < n; ++k) {
    const TSentenceRecord& sentence = s.Sentences[static_cast<size_t>(k)];
    Keep(sentences[static_cast<size_t>(k)], sentence);
    if (sentence.Tag > lesson.RoleCount) lesson.RoleCount = static_cast<uint8_t>(std::min<int>(sentence.Tag, 255));
    if (sentence.PageX != s.Sentences[0].PageX) lesson.AllOnOnePage = 0;
  }
  lesson.StudyBlockCopy = rec.Study;
  lesson.LessonRecordCopy = rec;
  lesson.PageBandTop = lesson.PageBandHeight = 0;
  lesson.LessonRecordCopy.Study = TStudyBlock{};

  lesson.ExerciseCounts = s.Counts;
  // The item draws its records and pictures at the zoom from the ones it has: it
  // keeps no copies to rescale them from.
  const bool copies = !ItemContentState().ItemPane;
  lesson.ExerciseItems.Expect(s.Items.size());
  lesson.ExerciseItemInGroup.Expect(s.Items.size());
  lesson.ExerciseGroups.Expect(s.Groups.size());
  lesson.ExerciseMarks.Expect(s.Marks.size());
  if (copies) {
    lesson.ExerciseItemCopies.Expect(s.Items.size());
    lesson.ExerciseGroupCopies.Expect(s.Groups.size());
    lesson.ExerciseMarkCopies.Expect(s.Marks.size());
  }
  for (size_t k = 0; k < s.Items.size(); ++k) {
    Keep(lesson.ExerciseItems[k], s.Items[k]);
    if (copies) Keep(lesson.ExerciseItemCopies[k], s.Items[k]);
    lesson.LastExerciseItem = s.Items[k];
    lesson.ExerciseItemInGroup[k] = 0;
  }
  if (IsFlagSet(rec.Flags, 1)) {
    lesson.PageRangeTop = 0;
    lesson.PageRangeBottom = 0xFFFFFF;
  }
  for (size_t k = 0; k < s.Groups.size(); ++k) {
    Keep(lesson.ExerciseGroups[k], s.Groups[k]);
    if (copies) Keep(lesson.ExerciseGroupCopies[k], s.Groups[k]);
    const TExerciseGroup& g = s.Groups[k];
    for (int j = 1; j <= g.MemberCount(); ++j) {
      int m = g.Member(j);
      if (m > 0 && m <= static_cast<int>(s.Items.size())) lesson.ExerciseItemInGroup[static_cast<size_t>(m - 1)] = 1;
    }
  }
  for (size_t k = 0; k < s.Marks.size(); ++k) {
    Keep(lesson.ExerciseMarks[k], s.Marks[k]);
    if (copies) Keep(lesson.ExerciseMarkCopies[k], s.Marks[k]);
  }

  std::swap(lesson.LessonStrings, s.Strings);
  lesson.SpareLessonStrings = std::move(s.Strings);
  lesson.SpareLessonStrings.Clear();  // the window its lines lay in goes back to the reader
  // What the lesson before left in the extras' slots is looked at before the next
  // lesson's slots are placed.
  const TExtrasInUse extrasInUse = ExtrasInUse(lesson, s.Extras);
  // The study modes index the exercise settings by sentence, and hold none of them
  // while they look at another.
  lesson.SentenceExercises.Records.Expect(std::max(static_cast<size_t>(n), s.Extras.SentenceExercises.size()));
  // The operations are handed out as copies, and the panels write only the lesson's own.
  lesson.SentenceExtras.Records.Expect(std::max(static_cast<size_t>(n), s.Extras.SentenceExtras.size()));
  InstallLessonExtras(std::move(s.Extras), lesson, extrasInUse);
  if (exerciseOverride) ReadExerciseOverride(*exerciseOverride, lesson.SentenceExercises);
  SummarizeSentenceExercises(lesson);
  lesson.RoleNames = std::move(s.Roles);

  if (n == 0) lesson.LessonSentences[0] = std::make_unique<TSentenceRecord>(TSentenceRecord{});
  if (rec.PageFlag > 0) lesson.AllOnOnePage = 0;

  if (rec.PictureCount == 0) return {};
  lesson.PictureTable = std::move(s.Pictures);
  lesson.LessonPictures.Clear(kLessonTableSlots);
  lesson.LessonPictureOriginals.Clear(kLessonTableSlots);
  lesson.LessonPictures.Expect(s.Jpegs.size());
  if (copies) lesson.LessonPictureOriginals.Expect(s.Jpegs.size());
  for (size_t k = 0; k < s.Jpegs.size(); ++k) {
    if (copies) lesson.LessonPictureOriginals[k] = s.Jpegs[k];
    lesson.LessonPictures[k] = std::move(s.Jpegs[k]);
  }
  lesson.CurrentPagePicture = lesson.LessonPictures[0];
  return {};
}

namespace {

// Two files beside a book are looked for on every load: the speed-mark copy, mostly
// there, and the exercise override, mostly absent. A name not there as spelled
// costs a case-blind search of the book's folder, so one listing of the folder
// answers both. Any name made, renamed or removed in the folder changes the folder's
// stamp: what one look found holds while the stamp stays, so the book's next loads
// take one stat of the folder. A modification time not older than the look is not
// trusted: a change within the same clock tick would leave it as it was.
struct TBookFolderSeen {
  std::string Book;
  rtl::TFileStamp Folder;
  bool MarksThere = false, OverrideAbsent = false;
};

TBookFolderSeen& SeenFolder() {
  static TBookFolderSeen seen;
  return seen;
}

// The book's folder as a load first finds it: the stamp of the folder last seen, taken
// before anything in it is looked at, so that it serves the book's reader too
// (OpenIfChanged). Another book's folder is listed later, and stamped by the listing.
struct TFolderLook {
  int64_t BeforeNs = rtl::FileClockNs();
  std::string Path;
  bool Stamped = false;
  rtl::TFileStamp Folder;
  const rtl::TFileStamp* Trusted() const { return Stamped && Folder.ModifiedNs < BeforeNs ? &Folder : nullptr; }
};

TFolderLook LookAtFolder(const std::string& book) {
  TFolderLook look;
  look.Path = rtl::ExtractFilePath(book);
  if (book == SeenFolder().Book) look.Stamped = rtl::GetFileStamp(look.Path.empty() ? "." : look.Path, look.Folder);
  return look;
}

std::unique_ptr<rtl::TFileStream> LookBesideBook(TBookFileReader& book, const std::string& path,
                                                 const TFolderLook& look) {
  TBookFolderSeen& seen = SeenFolder();
  const int64_t beforeNs = look.BeforeNs;
  const std::string& folderPath = look.Path;
  const std::string name = rtl::ExtractFileName(path);
  const std::string names[] = {name + "s", name + "x"};
  std::vector<std::string> found;
  TBookFolderSeen now;
  now.Book = path;
  now.Folder = look.Folder;
  // Another book's folder is listed at once: nothing seen holds for it.
  bool listed = false, stamped = look.Stamped;
  if (path != seen.Book) stamped = listed = rtl::FindFilesInFolder(folderPath, names, found, &now.Folder);
  const bool holds = stamped && path == seen.Book && now.Folder == seen.Folder;
  if (!holds && !listed) listed = rtl::FindFilesInFolder(folderPath, names, found);
  if (!listed) found.assign(2, std::string());
  now.MarksThere = holds ? seen.MarksThere : !found[0].empty();
  if (!now.MarksThere) EnsureSpeedMarkFile(book, path);  // the folder changes: nothing found is kept
  std::unique_ptr<rtl::TFileStream> exerciseOverride;
  if (!holds) {
    if (!found[1].empty()) exerciseOverride = rtl::TFileStream::TryOpen(found[1], rtl::TFileMode::OpenRead);
  } else if (!seen.OverrideAbsent) {
    exerciseOverride = rtl::TFileStream::TryOpen(path + "x", rtl::TFileMode::OpenRead);
  }
  now.OverrideAbsent = !exerciseOverride;
  seen = stamped && now.MarksThere && now.Folder.ModifiedNs < beforeNs ? now : TBookFolderSeen{};
  return exerciseOverride;
}

}  // namespace

TBookReadResult LoadLessonData(int32_t lessonIndex) {
  TLessonRecord& rec = LessonState().BokInfos->GetLesson(lessonIndex);
  bool copied = false;
  std::string path;
  if (!BookWavFilePath(rec.BookFileIndex, copied, path))
    return TBookReadResult::Failed(TBookFileError::Missing, "book file");

  TBookFileReader& book = LessonState().OpenBook;
  const TFolderLook folder = LookAtFolder(path);
  if (TBookReadResult r = book.OpenIfChanged(path, folder.Trusted()); !r) return r;
  RefreshLessonRecord(book, rec);
  if (ItemContentState().ItemPane) {
    char type[4] = {};
    ItemContentState().ItemType = book.ReadAt(0, type, 4) ? rtl::GetI32(type) : 0;
  }
  auto exerciseOverride = LookBesideBook(book, path, folder);
  if (TBookReadResult r = ReadLessonData(book, rec, LessonState(), exerciseOverride.get()); !r) return r;

  LessonState().CurrentBookFileName = rtl::ExtractFileName(path);
  StudyState().ShownSection = 0;
  StudyState().ShownHomeworkItem = 0;
  // The pane has no lesson kinds of the open list.
  if (ProgramState().Rules != TContentRules::BookPane)
    StudyState().LessonKind = rtl::TInstalled<ILessonModes>::Get().LessonModeInOpenList(rec.LessonId) & 7;
  StudyState().PageLayoutMode = rec.PageFlag > 0 ? 1 : 0;
  if (rec.PictureCount == 0) return {};
  StudyState().PageLayoutMode = 1 - LessonState().AllOnOnePage;
  ComputePageHeight();
  return {};
}

std::string LessonRefusedText(const TBookReadResult& result) {
  if (result || result.What == TBookFileError::Missing) return std::string();
  return result.What == TBookFileError::ContentPackage ? BookFileErrorText(result.What) : rtl::Gbk("无法打开数据文件");
}

bool ReportLessonLoad(const TBookReadResult& result) {
  if (result) {
    if (StudyState().DebugMode)
      for (const char* stage : {"sentences ok", "Exercise ok", "strings ok", "En ok"}) ChiShowMessage(stage);
    return true;
  }
  rtl::LogError("Lesson not loaded: " + Describe(result));
  if (std::string text = LessonRefusedText(result); !text.empty()) ChiShowMessage(text);
  return false;
}

void FreeLessonData(int32_t lessonIndex) {
  TLessonRecord& rec = LessonState().BokInfos->GetLesson(lessonIndex);
  for (auto& c : rec.LayerItemCount) c = 0;
  int n = std::max<int>(rec.SentenceCount, 1);
  for (int k = 0; k < std::min(n, kLessonTableSlots); ++k)
    LessonState().LessonSentences[static_cast<size_t>(k)].reset();
  auto upTo = [](int count) { return static_cast<size_t>(std::clamp(count, 0, kLessonTableSlots)); };
  for (size_t k = 0; k < upTo(LessonState().ExerciseCounts.ItemCount()); ++k) LessonState().ExerciseItems[k].reset();
  for (size_t k = 0; k < upTo(LessonState().ExerciseCounts.GroupCount()); ++k) LessonState().ExerciseGroups[k].reset();
  for (size_t k = 0; k < upTo(LessonState().ExerciseCounts.MarkCount()); ++k) LessonState().ExerciseMarks[k].reset();
  FreeExerciseResults();
  LogUsageAction(ProgramState().LoginAccount.UserID, 0, 0, 0, 0);  // closes the lesson's running usage entry
}

std::vector<TPagePicturePiece> ShownPagePictures() {
  const TLessonState& ls = LessonState();
  const TLessonRecord& rec = ls.BokInfos->GetLesson(std::max(StudyState().CurLessonIndex, 0));
  const bool band = ls.PageBandHeight > 0;
  const int pages = std::min<int>(band ? ls.LessonRecordCopy.PageFlag : rec.PageFlag,
                                  static_cast<int>(ls.LessonPictures.size()));
  const int64_t z = StudyState().PageZoom;
  const int64_t from = band ? ls.PageBandTop * z / 4 : 0;
  const int64_t to = band ? (int64_t{ls.PageBandTop} + ls.PageBandHeight) * z / 4 : INT64_MAX;
  std::vector<TPagePicturePiece> pieces;
  int64_t stack = 0;
  for (int k = 0; k < pages; ++k) {
    const int64_t h = int64_t{ls.LessonPictures[static_cast<size_t>(k)].Height} * DrawingZoom() / 4;
    const int64_t top = std::max(stack, from), bottom = std::min(stack + h, to);
    if (bottom > top && top - from <= INT32_MAX)
      pieces.push_back({k + 1, static_cast<int32_t>(top - from), static_cast<int32_t>(top - stack),
                        static_cast<int32_t>(bottom - top)});
    stack += h;
  }
  return pieces;
}

int32_t ShownPagePicturesHeight() {
  const TLessonState& ls = LessonState();
  if (ls.PageBandHeight > 0) return static_cast<int32_t>(int64_t{ls.PageBandHeight} * StudyState().PageZoom / 4);
  int64_t sum = 0;
  for (const TPagePicturePiece& p : ShownPagePictures()) sum += p.Height;
  return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

int32_t DrawingZoom() {
  return ItemContentState().ItemPane && ProgramState().Rules == TContentRules::BookPane ? StudyState().PageZoom : 4;
}

void ComputePageHeight() {
  TLessonRecord& rec = LessonState().BokInfos->GetLesson(std::max(StudyState().CurLessonIndex, 0));
  LessonState().PageHeight = rec.PageFlag > 0 ? ShownPagePicturesHeight() : 0;
  if (rec.PageFlag == 0) LessonState().PageHeight = LessonExtent(LessonState().PageHeight);
  LessonState().PageHeight = static_cast<int32_t>(std::min<int64_t>(int64_t{LessonState().PageHeight} + 20, INT32_MAX));
}

int32_t LessonExtent(int32_t start) {
  if (StudyState().CurLessonIndex < 1) return 1000;
  TLessonRecord& rec = LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex);
  // Values of a damaged file must not overflow: the sums are taken in 64 bits.
  const int64_t z = StudyState().PageZoom;
  auto s = [z](int64_t v) { return v * z / 4; };
  int64_t a = start;
  for (int k = 1; k <= std::min<int>(rec.SentenceCount, kLessonTableSlots); ++k) {
    const TSentenceRecord* r = LessonSentence(k);
    if (!r) continue;
    if (r->PictureNumber != 0) a = std::max(a, s(r->PageY) + s(r->PictureTop) + s(r->PictureHeight));
    a = std::max(a, s(r->PageY) + s(r->LineTop) + s(r->LineHeight));
    for (const TWordBox& b : r->EnglishBoxes) {
      if (b.Len <= 0) break;
      a = std::max(a, s(b.Y) + s(r->PageY) + s(b.Height));
    }
  }
  if (StudyState().ShownHomeworkItem > 0)
    return static_cast<int32_t>(
        std::min<int64_t>(std::max<int64_t>(a, StudyState().ShownHomeworkHeight) + 20, INT32_MAX));
  if (IsFlagSet(rec.PageFlags, 1)) {
    const int64_t d = DrawingZoom();
    auto drawn = [d](int64_t v) { return v * d / 4; };
    for (int k = 0; k < std::clamp<int>(LessonState().ExerciseCounts.ItemCount(), 0, kLessonTableSlots); ++k) {
      const TExerciseItem* it = LessonState().ExerciseItems[static_cast<size_t>(k)].get();
      if (!it) continue;
      a = std::max(a, drawn(int64_t{it->Top()} + it->PictureY() + it->PictureHeight()));
      for (int b = 1; b <= TExerciseItem::kPieceCount && it->Piece(b).Len > 0; ++b)
        a = std::max(a, drawn(int64_t{it->Piece(b).Y} + it->Top() + it->Piece(b).Height));
    }
    for (int k = 0; k < std::clamp<int>(LessonState().ExerciseCounts.GroupCount(), 0, kLessonTableSlots); ++k) {
      const TExerciseGroup* g = LessonState().ExerciseGroups[static_cast<size_t>(k)].get();
      if (g) a = std::max(a, drawn(int64_t{g->Top()} + g->FieldY() + g->FieldHeight()));
    }
  }
  return static_cast<int32_t>(std::min<int64_t>(a + 20, INT32_MAX));
}

bool FindTextInList(const rtl::TStringList& list, const std::string& text, int& index) {
  const int i = list.IndexOf(text);
  if (i < 0) return false;
  index = i;
  return true;
}

}  // namespace vizu
