/*
 * Writes records into a block file, reads them back and compares the bytes and positions on disk.
 * Blocks are 10240 bytes long and begin with a head of 2 bytes; a record takes 24 bytes besides
 * its data and may run on across blocks. ReadAll replays a file by feeding each returned position
 * into the next read, and the tests for damaged and cut files build on it. Writers are closed or
 * destroyed before a replay starts.
 */
#include "transport/BlockFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "rtl/ByteRecord.h"
#include "testing/TempFolder.h"

using namespace vizu;

namespace {

// The seed changes the time, the letters and one byte each of Lead and Tail, so records that are
// swapped or mixed up do not compare equal.
TBlockRecord Record(size_t length, int seed) {
  TBlockRecord r;
  r.Lead[0] = static_cast<uint8_t>(seed);
  r.Tail[3] = static_cast<uint8_t>(seed + 1);
  r.Time = 46000.5 + seed;
  for (size_t i = 0; i < length; ++i) r.Data.push_back(static_cast<char>('a' + (i + seed) % 26));
  return r;
}

class BlockFile : public ::testing::Test {
 protected:
  std::string Bytes() {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Every record from the start, as a replay reads them.
  std::vector<TBlockRecord> ReadAll(std::vector<int64_t>* positions = nullptr) {
    // ReadRecords appends to the list and returns where to go on. The replay ends at a negative
    // position or when a call adds nothing; the limit of 1000 calls keeps a reader that never ends
    // from hanging the test.
    IM_Mivo_Block_File f;
    f.Open(path_, kBlockFileReadShared);
    std::vector<TBlockRecord> all;
    int64_t at = 0;
    for (int calls = 0; calls < 1000; ++calls) {
      size_t before = all.size();
      at = f.ReadRecords(at, all);
      // Stored before the loop can end, so the last entry is the result of the final call,
      // including a -1.
      if (positions) positions->push_back(at);
      if (at < 0 || all.size() == before) break;
    }
    return all;
  }
  static void ExpectSame(const std::vector<TBlockRecord>& got, const std::vector<TBlockRecord>& sent) {
    // A failed ASSERT leaves this helper at once, so got[i] and sent[i] stay within their bounds.
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].Data, sent[i].Data) << i;
      EXPECT_EQ(got[i].Time, sent[i].Time) << i;
      EXPECT_EQ(got[i].Lead, sent[i].Lead) << i;
      EXPECT_EQ(got[i].Tail, sent[i].Tail) << i;
    }
  }
  standin::TTempFolder dir_;
  // Built from dir_, which therefore has to be declared first.
  std::string path_ = dir_.Path() + "/class.rec";
};

TEST_F(BlockFile, RecordsAreLaidIntoBlocksWithHeadsAtEveryBoundary) {
  struct TCase {
    const char* Name;
    size_t Filler;  // data of a first record; 0: none
    size_t Length;  // data of the record under test
    size_t FileSize;
    size_t HeadAt10240;  // -1: no second block
  };
  // The first case is 2 + 24 + 100 = 126 bytes. In the second the filler ends at 10200, so 40 of
  // the next 124 bytes fit in the block; a head and the other 84 bytes follow, giving 10240 + 2 +
  // 84 = 10326. The third fills the block exactly, and a head of 0 is written behind it.
  const TCase cases[] = {
      {"a first record", 0, 100, 126, size_t(-1)},
      {"crossing at 10200", 10200 - 2 - 24, 100, 10326, 84},
      {"ending on the boundary", 0, 10240 - 2 - 24, 10242, 0},
  };
  for (const TCase& c : cases) {
    std::filesystem::remove(path_);
    IM_Mivo_Block_File f;
    // Creating a file writes the first head at once, so the position returned is already 2.
    ASSERT_EQ(f.Open(path_, kBlockFileCreate), 2) << c.Name;
    EXPECT_EQ(Bytes(), std::string(2, '\0')) << c.Name;
    // A filler of 0 has to be skipped, since a record without data would still take 24 bytes.
    if (c.Filler) f.AppendRecord(Record(c.Filler, 1));
    f.AppendRecord(Record(c.Length, 2));
    f.Close();
    const std::string b = Bytes();
    EXPECT_EQ(b.size(), c.FileSize) << c.Name;
    if (c.HeadAt10240 != size_t(-1)) {
      // The head tells how many bytes of a record begun earlier still follow it: 84 for the
      // crossing record, 0 where the next record starts right away.
      EXPECT_EQ(rtl::TByteReader(b.substr(10240)).U16(), c.HeadAt10240) << c.Name;
    }
    // Reopened for appending, the position is the end.
    EXPECT_EQ(f.Open(path_, kBlockFileReadWrite), static_cast<int64_t>(c.FileSize)) << c.Name;
  }
}

