// The feed header the streaming server sends before the publisher posts: the input is
// the start of the GET reply's body.
#include <string>

#include "FuzzTarget.h"
#include "media/FFMFeedClient.h"

namespace {

// Input bytes go to the header parser unchanged, while the seeds are assembled from
// length-prefixed chunks whose numbers BE writes most significant byte first, so BE(4096, 4) gives
// 00 00 10 00.
std::string BE(uint64_t v, int bytes) {
  std::string s(static_cast<size_t>(bytes), '\0');
  for (int i = bytes - 1; i >= 0; --i, v >>= 8) s[static_cast<size_t>(i)] = static_cast<char>(v & 0xFF);
  return s;
}

// The length counts the body alone, so an empty body still makes 8 bytes: the id and a zero
// length.
std::string Chunk(const std::string& id, const std::string& body) { return id + BE(body.size(), 4) + body; }
std::string Comm(uint32_t codec, uint8_t kind) {
  return Chunk("COMM", BE(codec, 4) + std::string(1, static_cast<char>(kind)) + BE(1, 4) + BE(2, 4) + BE(3, 4) +
                           BE(4, 4));
}
// The closing zero byte is counted in the length: "preset=fast,crf=28" gives 19.
std::string Text(const std::string& id, const std::string& t) { return Chunk(id, t + std::string(1, '\0')); }
std::string Head(const std::string& chunks) { return "FFM2" + BE(4096, 4) + BE(0, 8) + chunks; }
std::string Main(uint32_t count) { return Chunk("MAIN", BE(count, 4) + BE(64000, 4)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vizu::TFFMFeedHeader header;
  vizu::ParseFFMFeedHeader(reinterpret_cast<const char*>(data), size, header);
  return 0;
}

void VizuFuzzWriteSeeds(const std::filesystem::path& dir) {
  // MAIN's count of 2 matches the two COMM chunks, and the eight zero bytes at the end read as a
  // zero id with zero length.
  vizu::fuzz::WriteSeed(dir, "camera-and-voice",
                        Head(Main(2) + Comm(28, 0) + Text("S2VI", "b=300000,video_size=320x240,time_base=1/15,g=30") +
                             Text("CPRV", "preset=fast,crf=28") + Comm(86017, 1) +
                             Text("S2AU", "b=16000,ar=22050,ac=1,frame_size=1024") + std::string(8, '\0')));
  // Here a second MAIN follows a COMM, and S2VI lacks even the closing zero.
  vizu::fuzz::WriteSeed(dir, "two-mains", Head(Main(1) + Comm(28, 0) + Main(2) + Chunk("S2VI", "")));
}
