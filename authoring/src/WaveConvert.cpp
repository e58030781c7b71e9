#include "authoring/WaveConvert.h"

#include <lame/lame.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <memory>

#include "audio/Mp3Decoder.h"
#include "audio/Resampler.h"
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
    // A 104-byte frame holds no Info frame with the encoder's delay: the way back
    // takes the delay off itself (TMp3Coder).
    lame_set_bWriteVbrTag(gf_, 0);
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

 private:
  lame_global_flags* gf_;
  uint16_t channels_;
  bool ok_ = false;
  std::string pending_;
};

// The platform's MP3 decoder, mono at the target's rate. The MP3 form comes from
// TLameCoder without an Info frame, so its audio is late by LAME's encoder delay
// and the decoder's own; both are taken off, and every sentence offset of the book
// points at the same sound again.
class TMp3Coder : public TAudioCoder {
 public:
  static constexpr size_t kLameEncoderDelay = 576, kDecoderDelay = 529;

  explicit TMp3Coder(uint32_t outRate)
      : decoder_(outRate, true), skip_(2 * (kLameEncoderDelay + kDecoderDelay) * outRate / 22050) {}
  bool Ok() const { return decoder_.Ok(); }
  std::string Convert(const char* data, size_t size) override { return Skip(decoder_.Feed(data, size)); }
  std::string Finish() override { return Skip(decoder_.Finish()); }

 private:
  std::string Skip(std::string pcm) {
    size_t n = std::min(skip_, pcm.size());
    skip_ -= n;
    return pcm.erase(0, n);
  }
  audio::TMp3Decoder decoder_;
  size_t skip_;
};

// 16-bit PCM of any rate and channel count to mono at the target's rate: the
// channels averaged, then the project's resampler.
class TPcmCoder : public TAudioCoder {
 public:
  TPcmCoder(uint32_t inRate, uint16_t channels, uint32_t outRate)
      : inRate_(inRate), outRate_(outRate), channels_(channels), resampler_(inRate, outRate, 5) {}
  bool Ok() const { return channels_ > 0 && inRate_ > 0 && (inRate_ == outRate_ || resampler_.Ok()); }

  std::string Convert(const char* data, size_t size) override {
    pending_.append(data, size);
    const size_t frameBytes = 2u * channels_;
    const size_t frames = pending_.size() / frameBytes;
    std::vector<int16_t> mono(frames);
    for (size_t f = 0; f < frames; ++f) {
      int32_t sum = 0;
      for (size_t c = 0; c < channels_; ++c) {
        int16_t v;
        std::memcpy(&v, pending_.data() + f * frameBytes + c * 2, 2);
        sum += v;
      }
      mono[f] = static_cast<int16_t>(sum / channels_);
    }
    pending_.erase(0, frames * frameBytes);
    return Resample(mono);
  }
  std::string Finish() override {
    if (inRate_ == outRate_) return std::string();
    // Silence pushes the filter's delay out; the output stops at the input's length.
    return Resample(std::vector<int16_t>(resampler_.InputLatency() + 1, 0), true);
  }

 private:
  std::string Resample(const std::vector<int16_t>& in, bool tail = false) {
    if (!tail) inTotal_ += in.size();
    if (inRate_ == outRate_) {
      outTotal_ += in.size();
      return std::string(reinterpret_cast<const char*>(in.data()), in.size() * 2);
    }
    std::vector<int16_t> out;
    size_t taken = 0;
    while (taken < in.size()) {
      size_t inCount = in.size() - taken;
      size_t room = inCount * outRate_ / inRate_ + 64;
      size_t start = out.size();
      out.resize(start + room);
      size_t outCount = room;
      resampler_.Process(in.data() + taken, inCount, out.data() + start, outCount);
      out.resize(start + outCount);
      taken += inCount;
      if (inCount == 0 && outCount == 0) break;
    }
    const uint64_t due = inTotal_ * outRate_ / inRate_;
    if (outTotal_ + out.size() > due) out.resize(due > outTotal_ ? static_cast<size_t>(due - outTotal_) : 0);
    outTotal_ += out.size();
    return std::string(reinterpret_cast<const char*>(out.data()), out.size() * 2);
  }

  uint32_t inRate_, outRate_;
  uint16_t channels_;
  audio::TResampler resampler_;
  std::string pending_;
  uint64_t inTotal_ = 0, outTotal_ = 0;
};

