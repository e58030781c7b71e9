// The room stream's tags: the input is a run of tag bytes after the FLV header, given
// to a fresh reader whole and again in two pieces split where its first byte says.
#include <filesystem>
#include <string>

#include "FuzzTarget.h"
#include "media/FLVStreamClient.h"

namespace {

std::string BE(uint64_t v, int bytes) {
  std::string s(static_cast<size_t>(bytes), '\0');
  for (int i = bytes - 1; i >= 0; --i, v >>= 8) s[static_cast<size_t>(i)] = static_cast<char>(v & 0xFF);
  return s;
}

std::string Tag(uint8_t type, const std::string& data) {
  return std::string(1, static_cast<char>(type)) + BE(data.size(), 3) + BE(0, 4) + BE(0, 3) + data +
         BE(data.size() + 11, 4);
}

std::string Amf(const std::string& s) { return BE(s.size(), 2) + s; }

void Read(std::string_view in, size_t split) {
  vizu::TFLVTagReader reader(0);
  size_t out = 0;
  reader.OnAudioTag = reader.OnVideoTag = reader.OnRawVideo = [&](int32_t, const char*, uint8_t, int32_t n) {
    out += static_cast<size_t>(n);
  };
  reader.OnRoomMessage = [&](int32_t, vizu::IM_Mivo_Message_Class&, int32_t) { ++out; };
  split = std::min(split, in.size());
  reader.Append(in.data(), split);
  reader.Append(in.data() + split, in.size() - split);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in = vizu::fuzz::Bytes(data, size);
  Read(in, in.size());
  if (!in.empty()) Read(in, static_cast<uint8_t>(in[0]) * in.size() / 256);
  return 0;
}

void VizuFuzzWriteSeeds(const std::filesystem::path& dir) {
  const std::string number = std::string(1, '\0') + BE(0x4064000000000000ull, 8);  // 160
  const std::string meta = "\x02" + Amf("onMetaData") + "\x08" + BE(3, 4) + Amf("width") + number +
                           Amf("videocodecid") + std::string(1, '\0') + BE(0x401C000000000000ull, 8) +
                           Amf("keyframes") + "\x03" + Amf("times") + "\x0a" + BE(1, 4) + number + Amf("") +
                           "\x09" + Amf("") + "\x09";
  std::string message(24, '\0');
  message[3] = 20;
  vizu::fuzz::WriteSeed(dir, "media", Tag(18, meta) + Tag(9, std::string("\x17\x01\0\0\0key", 8)) +
                                          Tag(8, "\xaf\x01" "aac") + Tag(6, std::string("\x27\x01\0\0\0p", 6)));
  vizu::fuzz::WriteSeed(dir, "messages", Tag(3, message) + Tag(12, "ab") + Tag(4, "raw"));
}
