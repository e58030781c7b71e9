#include "audio/WavFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "rtl/ByteRecord.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"

namespace audio {

namespace {

bool ReadChunkHead(rtl::TStream& f, std::string& name, uint32_t& size) {
  char b[8];
  if (f.Read(b, 8) != 8) return false;
  name = rtl::UpperCase(std::string_view(b, 4));
  size = static_cast<uint32_t>(rtl::GetI32(b + 4));
  return true;
}

}  // namespace

TWaveFormatEx TWavHeader::WaveFormat() const {
  char raw[TWaveFormatEx::kSize] = {};
  std::memcpy(raw, Format.data(), std::min(Format.size(), sizeof raw));
  return TWaveFormatEx::Unpack(raw);
}

TWavHeader ReadWavHeader(rtl::TStream& f, bool wordAligned, bool riffIdChecked) {
  TWavHeader h;
  auto fail = [&](rtl::TReadFailure what, const char* structure, int64_t at) {
    h.Result = rtl::TReadResult::Failed(what, structure, at);
    return h;
  };
  f.SetPosition(0);
  char riff[12];
  if (f.Read(riff, 8) != 8) return fail(rtl::TReadFailure::Truncated, "RIFF header", 0);
  if (riffIdChecked && rtl::UpperCase(std::string_view(riff, 4)) != "RIFF") return fail(rtl::TReadFailure::NotThisFormat, "RIFF header", 0);
  h.RiffSize = static_cast<uint32_t>(rtl::GetI32(riff + 4));
  if (f.Read(riff + 8, 4) != 4) return fail(rtl::TReadFailure::Truncated, "RIFF header", 0);  // the form type, not checked
  std::string name;
  uint32_t size = 0;
  int64_t at = 0;
  // Sizes are unsigned, so the walk only goes forward; one past the end stops it.
  auto skip = [&] {
    const int64_t next = f.Position() + size + (wordAligned ? (size & 1) : 0);
    if (next > f.Size()) return false;
    f.SetPosition(next);
    return true;
  };
  for (;;) {
    at = f.Position();
    if (!ReadChunkHead(f, name, size)) return fail(rtl::TReadFailure::Truncated, "fmt chunk", at);
    if (name == "FMT ") break;
    if (!skip()) return fail(rtl::TReadFailure::Truncated, "fmt chunk", at);
  }
  if (size > 65536) return fail(rtl::TReadFailure::BadCount, "fmt chunk", at);
  std::string format(size, '\0');
  if (f.Read(format.data(), size) != static_cast<int64_t>(size)) return fail(rtl::TReadFailure::Truncated, "fmt chunk", at);
  if (wordAligned && (size & 1)) f.SetPosition(f.Position() + 1);
  h.Format = std::move(format);
  for (;;) {
    at = f.Position();
    if (!ReadChunkHead(f, name, size)) return fail(rtl::TReadFailure::Truncated, "data chunk", at);
    if (name == "DATA") break;
    if (!skip()) return fail(rtl::TReadFailure::Truncated, "data chunk", at);
  }
  h.DataStart = f.Position();
  h.DataSize = size;
  return h;
}

rtl::TReadResult ReadWavFile(const std::string& path, TWaveFormatEx& format, std::string& data) {
  auto f = rtl::TFileStream::TryOpen(path, rtl::TFileMode::OpenRead);
  if (!f) return rtl::TReadResult::Failed(rtl::TReadFailure::CannotOpen, "WAVE file");
  const TWavHeader h = ReadWavHeader(*f, true);
  if (!h.Complete()) return h.Result;
  if (h.Format.size() < 16) return rtl::TReadResult::Failed(rtl::TReadFailure::Truncated, "fmt chunk");
  format = h.WaveFormat();
  format.cbSize = 0;
  f->SetPosition(h.DataStart);
  data.assign(static_cast<size_t>(std::clamp<int64_t>(std::min(h.DataSize, f->Size() - h.DataStart), 0, INT32_MAX)), '\0');
  data.resize(static_cast<size_t>(std::max<int64_t>(f->Read(data.data(), static_cast<int64_t>(data.size())), 0)));
  return {};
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
