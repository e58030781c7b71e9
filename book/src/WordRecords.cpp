/*
 * Keeps the learner's word records and picks the next word to drill. LoadWordRecords fills the
 * shared WordState from the records file, ImportWordBook adds records for a book's words that have
 * none, BuildWordDrillList lists the records to ask, and PickNextWordQuestion chooses one and
 * fills in its choices. Records stay in word order, while links and drill lists refer to them by
 * index, so an insertion makes those indexes stale until both are rebuilt. SaveWordRecords merges
 * this program's changes into whatever the file holds by then, under the same lock that loading
 * takes.
 */
#include "book/WordRecords.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <set>
#include <memory>

#include "foundation/AppGlobals.h"
#include "foundation/UnsavedFiles.h"
#include "rtl/ByteRecord.h"
#include "rtl/FileLock.h"
#include "rtl/Paths.h"
#include "rtl/Random.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"

namespace vizu {

TWordState& TWordState::Default() {
  static TWordState state;
  return state;
}

// The order of the arguments is the stored order, for packing and unpacking alike, so moving one
// changes the file format.
template <class Self, class P>
void TWordRecord::Fields(Self& r, P& p) {
  p.process(r.BookId, r.Group, r.WordNumber, r.Active, r.Counter1, r.Counter2, rtl::Short(r.Word, 12));
}

// The pane's layout is the plain one with four zero bytes put in after the first 11; Unpack drops
// them again.
std::string TWordRecord::Pack(size_t size) const {
  std::string bytes = rtl::PackRecord(*this);
  if (size == kPaneSize) bytes.insert(11, 4, '\0');
  return bytes;
}

// The bytes may run on past the record, but for the pane's layout there must be at least 15, or
// substr throws.
TWordRecord TWordRecord::Unpack(std::string_view bytes, size_t size) {
  if (size != kPaneSize) return rtl::UnpackRecord<TWordRecord>(bytes);
  std::string plain(bytes.substr(0, 11));
  plain.append(bytes.substr(15, kSize - 11));
  return rtl::UnpackRecord<TWordRecord>(plain);
}

template <class Self, class P>
void TWordBookEntry::Fields(Self& r, P& p) {
  p.process(r.Link, r.Group, r.WordLine, r.MeaningLine, r.ChoiceLine, r.SoundOffset, r.SoundSize);
}

std::string TWordBookEntry::Pack() const { return rtl::PackRecord(*this); }

TWordBookEntry TWordBookEntry::Unpack(std::string_view bytes) { return rtl::UnpackRecord<TWordBookEntry>(bytes); }

// Book 7 gives "Word0007.mivo" and book -7 gives "Word-0007.mivo". The id is widened before it is
// negated, because the lowest 32-bit value has no positive counterpart.
std::string WordBookFileName(int32_t bookId) {
  char buf[32];
  const long long magnitude = bookId < 0 ? -static_cast<long long>(bookId) : bookId;
  std::snprintf(buf, sizeof buf, "Word%s%04lld.mivo", bookId < 0 ? "-" : "", magnitude);
  return buf;
}

std::string WordRecordsFileName() { return ProgramState().DataRoot() + "User/user.whr"; }

namespace {

constexpr size_t kWordBookHeaderSize = 12;
constexpr size_t kWordTextSize = 11;
constexpr size_t kQuestionTextSize = 100;

// A word book file read piece by piece: its sound data can be large and is only
// ever wanted one word at a time.
class TWordBookFile {
 public:
  // Entries are numbered 1 to Count. Open sets it and has checked that a table of that many
  // entries fits in the file.
  int32_t Count = 0;

  rtl::TReadResult Open(const std::string& path) {
    owned_ = rtl::TFileStream::TryOpen(path, rtl::TFileMode::OpenRead);
    if (!owned_) return rtl::TReadResult::Failed(rtl::TReadFailure::CannotOpen, "word book");
    return Open(*owned_);
  }

