#include "book/LessonExtras.h"

#include <algorithm>
#include <memory>

#include "book/BokInfos.h"
#include "book/LessonState.h"
#include "mainwindow/StudyState.h"

namespace vizu {

bool IsFlagSet(int32_t value, int32_t mask) {
  // -INT32_MIN does not exist; its magnitude has only bit 31.
  if (value >= 0) return false;
  uint32_t magnitude = 0u - static_cast<uint32_t>(value);
  return (magnitude & static_cast<uint32_t>(mask)) != 0;
}

namespace {

// The tables of one lesson's extras: the open lesson's or a staged one's.
struct TExtrasTables {
  TSentenceExercisesTable& SentenceExercises;
  TSentenceExtrasTable& SentenceExtras;
  TLessonSectionsTable& LessonSections;
  TExtraChunkHeader& LessonSectionsAll;
  TExtraChunkHeader& PageWidth;
  TTmquTable& TmquTable;
  rtl::TStringList& TmquTexts;
  TPictureItemsTable& PictureItems;
};

TExtrasTables OpenLessonTables() {
  return {LessonState().SentenceExercises, LessonState().SentenceExtras, LessonState().LessonSections,
          LessonState().LessonSectionsAll, LessonState().PageWidth,      LessonState().TmquTable,
          LessonState().TmquTexts,         LessonState().PictureItems};
}

TExtrasTables TablesOf(TLessonExtras& e) {
  return {e.SentenceExercises, e.SentenceExtras, e.LessonSections, e.LessonSectionsAll, e.PageWidth, e.TmquTable,
          e.TmquTexts, e.PictureItems};
}

void ResetTables(const TExtrasTables& t) {
  int32_t n = 0;
  if (LessonState().BokInfos && StudyState().CurLessonIndex >= 0)
    n = LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).SentenceCount;
  t.SentenceExercises.Header = {MakeFourCC('S', 'E', 'E', 'X'), n, n * kSentenceExerciseSize};
  t.SentenceExercises.Records.fill(LessonState().DefaultSentenceExercise);
  t.SentenceExtras.Records.fill(TSentenceExtra{});
  t.SentenceExtras.Header = {MakeFourCC('S', 'E', 'E', 'N'), n, n * kSentenceExtraSize};
  t.LessonSections.Header.Count = 0;
  t.LessonSectionsAll.Count = 0;
  std::fill(t.LessonSections.Records.begin() + 1, t.LessonSections.Records.end(), TLessonSection{});
  t.PageWidth = {MakeFourCC('N', 'P', 'W', 'D'), 0, 550};
  t.TmquTable.Header = {MakeFourCC('T', 'M', 'Q', 'U'), 0, 0};
  t.TmquTable.Entries.clear();
  t.TmquTexts.Clear();
  t.PictureItems.Header.Count = 0;
  t.PictureItems.Items.clear();
  t.PictureItems.Links.clear();
}

}  // namespace

void ResetLessonExtras() { ResetTables(OpenLessonTables()); }
void ResetLessonExtras(TLessonExtras& extras) { ResetTables(TablesOf(extras)); }

void InstallLessonExtras(TLessonExtras&& e) {
  LessonState().SentenceExercises = e.SentenceExercises;
  LessonState().SentenceExtras = e.SentenceExtras;
  LessonState().LessonSections = e.LessonSections;
  LessonState().LessonSectionsAll = e.LessonSectionsAll;
  LessonState().PageWidth = e.PageWidth;
  LessonState().TmquTable = std::move(e.TmquTable);
  LessonState().TmquTexts = std::move(e.TmquTexts);
  LessonState().PictureItems = std::move(e.PictureItems);
}

namespace {

struct TChunkReader {
  rtl::TStream& s;
  TBookReadResult result;
  std::string chunk;     // the tag of the chunk being read
  int64_t chunkAt = -1;  // where its header lies in the stream

