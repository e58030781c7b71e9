#include "authoring/WaveConvert.h"

#include <lame/lame.h>
#include <mpg123.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <memory>

#include "rtl/ByteRecord.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagMp3 = 0x55;

// A field of a format structure; 0 when the structure is too short to hold it.
rtl::TByteReader FieldAt(const std::string& format, size_t at) {
  rtl::TByteReader r(format);
  r.Seek(at);
  return r;
}

// One direction of conversion: pieces in, produced bytes out.
class TAudioCoder {
 public:
  virtual ~TAudioCoder() = default;
  virtual std::string Convert(const char* data, size_t size) = 0;
  virtual std::string Finish() = 0;
  // Bytes to put over the start of the produced audio once it is complete.
  virtual std::string Header() { return std::string(); }
};

class TLameCoder : public TAudioCoder {
 public:
  TLameCoder(uint32_t inRate, uint16_t channels) : channels_(channels) {
    gf_ = lame_init();
    lame_set_in_samplerate(gf_, static_cast<int>(inRate));
    lame_set_num_channels(gf_, channels);
    lame_set_out_samplerate(gf_, 22050);
    lame_set_mode(gf_, MONO);
    lame_set_VBR(gf_, vbr_off);
    lame_set_brate(gf_, 32);
    // The Info frame tells a decoder the encoder's delay and padding, so the
    // decoded audio lines up with the sentence timing again.
    lame_set_bWriteVbrTag(gf_, 1);
    ok_ = lame_init_params(gf_) >= 0;
  }
  ~TLameCoder() override { lame_close(gf_); }
  bool Ok() const { return ok_; }

