#include "book/LessonData.h"
#include "book/LessonState.h"

#include <algorithm>
#include <climits>
#include <span>
#include <utility>

#include "book/BokInfos.h"
#include "book/ItemContent.h"
#include "book/LessonExtras.h"
#include "book/SentenceExercise.h"
#include "book/StudyRecord.h"
#include "foundation/AppGlobals.h"
#include "foundation/UiText.h"
#include "foundation/SystemMsg.h"
#include "study/StudyState.h"
#include "LessonRead.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"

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

// Over the sentences as read, which stay as they are until the next load or free:
// their copies handed out for writing do not change the figures.
uint8_t TLessonState::RoleCount() const {
  return static_cast<uint8_t>(RoleCountFigure.Get([this] {
    int16_t roles = 0;
    for (size_t k = 0; k < SentencesReadCount; ++k) roles = std::max(roles, SentencesRead[k].Tag);
    return std::min<int>(roles, 255);
  }));
}

uint8_t TLessonState::AllOnOnePage() const {
  return static_cast<uint8_t>(AllOnOnePageFigure.Get([this] {
    const TSentenceRecord* end = SentencesRead + SentencesReadCount;
    return SentencesReadCount == 0 ||
           std::all_of(SentencesRead, end, [x = SentencesRead[0].PageX](const TSentenceRecord& r) { return r.PageX == x; });
  }));
}

std::string LessonString(int32_t index) {
  const TLessonTexts& texts = LessonState().LessonStrings;
  return index >= 0 && index < texts.Count() ? std::string(texts.View(index)) : std::string();
}

const TSentenceRecord* LessonSentence(int k) {
  if (k < 1 || k > kLessonTableSlots) return nullptr;
  const TLessonState& lesson = LessonState();
  const size_t i = static_cast<size_t>(k - 1);
  // Looked up, not handed out for writing: a look past the lesson's sentences stores
  // no slot, and keeps a small lesson's slots in their block (TLessonTable::Expect).
  if (const TSentenceRecord* own = lesson.LessonSentences[i].get()) return own;
  return i < lesson.SentencesReadCount ? lesson.SentencesRead + i : nullptr;
}

TSentenceRecord* LessonSentenceToWrite(int k) {
  if (k < 1 || k > kLessonTableSlots) return nullptr;
  TLessonState& lesson = LessonState();
  const size_t i = static_cast<size_t>(k - 1);
  if (TSentenceRecord* own = std::as_const(lesson.LessonSentences)[i].get()) return own;
  if (i >= lesson.SentencesReadCount) return nullptr;
  std::unique_ptr<TSentenceRecord>& slot = lesson.LessonSentences[i];
  slot = std::make_unique<TSentenceRecord>(lesson.SentencesRead[i]);
  return slot.get();
}

namespace lesson_read {

namespace {

// The sentences read from index `from` on that nobody wrote become records of their
// own: the slots behind a lesson keep what the lesson before left there, while the
// bytes they were read from go.
void KeepReadSentencesFrom(TLessonState& lesson, size_t from) {
  for (size_t k = from; k < lesson.SentencesReadCount; ++k)
    if (!std::as_const(lesson.LessonSentences)[k])
      lesson.LessonSentences[k] = std::make_unique<TSentenceRecord>(lesson.SentencesRead[k]);
}

}  // namespace

template <typename T>
bool ReadRecords(TBookFileReader& book, int64_t& at, int count, std::vector<T>& out) {
  out.resize(static_cast<size_t>(count));
  int64_t bytes = int64_t{count} * static_cast<int64_t>(sizeof(T));
  if (count > 0 && !book.ReadAt(at, out.data(), bytes)) return false;
  at += bytes;
  return true;
}
template bool ReadRecords(TBookFileReader&, int64_t&, int, std::vector<TSentenceRecord>&);
template bool ReadRecords(TBookFileReader&, int64_t&, int, std::vector<TExerciseItem>&);
template bool ReadRecords(TBookFileReader&, int64_t&, int, std::vector<TExerciseGroup>&);
template bool ReadRecords(TBookFileReader&, int64_t&, int, std::vector<TExerciseMark>&);

namespace {

template <typename T>
void Keep(std::unique_ptr<T>& slot, const T& value) {
  if (!slot) slot = std::make_unique<T>();
  *slot = value;
}

// The slots' span is taken once: a slot handed out for writing one at a time is
// looked up anew each time.
template <typename T>
void KeepAll(TLessonTable<std::unique_ptr<T>, kLessonTableSlots>& table, const std::vector<T>& records) {
  if (records.empty()) return;
  const std::span<std::unique_ptr<T>> slots = table.First(records.size());
  for (size_t k = 0; k < records.size(); ++k) Keep(slots[k], records[k]);
}

}  // namespace

void InstallExerciseTables(const TStagedLesson& s, const TLessonRecord& rec, TLessonState& lesson, bool copies) {
  const size_t items = s.Items.size();
  lesson.ExerciseItems.Expect(items);
  lesson.ExerciseItemInGroup.Expect(items);
  lesson.ExerciseGroups.Expect(s.Groups.size());
  lesson.ExerciseMarks.Expect(s.Marks.size());
  if (copies) {
    lesson.ExerciseItemCopies.Expect(items);
    lesson.ExerciseGroupCopies.Expect(s.Groups.size());
    lesson.ExerciseMarkCopies.Expect(s.Marks.size());
  }
  KeepAll(lesson.ExerciseItems, s.Items);
  KeepAll(lesson.ExerciseGroups, s.Groups);
  KeepAll(lesson.ExerciseMarks, s.Marks);
  if (copies) {
    KeepAll(lesson.ExerciseItemCopies, s.Items);
    KeepAll(lesson.ExerciseGroupCopies, s.Groups);
    KeepAll(lesson.ExerciseMarkCopies, s.Marks);
  }
  if (items > 0) lesson.LastExerciseItem = s.Items.back();
  if (IsFlagSet(rec.Flags, 1)) {
    lesson.PageRangeTop = 0;
    lesson.PageRangeBottom = 0xFFFFFF;
  }
  const std::span<uint8_t> inGroup = lesson.ExerciseItemInGroup.First(items);
  std::fill(inGroup.begin(), inGroup.end(), uint8_t{0});
  for (const TExerciseGroup& g : s.Groups)
    for (int j = 1; j <= g.MemberCount(); ++j) {
      const int m = g.Member(j);
      if (m > 0 && m <= static_cast<int>(items)) inGroup[static_cast<size_t>(m - 1)] = 1;
    }
}

void InstallPictures(TStagedLesson& s, TLessonState& lesson, bool copies) {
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
}

}  // namespace lesson_read

