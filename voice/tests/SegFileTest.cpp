/*
 * Checks the segment index of a recording and the recorder's use of it, mostly by writing file
 * bytes by hand and reading them back from disk. An index is a four-byte count followed by
 * eight-byte pairs, the start and end of a segment as byte positions in the recording file. The
 * recording has a 44-byte header with the data length at byte 36 and "DATA" at byte 40, so the
 * first take starts at 44. The file may hold fewer pairs than its count says, and several tests
 * rest on that.
 */
#include <gtest/gtest.h>

#include <limits>

#include "VoiceTestSupport.h"
#include "rtl/ByteRecord.h"
#include "rtl/Streams.h"
#include "transport/AudioSettings.h"
#include "voice/AdvancedwavRec.h"
#include "voice/SegFile.h"

using namespace vizu;
using vizu::testing::VoiceTest;

namespace {

// Builds an index file: the count first, then start and end pairs. Int32s({3, 44, 100}) claims
// three segments but stores only the first.
std::string Int32s(std::initializer_list<int32_t> values) {
  rtl::TByteWriter b;
  for (int32_t v : values) b.I32(v);
  return b.Data();
}

// Writes a recording holding data and its index, then compacts them.
bool Compacted(const std::string& dir, const std::string& data, const std::string& index) {
  // 36 zero bytes, four of length and "DATA" make up the 44-byte header. The format fields stay
  // zero.
  rtl::WriteFileBytes(dir + "rec.wav", std::string(36, '\0') + Int32s({static_cast<int32_t>(data.size())}) + "DATA" + data);
  rtl::WriteFileBytes(dir + "rec.wavs", index);
  TAdvancedwavRec rec;
  rec.Filename = dir + "rec.wav";
  rec.SegName = dir + "rec.wavs";
  rec.Open();
  // The recorder is destroyed on return, so callers read the files after it has let go of them.
  return rec.Compact();
}

}  // namespace

using SegFile = VoiceTest;

TEST_F(SegFile, ANewIndexHoldsTheReservedSegmentsAndItsWindowFollowsTheSegmentAskedFor) {
  const std::string path = dir + "rec.wavs";
  {
    TSegFile seg(path);
    ASSERT_TRUE(seg.Active);
    EXPECT_EQ(seg.Count, 10);
    // Start values that no empty segment has, so the zeros below must come from GetSegment.
    int32_t s = -1, e = -1;
    EXPECT_TRUE(seg.GetSegment(10, s, e));
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 0);
    // Segments are numbered from 1 to Count; 0 and Count + 1 are refused.
    EXPECT_FALSE(seg.GetSegment(0, s, e));
    EXPECT_FALSE(seg.GetSegment(11, s, e));

    seg.SetSegment(3, 44, 8236);
    while (seg.Count < 400) seg.AddSegment();
    // Only a window of the pairs is in memory. Segment 301 moved its base to 151, and the segments
    // up to 400 did not move it again.
    EXPECT_EQ(seg.WindowBase, 301 - 150);  // moved when segment 301 came
    seg.SetSegment(400, 1000, 2000);
    EXPECT_TRUE(seg.GetSegment(3, s, e));  // the window moves back, written and read again
    EXPECT_EQ(s, 44);
    EXPECT_EQ(e, 8236);
  }
  // The inner scope has ended, so what the index still held in memory has been written.
  std::string bytes;
  ASSERT_TRUE(rtl::ReadFileBytes(path, bytes));
  EXPECT_EQ(rtl::GetI32(bytes.data()), 400);
  // Segment n starts at byte 4 + 8 * (n - 1): 20 for segment 3. The end of segment 400 is at 4 + 8
  // * 399 + 4 = 3200.
  EXPECT_EQ(rtl::GetI32(bytes.data() + 4 + 8 * 2), 44);
  EXPECT_EQ(rtl::GetI32(bytes.data() + 4 + 8 * 399 + 4), 2000);
}