  // The stream is borrowed and must outlive this object. The entry table and the text block are
  // checked against the file size here, so later reads can size their buffers from the header;
  // sound ranges are checked one by one in Sound.
  rtl::TReadResult Open(rtl::TStream& stream) {
    using R = rtl::TReadResult;
    file_ = &stream;
    size_ = file_->Size();
    std::string head = Read(0, kWordBookHeaderSize);
    if (head.size() < kWordBookHeaderSize) return R::Failed(rtl::TReadFailure::Truncated, "word book header", 0);
    rtl::TByteReader r(head);
    Count = r.I32();
    textsOffset_ = r.I32();
    textsSize_ = r.I32();
    if (Count < 0 || static_cast<int64_t>(kWordBookHeaderSize) + int64_t{Count} * int64_t{TWordBookEntry::kSize} > size_)
      return R::Failed(Count < 0 ? rtl::TReadFailure::BadCount : rtl::TReadFailure::Truncated, "word entries",
                       kWordBookHeaderSize);
    if (!InFile(textsOffset_, textsSize_)) return R::Failed(rtl::TReadFailure::Truncated, "word texts", textsOffset_);
    return {};
  }

  // Entry n (1-based) as stored.
  bool Entry(int32_t n, TWordBookEntry& e) {
    if (n < 1 || n > Count) return false;
    std::string b = Read(kWordBookHeaderSize + static_cast<int64_t>(n - 1) * TWordBookEntry::kSize, TWordBookEntry::kSize);
    if (b.size() < TWordBookEntry::kSize) return false;
    e = TWordBookEntry::Unpack(b);
    return true;
  }

  // A read that comes up short yields just the whole entries it got.
  std::vector<TWordBookEntry> AllEntries() {
    std::string b = Read(kWordBookHeaderSize, static_cast<int64_t>(Count) * TWordBookEntry::kSize);
    std::vector<TWordBookEntry> out;
    for (size_t at = 0; at + TWordBookEntry::kSize <= b.size(); at += TWordBookEntry::kSize)
      out.push_back(TWordBookEntry::Unpack(std::string_view(b).substr(at, TWordBookEntry::kSize)));
    return out;
  }

  // The entries refer to these texts by line index, counted from 0.
  rtl::TStringList Texts() {
    rtl::TStringList texts;
    texts.SetText(Read(textsOffset_, textsSize_));
    return texts;
  }

  // False when the range lies outside the file or the read comes up short; in the second case out
  // holds the partial data.
  bool Sound(const TWordBookEntry& e, std::string& out) {
    if (!InFile(e.SoundOffset, e.SoundSize)) return false;
    out = Read(e.SoundOffset, e.SoundSize);
    return out.size() == static_cast<size_t>(e.SoundSize);
  }

 private:
  // Both values arrive as 64-bit, so the sum of two large 32-bit header fields cannot wrap round
  // and pass.
  bool InFile(int64_t offset, int64_t size) const { return offset >= 0 && size >= 0 && offset + size <= size_; }
  // Returns fewer bytes than asked when the stream ends early, and none when the read fails. The
  // size must not be negative, as it becomes the buffer length.
  std::string Read(int64_t offset, int64_t size) {
    std::string out(static_cast<size_t>(size), '\0');
    file_->SetPosition(offset);
    int64_t got = file_->Read(out.data(), size);
    out.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
    return out;
  }