  std::string Convert(const char* data, size_t size) override {
    pending_.append(data, size);
    size_t frameBytes = 2u * channels_;
    size_t samples = pending_.size() / frameBytes;
    if (samples == 0) return std::string();
    std::vector<short> pcm(samples * channels_);
    std::memcpy(pcm.data(), pending_.data(), samples * frameBytes);
    pending_.erase(0, samples * frameBytes);
    std::string out(samples * 5 / 4 + 7200, '\0');
    int n = channels_ == 1
                ? lame_encode_buffer(gf_, pcm.data(), nullptr, static_cast<int>(samples),
                                     reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(out.size()))
                : lame_encode_buffer_interleaved(gf_, pcm.data(), static_cast<int>(samples),
                                                 reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
  }
  std::string Finish() override {
    std::string out(7200, '\0');
    int n = lame_encode_flush(gf_, reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
  }
  std::string Header() override {
    std::string tag(2880, '\0');
    size_t n = lame_get_lametag_frame(gf_, reinterpret_cast<unsigned char*>(tag.data()), tag.size());
    tag.resize(n <= tag.size() ? n : 0);
    return tag;
  }

 private:
  lame_global_flags* gf_;
  uint16_t channels_;
  bool ok_ = false;
  std::string pending_;
};

class TMpg123Coder : public TAudioCoder {
 public:
  explicit TMpg123Coder(uint32_t outRate) {
    mh_ = mpg123_new(nullptr, nullptr);
    if (!mh_) return;
    mpg123_param(mh_, MPG123_FLAGS, MPG123_GAPLESS | MPG123_MONO_MIX | MPG123_QUIET, 0);
    mpg123_format_none(mh_);
    mpg123_format(mh_, static_cast<long>(outRate), MPG123_MONO, MPG123_ENC_SIGNED_16);
    ok_ = mpg123_open_feed(mh_) == MPG123_OK;
  }
  ~TMpg123Coder() override {
    if (mh_) {
      mpg123_close(mh_);
      mpg123_delete(mh_);
    }
  }
  bool Ok() const { return ok_; }

  std::string Convert(const char* data, size_t size) override {
    mpg123_feed(mh_, reinterpret_cast<const unsigned char*>(data), size);
    return Drain();
  }
  std::string Finish() override { return Drain(); }

 private:
  std::string Drain() {
    std::string out;
    unsigned char buf[16384];
    for (;;) {
      size_t done = 0;
      int r = mpg123_read(mh_, buf, sizeof buf, &done);
      out.append(reinterpret_cast<char*>(buf), done);
      if (r == MPG123_NEW_FORMAT || (r == MPG123_OK && done > 0)) continue;
      break;
    }
    return out;
  }
  mpg123_handle* mh_ = nullptr;
  bool ok_ = false;
};

bool ReadChunkName(rtl::TStream& f, std::string& name) {
  char b[4];
  if (f.Read(b, 4) != 4) return false;
  name = rtl::UpperCase(std::string_view(b, 4));
  return true;
}

bool ReadU32(rtl::TStream& f, uint32_t& v) {
  char b[4];
  if (f.Read(b, 4) != 4) return false;
  v = static_cast<uint32_t>(rtl::GetI32(b));
  return true;
}

}  // namespace

uint16_t TWaveFormatInfo::FormatTag() const { return FieldAt(Format, 0).U16(); }
uint16_t TWaveFormatInfo::Channels() const { return FieldAt(Format, 2).U16(); }
uint32_t TWaveFormatInfo::SamplesPerSec() const { return FieldAt(Format, 4).U32(); }
uint16_t TWaveFormatInfo::BitsPerSample() const { return FieldAt(Format, 14).U16(); }

void ReadRiffInfo(rtl::TStream& f, TWaveFormatInfo& info) {
  info = TWaveFormatInfo{};
  f.SetPosition(0);
  std::string name;
  uint32_t size = 0;
  if (!ReadChunkName(f, name) || name != "RIFF" || !ReadU32(f, size)) return;
  info.RiffEnd = static_cast<int32_t>(size + 8);
  if (!ReadChunkName(f, name) || !ReadChunkName(f, name)) return;  // the form type, then the first chunk
  while (name != "FMT ") {
    if (!ReadU32(f, size)) return;
    f.SetPosition(f.Position() + size);
    if (!ReadChunkName(f, name)) return;
  }
  if (!ReadU32(f, size) || size > 65536) return;
  std::string format(size, '\0');
  if (f.Read(format.data(), size) != size) return;
  for (;;) {
    if (!ReadChunkName(f, name)) return;
    uint32_t chunk = 0;
    if (!ReadU32(f, chunk)) return;
    if (name == "DATA") {
      info.DataSize = static_cast<int32_t>(chunk);
      info.DataStart = static_cast<int32_t>(f.Position());
      break;
    }
    f.SetPosition(f.Position() + chunk);
  }
  info.Format = std::move(format);
  info.FormatSize = static_cast<int32_t>(size);
}

void MakePcmFormat(int n, TWaveFormatInfo& info) {
  rtl::TByteWriter w;
  w.U16(kTagPcm).U16(1).U32(static_cast<uint32_t>(n) * 11025).U32(static_cast<uint32_t>(n) * 22050).U16(2).U16(16);
  info = TWaveFormatInfo{};
  info.Format = w.Data();
  info.FormatSize = 16;
}

void MakeMp3Format(TWaveFormatInfo& info) {
  rtl::TByteWriter w;
  w.U16(kTagMp3).U16(1).U32(22050).U32(4000).U16(1).U16(0).U16(12);
  w.U16(1).U32(2).U16(104).U16(1).U16(1393);
  info = TWaveFormatInfo{};
  info.Format = w.Data();
  info.FormatSize = 30;
}

bool ConvertWavFormat(const std::string& source, const std::string& target, const TWaveFormatInfo& targetFormat) {
  auto in = rtl::TFileStream::TryOpen(source, rtl::TFileMode::OpenRead);
  if (!in) return false;
  TWaveFormatInfo src;
  ReadRiffInfo(*in, src);
  if (src.FormatSize == 0 || src.FormatTag() == 0) return false;

  std::unique_ptr<TAudioCoder> coder;
  if (src.FormatTag() == kTagPcm && src.BitsPerSample() == 16 && targetFormat.FormatTag() == kTagMp3) {
    auto lame = std::make_unique<TLameCoder>(src.SamplesPerSec(), src.Channels());
    if (!lame->Ok()) return false;
    coder = std::move(lame);
  } else if (src.FormatTag() == kTagMp3 && targetFormat.FormatTag() == kTagPcm) {
    auto mpg = std::make_unique<TMpg123Coder>(targetFormat.SamplesPerSec());
    if (!mpg->Ok()) return false;
    coder = std::move(mpg);
  } else {
    return false;
  }

  rtl::DeleteFile(target);
  auto out = rtl::TFileStream::TryOpen(target, rtl::TFileMode::Create);
  if (!out) return false;
  rtl::TByteWriter head;
  head.Bytes("RIFF").U32(0).Bytes("WAVE").Bytes("fmt ").I32(targetFormat.FormatSize).Bytes(targetFormat.Format);
  head.Bytes("DATA").U32(0);
  out->Write(head.Data());
  const int64_t dataStart = out->Position();

  // The audio in 512-byte pieces, never past the data size.
  in->SetPosition(src.DataStart);
  int64_t left = src.DataSize;
  char piece[512];
  while (left > 0) {
    int64_t n = in->Read(piece, std::min<int64_t>(left, sizeof piece));
    if (n <= 0) break;
    left -= n;
    out->Write(coder->Convert(piece, static_cast<size_t>(n)));
  }
  const int64_t sourceRest = in->Position();
  out->Write(coder->Finish());
  std::string header = coder->Header();
  if (!header.empty()) {
    int64_t end = out->Position();
    out->SetPosition(dataStart);
    out->Write(header);
    out->SetPosition(end);
  }

  // Audio that ends near the source's RIFF end is padded or cut to it, so the data
  // behind it lands where the RIFF size says.
  int64_t audioEnd = out->Position();
  const int64_t riffEnd = src.RiffEnd;
  if (audioEnd != riffEnd) {
    double ratio = audioEnd == 0 ? 1.0 : static_cast<double>(riffEnd - audioEnd) / static_cast<double>(audioEnd);
    if ((ratio > -0.1 && ratio < 0.1) || std::llabs(riffEnd - audioEnd) < 2000) {
      std::string zeros(22050, '\0');
      while (out->Position() < riffEnd) out->Write(zeros);
      out->SetPosition(riffEnd);
    }
  }
  audioEnd = out->Position();

  in->SetPosition(sourceRest);
  for (;;) {
    int64_t n = in->Read(piece, sizeof piece);
    if (n <= 0) break;
    out->Write(piece, n);
  }
  out->SetSize(out->Position());  // padding written past a cut must not stay behind
  rtl::TByteWriter fields;
  out->SetPosition(4);
  fields.U32(static_cast<uint32_t>(riffEnd - 8));
  out->Write(fields.Data());
  rtl::TByteWriter size;
  size.U32(static_cast<uint32_t>(audioEnd - dataStart));
  out->SetPosition(dataStart - 4);
  out->Write(size.Data());
  return true;
}

}  // namespace vizu
