#include "book/LessonExtras.h"

#include <algorithm>

#include "book/BokInfos.h"
#include "mainwindow/StudyState.h"

namespace vizu {

TSentenceExercisesTable SentenceExercises;
TSentenceExtrasTable SentenceExtras;
TLessonSectionsTable LessonSections;
TExtraChunkHeader LessonSectionsAll;
TExtraChunkHeader PageWidth{MakeFourCC('N', 'P', 'W', 'D'), 0, 550};
TTmquTable TmquTable;
rtl::TStringList TmquTexts;
TPictureItemsTable PictureItems;

bool IsFlagSet(int32_t value, int32_t mask) {
  // -INT32_MIN does not exist; its magnitude has only bit 31.
  if (value >= 0) return false;
  uint32_t magnitude = 0u - static_cast<uint32_t>(value);
  return (magnitude & static_cast<uint32_t>(mask)) != 0;
}

void ResetLessonExtras() {
  int32_t n = 0;
  if (BokInfos && CurLessonIndex >= 0) n = BokInfos->GetLesson(CurLessonIndex).SentenceCount;
  SentenceExercises.Header = {MakeFourCC('S', 'E', 'E', 'X'), n, n * kSentenceExerciseSize};
  SentenceExercises.Records.fill(DefaultSentenceExercise);
  SentenceExtras.Records.fill(TSentenceExtra{});
  SentenceExtras.Header = {MakeFourCC('S', 'E', 'E', 'N'), n, n * kSentenceExtraSize};
  LessonSections.Header.Count = 0;
  LessonSectionsAll.Count = 0;
  std::fill(LessonSections.Records.begin() + 1, LessonSections.Records.end(), TLessonSection{});
  PageWidth = {MakeFourCC('N', 'P', 'W', 'D'), 0, 550};
  TmquTable.Header = {MakeFourCC('T', 'M', 'Q', 'U'), 0, 0};
  TmquTable.Entries.clear();
  TmquTexts.Clear();
  PictureItems.Header.Count = 0;
  PictureItems.Items.clear();
  PictureItems.Links.clear();
}

namespace {

struct TChunkReader {
  rtl::TStream& s;
  TBookFileError error = TBookFileError::None;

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
    error = e;
    return false;
  }
};

bool ReadChunks(TChunkReader& in) {
  const uint32_t seex = MakeFourCC('S', 'E', 'E', 'X'), seen = MakeFourCC('S', 'E', 'E', 'N'),
                 sepa = MakeFourCC('S', 'E', 'P', 'A'), npwd = MakeFourCC('N', 'P', 'W', 'D'),
                 tmqu = MakeFourCC('T', 'M', 'Q', 'U'), pnma = MakeFourCC('P', 'N', 'M', 'A');
  for (;;) {
    TExtraChunkHeader h;
    if (in.Left() < kExtraChunkHeaderSize) return true;
    if (in.s.Read(&h, kExtraChunkHeaderSize) != kExtraChunkHeaderSize) return true;
    if (h.Tag == seex) {
      SentenceExercises.Header = h;
      if (h.Count >= 1 && !in.Records(SentenceExercises.Records.data(), h.Count, kSentenceExerciseSize, kLessonTableSlots)) return false;
    } else if (h.Tag == seen) {
      SentenceExtras.Header = h;
      if (h.Count >= 1) {
        if (!in.Records(SentenceExtras.Records.data(), h.Count, kSentenceExtraSize, kLessonTableSlots)) return false;
        for (int32_t k = 1; k <= h.Count; ++k)
          SentenceExtras.Records[static_cast<size_t>(k - 1)].SetSentenceNumber(static_cast<int16_t>(k));
      }
    } else if (h.Tag == sepa) {
      LessonSections.Header = h;
      LessonSectionsAll = h;
      if (h.Count >= 1 && !in.Records(&LessonSections.Records[1], h.Count, kLessonSectionSize, kLessonTableSlots))
        return false;
    } else if (h.Tag == npwd) {
      PageWidth = h;
    } else if (h.Tag == tmqu) {
      TmquTable.Header = h;
      if (h.Count >= 1) {
        if (int64_t{h.Count} * kTmquEntrySize > in.Left()) return in.Fail(TBookFileError::Truncated);
        TmquTable.Entries.resize(static_cast<size_t>(h.Count));
        if (!in.Records(TmquTable.Entries.data(), h.Count, kTmquEntrySize, h.Count)) return false;
      }
      if (h.Size >= 1) {
        std::string text;
        if (!in.Bytes(text, h.Size)) return false;
        TmquTexts.SetText(text);
      }
    } else if (h.Tag == pnma) {
      PictureItems.Header = h;
      if (h.Count < 0 || h.Size < 0) return in.Fail(TBookFileError::BadCount);
      // Every item takes at least its header, every link its 15 bytes.
      if (int64_t{h.Count} * kPictureItemSize + int64_t{h.Size} * kPnmaLinkSize > in.Left())
        return in.Fail(TBookFileError::Truncated);
      PictureItems.Items.assign(static_cast<size_t>(h.Count) + 1, TPictureItem{});
      for (int32_t k = 1; k <= h.Count; ++k) {
        TPictureItem& item = PictureItems.Items[static_cast<size_t>(k)];
        if (!in.Records(item.Header.data(), 1, kPictureItemSize, 1)) return false;
        int32_t n = item.PayloadLength();
        if (n != 0 && !in.Bytes(item.Payload, n)) return false;
      }
      PictureItems.Links.assign(static_cast<size_t>(h.Size) + 1, TPnmaLink{});
      if (h.Size >= 1 && !in.Records(&PictureItems.Links[1], h.Size, kPnmaLinkSize, h.Size)) return false;
    } else {
      return true;
    }
  }
}

}  // namespace

bool ReadLessonExtras(rtl::TStream& stream, TBookFileError* error) {
  ResetLessonExtras();
  TChunkReader in{stream};
  bool ok = ReadChunks(in);
  if (!ok) ResetLessonExtras();
  if (error) *error = in.error;
  return ok;
}

int32_t CurScoreIndex() {
  const int32_t entry = CurStudyEntry;
  if (entry < 1 || entry > kLessonTableSlots) return entry;
  const int32_t number = SentenceExtras.Records[static_cast<size_t>(entry - 1)].SentenceNumber();
  return number != 0 && number != entry ? number : entry;
}

}  // namespace vizu
