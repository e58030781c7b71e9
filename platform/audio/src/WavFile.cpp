/*
 * Reads and writes RIFF WAVE audio. ReadWavHeader walks the chunks through a buffered reader until
 * it has copied the format chunk and found the data chunk after it, then leaves the stream at the
 * first audio byte; ReadWavFile builds on that to load the format and the audio. In the other
 * direction MakeWavHeader produces a 44-byte header, which MakeWavBytes joins to the audio and
 * WriteWavFile puts on disk.
 */
#include "audio/WavFile.h"

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <cstring>
#include <vector>

#include "rtl/ByteRecord.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"

namespace audio {

namespace {

// The header walk reads its stream in pieces: a file of many small chunks costs a
// read per piece, not a seek and a read for every chunk.
class TPieceReader {
 public:
  explicit TPieceReader(rtl::TStream& f) : f_(f), size_(f.Size()) {}
  int64_t Size() const { return size_; }
  int64_t Position() const { return pos_; }
  // Only the number changes; the next Take finds out whether the buffered piece still covers it,
  // so skipping small chunks costs no stream call.
  void MoveTo(int64_t pos) { pos_ = pos; }
  // count bytes from the position on, moved past; false when the stream ends first.
  bool Take(char* out, int64_t count) {
    while (count > 0) {
      // The piece covers from_ up to, not including, from_ + length_. Both start at 0, so the
      // first Take fills it.
      if (pos_ < from_ || pos_ >= from_ + length_) {
        from_ = pos_;
        length_ = std::max<int64_t>(f_.ReadFrom(pos_, piece_.data(), static_cast<int64_t>(piece_.size())), 0);
        // A failed read counts as the end. Bytes copied before it stay in out, and pos_ stays past
        // them.
        if (length_ == 0) return false;
      }
      const int64_t n = std::min(count, from_ + length_ - pos_);
      std::memcpy(out, piece_.data() + (pos_ - from_), static_cast<size_t>(n));
      out += n;
      pos_ += n;
      count -= n;
    }
    return true;
  }