  // Set only when the file was opened by path; file_ points either here or to the caller's stream.
  std::unique_ptr<rtl::TFileStream> owned_;
  rtl::TStream* file_ = nullptr;
  int64_t size_ = 0;
  int32_t textsOffset_ = 0;
  int32_t textsSize_ = 0;
};

// A line index outside the texts gives an empty string instead of an error. The result is a
// reference, so it lasts only as long as the texts do.
const std::string& LineOf(const rtl::TStringList& texts, int32_t line) {
  static const std::string kEmpty;
  return line >= 0 && line < texts.Count() ? texts[line] : kEmpty;
}

bool LinesInRange(const TWordBookEntry& e, int lineCount) {
  auto ok = [lineCount](int32_t line) { return line >= 0 && line < lineCount; };
  return ok(e.WordLine) && ok(e.MeaningLine) && ok(e.ChoiceLine);
}

std::string FirstChars(const std::string& text, size_t n) { return text.substr(0, std::min(n, text.size())); }

// The drill runs on one of two counters per record, and the choice of the next question has to
// read the same one throughout.
int Counter(const TWordRecord& r) { return WordState().WordDrillCounter == 0 ? r.Counter1 : r.Counter2; }

bool InWordBookTable(const TWordState& state, uint16_t bookId) {
  return std::any_of(state.WordBookTable.begin(), state.WordBookTable.end(),
                     [bookId](const TWordBookTableEntry& b) { return b.BookId == bookId; });
}

// Four zero bytes are a record count of 0, which ParseWordRecords reads as a valid empty file.
void WriteEmptyRecordsFile(const std::string& path) { rtl::WriteFileBytes(path, std::string(4, '\0')); }

// Expects the records to be in CompareText order already and keeps them so. A word that is there
// already goes before its equals: "cat" into apple, cat, cat gives position 1.
size_t InsertPosition(const std::vector<TWordRecord>& records, const std::string& word) {
  auto less = [](const TWordRecord& r, const std::string& w) { return rtl::CompareText(r.Word, w) < 0; };
  if (records.empty() || rtl::CompareText(word, records.back().Word) > 0) return records.size();
  if (rtl::CompareText(word, records.front().Word) < 0) return 0;
  return static_cast<size_t>(std::lower_bound(records.begin(), records.end(), word, less) - records.begin());
}

// The record size of a file this writer starts: the pane's own in its temporary
// work folder, where no program of the learner shares it.
size_t NewWordRecordSize() {
  return ProgramState().Rules == TContentRules::BookPane && ProgramState().TempWorkFolder ? TWordRecord::kPaneSize
                                                                                        : TWordRecord::kSize;
}

// Fills word, meaning and choices from a word book's entries and texts. count is
// the number of words to choose from; entryOf(n) gives word n's entry.
template <typename EntryOf>
bool FillQuestion(TWordQuestion& q, int32_t count, const rtl::TStringList& texts, EntryOf entryOf) {
  TWordBookEntry own;
  // Fails before anything in q is changed, so the caller's fallback word survives.
  if (!entryOf(q.WordNumber, own)) return false;
  q.Word = FirstChars(LineOf(texts, own.WordLine), kQuestionTextSize);
  q.Meaning = FirstChars(LineOf(texts, own.MeaningLine), kQuestionTextSize);

  // The other choices are drawn without repeats from what the book has, so a book
  // of fewer than four words gives fewer choices instead of drawing for ever.
  std::vector<int32_t> numbers{q.WordNumber};
  // Holds each other word number once; a drawn number is erased, which rules out repeats.
  std::vector<int32_t> pool;
  for (int32_t n = 1; n <= count; ++n)
    if (n != q.WordNumber) pool.push_back(n);
  while (numbers.size() < 4 && !pool.empty()) {
    size_t k = static_cast<size_t>(rtl::Random(static_cast<int32_t>(pool.size())));
    numbers.push_back(pool[k]);
    pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(k));
  }
  // RightChoice counts from 1. The asked word starts in slot 0 and is swapped into its drawn
  // place: with numbers 7, 2, 9, 4 and RightChoice 3 the order becomes 9, 2, 7, 4.
  q.RightChoice = static_cast<uint8_t>(rtl::Random(static_cast<int32_t>(numbers.size())) + 1);
  std::swap(numbers[0], numbers[q.RightChoice - 1u]);
  for (size_t i = 0; i < numbers.size(); ++i) {
    TWordBookEntry e;
    if (entryOf(numbers[i], e)) q.Choices[i] = FirstChars(LineOf(texts, e.ChoiceLine), kQuestionTextSize);
  }
  return true;
}

// RecordIndex must already be set to a valid record. The loaded book is used from memory when the
// record belongs to it; otherwise the book's file is opened for this one question.
void FillQuestionFromBook(TWordQuestion& q) {
  const TWordRecord& rec = WordState().WordRecords[static_cast<size_t>(q.RecordIndex)];
  q.BookId = rec.BookId;
  q.WordNumber = rec.WordNumber;
  // The record's word, cut to 11 characters, stands in until FillQuestion replaces it with up to
  // 100 characters from the book.
  q.Word = rec.Word;
  bool filled = false;
  if (rec.BookId == static_cast<uint16_t>(WordState().WordBookId) && !WordState().WordBookEntries.empty()) {
    auto entryOf = [](int32_t n, TWordBookEntry& e) {
      if (n < 1 || static_cast<size_t>(n) > WordState().WordBookEntries.size()) return false;
      e = WordState().WordBookEntries[static_cast<size_t>(n - 1)];
      return true;
    };
    filled =
        FillQuestion(q, static_cast<int32_t>(WordState().WordBookEntries.size()), WordState().WordBookTexts, entryOf);
  } else {
    TWordBookFile book;
    if (book.Open(LearnerOrProgramFile("MyBook/" + WordBookFileName(rec.BookId)))) {
      rtl::TStringList texts = book.Texts();
      auto entryOf = [&book](int32_t n, TWordBookEntry& e) { return book.Entry(n, e); };
      filled = FillQuestion(q, book.Count, texts, entryOf);
    }
  }
  if (!filled) {
    // The word's book is gone or no longer has the word: the record alone is asked.
    q.RightChoice = 1;
    q.Choices[0] = q.Word;
  }
}

}  // namespace

