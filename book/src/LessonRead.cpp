// Built for size: see LessonRead.h.
#include "LessonRead.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>

#include "book/ItemContent.h"
#include "foundation/AppGlobals.h"
#include "study/StudyState.h"
#include "rtl/ByteRecord.h"
#include "rtl/FolderWatch.h"
#include "rtl/Paths.h"

namespace vizu {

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

namespace lesson_read {

TStagedLesson::TStagedLesson() = default;
TStagedLesson::~TStagedLesson() = default;

namespace {

// Why a structure at `at` is not inside the file. One that starts where the lesson's
// layout puts it (behind what was read before it, within the lesson's bounds) was
// cut off with the file's end; one anywhere else has a damaged offset.
TBookFileError Outside(const TBookFileReader& book, int64_t at, int64_t after, const TLessonBounds& bounds) {
  if (book.Inside(at, 0)) return TBookFileError::Truncated;
  return at >= after && at <= bounds.To ? TBookFileError::Truncated : TBookFileError::BadOffset;
}

}  // namespace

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

void InstallBesideSentences(TStagedLesson& s, const TLessonRecord& rec, TLessonState& lesson,
                            rtl::TStream* exerciseOverride) {
  const int n = rec.SentenceCount;
  lesson.StudyBlockCopy = rec.Study;
  lesson.LessonRecordCopy = rec;
  lesson.PageBandTop = lesson.PageBandHeight = 0;
  lesson.LessonRecordCopy.Study = TStudyBlock{};

  lesson.ExerciseCounts = s.Counts;
  // The item draws its records and pictures at the zoom from the ones it has: it
  // keeps no copies to rescale them from.
  const bool copies = !ItemContentState().ItemPane;
  InstallExerciseTables(s, rec, lesson, copies);

  std::swap(lesson.LessonStrings, s.Strings);
  lesson.SpareLessonStrings = std::move(s.Strings);
  lesson.SpareLessonStrings.Clear();  // the window its lines lay in goes back to the reader
  // The study modes index the exercise settings by sentence, and hold none of them
  // while they look at another.
  lesson.LessonExercises.Replace().Records.Expect(std::max(static_cast<size_t>(n), s.Extras.SentenceExercises.size()));
  // The operations are handed out as copies, and the panels write only the lesson's own.
  lesson.SentenceExtras.Records.Expect(std::max(static_cast<size_t>(n), s.Extras.SentenceExtras.size()));
  InstallLessonExtras(std::move(s.Extras), lesson);
  if (exerciseOverride) ReadExerciseOverride(*exerciseOverride, lesson.SentenceExercises());
  SummarizeSentenceExercises(lesson);
  lesson.RoleNames = std::move(s.Roles);

  if (n == 0) lesson.LessonSentences[0] = std::make_unique<TSentenceRecord>(TSentenceRecord{});

  if (rec.PictureCount == 0) return;
  InstallPictures(s, lesson, copies);
}

}  // namespace lesson_read

using namespace lesson_read;

namespace {

// Two files beside a book are looked for: the speed-mark copy on every load, mostly
// there as spelled, and the exercise file, mostly absent, when the lesson's exercise
// records are first asked for (TLessonExercises). A name not there as spelled costs
// a case-blind search of the book's folder. Any name made, renamed or removed in the
// folder changes the folder's stamp: what was found holds while the stamp stays, so
// the book's next loads take one stat of the folder. A modification time not older
// than the look is not trusted: a change within the same clock tick would leave it as
// it was. Where the folder can be watched, the watch hears every change to it and to
// the book in it, and the book's loads look at neither while it hears none. Loads and
// looks for the exercise file may come from other threads.
struct TBookFolderSeen {
  std::string Book;
  // Folder is the folder's stamp from before the speed marks were found there.
  bool Stamped = false;
  rtl::TFileStamp Folder;
  TExerciseFileSeen Exercises = TExerciseFileSeen::NotLooked;
  // The watch on the book's folder; Heard: it was hearing before Folder was taken, so
  // what was found holds while it stays quiet.
  rtl::TFolderWatch Watch;
  // OneName: the book had no other name when Folder was taken.
  bool Heard = false, Unwatchable = false, OneName = false;
  int Watches = 0;  // counts the watches begun: a look names the one it was taken under
  // The book openings begun before the watch began (TBookFileReader::OpeningsBegun).
  uint64_t WatchAfter = UINT64_MAX;
};

TBookFolderSeen& SeenFolder() {
  static TBookFolderSeen seen;
  return seen;
}

std::mutex& SeenFolderMutex() {
  static std::mutex mutex;
  return mutex;
}

// The book's folder as a load first finds it: the stamp of the folder last seen, taken
// before anything in it is looked at, so that it serves the book's reader too
// (OpenIfChanged). Another book's folder is stamped on its next load. Quiet: the
// stamp is the last look's, and the watch has heard nothing since.
struct TFolderLook {
  int64_t BeforeNs = rtl::FileClockNs();
  // Heard: quiet, and a change to the book would have been heard as well.
  bool Stamped = false, Quiet = false, Heard = false;
  int Watch = 0;  // the watch hearing before the stamp was taken; 0: none
  uint64_t HeardAfter = UINT64_MAX;  // quiet: the openings begun before that watch began
  rtl::TFileStamp Folder;
  const rtl::TFileStamp* Trusted() const { return Stamped && Folder.ModifiedNs < BeforeNs ? &Folder : nullptr; }
};

TFolderLook LookAtFolder(const std::string& book) {
  TFolderLook look;
  const std::lock_guard lock(SeenFolderMutex());
  TBookFolderSeen& seen = SeenFolder();
  // The folder's name is made only for its stamp: a first load of a fresh program,
  // which has seen no folder, pays for every string it makes.
  if (book != seen.Book) return look;
  if (seen.Heard && seen.Watch.Quiet()) {
    look.Stamped = look.Quiet = true;
    look.Heard = seen.OneName;
    look.HeardAfter = seen.WatchAfter;
    look.Folder = seen.Folder;
    return look;
  }
  // A change heard: nothing found before holds until a look after it has found it.
  seen.Heard = false;
  const std::string folder = rtl::ExtractFilePath(book);
  if (seen.Watch.Folder().empty() && !seen.Unwatchable) {
    seen.WatchAfter = TBookFileReader::OpeningsBegun();
    seen.Unwatchable = !seen.Watch.Watch(folder);
    ++seen.Watches;
  }
  if (!seen.Watch.Folder().empty()) look.Watch = seen.Watches;
  look.Stamped = rtl::GetFileStamp(folder.empty() ? "." : folder, look.Folder);
  return look;
}

// What a look under the watch found is kept while the watch stays quiet: the watch
// began before the look, and has not ended or been begun again since.
void KeepWhileQuiet(TBookFolderSeen& seen, const TFolderLook& look, const std::string& path) {
  seen.Heard = seen.Stamped && look.Watch == seen.Watches && !seen.Watch.Folder().empty();
  seen.OneName = seen.Heard && rtl::FileHasOneName(path);
}

// The speed marks made where missing; what is known of the exercise file.
TExerciseFileSeen LookBesideBook(TBookFileReader& book, const std::string& path, const TFolderLook& look) {
  const std::lock_guard lock(SeenFolderMutex());
  TBookFolderSeen& seen = SeenFolder();
  const bool sameBook = path == seen.Book;
  if (sameBook && look.Quiet) return seen.Exercises;
  if (sameBook && seen.Stamped && look.Trusted() && look.Folder == seen.Folder) {
    KeepWhileQuiet(seen, look, path);
    return seen.Exercises;
  }
  // As spelled the speed marks take one stat; a listing only when that misses.
  const bool marksThere = rtl::FileExists(path + "s");
  if (!marksThere) EnsureSpeedMarkFile(book, path);  // the folder changes: nothing found is kept
  if (!sameBook) {
    seen.Book = path;
    seen.Watch.Stop();
    seen.Unwatchable = false;
  }
  seen.Stamped = marksThere && look.Trusted();
  KeepWhileQuiet(seen, look, path);
  seen.Folder = look.Folder;
  seen.Exercises = TExerciseFileSeen::NotLooked;
  return seen.Exercises;
}

}  // namespace

void ReadExerciseFileBeside(const std::string& bookPath, TExerciseFileSeen seen, TSentenceExercisesTable& into) {
  std::unique_ptr<rtl::TFileStream> file;
  rtl::TFileStamp folder;
  bool listed = false;
  if (seen == TExerciseFileSeen::There) {
    file = rtl::TFileStream::TryOpen(bookPath + "x", rtl::TFileMode::OpenRead);
  } else if (seen == TExerciseFileSeen::NotLooked) {
    std::vector<std::string> found;
    const std::string names[] = {rtl::ExtractFileName(bookPath) + "x"};
    listed = rtl::FindFilesInFolder(rtl::ExtractFilePath(bookPath), names, found, &folder);
    if (listed && !found[0].empty()) file = rtl::TFileStream::TryOpen(found[0], rtl::TFileMode::OpenRead);
  }
  if (file) ReadExerciseOverride(*file, into);
  // What the listing found holds for the book's next loads while the folder stays as
  // the load that saw the speed marks found it.
  const std::lock_guard lock(SeenFolderMutex());
  TBookFolderSeen& now = SeenFolder();
  if (now.Book != bookPath || !now.Stamped) return;
  if (listed && folder == now.Folder) now.Exercises = file ? TExerciseFileSeen::There : TExerciseFileSeen::Absent;
  else if (seen == TExerciseFileSeen::There && !file) now.Exercises = TExerciseFileSeen::NotLooked;
}

TBookReadResult LoadLessonData(int32_t lessonIndex) {
  TLessonRecord& rec = LessonState().BokInfos->GetLesson(lessonIndex);
  bool copied = false;
  std::string path;
  if (!BookWavFilePath(rec.BookFileIndex, copied, path))
    return TBookReadResult::Failed(TBookFileError::Missing, "book file");

  TBookFileReader& book = LessonState().OpenBook;
  const TFolderLook folder = LookAtFolder(path);
  if (TBookReadResult r = book.OpenIfChanged(path, folder.Trusted(), folder.Heard, folder.HeardAfter); !r) return r;
  RefreshLessonRecord(book, rec);
  if (ItemContentState().ItemPane) {
    char type[4] = {};
    ItemContentState().ItemType = book.ReadAt(0, type, 4) ? rtl::GetI32(type) : 0;
  }
  const TExerciseFileSeen exercises = LookBesideBook(book, path, folder);
  if (TBookReadResult r = ReadLessonData(book, rec, LessonState()); !r) return r;

  LessonState().CurrentBookFileName = rtl::ExtractFileName(path);
  if (exercises != TExerciseFileSeen::Absent) LessonState().LessonExercises.LookBesideLater(std::move(path), exercises);
  StudyState().ShownSection = 0;
  StudyState().ShownHomeworkItem = 0;
  // The pane has no lesson kinds of the open list.
  if (ProgramState().Rules != TContentRules::BookPane)
    StudyState().LessonKind = rtl::TInstalled<ILessonModes>::Get().LessonModeInOpenList(rec.LessonId) & 7;
  StudyState().PageLayoutMode = rec.PageFlag > 0 ? 1 : 0;
  if (rec.PictureCount == 0) return {};
  StudyState().PageLayoutMode = 1 - LessonState().AllOnOnePage();
  ComputePageHeight();
  return {};
}

}  // namespace vizu