 private:
  rtl::TStream& f_;
  const int64_t size_;
  int64_t pos_ = 0, from_ = 0, length_ = 0;
  std::vector<char> piece_ = std::vector<char>(64 << 10);
};

// A chunk's name against an upper-case one, the name's letter case ignored.
bool NameIs(const char* name, const char (&upper)[5]) {
  for (int k = 0; k < 4; ++k)
    if (std::toupper(static_cast<unsigned char>(name[k])) != upper[k]) return false;
  return true;
}

bool ReadChunkHead(TPieceReader& f, char (&name)[4], uint32_t& size) {
  char b[8];
  if (!f.Take(b, 8)) return false;
  std::memcpy(name, b, 4);
  // The cast keeps sizes from 0x80000000 up positive, which the forward-only walk relies on.
  size = static_cast<uint32_t>(rtl::GetI32(b + 4));
  return true;
}

}  // namespace

// A short format chunk is padded with zeros and a long one cut, so Unpack gets kSize bytes either
// way.
TWaveFormatEx TWavHeader::WaveFormat() const {
  char raw[TWaveFormatEx::kSize] = {};
  std::memcpy(raw, Format.data(), std::min(Format.size(), sizeof raw));
  return TWaveFormatEx::Unpack(raw);
}

TWavHeader ReadWavHeader(rtl::TStream& stream, bool wordAligned, bool riffIdChecked) {
  TWavHeader h;
  TPieceReader f(stream);
  auto fail = [&](rtl::TReadFailure what, const char* structure, int64_t at) {
    stream.SetPosition(f.Position());
    h.Result = rtl::TReadResult::Failed(what, structure, at);
    return h;
  };
  char riff[12];
  if (!f.Take(riff, 8)) return fail(rtl::TReadFailure::Truncated, "RIFF header", 0);
  if (riffIdChecked && !NameIs(riff, "RIFF")) return fail(rtl::TReadFailure::NotThisFormat, "RIFF header", 0);
  h.RiffSize = static_cast<uint32_t>(rtl::GetI32(riff + 4));
  if (!f.Take(riff + 8, 4)) return fail(rtl::TReadFailure::Truncated, "RIFF header", 0);  // the form type, not checked
  char name[4];
  uint32_t size = 0;
  int64_t at = 0;
  // Sizes are unsigned, so the walk only goes forward; one past the end stops it.
  auto skip = [&] {
    // Word alignment adds a pad byte after an odd size: 5 bytes of body move the walk by 6. A
    // chunk ending exactly at the stream's end is accepted, and the next head read then reports
    // the truncation.
    const int64_t next = f.Position() + size + (wordAligned ? (size & 1) : 0);
    if (next > f.Size()) return false;
    f.MoveTo(next);
    return true;
  };
  for (;;) {
    at = f.Position();
    if (!ReadChunkHead(f, name, size)) return fail(rtl::TReadFailure::Truncated, "fmt chunk", at);
    if (NameIs(name, "FMT ")) break;
    if (!skip()) return fail(rtl::TReadFailure::Truncated, "fmt chunk", at);
  }
  // The size comes from the file, so it is bounded before it sets the length of an allocation.
  if (size > 65536) return fail(rtl::TReadFailure::BadCount, "fmt chunk", at);
  std::string format(size, '\0');
  if (!f.Take(format.data(), size)) return fail(rtl::TReadFailure::Truncated, "fmt chunk", at);
  if (wordAligned && (size & 1)) f.MoveTo(f.Position() + 1);
  h.Format = std::move(format);
  for (;;) {
    at = f.Position();
    if (!ReadChunkHead(f, name, size)) return fail(rtl::TReadFailure::Truncated, "data chunk", at);
    if (NameIs(name, "DATA")) break;
    if (!skip()) return fail(rtl::TReadFailure::Truncated, "data chunk", at);
  }
  // DataSize is what the chunk declares, not checked against the stream's length; ReadWavFile does
  // that itself.
  h.DataStart = f.Position();
  h.DataSize = size;
  stream.SetPosition(h.DataStart);
  return h;
}

// On failure format and data are left as they were, since both are assigned only after the checks.
rtl::TReadResult ReadWavFile(const std::string& path, TWaveFormatEx& format, std::string& data) {
  auto f = rtl::TFileStream::TryOpen(path, rtl::TFileMode::OpenRead);
  if (!f) return rtl::TReadResult::Failed(rtl::TReadFailure::CannotOpen, "WAVE file");
  const TWavHeader h = ReadWavHeader(*f, true);
  if (!h.Complete()) return h.Result;
  if (h.Format.size() < 16) return rtl::TReadResult::Failed(rtl::TReadFailure::Truncated, "fmt chunk");
  format = h.WaveFormat();
  format.cbSize = 0;
  f->SetPosition(h.DataStart);
  // Takes the smaller of the declared size and what the file holds: 1000 declared with 600 left
  // gives 600.
  data.assign(static_cast<size_t>(std::clamp<int64_t>(std::min(h.DataSize, f->Size() - h.DataStart), 0, INT32_MAX)), '\0');
  data.resize(static_cast<size_t>(std::max<int64_t>(f->Read(data.data(), static_cast<int64_t>(data.size())), 0)));
  return {};
}

std::string MakeWavHeader(const TWaveFormatEx& format, uint32_t dataBytes) {
  rtl::TByteWriter w;
  // 36 is what follows the RIFF size besides the audio: 4 for WAVE, 8 + 16 for the format chunk, 8
  // for the data chunk's head. 100 bytes of audio give 136.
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
  // An odd last byte is dropped: 5 bytes make 2 samples.
  std::vector<int16_t> s(data.size() / 2);
  if (!s.empty()) std::memcpy(s.data(), data.data(), s.size() * 2);
  return s;
}

std::string SamplesToBytes(const std::vector<int16_t>& samples) {
  return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
}

}  // namespace audio