  int64_t Left() const { return s.Size() - s.Position(); }
  // Reads count records of recordSize bytes into dst; refuses counts that do not
  // fit the table or the stream.
  bool Records(void* dst, int32_t count, int recordSize, int32_t slots) {
    if (count < 0 || count > slots) return Fail(TBookFileError::BadCount);
    int64_t bytes = int64_t{count} * recordSize;
    if (bytes > Left()) return Fail(TBookFileError::Truncated);
    return s.Read(dst, bytes) == bytes || Fail(TBookFileError::Truncated);
  }
  bool Bytes(std::string& out, int64_t n) {
    if (n < 0) return Fail(TBookFileError::BadCount);
    if (n > Left()) return Fail(TBookFileError::Truncated);
    out.assign(static_cast<size_t>(n), '\0');
    return s.Read(out.data(), n) == n || Fail(TBookFileError::Truncated);
  }
  bool Fail(TBookFileError e) {
    result = TBookReadResult::Failed(e, chunk + " chunk", chunkAt);
    return false;
  }
};

bool ReadChunks(TChunkReader& in, const TExtrasTables& t) {
  const uint32_t seex = MakeFourCC('S', 'E', 'E', 'X'), seen = MakeFourCC('S', 'E', 'E', 'N'),
                 sepa = MakeFourCC('S', 'E', 'P', 'A'), npwd = MakeFourCC('N', 'P', 'W', 'D'),
                 tmqu = MakeFourCC('T', 'M', 'Q', 'U'), pnma = MakeFourCC('P', 'N', 'M', 'A');
  for (;;) {
    TExtraChunkHeader h;
    if (in.Left() < kExtraChunkHeaderSize) return true;
    in.chunkAt = in.s.Position();
    if (in.s.Read(&h, kExtraChunkHeaderSize) != kExtraChunkHeaderSize) return true;
    in.chunk.assign(reinterpret_cast<const char*>(&h.Tag), 4);
    if (h.Tag == seex) {
      t.SentenceExercises.Header = h;
      if (h.Count >= 1 && !in.Records(t.SentenceExercises.Records.data(), h.Count, kSentenceExerciseSize, kLessonTableSlots)) return false;
    } else if (h.Tag == seen) {
      t.SentenceExtras.Header = h;
      if (h.Count >= 1) {
        if (!in.Records(t.SentenceExtras.Records.data(), h.Count, kSentenceExtraSize, kLessonTableSlots)) return false;
        for (int32_t k = 1; k <= h.Count; ++k)
          t.SentenceExtras.Records[static_cast<size_t>(k - 1)].SetSentenceNumber(static_cast<int16_t>(k));
      }
    } else if (h.Tag == sepa) {
      t.LessonSections.Header = h;
      t.LessonSectionsAll = h;
      if (h.Count >= 1 && !in.Records(&t.LessonSections.Records[1], h.Count, kLessonSectionSize, kLessonTableSlots))
        return false;
    } else if (h.Tag == npwd) {
      t.PageWidth = h;
    } else if (h.Tag == tmqu) {
      t.TmquTable.Header = h;
      if (h.Count >= 1) {
        if (int64_t{h.Count} * kTmquEntrySize > in.Left()) return in.Fail(TBookFileError::Truncated);
        t.TmquTable.Entries.resize(static_cast<size_t>(h.Count));
        if (!in.Records(t.TmquTable.Entries.data(), h.Count, kTmquEntrySize, h.Count)) return false;
      }
      if (h.Size >= 1) {
        std::string text;
        if (!in.Bytes(text, h.Size)) return false;
        t.TmquTexts.SetText(text);
      }
    } else if (h.Tag == pnma) {
      t.PictureItems.Header = h;
      if (h.Count < 0 || h.Size < 0) return in.Fail(TBookFileError::BadCount);
      // Every item takes at least its header, every link its 15 bytes.
      if (int64_t{h.Count} * kPictureItemSize + int64_t{h.Size} * kPnmaLinkSize > in.Left())
        return in.Fail(TBookFileError::Truncated);
      t.PictureItems.Items.assign(static_cast<size_t>(h.Count) + 1, TPictureItem{});
      for (int32_t k = 1; k <= h.Count; ++k) {
        TPictureItem& item = t.PictureItems.Items[static_cast<size_t>(k)];
        if (!in.Records(item.Header.data(), 1, kPictureItemSize, 1)) return false;
        int32_t n = item.PayloadLength();
        if (n != 0 && !in.Bytes(item.Payload, n)) return false;
      }
      t.PictureItems.Links.assign(static_cast<size_t>(h.Size) + 1, TPnmaLink{});
      if (h.Size >= 1 && !in.Records(&t.PictureItems.Links[1], h.Size, kPnmaLinkSize, h.Size)) return false;
    } else {
      return true;
    }
  }
}

}  // namespace

TBookReadResult ReadLessonExtras(rtl::TStream& stream) {
  auto staged = std::make_unique<TLessonExtras>();
  TBookReadResult result = ReadLessonExtras(stream, *staged);
  if (result) {
    InstallLessonExtras(std::move(*staged));
  } else {
    ResetLessonExtras();
  }
  return result;
}

TBookReadResult ReadLessonExtras(rtl::TStream& stream, TLessonExtras& into) {
  ResetLessonExtras(into);
  TChunkReader in{stream, {}, {}};
  ReadChunks(in, TablesOf(into));
  return in.result;
}

void ReadExerciseOverride(rtl::TStream& file, TSentenceExercisesTable& into) {
  TExtraChunkHeader h;
  bool ok = file.Read(&h, kExtraChunkHeaderSize) == kExtraChunkHeaderSize && h.Tag == MakeFourCC('S', 'E', 'E', 'X') &&
            h.Count > 0 && h.Count <= kLessonTableSlots;
  if (ok) {
    std::array<TSentenceExercise, kLessonTableSlots> records;
    int64_t bytes = int64_t{h.Count} * kSentenceExerciseSize;
    ok = file.Read(records.data(), bytes) == bytes;
    if (ok) {
      into.Header = h;
      std::copy_n(records.begin(), h.Count, into.Records.begin());
    }
  }
  if (!ok) into.Header = {MakeFourCC('S', 'E', 'E', 'X'), 0, 0};
}

int32_t CurScoreIndex() {
  const int32_t entry = StudyState().CurStudyEntry;
  if (entry < 1 || entry > kLessonTableSlots) return entry;
  const int32_t number = LessonState().SentenceExtras.Records[static_cast<size_t>(entry - 1)].SentenceNumber();
  return number != 0 && number != entry ? number : entry;
}

}  // namespace vizu