using namespace lesson_read;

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
  // The records as read stay where the read put them until the copies are looked at
  // (a vector moved keeps its buffer, where s.Sentences still points).
  std::shared_ptr<const void> records = s.SentenceBytes;
  if (!records && !s.OwnSentences.empty())
    records = std::make_shared<const std::vector<TSentenceRecord>>(std::move(s.OwnSentences));
  lesson.LessonSentenceCopies.CopyInLater(records, s.Sentences.data(), s.Sentences.size());
  KeepReadSentencesFrom(lesson, s.Sentences.size());
  // The sentences read where they lie, as the copies do; only those written before
  // have records of their own, which take the new lesson's sentences.
  lesson.SentencesReadKept = std::move(records);
  lesson.SentencesRead = s.Sentences.data();
  lesson.SentencesReadCount = s.Sentences.size();
  lesson.LessonSentences.Expect(static_cast<size_t>(std::max(n, 1)));
  const auto& own = std::as_const(lesson.LessonSentences);
  for (size_t k = 0; k < std::min(own.WrittenEnd(), s.Sentences.size()); ++k)
    if (TSentenceRecord* written = own[k].get()) *written = s.Sentences[k];
  lesson.RoleCountFigure.Drop();
  // A page flag alone answers without a look at the sentences.
  if (rec.PageFlag > 0) lesson.AllOnOnePageFigure.Set(0);
  else lesson.AllOnOnePageFigure.Drop();
  InstallBesideSentences(s, rec, lesson, exerciseOverride);
  return {};
}

std::string LessonRefusedText(const TBookReadResult& result, const std::string& bookFile) {
  if (result || result.What == TBookFileError::Missing) return std::string();
  if (result.What == TBookFileError::ContentPackage) return BookFileErrorText(result.What) + "\r\n" + bookFile;
  // The learner can only mend what the notice names: the file, and what is wrong in it
  // (a file that could not be opened at all says so in the first line).
  std::string text = rtl::Gbk("无法打开数据文件") + "\r\n" + bookFile;
  if (result.What != TBookFileError::CannotOpen) text += "\r\n" + BookFileErrorText(result.What);
  return text;
}

bool ReportLessonLoad(const TBookReadResult& result, int32_t lessonIndex) {
  if (result) {
    // Staff following a load see its stages in the log: a box for each would stop the
    // program four times over and leave the page half drawn behind them.
    if (StudyState().DebugMode)
      for (const char* stage : {"sentences ok", "Exercise ok", "strings ok", "En ok"}) rtl::Log(stage);
    return true;
  }
  std::string bookFile;
  GetLessonBookFile(lessonIndex, bookFile);
  rtl::LogError("Lesson not loaded: " + bookFile + ": " + Describe(result));
  if (std::string text = LessonRefusedText(result, bookFile); !text.empty()) ChiShowMessage(text);
  return false;
}

void FreeLessonData(int32_t lessonIndex) {
  TLessonRecord& rec = LessonState().BokInfos->GetLesson(lessonIndex);
  for (auto& c : rec.LayerItemCount) c = 0;
  const size_t n = static_cast<size_t>(std::clamp<int>(rec.SentenceCount, 1, kLessonTableSlots));
  TLessonState& lesson = LessonState();
  // The figures of the lesson freed stay as they were: the sentences they come from go.
  lesson.RoleCount();
  lesson.AllOnOnePage();
  for (size_t k = 0; k < n; ++k) lesson.LessonSentences[k].reset();
  KeepReadSentencesFrom(lesson, n);
  lesson.SentencesReadKept.reset();
  lesson.SentencesRead = nullptr;
  lesson.SentencesReadCount = 0;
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