TEST_F(SegFile, ReadingSegmentsBeyondWhatTheFileHoldsLeavesTheFileAsItIs) {
  const std::string path = dir + "rec.wavs";
  const std::string index = Int32s({100000, 44, 100});
  rtl::WriteFileBytes(path, index);
  {
    TSegFile seg(path);
    int32_t s, e;
    // Within the count of 100000 but far past the end of the file, which stores one pair. The call
    // succeeds and moves the window there.
    ASSERT_TRUE(seg.GetSegment(50000, s, e));
    // The window moves back. Had the unchanged one been written on the way, the file would have
    // grown.
    ASSERT_TRUE(seg.GetSegment(1, s, e));
    EXPECT_EQ(std::make_pair(s, e), std::make_pair(44, 100));
  }
  std::string after;
  ASSERT_TRUE(rtl::ReadFileBytes(path, after));
  ASSERT_EQ(after.size(), index.size());
  EXPECT_EQ(after, index);
}

TEST_F(SegFile, ClearingKeepsTheFileLengthButSegmentsHandedOutAfterwardsStartEmpty) {
  const std::string path = dir + "rec.wavs";
  // Twelve segments with the pairs 1,2 to 23,24, so segment 11 holds 21,22.
  rtl::WriteFileBytes(path, Int32s({12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}));
  TSegFile seg(path);
  EXPECT_EQ(seg.Count, 12);
  seg.Clear();
  EXPECT_EQ(seg.Count, 10);
  // The count fell back to the ten reserved segments, so 11 is handed out again and its old pair
  // must be emptied.
  EXPECT_EQ(seg.AddSegment(), 11);
  // The first index is still open, so its changes have to be written before a second one reads the
  // file.
  seg.Flush();
  TSegFile again(path);
  int32_t s = -1, e = -1;
  ASSERT_TRUE(again.GetSegment(11, s, e));
  EXPECT_EQ(s, 0);  // not the 21, 22 an old index left there
  EXPECT_EQ(e, 0);
}

TEST_F(SegFile, ANewRecordingFileStartsWithTheReservedSegmentsAndAnExistingOneIsReadAsItIs) {
  TAdvancedwavRec rec;
  rec.Filename = dir + "rec.wav";
  rec.SegName = dir + "rec.wavs";
  rec.Open();
  ASSERT_TRUE(rec.IsOpen());
  EXPECT_EQ(rec.SegFile()->Count, 10);
  EXPECT_TRUE(rec.IsSegment(9));
  EXPECT_FALSE(rec.IsSegment(10));  // the last one counts as not valid
  // A new segment comes after the ten reserved ones and becomes the current one at once.
  EXPECT_EQ(rec.AddSegment(), 11);
  EXPECT_EQ(rec.CurSegNo(), 11);
  rec.Close();

  std::string header;
  ASSERT_TRUE(rtl::ReadFileBytes(dir + "rec.wav", header));
  ASSERT_EQ(header.size(), 44u);
  EXPECT_EQ(header.substr(0, 20), std::string(20, '\0'));
  // Bytes 20 to 35 hold the first 16 bytes of the capture format; the 20 before them stay zero.
  EXPECT_EQ(header.substr(20, 16), AudioSettings().CaptureFormat().Pack().substr(0, 16));
  EXPECT_EQ(rtl::GetI32(header.data() + 36), 0);
  EXPECT_EQ(header.substr(40, 4), "DATA");

  // The index is replaced while the recorder is closed. On reopening it takes the count of 3,
  // without topping it up to the reserved ten, and stands on the one stored pair.
  rtl::WriteFileBytes(dir + "rec.wavs", Int32s({3, 44, 100}));
  rec.Open();
  EXPECT_EQ(rec.SegFile()->Count, 3);
  EXPECT_EQ(rec.SegStart(), 44);
  EXPECT_EQ(rec.SegEnd(), 100);
}

