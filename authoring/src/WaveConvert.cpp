#include "authoring/WaveConvert.h"

#include <lame/lame.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <memory>

#include "audio/Mp3Decoder.h"
#include "audio/WavFile.h"
#include "rtl/ByteRecord.h"
#include "rtl/Paths.h"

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

// The platform's MP3 decoder, mono at the target's rate.
class TMp3Coder : public TAudioCoder {
 public:
  explicit TMp3Coder(uint32_t outRate) : decoder_(outRate, true) {}
  bool Ok() const { return decoder_.Ok(); }
  std::string Convert(const char* data, size_t size) override { return decoder_.Feed(data, size); }
  std::string Finish() override { return decoder_.Finish(); }

 private:
  audio::TMp3Decoder decoder_;
};

}  // namespace

uint16_t TWaveFormatInfo::FormatTag() const { return FieldAt(Format, 0).U16(); }
uint16_t TWaveFormatInfo::Channels() const { return FieldAt(Format, 2).U16(); }
uint32_t TWaveFormatInfo::SamplesPerSec() const { return FieldAt(Format, 4).U32(); }
uint16_t TWaveFormatInfo::BitsPerSample() const { return FieldAt(Format, 14).U16(); }

void ReadRiffInfo(rtl::TStream& f, TWaveFormatInfo& info) {
  info = TWaveFormatInfo{};
  audio::TWavHeader h = audio::ReadWavHeader(f);
  if (h.RiffSize < 0) return;
  info.RiffEnd = static_cast<int32_t>(h.RiffSize + 8);
  if (!h.Complete()) return;
  info.FormatSize = static_cast<int32_t>(h.Format.size());
  info.Format = std::move(h.Format);
  info.DataStart = static_cast<int32_t>(h.DataStart);
  info.DataSize = static_cast<int32_t>(h.DataSize);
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
    auto mpg = std::make_unique<TMp3Coder>(targetFormat.SamplesPerSec());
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

  // PCM decoded from MP3 that ends near the source's RIFF end is padded or cut to
  // it, so the data behind it lands where the RIFF size says. MP3 audio never is:
  // however short, the data follows it directly, away from where a PCM reader looks.
  int64_t audioEnd = out->Position();
  const int64_t riffEnd = src.RiffEnd;
  if (targetFormat.FormatTag() == kTagPcm && audioEnd != riffEnd) {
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
