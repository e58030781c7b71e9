#include "book/LessonExtras.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include "book/BokInfos.h"
#include "book/LessonState.h"
#include "foundation/AppGlobals.h"
#include "study/StudyState.h"

namespace vizu {

namespace {

// This file is built for size (book/CMakeLists.txt). The reader's small steps run for
// every chunk and every picture item: made inline, they run fewer instructions on
// every load in less code than the calls took.
struct TChunkReader {
  rtl::TStream& s;
  const TBookFileReader* window = nullptr;  // reads the stream's file: its bytes can be kept
  TBookReadResult result;
  std::string chunk;     // the tag of the chunk being read
  int64_t chunkAt = -1;  // where its header lies in the stream

  [[gnu::always_inline]] int64_t Left() const { return s.Size() - s.Position(); }
  // Reads count records of recordSize bytes into dst; refuses counts that do not
  // fit the table or the stream.
  [[gnu::always_inline]] bool Records(void* dst, int32_t count, int recordSize, int32_t slots) {
    if (count < 0 || count > slots) return Fail(TBookFileError::BadCount);
    int64_t bytes = int64_t{count} * recordSize;
    if (bytes > Left()) return Fail(TBookFileError::Truncated);
    return s.Read(dst, bytes) == bytes || Fail(TBookFileError::Truncated);
  }
  // The same into the first count slots of a staged table, which holds at least the
  // slots an earlier chunk of its kind filled. The first chunk of its kind is staged
  // where it lies when the window holds it.
  template <typename T>
  bool Records(TStagedRecords<T>& table, int32_t count, int recordSize) {
    if (count < 0 || count > kLessonTableSlots) return Fail(TBookFileError::BadCount);
    const int64_t bytes = int64_t{count} * recordSize;
    if (bytes > Left()) return Fail(TBookFileError::Truncated);
    const size_t n = static_cast<size_t>(count);
    if (table.empty() && window)
      if (std::shared_ptr<const char[]> kept = window->Kept(s.Position(), bytes)) {
        table.Kept = std::move(kept);
        table.Records = {reinterpret_cast<const T*>(table.Kept.get()), n};
        s.SetPosition(s.Position() + bytes);
        return true;
      }
    if (table.Records.data() != table.Own.data()) table.Own.assign(table.Records.begin(), table.Records.end());
    if (table.Own.size() < n) table.Own.resize(n);
    table.Records = table.Own;
    table.Kept.reset();
    return Records(table.Own.data(), count, recordSize, count);
  }
  [[gnu::always_inline]] bool Bytes(std::string& out, int64_t n) {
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

bool ReadChunks(TChunkReader& in, TLessonExtras& t) {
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
      t.SentenceExercisesHeader = h;
      if (h.Count >= 1 && !in.Records(t.SentenceExercises, h.Count, kSentenceExerciseSize)) return false;
    } else if (h.Tag == seen) {
      t.SentenceExtrasHeader = h;
      if (h.Count >= 1 && !in.Records(t.SentenceExtras, h.Count, kSentenceExtraSize)) return false;
    } else if (h.Tag == sepa) {
      t.LessonSectionsHeader = h;
      t.LessonSectionsAll = h;
      if (h.Count >= 1 && !in.Records(t.LessonSections, h.Count, kLessonSectionSize)) return false;
    } else if (h.Tag == npwd) {
      t.PageWidth = h;
    } else if (h.Tag == tmqu) {
      t.TmquTable.Header = h;
      // The pane's timed-query table has 5000 rows: a lesson with more is refused.
      if (ProgramState().Rules == TContentRules::BookPane && h.Count > kPaneTmquSlots)
        return in.Fail(TBookFileError::BadCount);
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
  TLessonExtras staged;
  TBookReadResult result = ReadLessonExtras(stream, staged);
  if (result) {
    InstallLessonExtras(std::move(staged));
  } else {
    ResetLessonExtras();
  }
  return result;
}

TBookReadResult ReadLessonExtras(rtl::TStream& stream, TLessonExtras& into) {
  return ReadLessonExtras(stream, into, LessonState());
}

TBookReadResult ReadLessonExtras(rtl::TStream& stream, TLessonExtras& into, const TLessonState& lesson,
                                 const TBookFileReader* window) {
  ResetLessonExtras(into, lesson);
  TChunkReader in{stream, window, {}, {}};
  ReadChunks(in, into);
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
      into.Records.CopyIn(0, records.begin(), records.begin() + h.Count);
    }
  }
  if (!ok) into.Header = {MakeFourCC('S', 'E', 'E', 'X'), 0, 0};
}

}  // namespace vizu