TEST_F(SegFile, ANewIndexStaysItsFourByteCountThroughOpenAndClose) {
  TAdvancedwavRec rec;
  rec.Filename = dir + "rec.wav";
  rec.SegName = dir + "rec.wavs";
  rec.Open();
  ASSERT_TRUE(rec.IsOpen());
  std::string index;
  ASSERT_TRUE(rtl::ReadFileBytes(dir + "rec.wavs", index));
  // The count of 10 is on disk as soon as the recorder opens, but the ten empty pairs are not
  // written.
  EXPECT_EQ(index.size(), 4u);
  EXPECT_EQ(index.substr(0, 4), Int32s({10}));
  rec.Close();
  ASSERT_TRUE(rtl::ReadFileBytes(dir + "rec.wavs", index));
  EXPECT_EQ(index.size(), 4u);
  EXPECT_EQ(index.substr(0, 4), Int32s({10}));
}

TEST_F(SegFile, CompactionKeepsOnlyTheTakesTheIndexStillLists) {
  // Takes in segments 2 (100 bytes 'b') and 5 (60 bytes 'e'), other data between them.
  std::string data = std::string(30, 'x') + std::string(100, 'b') + std::string(50, 'y') + std::string(60, 'e') + std::string(20, 'z');
  std::string file = std::string(36, '\0') + Int32s({static_cast<int32_t>(data.size())}) + "DATA" + data;
  rtl::WriteFileBytes(dir + "rec.wav", file);
  // Positions include the header: segment 2 is 44 + 30 = 74 to 174, and after 50 other bytes
  // segment 5 is 224 to 284.
  rtl::WriteFileBytes(dir + "rec.wavs", Int32s({6, 0, 0, 74, 174, 0, 0, 0, 0, 224, 284, 0, 0}));
  TAdvancedwavRec rec;
  rec.Filename = dir + "rec.wav";
  rec.SegName = dir + "rec.wavs";
  rec.Open();
  ASSERT_TRUE(rec.Compact());
  EXPECT_TRUE(rec.IsOpen());
  rec.Close();

  std::string out;
  ASSERT_TRUE(rtl::ReadFileBytes(dir + "rec.wav", out));
  EXPECT_EQ(out.substr(44), std::string(100, 'b') + std::string(60, 'e'));
  EXPECT_EQ(rtl::GetI32(out.data() + 36), 160);
  EXPECT_EQ(out.substr(40, 4), "DATA");
  TSegFile seg(dir + "rec.wavs");
  int32_t s, e;
  // The takes now lie back to back from byte 44, at 44 to 144 and 144 to 204. Segments keep their
  // numbers, and empty ones stay 0,0.
  const std::pair<int32_t, int32_t> expected[] = {{0, 0}, {44, 144}, {0, 0}, {0, 0}, {144, 204}, {0, 0}};
  for (int n = 1; n <= 6; ++n) {
    ASSERT_TRUE(seg.GetSegment(n, s, e));
    EXPECT_EQ(std::make_pair(s, e), expected[n - 1]) << "segment " << n;
  }
  // The temporary file of the compaction must not stay behind.
  EXPECT_FALSE(rtl::FileExists(dir + "rec.wav$$$"));
}

TEST_F(SegFile, CompactionCopiesNothingForATakeStartingBeforeTheFile) {
  // The end is the largest 32-bit value and the start is -1, so their difference does not fit in
  // 32 bits. The take must come out empty, leaving only the header.
  ASSERT_TRUE(Compacted(dir, "data", Int32s({1, -1, std::numeric_limits<int32_t>::max()})));
  std::string out;
  ASSERT_TRUE(rtl::ReadFileBytes(dir + "rec.wav", out));
  EXPECT_EQ(out.size(), 44u);
  TSegFile seg(dir + "rec.wavs");
  int32_t s, e;
  ASSERT_TRUE(seg.GetSegment(1, s, e));
  EXPECT_EQ(s, e);
}