// On failure the records and the book table are left empty, while SavedRecords keeps what it had;
// a caller that needs it cleared must do so.
rtl::TReadResult ParseWordRecords(std::string_view data, TWordState& into) {
  into.WordRecords.clear();
  into.WordBookTable.clear();
  rtl::TByteReader r(data);
  const int32_t count = r.I32();
  rtl::TReadResult result = r.Result("word record count");
  if (result && count < 0) result = rtl::TReadResult::Failed(rtl::TReadFailure::BadCount, "word records", 4);
  const uint64_t n = static_cast<uint32_t>(std::max(count, 0));
  // Nothing in the file names its layout, so the total length decides: an exact fit for count pane
  // records means the pane's layout, any other length the plain one. With no records the length
  // tells nothing, and the size for new files is taken.
  into.RecordSize = count > 0 && data.size() == 4 + n * TWordRecord::kPaneSize ? TWordRecord::kPaneSize
                    : count > 0                                                  ? TWordRecord::kSize
                                                                                 : NewWordRecordSize();
  // The result is tested first because the subtraction would wrap round for data shorter than the
  // 4-byte count. Bytes left over after the last record are accepted.
  if (result && n * into.RecordSize > data.size() - 4)
    result = rtl::TReadResult::Failed(rtl::TReadFailure::Truncated, "word records", 4);
  if (!result) return result;
  into.WordRecords.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    into.WordRecords.push_back(TWordRecord::Unpack(data.substr(4 + static_cast<size_t>(i) * into.RecordSize), into.RecordSize));
    const TWordRecord& rec = into.WordRecords.back();
    // A book takes its active flag from the first of its records met here; later ones do not alter
    // it.
    if (!InWordBookTable(into, rec.BookId)) into.WordBookTable.push_back({rec.BookId, rec.Active != 0});
  }
  // This copy is the baseline against which SaveWordRecords works out what this program has
  // changed.
  into.SavedRecords = into.WordRecords;
  return {};
}

// With InMemory set no file is touched. A file that cannot be read is replaced by an empty one and
// counts as success. A damaged one is copied to ".bak" and then emptied, and the failure is still
// returned so that the caller can report it.
rtl::TReadResult LoadWordRecords() {
  if (WordState().InMemory) {
    WordState().WordRecords.clear();
    WordState().WordBookTable.clear();
    return {};
  }
  // Held until return, so the read and a possible replacement form one step for other users of
  // this lock.
  rtl::TFileLock lock(LearnerFilesLockPath());
  WordState().WordRecords.clear();
  WordState().WordBookTable.clear();
  WordState().SavedRecords.clear();
  WordState().RecordSize = NewWordRecordSize();
  const std::string path = WordRecordsFileName();
  std::string data;
  if (!rtl::ReadFileBytes(path, data)) {
    WriteEmptyRecordsFile(path);
    return {};
  }
  rtl::TReadResult result = ParseWordRecords(data, WordState());
  if (!result) {
    rtl::CopyFile(path, path + ".bak", false);
    WriteEmptyRecordsFile(path);
    WordState().SavedRecords.clear();
    WordState().RecordSize = NewWordRecordSize();
  }
  return result;
}

