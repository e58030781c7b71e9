// Book files cut at every record boundary and one byte either side: the directory
// and each lesson are read or refused as cut short, never read outside the bytes.
// The default book the build makes and the sample fixture book are walked.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <span>

#include "BookFixtures.h"
#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "study/StudyState.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "testing/ManualServices.h"

using namespace vizu;

namespace {

// Gives 0 unless all four bytes lie inside `b`, so a bad offset reads nothing. The copy by memcpy
// also allows offsets that are not multiples of four.
int32_t I32At(const std::string& b, int64_t at) {
  int32_t v = 0;
  if (at >= 0 && at + 4 <= static_cast<int64_t>(b.size())) std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The lesson extras' chunks from `at`: each header and each record within.
void ChunkBoundaries(const std::string& b, int64_t at, int64_t end, std::set<int64_t>& out) {
  // Fixed record size by chunk tag. With size 0 no records are stepped over, and the next header
  // is looked for right after this one.
  const std::pair<uint32_t, int> fixed[] = {{MakeFourCC('S', 'E', 'E', 'X'), kSentenceExerciseSize},
                                            {MakeFourCC('S', 'E', 'E', 'N'), kSentenceExtraSize},
                                            {MakeFourCC('S', 'E', 'P', 'A'), kLessonSectionSize},
                                            {MakeFourCC('N', 'P', 'W', 'D'), 0}};
  while (at + kExtraChunkHeaderSize <= end) {
    out.insert(at);
    const auto tag = static_cast<uint32_t>(I32At(b, at));
    // The third header field depends on the tag: for TMQU it is a length in bytes, for PNMA the
    // number of link records.
    const int32_t count = I32At(b, at + 4), size = I32At(b, at + 8);
    at += kExtraChunkHeaderSize;
    out.insert(at);
    // Moves the shared `at` forward, adding each record's end. The `at <= end` test stops a count
    // too large for the region; the last position added may still lie past `end`, and WalkCuts
    // drops those beyond the file.
    auto records = [&](int32_t n, int bytes) {
      for (int32_t k = 0; k < n && at <= end; ++k) out.insert(at += bytes);
    };
    bool known = false;
    for (auto [t, bytes] : fixed)
      if (t == tag) {
        known = true;
        if (bytes > 0) records(count, bytes);
      }
    if (tag == MakeFourCC('T', 'M', 'Q', 'U')) {
      known = true;
      records(count, kTmquEntrySize);
      // The data behind the TMQU entries is one block; a negative size counts as 0 so that the
      // walk cannot go backwards.
      out.insert(at += std::max(size, 0));
    } else if (tag == MakeFourCC('P', 'N', 'M', 'A')) {
      known = true;
      // Pictures vary in length: each header has to be read to find where its payload ends and the
      // next header starts.
      for (int32_t k = 0; k < count && at <= end; ++k) {
        TPictureItem item;
        std::memcpy(item.Header.data(), b.data() + at, kPictureItemSize);
        out.insert(at += kPictureItemSize);
        out.insert(at += item.PayloadLength());
      }
      records(size, kPnmaLinkSize);
    }
    // The length of an unknown chunk cannot be told, so the walk ends here and keeps the
    // boundaries found so far.
    if (!known) return;
  }
}

// Where every record of the book starts and ends, by its directory.
std::set<int64_t> RecordBoundaries(const std::string& b) {
  // The uncut book has to open, since the offsets below come from this reader.
  TBookFileReader book;
  EXPECT_TRUE(book.OpenBytes(b));
  std::set<int64_t> out;
  for (int64_t at = 0; at <= kWaveHeaderSize; at += 4) out.insert(at);
  out.insert(book.BookDataOffset);
  out.insert(book.SpeedMarksOffset - 4);
  // `<=` adds the end of the last mark too: 3 marks give the four edges 0, 4, 8 and 12 from the
  // start of the marks.
  for (int32_t k = 0; k <= book.SpeedMarkCount; ++k) out.insert(book.SpeedMarksOffset + 4 * int64_t{k});
  const int64_t signature = book.SpeedMarksOffset + 4 * int64_t{book.SpeedMarkCount};
  out.insert(signature + kSignatureFieldSize);
  for (int64_t at = signature + kSignatureFieldSize + kBookInfoSize; at <= book.DirectoryEnd; at += kLessonEntrySize)
    out.insert(at);
  for (const TLessonEntry& e : book.Entries) {
    int64_t at = e.SentencesOffset;
    for (int k = 0; k <= e.SentenceCount; ++k) out.insert(at + int64_t{k} * kSentenceRecordSize);
    at += int64_t{e.SentenceCount} * kSentenceRecordSize;
    // Only lessons with this flag have an exercise block straight after the sentences: a header
    // with the counts, then items, groups and marks in that order.
    if (IsFlagSet(e.Flags, 1)) {
      TExerciseCounts counts;
      std::memcpy(counts.Bytes.data(), b.data() + at, kExerciseHeaderSize);
      out.insert(at += kExerciseHeaderSize);
      for (auto [n, bytes] : {std::pair{counts.ItemCount(), kExerciseItemSize}, std::pair{counts.GroupCount(), kExerciseGroupSize},
                              std::pair{counts.MarkCount(), kExerciseMarkSize}})
        for (int k = 0; k < n; ++k) out.insert(at += bytes);
    }
    const int64_t strings = e.StringsOffset;
    // The strings run to the first zero byte; the extras' chunks are walked from four bytes after
    // that byte's position up to the role names.
    const int64_t stringsEnd = static_cast<int64_t>(b.find('\0', static_cast<size_t>(strings)));
    out.insert(strings);
    out.insert(stringsEnd);
    out.insert(stringsEnd + 4);
    ChunkBoundaries(b, stringsEnd + 4, e.RoleNamesOffset, out);
    out.insert(e.RoleNamesOffset);
    out.insert(static_cast<int64_t>(b.find('\0', static_cast<size_t>(e.RoleNamesOffset))));
    for (int k = 0; k < e.PictureCount; ++k) {
      const int64_t entry = e.PictureTableOffset + int64_t{k} * kPictureTableEntrySize;
      out.insert(entry);
      out.insert(entry + kPictureTableEntrySize);
      // A picture table entry holds the picture's offset at byte 4 and its length at byte 8,
      // giving both ends of the picture data.
      out.insert(I32At(b, entry + 4));
      out.insert(int64_t{I32At(b, entry + 4)} + I32At(b, entry + 8));
    }
  }
  return out;
}

// Cuts the book at every boundary and one byte either side; returns how many cuts
// were read or refused as they should be.
int WalkCuts(const std::string& good) {
  TBookFileReader whole;
  EXPECT_TRUE(whole.OpenBytes(good));
  // A set, because neighbouring boundaries share cuts: 4 and 8 give 3, 4, 5, 7, 8, 9, and a 5 from
  // elsewhere is not walked twice. Boundary 0 gives only 0 and 1.
  std::set<int64_t> cuts;
  for (int64_t at : RecordBoundaries(good))
    for (int64_t c : {at - 1, at, at + 1})
      if (c >= 0 && c <= static_cast<int64_t>(good.size())) cuts.insert(c);
  int checked = 0;
  // One lesson state for every read, as the program reads each lesson into its one.
  auto lesson = std::make_unique<TLessonState>();
  for (int64_t cut : cuts) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    // The reader works on the first cut bytes in place.
    TBookFileReader book;
    const TBookReadResult directory = book.OpenBytes(std::span(good.data(), static_cast<size_t>(cut)));
    if (!directory) {
      EXPECT_TRUE(directory.What == TBookFileError::NotBookFile || directory.What == TBookFileError::Truncated)
          << Describe(directory);
      // Together with the check after this block: the directory must be refused when the cut is
      // before its end in the whole book, and accepted from that very byte on.
      EXPECT_LT(cut, whole.DirectoryEnd);
      ++checked;
      continue;
    }
    EXPECT_GE(cut, whole.DirectoryEnd);
    for (size_t j = 0; j < book.Entries.size(); ++j) {
      TLessonRecord rec;
      rec.AssignEntry(book.Entries[j], book.Info.VersionTime());
      const TBookReadResult loaded = ReadLessonData(book, rec, *lesson);
      // What lies wholly before the cut reads; anything else is cut short.
      const int64_t lessonEnd = j + 1 < book.Entries.size() ? book.Entries[j + 1].SentencesOffset
                                                            : static_cast<int64_t>(good.size());
      SCOPED_TRACE("lesson " + std::to_string(j + 1) + ": " + Describe(loaded));
      if (cut >= lessonEnd) {
        EXPECT_TRUE(loaded.Ok());
      } else if (!loaded) {
        EXPECT_EQ(loaded.What, TBookFileError::Truncated);
      }
    }
    // Refused and accepted directories both count, so the result is the number of cuts walked;
    // failed expectations are reported by gtest itself.
    ++checked;
  }
  return checked;
}

// The study state is shared by the whole process, so it is reset before and after each walk to
// keep other tests' lessons out of it.
class TruncationWalk : public ::testing::Test {
 protected:
  void SetUp() override { StudyState().Reset(); }
  void TearDown() override { StudyState().Reset(); }
  rtl::TManualServices services;
  fixtures::TFixtureFolder folder;
};

}  // namespace

TEST_F(TruncationWalk, DefaultBook) {
  std::string good;
  ASSERT_TRUE(rtl::ReadFileBytes(rtl::ExecutableFolder() + "lib/Default.mivo", good));
  const int cuts = WalkCuts(good);
  // Without this a walk that found no cuts would pass unnoticed.
  EXPECT_GT(cuts, 0);
  RecordProperty("cuts", cuts);
}

TEST_F(TruncationWalk, FixtureBook) {
  folder.AddBook("sample.mivo", fixtures::SampleBook());
  std::string good;
  ASSERT_TRUE(rtl::ReadFileBytes(folder.Path("sample.mivo"), good));
  const int cuts = WalkCuts(good);
  EXPECT_GT(cuts, 0);
  RecordProperty("cuts", cuts);
}
