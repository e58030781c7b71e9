// The room stream's tags: the input is a run of tag bytes after the FLV header, given
// to a fresh reader whole and again in two pieces split where its first byte says.
// The same bytes are then played as a recording from a download cache whose segments
// and file length the first bytes cut short, with a seek through lists made of them.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzTarget.h"
#include "foundation/AppGlobals.h"
#include "foundation/Md5Text.h"
#include "media/FLVStreamClient.h"
#include "rtl/Installed.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"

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
  // The search for a tag looks at each place once, and keeps no more than a tag.
  if (reader.Searched() > in.size() || reader.Buffered() > vizu::TFLVTagReader::kMaxTagSize + 15) std::abort();
}

class TNoWaits : public vizu::ITcpClientWaits {
 public:
  void Pause(int) override {}
  int DataWait(int) override { return 0; }
};

// A reader turned here instead of by its thread.
class TTurnedReader : public vizu::TIM_FLV_HTTP_Client {
 public:
  explicit TTurnedReader(const std::string& Url) : TIM_FLV_HTTP_Client(nullptr, Url, 0, true) {}
  void OpenCache() {
    std::string request;
    BuildLogIn(request);
  }
  void Turn() { DoIdle(0); }
};

void Play(std::string_view in) {
  if (in.size() < 4) return;
  const auto at = [&](size_t i) { return static_cast<size_t>(static_cast<uint8_t>(in[i])); };
  const size_t total = in.size(), cut = total * at(0) / 256, gap = std::min(total - cut, at(1) % 64);
  const size_t kept = total - std::min(total, at(2) % 32);
  // Only the folder outlives an input; the cache file in it is written afresh.
  static standin::TTempFolder folder;
  rtl::TManualServices services;
  TNoWaits waits;
  rtl::TInstallScope<vizu::ITcpClientWaits> waitsScope{waits};
  rtl::TInstalledCopy<vizu::TProgramState> program;
  program.AppRootPath = folder.Path() + "/";
  const std::string path = "/rec/fuzz.flv";
  vizu::THttpCacheHead head;
  head.ETag = "f";
  head.Total = static_cast<int32_t>(total);
  if (cut > 0) head.Segments.emplace_back(0, static_cast<int32_t>(cut));
  if (cut + gap < total)
    head.Segments.emplace_back(static_cast<int32_t>(cut + gap), static_cast<int32_t>(total - cut - gap));
  std::filesystem::create_directories(program.AppRootPath + "temp");
  {
    std::ofstream f(program.AppRootPath + "temp/" + vizu::MD5Mid16(path) + "1.tmp", std::ios::binary | std::ios::trunc);
    f << head.Pack() << std::string(vizu::THttpCacheHead::kDataOffset - vizu::THttpCacheHead::kHeadSize, '\0')
      << in.substr(0, kept);
  }
  TTurnedReader reader("http://127.0.0.1:1" + path);
  reader.OpenCache();
  const std::string pos = std::to_string(cut), mid = std::to_string(total / 2);
  reader.SetRecordInfo("5," + pos + ",0,0,0;6," + mid + ",100,1,1", pos + ",0;" + mid + ",50", 1000,
                       static_cast<int64_t>(total), mid + ",20");
  for (int i = 0; i < 64; ++i, services.Sleep(100)) reader.Turn();
  reader.SetScrollPos(std::to_string(at(3) * 4));
  for (int i = 0; i < 64; ++i, services.Sleep(100)) {
    if (i == 8) reader.SetSlotUser(1, 5);
    if (i == 16) reader.SetSlotUser(2, 6);
    reader.Turn();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in = vizu::fuzz::Bytes(data, size);
  Read(in, in.size());
  if (!in.empty()) Read(in, static_cast<uint8_t>(in[0]) * in.size() / 256);
  Play(in);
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
