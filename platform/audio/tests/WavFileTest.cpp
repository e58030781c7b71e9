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

}  // namespace