// A three-way merge of the last known state, this program's records and the file. Say A, B and C
// were loaded; here B was changed, C dropped and D added, while another writer changed A and added
// E. The file then ends up with the other writer's A and E and this program's B and D, without C.
// When both sides changed the same record, this program's version wins.
void SaveWordRecords() {
  if (WordState().InMemory) return;
  const std::string path = WordRecordsFileName();
  // Taken before the file is read and kept until it is replaced; otherwise a write in between
  // would be lost.
  rtl::TFileLock lock(LearnerFilesLockPath());
  std::string data;
  if (!rtl::ReadFileBytes(path, data)) return;
  TWordState onDisk;
  // A file another writer left damaged is not built on: this writer's records replace it.
  if (!ParseWordRecords(data, onDisk)) onDisk.RecordSize = WordState().RecordSize;
  std::vector<TWordRecord>& merged = onDisk.WordRecords;
  // Keyed by book id and word number; a word book holds thousands of words.
  auto key = [](const TWordRecord& r) { return std::pair<uint16_t, uint16_t>(r.BookId, r.WordNumber); };
  // Packed bytes make the comparison cover all stored fields at once. Both sides are packed in the
  // same default layout, whichever one the file uses.
  std::map<std::pair<uint16_t, uint16_t>, std::string> saved;
  for (const TWordRecord& r : WordState().SavedRecords) saved.emplace(key(r), r.Pack());
  std::set<std::pair<uint16_t, uint16_t>> mine, changed;
  for (const TWordRecord& r : WordState().WordRecords) {
    mine.insert(key(r));
    auto was = saved.find(key(r));
    if (was == saved.end() || was->second != r.Pack()) changed.insert(key(r));
  }
  // Records this writer dropped or changed since it last read or wrote the file go
  // from it; the changed ones come back in their place in word order.
  merged.erase(std::remove_if(merged.begin(), merged.end(),
                              [&](const TWordRecord& m) {
                                return changed.count(key(m)) || (saved.count(key(m)) && !mine.count(key(m)));
                              }),
               merged.end());
  // Inserted one at a time, as each insertion position depends on the records already merged.
  for (const TWordRecord& rec : WordState().WordRecords)
    if (changed.count(key(rec)))
      merged.insert(merged.begin() + static_cast<std::ptrdiff_t>(InsertPosition(merged, rec.Word)), rec);
  rtl::TByteWriter w;
  w.I32(static_cast<int32_t>(merged.size()));
  // The file keeps the layout it was found in, so that other programs reading it still find their
  // record size.
  for (const auto& rec : merged) w.Bytes(rec.Pack(onDisk.RecordSize));
  // Written beside and renamed over: an end halfway leaves the old records.
  if (!rtl::ReplaceFileBytes(path, w.Data(), 0600)) {
    // SavedRecords stays as it was, so the next save finds the same differences and tries them
    // again.
    ReportUnsavedFile(TUnsavedFile::WordRecords, path, errno);
    return;
  }
  // The baseline is this program's own list, not the merged one. Were it the merged one, records
  // added by others would count as known but absent here, and the next save would delete them.
  WordState().SavedRecords = WordState().WordRecords;
  WordState().RecordSize = onDisk.RecordSize;
}

