// The one WAVE header reader: what it reports for a damaged header names the chunk
// it stopped at and where that chunk lies.
#include <gtest/gtest.h>

#include "audio/WavFile.h"
#include "rtl/ByteRecord.h"
#include "rtl/Streams.h"

namespace {

std::string Chunk(const char* name, const std::string& body) {
  rtl::TByteWriter w;
  w.Bytes(name).U32(static_cast<uint32_t>(body.size())).Bytes(body);
  return w.Data();
}

TEST(WavHeader, ReportsTheChunkItStoppedAt) {
  const std::string fmt = Chunk("fmt ", std::string(16, '\x01'));
  const std::string riff = "RIFF" + std::string(4, '\0') + "WAVE";
  struct Case {
    const char* what;
    std::string bytes;
    rtl::TReadFailure failure;
    const char* structure;
    int64_t offset;
  };
  const Case cases[] = {
      {"empty", "", rtl::TReadFailure::Truncated, "RIFF header", 0},
      {"not RIFF", "RIFX" + std::string(8, '\0'), rtl::TReadFailure::NotThisFormat, "RIFF header", 0},
      {"form type cut", "RIFF" + std::string(2, '\0'), rtl::TReadFailure::Truncated, "RIFF header", 0},
      // A LIST chunk is skipped; the file ends where the format chunk should start.
      {"no fmt", riff + Chunk("LIST", std::string(6, 'x')), rtl::TReadFailure::Truncated, "fmt chunk", 26},
      {"fmt of 70000 bytes", riff + "fmt " + std::string("\x70\x11\x01\x00", 4), rtl::TReadFailure::BadCount,
       "fmt chunk", 12},
      {"fmt cut", riff + fmt.substr(0, 20), rtl::TReadFailure::Truncated, "fmt chunk", 12},
      {"no data", riff + fmt + Chunk("fact", "abcd"), rtl::TReadFailure::Truncated, "data chunk", 48},
      {"whole", riff + fmt + Chunk("data", "abcd"), rtl::TReadFailure::None, "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rtl::TMemoryStream s(c.bytes);
    const audio::TWavHeader h = audio::ReadWavHeader(s);
    EXPECT_EQ(h.Result.What, c.failure);
    EXPECT_EQ(h.Result.Structure, c.structure);
    EXPECT_EQ(h.Result.Offset, c.offset);
    EXPECT_EQ(h.Complete(), c.failure == rtl::TReadFailure::None);
  }
}

// A stream that counts the reads and seeks it is asked for.
class TCountingStream : public rtl::TMemoryStream {
 public:
  using rtl::TMemoryStream::TMemoryStream;
  int64_t Read(void* buf, int64_t count) override {
    ++Calls;
    return rtl::TMemoryStream::Read(buf, count);
  }
  void SetPosition(int64_t pos) override {
    ++Calls;
    rtl::TMemoryStream::SetPosition(pos);
  }
  int64_t Calls = 0;
};

// A page's item may hold hundreds of thousands of empty chunks before its format and
// its audio: the walk finds the right ones, names in any letter case, and costs the
// stream a few reads per 64 KB, not a read and a seek per chunk.
TEST(WavHeader, AWalkOverManySmallChunksFindsTheRightOnesInFewReads) {
  const std::string format(16, '\x02');
  struct Case {
    const char* what;
    const char *fmtName, *dataName;
    int before, between;
  };
  const Case cases[] = {
      {"empty chunks before the format", "fmt ", "data", 200000, 0},
      {"empty chunks between format and data", "fmt ", "data", 0, 200000},
      {"names in other cases", "FmT ", "DATA", 100000, 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = "RIFF" + std::string(4, '\0') + "WAVE";
    const std::string junk = Chunk("JUNK", ""), zero(8, '\0'), fact = Chunk("fact", "");
    for (int k = 0; k < c.before; ++k) bytes += k % 2 ? junk : zero;
    bytes += Chunk(c.fmtName, format);
    for (int k = 0; k < c.between; ++k) bytes += fact;
    const int64_t dataStart = static_cast<int64_t>(bytes.size()) + 8;
    bytes += Chunk(c.dataName, "abcdef");
    TCountingStream s(bytes);
    const audio::TWavHeader h = audio::ReadWavHeader(s);
    ASSERT_TRUE(h.Complete()) << h.Result.Structure << " at " << h.Result.Offset;
    EXPECT_EQ(h.Format, format);
    EXPECT_EQ(h.DataStart, dataStart);
    EXPECT_EQ(h.DataSize, 6);
    EXPECT_EQ(s.Position(), dataStart);
    EXPECT_LE(s.Calls, 2 * (static_cast<int64_t>(bytes.size()) / 65536 + 4)) << "bytes " << bytes.size();
  }
}

}  // namespace