// The coder from the source's format to the target's; null for a pair the system
// does not convert.
std::unique_ptr<TAudioCoder> MakeCoder(const TWaveFormatInfo& src, const TWaveFormatInfo& target) {
  if (src.FormatTag() == kTagPcm && src.BitsPerSample() == 16 && target.FormatTag() == kTagMp3) {
    auto lame = std::make_unique<TLameCoder>(src.SamplesPerSec(), src.Channels());
    if (lame->Ok()) return lame;
  } else if (src.FormatTag() == kTagPcm && src.BitsPerSample() == 16 && target.FormatTag() == kTagPcm) {
    auto pcm = std::make_unique<TPcmCoder>(src.SamplesPerSec(), src.Channels(), target.SamplesPerSec());
    if (pcm->Ok()) return pcm;
  } else if (src.FormatTag() == kTagMp3 && target.FormatTag() == kTagPcm) {
    auto mpg = std::make_unique<TMp3Coder>(target.SamplesPerSec());
    if (mpg->Ok()) return mpg;
  }
  return nullptr;
}

}  // namespace

uint16_t TWaveFormatInfo::FormatTag() const { return FieldAt(Format, 0).U16(); }
uint16_t TWaveFormatInfo::Channels() const { return FieldAt(Format, 2).U16(); }
uint32_t TWaveFormatInfo::SamplesPerSec() const { return FieldAt(Format, 4).U32(); }
uint16_t TWaveFormatInfo::BitsPerSample() const { return FieldAt(Format, 14).U16(); }

void ReadRiffInfo(rtl::TStream& f, TWaveFormatInfo& info) {
  info = TWaveFormatInfo{};
  // A chunk of odd size is followed by its pad byte, as RIFF writes it.
  audio::TWavHeader h = audio::ReadWavHeader(f, true);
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

bool ConvertWavFormat(const std::string& source, const std::string& target, const TWaveFormatInfo& targetFormat,
                      std::string* error) {
  auto in = rtl::TFileStream::TryOpen(source, rtl::TFileMode::OpenRead);
  if (!in) return false;
  TWaveFormatInfo src;
  ReadRiffInfo(*in, src);
  if (src.FormatSize == 0 || src.FormatTag() == 0) return false;

  std::unique_ptr<TAudioCoder> coder = MakeCoder(src, targetFormat);
  if (!coder) return false;

  auto out = std::make_unique<rtl::TReplacingFile>(target);  // every write is checked: Commit refuses after a failed one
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

  // PCM decoded from MP3 that ends near the source's RIFF end is padded or cut to
  // it, so the data behind it lands where the RIFF size says. MP3 audio never is:
  // however short, the data follows it directly, away from where a PCM reader looks.
  int64_t audioEnd = out->Position();
  const int64_t riffEnd = src.RiffEnd;
  if (targetFormat.FormatTag() == kTagPcm && audioEnd != riffEnd) {
    double ratio = audioEnd == 0 ? 1.0 : static_cast<double>(riffEnd - audioEnd) / static_cast<double>(audioEnd);
    if ((ratio > -0.1 && ratio < 0.1) || std::llabs(riffEnd - audioEnd) < 2000) {
      std::string zeros(22050, '\0');
      while (out->Position() < riffEnd && out->Write(zeros) > 0) {
      }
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
  if (out->Commit()) return true;
  if (error) *error = out->Error();
  return false;
}

bool ConvertWavAudio(const std::string& source, const TWaveFormatInfo& targetFormat, std::string& audio) {
  audio.clear();
  auto in = rtl::TFileStream::TryOpen(source, rtl::TFileMode::OpenRead);
  if (!in) return false;
  TWaveFormatInfo src;
  ReadRiffInfo(*in, src);
  if (src.FormatSize == 0) return false;
  std::unique_ptr<TAudioCoder> coder = MakeCoder(src, targetFormat);
  if (!coder) return false;
  in->SetPosition(src.DataStart);
  int64_t left = src.DataSize;
  char piece[22050];
  while (left > 0) {
    int64_t n = in->Read(piece, std::min<int64_t>(left, sizeof piece));
    if (n <= 0) break;
    left -= n;
    audio += coder->Convert(piece, static_cast<size_t>(n));
  }
  audio += coder->Finish();
  return true;
}

bool DecodeMp3ToWav(const std::string& mp3Path, const std::string& wavPath) {
  // MP3 audio in a WAVE file (a book in its MP3 form) is read from its data chunk.
  if (auto in = rtl::TFileStream::TryOpen(mp3Path, rtl::TFileMode::OpenRead)) {
    TWaveFormatInfo info;
    ReadRiffInfo(*in, info);
    in.reset();
    if (info.FormatSize > 0 && info.FormatTag() == kTagMp3) {
      TWaveFormatInfo pcm;
      MakePcmFormat(2, pcm);
      return ConvertWavFormat(mp3Path, wavPath, pcm);
    }
  }
  audio::TWaveFormatEx format{};
  std::string pcm;
  if (!audio::DecodeMp3File(mp3Path, format, pcm) || pcm.empty()) return false;
  format.cbSize = 0;
  return audio::WriteWavFile(wavPath, format, pcm);
}

}  // namespace vizu