// Link is an index into WordRecords, or -1 for a word without a record. It has to be rebuilt after
// an insertion, since that shifts the records behind it.
void LinkWordBookEntries(int32_t bookId) {
  const uint16_t id = static_cast<uint16_t>(bookId);
  for (auto& e : WordState().WordBookEntries) e.Link = -1;
  for (size_t i = 0; i < WordState().WordRecords.size(); ++i) {
    const TWordRecord& rec = WordState().WordRecords[i];
    // Records of other books are passed over, and so are numbers beyond the loaded book's last
    // word.
    if (rec.BookId != id || rec.WordNumber < 1 || rec.WordNumber > WordState().WordBookEntries.size()) continue;
    TWordBookEntry& e = WordState().WordBookEntries[rec.WordNumber - 1u];
    // The number alone is not enough, as the book may now hold another word there. Only 11
    // characters are compared because the record stores no more.
    if (FirstChars(LineOf(WordState().WordBookTexts, e.WordLine), kWordTextSize) == rec.Word)
      e.Link = static_cast<int32_t>(i);
  }
}

rtl::TReadResult ImportWordBook(const std::string& fileName, int32_t bookId) {
  if (!rtl::FileExists(fileName)) return rtl::TReadResult::Failed(rtl::TReadFailure::CannotOpen, "word book");
  auto file = rtl::TFileStream::TryOpen(fileName, rtl::TFileMode::OpenRead);
  if (!file) return rtl::TReadResult::Failed(rtl::TReadFailure::CannotOpen, "word book");
  return ImportWordBook(*file, bookId);
}

// All checks on the book come before WordState is touched, so a refused book leaves the earlier
// one loaded.
rtl::TReadResult ImportWordBook(rtl::TStream& bookFile, int32_t bookId) {
  TWordBookFile book;
  if (rtl::TReadResult opened = book.Open(bookFile); !opened) return opened;
  std::vector<TWordBookEntry> entries = book.AllEntries();
  rtl::TStringList texts = book.Texts();
  // Only entries with sound are checked, since the others are dropped next. The error counts
  // entries from 1: k = 2 is reported as word entry 3.
  for (size_t k = 0; k < entries.size(); ++k)
    if (entries[k].SoundSize > 0 && !LinesInRange(entries[k], texts.Count()))
      return rtl::TReadResult::Failed(rtl::TReadFailure::BadValue, "word entry " + std::to_string(k + 1),
                                      kWordBookHeaderSize + static_cast<int64_t>(k) * TWordBookEntry::kSize);
  // Comes after the check, so that the number and offset in an error still refer to the file's own
  // entries.
  std::erase_if(entries, [](const TWordBookEntry& e) { return e.SoundSize <= 0; });
  for (auto& e : entries) e.Link = -1;

  WordState().WordBookEntries = std::move(entries);
  WordState().WordBookTexts = std::move(texts);
  WordState().WordBookId = bookId;
  const uint16_t id = static_cast<uint16_t>(bookId);
  // Finds the words that already have a record; these keep it, along with its counters.
  LinkWordBookEntries(bookId);

  bool added = false;
  for (size_t n = 0; n < WordState().WordBookEntries.size(); ++n) {
    const TWordBookEntry& e = WordState().WordBookEntries[n];
    if (e.Link >= 0) continue;
    TWordRecord rec;
    rec.BookId = id;
    rec.Group = e.Group;
    rec.WordNumber = static_cast<uint16_t>(n + 1);
    rec.Word = FirstChars(LineOf(WordState().WordBookTexts, e.WordLine), kWordTextSize);
    // This shifts later records, so the links go stale during the loop. That does no harm here, as
    // the loop only asks whether a link exists, and the links are rebuilt after it.
    WordState().WordRecords.insert(
        WordState().WordRecords.begin() + static_cast<std::ptrdiff_t>(InsertPosition(WordState().WordRecords, rec.Word)), rec);
    added = true;
  }
  if (added) LinkWordBookEntries(bookId);
  // Only a book new to the table is switched on; one the learner has switched off stays off after
  // a repeated import.
  if (!InWordBookTable(WordState(), id)) {
    WordState().WordBookTable.push_back({id, true});
    SetWordBookActive(bookId, true);
  }
  // Modes above 1 stand for a group of the book loaded before, which the new book may not have, so
  // the drill goes back to the whole book.
  if (WordState().WordDrillMode > 1) WordState().WordDrillMode = 1;
  BuildWordDrillList(WordState().WordDrillMode);
  if (!WordState().InMemory) SaveWordRecords();
  return {};
}