TEST_F(BlockFile, AReplayGetsEveryRecordOnceAcrossBlocks) {
  std::vector<TBlockRecord> sent;
  {
    IM_Mivo_Block_File f;
    f.Open(path_, kBlockFileCreate);
    // Small ones, one spanning several blocks, one ending on a boundary, an empty one.
    for (size_t length : {100, 25000, 3000, 0, 7, 9000, 1}) {
      sent.push_back(Record(length, static_cast<int>(sent.size())));
      f.AppendRecord(sent.back());
    }
  }
  std::vector<int64_t> positions;
  ExpectSame(ReadAll(&positions), sent);
  // Called again at its own result, the reader finds nothing more.
  IM_Mivo_Block_File f;
  f.Open(path_, kBlockFileReadShared);
  std::vector<TBlockRecord> more;
  // The next-to-last position is the one from which ReadAll's final call started and added
  // nothing.
  f.ReadRecords(positions[positions.size() - 2], more);
  EXPECT_TRUE(more.empty());
}

TEST_F(BlockFile, OpenAndReadRefuseWhatTheyCannotServe) {
  IM_Mivo_Block_File f;
  std::vector<TBlockRecord> list;
  EXPECT_EQ(f.ReadRecords(0, list), -1);  // nothing open
  // A mode that is not known is refused and leaves the object closed.
  EXPECT_EQ(f.Open(path_, 3), -1);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.Open(dir_.Path() + "/missing/x.rec", kBlockFileCreate), -1);
  EXPECT_EQ(f.Open(path_, kBlockFileCreate), 2);
  // Opened again without a Close in between: the same object moves from creating to shared
  // reading.
  EXPECT_EQ(f.Open(path_, kBlockFileReadShared), 2);
  EXPECT_EQ(f.ReadRecords(0, list), -1);  // only the first head
  EXPECT_TRUE(list.empty());
}

TEST_F(BlockFile, ARecordLongerThanTheReadWindowIsStillReplayed) {
  // With its 24 bytes the middle record spans about 49 blocks. The short ones around it show that
  // the position is right before and after it.
  std::vector<TBlockRecord> sent = {Record(10, 0), Record(500000, 1), Record(20, 2)};
  {
    IM_Mivo_Block_File f;
    f.Open(path_, kBlockFileCreate);
    for (const auto& r : sent) f.AppendRecord(r);
  }
  ExpectSame(ReadAll(), sent);
}

TEST_F(BlockFile, ANegativeLengthEndsTheReplay) {
  {
    IM_Mivo_Block_File f;
    f.Open(path_, kBlockFileCreate);
    f.AppendRecord(Record(10, 0));
    f.AppendRecord(Record(10, 1));
    f.AppendRecord(Record(10, 2));
  }
  // The second record's length field, damaged.
  std::string b = Bytes();
  // A length of -24 would cancel the record's 24 fixed bytes and leave a reader standing still,
  // and -100 would send it backwards. Each has to end the replay after the first record, with -1
  // as the position.
  for (int32_t length : {-24, -100, INT32_MIN}) {
    // The first record takes 24 + 10 = 34 bytes after the head of 2, so the second starts at 36;
    // its length field lies 16 bytes further on, at 52.
    rtl::PutI32(b.data() + 2 + 34 + 16, length);
    // The temporary stream is destroyed at the end of this statement, so the bytes are in the file
    // before ReadAll opens it.
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << b;
    std::vector<int64_t> positions;
    auto got = ReadAll(&positions);
    ASSERT_EQ(got.size(), 1u) << length;
    EXPECT_EQ(positions.back(), -1) << length;
  }
}

TEST_F(BlockFile, ACutFileGivesItsWholeRecordsAndNoMore) {
  std::vector<TBlockRecord> sent;
  {
    IM_Mivo_Block_File f;
    f.Open(path_, kBlockFileCreate);
    for (size_t length : {100, 10100, 50}) {
      sent.push_back(Record(length, static_cast<int>(sent.size())));
      f.AppendRecord(sent.back());
    }
  }
  // The second record starts at 126 and takes 10124 bytes and the head at 10240, so it ends at
  // 10252. The third adds 74.
  const std::vector<int64_t> ends = {126, 10252, 10326};  // file size after each record
  // Going downwards lets one file serve for each length, since resizing cuts off the end and keeps
  // the rest. At 10251 bytes, for example, just the first record is whole.
  for (auto size = static_cast<int64_t>(Bytes().size()); size >= 0; --size) {
    std::filesystem::resize_file(path_, static_cast<uintmax_t>(size));
    auto got = ReadAll();
    size_t whole = 0;
    while (whole < ends.size() && ends[whole] <= size) ++whole;
    ASSERT_EQ(got.size(), whole) << size;
    for (size_t i = 0; i < whole; ++i) ASSERT_EQ(got[i].Data, sent[i].Data) << size;
  }
}

}  // namespace
