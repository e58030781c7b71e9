#include "audio/WavFile.h"

#include <cstring>

#include "rtl/Streams.h"

namespace audio {

namespace {

uint32_t Get32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) | (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
}

void Put32(std::string& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

bool ReadWavFile(const std::string& path, TWaveFormatEx& format, std::string& data) {
  std::string b;
  if (!rtl::ReadFileBytes(path, b) || b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
    return false;
  bool haveFormat = false;
  size_t at = 12;
  while (at + 8 <= b.size()) {
    std::string id = b.substr(at, 4);
    uint32_t size = Get32(b, at + 4);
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

std::string MakeWavBytes(const TWaveFormatEx& format, const std::string& data) {
  std::string b = "RIFF";
  Put32(b, static_cast<uint32_t>(36 + data.size()));
  b += "WAVEfmt ";
  Put32(b, 16);
  b += format.Pack().substr(0, 16);
  b += "data";
  Put32(b, static_cast<uint32_t>(data.size()));
  b += data;
  return b;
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