// Records and book table carry the flag separately and must agree. The drill list is not rebuilt
// and nothing is saved here; that is left to the caller.
void SetWordBookActive(int32_t bookId, bool active) {
  const uint16_t id = static_cast<uint16_t>(bookId);
  for (auto& rec : WordState().WordRecords)
    if (rec.BookId == id) rec.Active = active ? 1 : 0;
  for (auto& b : WordState().WordBookTable)
    if (b.BookId == id) b.Active = active;
}

// Mode 0 lists the active records of all books, mode 1 the linked words of the loaded book in book
// order, and any other mode only that book's words whose group equals the mode.
void BuildWordDrillList(int32_t mode) {
  if (WordState().WordRecords.empty()) return;
  TWordDrillList& list = WordState().WordDrillList;
  list = TWordDrillList{};
  if (mode == 0) {
    for (size_t i = 0; i < WordState().WordRecords.size(); ++i)
      if (WordState().WordRecords[i].Active) list.Items.push_back(static_cast<int32_t>(i));
    // Words of different books can share group and number; the stable sort leaves those in word
    // order.
    std::stable_sort(list.Items.begin(), list.Items.end(), [](int32_t a, int32_t b) {
      const TWordRecord& x = WordState().WordRecords[static_cast<size_t>(a)];
      const TWordRecord& y = WordState().WordRecords[static_cast<size_t>(b)];
      // Compared as unsigned, so a negative group would come after the positive ones.
      if (x.Group != y.Group) return static_cast<uint32_t>(x.Group) < static_cast<uint32_t>(y.Group);
      return x.WordNumber < y.WordNumber;
    });
  } else {
    for (const auto& e : WordState().WordBookEntries)
      if (e.Link >= 0 && (mode == 1 || e.Group == mode)) list.Items.push_back(e.Link);
  }
  // The tallies overlap: counters 5, 12 and 31 give 2 from 10 and 1 from 30.
  for (int32_t i : list.Items) {
    const TWordRecord& rec = WordState().WordRecords[static_cast<size_t>(i)];
    list.Counter1From10 += rec.Counter1 >= 10;
    list.Counter1From30 += rec.Counter1 >= 30;
    list.Counter2From10 += rec.Counter2 >= 10;
    list.Counter2From30 += rec.Counter2 >= 30;
  }
}