TEST_F(SegFile, CompactionWalksOnlyTheSegmentsTheIndexFileHolds) {
  ASSERT_TRUE(Compacted(dir, "", Int32s({TSegFile::kMaxSegments})));
  std::string index;
  ASSERT_TRUE(rtl::ReadFileBytes(dir + "rec.wavs", index));
  // The count is the largest allowed but no pairs are stored. Compaction may write one window of
  // pairs at most, not one for every segment claimed.
  EXPECT_LE(index.size(), 4u + 8 * TSegFile::kWindowEntries);
}

TEST_F(SegFile, AnIndexClaimingAnImpossibleCountIsRefusedAndLeftAsItIs) {
  rtl::WriteFileBytes(dir + "rec.wav", std::string(36, '\0') + Int32s({0}) + "DATA");
  // One above the limit, the largest 32-bit value and a negative count.
  for (int32_t count : {TSegFile::kMaxSegments + 1, std::numeric_limits<int32_t>::max(), -5}) {
    SCOPED_TRACE(count);
    const std::string index = Int32s({count, 44, 100});
    rtl::WriteFileBytes(dir + "rec.wavs", index);
    // This temporary index is destroyed at once, and even then it must not write to the file it
    // refused.
    EXPECT_FALSE(TSegFile(dir + "rec.wavs").Active);
    TAdvancedwavRec rec;
    rec.Filename = dir + "rec.wav";
    rec.SegName = dir + "rec.wavs";
    rec.Open();
    EXPECT_FALSE(rec.IsOpen());
    EXPECT_FALSE(rec.Compact());
    rec.Close();
    std::string after;
    ASSERT_TRUE(rtl::ReadFileBytes(dir + "rec.wavs", after));
    EXPECT_EQ(after, index);
  }
  // The largest count is still an index.
  rtl::WriteFileBytes(dir + "rec.wavs", Int32s({TSegFile::kMaxSegments}));
  TSegFile full(dir + "rec.wavs");
  ASSERT_TRUE(full.Active);
  // A full index hands out 0, which is no segment number, and its count stays as it was.
  EXPECT_EQ(full.AddSegment(), 0);
  EXPECT_EQ(full.Count, TSegFile::kMaxSegments);
}

TEST_F(SegFile, WhatActivationReadIsReported) {
  struct Case {
    const char* what;
    std::string bytes;  // the index file, written when write is set
    bool write;
    rtl::TReadFailure failure;
    bool active;
    int32_t count;
  };
  // A count cut short still gives an active index with no segments, whereas a count out of range
  // leaves it inactive. The last case stores one pair for a count of 3, which is no failure.
  const Case cases[] = {
      {"missing", "", false, rtl::TReadFailure::None, true, TSegFile::kReservedSegments},
      {"count cut", std::string(2, '\x01'), true, rtl::TReadFailure::Truncated, true, 0},
      {"count negative", Int32s({-5}), true, rtl::TReadFailure::BadCount, false, 0},
      {"count too large", Int32s({TSegFile::kMaxSegments + 1}), true, rtl::TReadFailure::BadCount, false, 0},
      {"whole", Int32s({3, 0, 0}), true, rtl::TReadFailure::None, true, 3},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir + "index" + std::to_string(++n) + ".wavs";
    if (c.write) {
      ASSERT_TRUE(rtl::WriteFileBytes(path, c.bytes));
    }
    TSegFile seg(path);
    EXPECT_EQ(seg.OpenResult.What, c.failure);
    // OpenResult tests as false when reading failed, and only then is a place checked.
    if (!seg.OpenResult) {
      EXPECT_EQ(seg.OpenResult.Where(), "segment count at byte 0");
    }
    EXPECT_EQ(seg.Active != 0, c.active);
    EXPECT_EQ(seg.Count, c.count);
  }
}
