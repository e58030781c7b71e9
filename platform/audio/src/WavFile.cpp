#include "audio/WavFile.h"

#include <cstring>

#include "rtl/ByteRecord.h"
#include "rtl/Streams.h"

namespace audio {

bool ReadWavFile(const std::string& path, TWaveFormatEx& format, std::string& data) {
  std::string b;
  if (!rtl::ReadFileBytes(path, b) || b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
    return false;
  bool haveFormat = false;
  size_t at = 12;
  while (at + 8 <= b.size()) {
    std::string id = b.substr(at, 4);
    uint32_t size = static_cast<uint32_t>(rtl::GetI32(b.data() + at + 4));
    size_t body = at + 8;
    if (id == "fmt " && size >= 16 && body + 16 <= b.size()) {
      char raw[TWaveFormatEx::kSize] = {};
      std::memcpy(raw, b.data() + body, 16);
      format = TWaveFormatEx::Unpack(raw);
      format.cbSize = 0;
      haveFormat = true;
    } else if (id == "data") {
      if (!haveFormat) return false;
      size_t n = std::min<size_t>(size, b.size() - body);
      data = b.substr(body, n);
      return true;
    }
    at = body + size + (size & 1);
  }
  return false;
}

std::string MakeWavHeader(const TWaveFormatEx& format, uint32_t dataBytes) {
  rtl::TByteWriter w;
  w.Bytes("RIFF").U32(36 + dataBytes).Bytes("WAVEfmt ").U32(16).Bytes(format.Pack().substr(0, 16));
  w.Bytes("data").U32(dataBytes);
  return w.Data();
}

std::string MakeWavBytes(const TWaveFormatEx& format, const std::string& data) {
  return MakeWavHeader(format, static_cast<uint32_t>(data.size())) + data;
}

bool WriteWavFile(const std::string& path, const TWaveFormatEx& format, const std::string& data) {
  return rtl::WriteFileBytes(path, MakeWavBytes(format, data));
}

std::vector<int16_t> BytesToSamples(const std::string& data) {
  std::vector<int16_t> s(data.size() / 2);
  if (!s.empty()) std::memcpy(s.data(), data.data(), s.size() * 2);
  return s;
}

std::string SamplesToBytes(const std::vector<int16_t>& samples) {
  return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
}

}  // namespace audio