// With an empty drill list the question stays blank. It must not be LastWordQuestion itself, which
// is still read after the reset below.
void PickNextWordQuestion(TWordQuestion& question) {
  question = TWordQuestion{};
  const std::vector<int32_t>& items = WordState().WordDrillList.Items;
  if (items.empty()) return;
  const int32_t n = static_cast<int32_t>(items.size());
  auto counterAt = [&](int32_t pos) {
    return Counter(WordState().WordRecords[static_cast<size_t>(items[static_cast<size_t>(pos)])]);
  };

  if (WordState().WordDrillOrder == 0) {
    rtl::Randomize();
    int bound = 100;
    int32_t chosen = -1;
    // Random order favours low counters. Each accepted draw lowers bound to the start of its
    // counter's band of 20, and bound also caps the number of draws. Drawing 45 sets it to 30,
    // then 12 sets it to 10, then 5 sets it to -10 and ends the loop.
    for (int draws = 0; draws < bound; ++draws) {
      int32_t pos = rtl::Random(n);
      int c = counterAt(pos);
      if (c < bound) {
        chosen = pos;
        bound = ((c + 10) / 20) * 20 - 10;
      }
    }
    // Reached when all the counters drawn were 100 or more; any listed word will then do.
    if (chosen < 0) chosen = rtl::Random(n);
    question.RecordIndex = items[static_cast<size_t>(chosen)];
  } else {
    // The least practised words come first: the limit is 10 if some counter is below 10, else 30
    // if some is below 30, else 200. Counters 12, 35 and 50 give 30, so only the first qualifies.
    int limit = 200;
    bool below30 = false;
    for (int32_t pos = 0; pos < n; ++pos) {
      int c = counterAt(pos);
      if (c < 10) limit = 10;
      if (c < 30) below30 = true;
    }
    if (limit != 10 && below30) limit = 30;

    const bool byRecord = WordState().WordDrillOrder == 1;
    // Order 1 walks all records in word order and skips those not listed; other orders walk the
    // drill list itself. Positions therefore mean record indexes in one case and list positions in
    // the other.
    const int32_t size = byRecord ? static_cast<int32_t>(WordState().WordRecords.size()) : n;
    std::vector<bool> listed;
    if (byRecord) {
      listed.assign(WordState().WordRecords.size(), false);
      for (int32_t i : items) listed[static_cast<size_t>(i)] = true;
    }
    int32_t previous = byRecord ? WordState().LastWordQuestion.RecordIndex : WordState().WordDrillList.LastPosition;
    // The previous pick may lie beyond a list that has since become shorter; the search then
    // starts at the beginning.
    if (previous < 0 || previous >= size) previous = -1;
    auto qualifies = [&](int32_t at) {
      if (byRecord)
        return listed[static_cast<size_t>(at)] && Counter(WordState().WordRecords[static_cast<size_t>(at)]) < limit;
      return counterAt(at) < limit;
    };
    // The first pass starts after the previous pick, later ones at it; each wraps
    // round to just before the previous pick.
    int32_t found = -1;
    for (bool firstPass = true; found < 0; firstPass = false) {
      int32_t start = firstPass ? previous + 1 : std::max(previous, 0);
      for (int32_t at = start; at < size && found < 0; ++at)
        if (qualifies(at)) found = at;
      for (int32_t at = 0; at < previous && found < 0; ++at)
        if (qualifies(at)) found = at;
      if (found >= 0) break;
      // Each further pass admits slightly higher counters. With a single listed word of counter 5
      // that was just asked, the first pass finds nothing and the second, at limit 20, asks it
      // again.
      limit += 10;
      // Reached only when all listed counters are 240 or more; the last question is then repeated
      // unchanged.
      if (limit > 240) {
        question = WordState().LastWordQuestion;
        return;
      }
    }
    if (byRecord) {
      question.RecordIndex = found;
    } else {
      // The list position is kept apart from RecordIndex, because the next search in this order
      // resumes from it.
      WordState().WordDrillList.LastPosition = found;
      question.RecordIndex = items[static_cast<size_t>(found)];
    }
  }
  FillQuestionFromBook(question);
  WordState().LastWordQuestion = question;
}

// Writes one word's sound to a temporary file; tempFile stays empty on failure. The number is not
// advanced after success, so the next call deletes and reuses this file if it can, and the caller
// must be done with it by then.
rtl::TReadResult ExtractWordSound(const std::string& wordBookFile, int32_t wordNumber, std::string& tempFile) {
  tempFile.clear();
  std::string name;
  // A leftover file is deleted and its name reused. Only when it cannot be deleted, for instance
  // because it is still open, is the next number tried.
  for (;;) {
    name = ProgramState().DataRoot() + "temp/" + std::to_string(ProgramState().TempFileNumber) + ".tmp";
    if (!rtl::FileExists(name)) break;
    rtl::DeleteFile(name);
    if (!rtl::FileExists(name)) break;
    ++ProgramState().TempFileNumber;
  }
  TWordBookFile book;
  TWordBookEntry e;
  std::string sound;
  if (rtl::TReadResult opened = book.Open(wordBookFile); !opened) return opened;
  const std::string word = "word entry " + std::to_string(wordNumber);
  if (!book.Entry(wordNumber, e))
    return rtl::TReadResult::Failed(rtl::TReadFailure::BadCount, word,
                                    kWordBookHeaderSize + static_cast<int64_t>(wordNumber - 1) * TWordBookEntry::kSize);
  if (!book.Sound(e, sound))
    return rtl::TReadResult::Failed(rtl::TReadFailure::Truncated, "sound of " + word, e.SoundOffset);
  if (!rtl::WriteFileBytes(name, sound)) return rtl::TReadResult::Failed(rtl::TReadFailure::CannotOpen, "temp file");
  tempFile = name;
  return {};
}

}  // namespace vizu
