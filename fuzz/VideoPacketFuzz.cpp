// A tile's video: the input's first byte says how its rest arrives (a relayed room
// packet, a frame behind its 6-byte head, or a stream frame whose size is in the
// next four bytes); it is put to a fresh tile twice, so it is also decoded. Whatever
// size it names, the tile holds no more than the largest picture needs.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "media/VideoCompress.h"
#include "testing/ManualServices.h"
#include "transportui/VideoDraw.h"

namespace {

// Decoder input and picture, and the scaler's two bitmaps, each at most the largest picture.
constexpr size_t kMostHeld = 4 * (static_cast<size_t>(vizu::kMaxPicturePixels) * 3 + 2048);

void Put(vizu::TVideoDraw& draw, std::string_view in, int32_t frameNo) {
  const auto* p = reinterpret_cast<const uint8_t*>(in.data()) + 1;
  const auto n = static_cast<int32_t>(in.size() - 1);
  switch (static_cast<uint8_t>(in[0]) % 3) {
    case 0:
      draw.PutVideoPacket(p, n, frameNo, 0);
      return;
    case 1:
      draw.PutFrame(p, n, 0);
      return;
    default:
      if (n < 4) return;
      draw.PutStreamFrame(p + 4, n - 4, 28, p[0] | p[1] << 8, p[2] | p[3] << 8, 0, 0);
  }
}

std::string KeyFrame(int32_t width, int32_t height) {
  vizu::TFrameFormat format;
  vizu::BuildFrameFormat(0, width, height, format);
  vizu::TVideoCompressInfo info;
  info.OutWidth = width;
  info.OutHeight = height;
  info.Fps = 15;
  vizu::TVideoCompress comp;
  if (comp.Open(format, info, false) != 0 || comp.Status != 0) return {};
  vizu::TFrameBuffer frame;
  frame.Own(width * height * 3);
  for (int32_t i = 0; i < frame.Size; ++i) frame.Data[i] = static_cast<uint8_t>(i * 7 / (width * 3 + 1));
  comp.CompressFrame(&frame, true);
  return {reinterpret_cast<const char*>(comp.OutBlock()), static_cast<size_t>(comp.LastSize + vizu::TVideoCompress::kHeadBytes)};
}

std::string RoomPacket(int32_t width, int32_t height, const std::string& data) {
  std::string info(40, '\0');
  const int32_t fields[] = {40, width, height};
  std::memcpy(info.data(), fields, sizeof fields);
  const size_t total = 5 + info.size() + data.size();
  std::string p = {static_cast<char>(total & 0xFF), static_cast<char>(total >> 8), static_cast<char>(info.size()),
                   static_cast<char>(data.size() & 0xFF), static_cast<char>(data.size() >> 8)};
  return p + info + data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in = vizu::fuzz::Bytes(data, size);
  if (in.size() < 2) return 0;
  rtl::TManualServices services;
  vizu::TVideoDraw draw(0, false);
  draw.SetPanel(nullptr, 0, 0, 320, 240);
  for (int32_t frameNo = 1; frameNo <= 2; ++frameNo) {
    services.Advance(100);
    Put(draw, in, frameNo);
    size_t held = draw.Scaler.Unscaled.Bits.size() + draw.Scaler.Scaled.Bits.size();
    if (draw.Decoder)
      held += static_cast<size_t>(draw.Decoder->Picture.Size) + static_cast<size_t>(draw.Decoder->InCapacity);
    if (held > kMostHeld) std::abort();
  }
  return 0;
}

void VizuFuzzWriteSeeds(const std::filesystem::path& dir) {
  const std::string key = KeyFrame(160, 120);
  if (key.empty()) return;
  const std::string coded = key.substr(vizu::TVideoCompress::kHeadBytes);
  vizu::fuzz::WriteSeed(dir, "frame", std::string(1, '\1') + key);
  vizu::fuzz::WriteSeed(dir, "packet", std::string(1, '\0') + RoomPacket(160, 120, coded));
  vizu::fuzz::WriteSeed(dir, "stream", std::string("\2\xa0\0\x78\0", 5) + coded);
  // Announced small, coded wider than any picture taken.
  std::string wide = KeyFrame(8208, 16);
  if (!wide.empty()) {
    wide[2] = '\xa0', wide[3] = 0, wide[4] = '\x78', wide[5] = 0;
    vizu::fuzz::WriteSeed(dir, "wide", std::string(1, '\1') + wide);
  }
  vizu::fuzz::WriteSeed(dir, "huge", std::string(1, '\0') + RoomPacket(12000, 12000, std::string(10, 'A')));
}
