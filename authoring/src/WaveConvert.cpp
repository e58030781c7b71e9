#include "authoring/WaveConvert.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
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

constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;

// The sample layout of a format chunk; Bytes is 0 when its samples cannot be read.
struct TSampleLayout {
  uint32_t Rate = 0;
  uint16_t Channels = 0;
  uint8_t Bytes = 0;  // per sample of one channel: the container, not the valid bits
  bool Float = false;
  size_t FrameBytes() const { return size_t{Bytes} * Channels; }
};

TSampleLayout LayoutOf(const std::string& format) {
  TSampleLayout layout;
  rtl::TByteReader r(format);
  uint16_t tag = r.U16();
  layout.Channels = r.U16();
  layout.Rate = r.U32();
  r.Seek(14);
  const uint16_t bits = r.U16();
  if (format.size() < 16 || layout.Channels == 0 || layout.Rate == 0) return TSampleLayout{};
  if (tag == kTagExtensible) {
    // The extensible format names the real one in the first two bytes of its
    // sub-format GUID; the rest is the same for every format of this family.
    static const char kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, char(0x80),
                                       0x00, 0x00, char(0xAA), 0x00, 0x38, char(0x9B), 0x71};
    if (format.size() < 40 || std::memcmp(format.data() + 26, kGuidTail, sizeof kGuidTail) != 0) return TSampleLayout{};
    tag = FieldAt(format, 24).U16();
  }
  if (bits == 0 || bits > 64) return TSampleLayout{};
  layout.Bytes = static_cast<uint8_t>((bits + 7) / 8);
  layout.Float = tag == kTagFloat;
  const bool readable = tag == kTagPcm ? layout.Bytes <= 4 : tag == kTagFloat && (layout.Bytes == 4 || layout.Bytes == 8);
  if (!readable) layout.Bytes = 0;
  return layout;
}

// One sample of one channel on the 16-bit scale, as a wider integer so that the
// channels add up without overflowing.
template <int Bytes, bool Float>
int32_t SampleAt(const char* p) {
  if constexpr (Float && Bytes == 4) {
    float v;
    std::memcpy(&v, p, 4);
    return static_cast<int32_t>(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
  } else if constexpr (Float) {
    double v;
    std::memcpy(&v, p, 8);
    return static_cast<int32_t>(std::lrint(std::clamp(v, -1.0, 1.0) * 32767.0));
  } else if constexpr (Bytes == 1) {
    return (static_cast<uint8_t>(*p) - 128) * 256;  // 8-bit samples are unsigned
  } else if constexpr (Bytes == 2) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
  } else {
    // The top two bytes of a wider sample; little-endian, so they come last.
    return static_cast<int16_t>(static_cast<uint8_t>(p[Bytes - 2]) | static_cast<uint8_t>(p[Bytes - 1]) << 8);
  }
}

// Channels 0 (any count) or the count itself: mono and stereo, nearly every file,
// get loops the compiler unrolls and divides without a division.
template <int Bytes, bool Float, int Channels>
void MixFrames(const char* data, size_t frames, uint16_t anyChannels, int16_t* mono) {
  const int channels = Channels > 0 ? Channels : anyChannels;
  const size_t frameBytes = size_t{Bytes} * static_cast<size_t>(channels);
  for (size_t f = 0; f < frames; ++f) {
    const char* p = data + f * frameBytes;
    int32_t sum = 0;
    for (int c = 0; c < channels; ++c) sum += SampleAt<Bytes, Float>(p + c * Bytes);
    mono[f] = static_cast<int16_t>(sum / channels);
  }
}

using TMix = void (*)(const char*, size_t, uint16_t, int16_t*);

template <int Bytes, bool Float>
TMix MixFor(uint16_t channels) {
  return channels == 1 ? MixFrames<Bytes, Float, 1> : channels == 2 ? MixFrames<Bytes, Float, 2> : MixFrames<Bytes, Float, 0>;
}

// Samples of any readable layout to mono at the target's rate: the channels
// averaged, then the project's resampler. The output stops at the input's length
// at the new rate, so a second of audio stays a second long.
class TMonoConverter {
 public:
  TMonoConverter(const TSampleLayout& layout, uint32_t outRate)
      : layout_(layout), outRate_(outRate), resampler_(layout.Rate, outRate, 5) {
    const uint16_t n = layout.Channels;
    switch (layout.Bytes * 2 + (layout.Float ? 1 : 0)) {
      case 2: mix_ = MixFor<1, false>(n); break;
      case 4: mix_ = MixFor<2, false>(n); break;
      case 6: mix_ = MixFor<3, false>(n); break;
      case 8: mix_ = MixFor<4, false>(n); break;
      case 9: mix_ = MixFor<4, true>(n); break;
      case 17: mix_ = MixFor<8, true>(n); break;
      default: mix_ = nullptr;
    }
  }
  bool Ok() const { return mix_ && outRate_ > 0 && (layout_.Rate == outRate_ || resampler_.Ok()); }
  const TSampleLayout& Layout() const { return layout_; }
  // The samples that `frames` input frames give.
  uint64_t OutputFor(uint64_t frames) const { return frames * outRate_ / layout_.Rate; }

  // Room enough for what Convert makes of `size` bytes, or Finish makes.
  size_t Room(size_t size) const {
    return RoomFor(size / layout_.FrameBytes() + resampler_.InputLatency() + 1);
  }
  // Converts the whole frames in data into out (Room(size) samples); returns the
  // samples made and puts the bytes used into `used`.
  size_t Convert(const char* data, size_t size, int16_t* out, size_t& used) {
    const size_t frames = size / layout_.FrameBytes();
    mono_.resize(frames);
    mix_(data, frames, layout_.Channels, mono_.data());
    inTotal_ += frames;
    used = frames * layout_.FrameBytes();
    return Resample(mono_.data(), frames, out);
  }
  size_t Finish(int16_t* out) {
    if (layout_.Rate == outRate_) return 0;
    // Silence pushes the filter's delay out.
    mono_.assign(resampler_.InputLatency() + 1, 0);
    return Resample(mono_.data(), mono_.size(), out);
  }

 private:
  // What the filter may give for count samples in, with what it held back before.
  size_t RoomFor(size_t count) const { return (count + resampler_.InputLatency() + 1) * outRate_ / layout_.Rate + 64; }

  size_t Resample(const int16_t* in, size_t count, int16_t* out) {
    const size_t room = RoomFor(count);
    size_t made = 0;
    if (layout_.Rate == outRate_) {
      std::copy_n(in, count, out);
      made = count;
    } else {
      for (size_t taken = 0; taken < count;) {
        size_t inCount = count - taken, outCount = room - made;
        resampler_.Process(in + taken, inCount, out + made, outCount);
        made += outCount;
        taken += inCount;
        if (inCount == 0 && outCount == 0) break;
      }
    }
    const uint64_t due = OutputFor(inTotal_);
    if (outTotal_ + made > due) made = static_cast<size_t>(due > outTotal_ ? due - outTotal_ : 0);
    outTotal_ += made;
    return made;
  }

  TSampleLayout layout_;
  uint32_t outRate_;
  audio::TResampler resampler_;
  TMix mix_ = nullptr;
  std::vector<int16_t> mono_;
  uint64_t inTotal_ = 0, outTotal_ = 0;
};

// The book converter's face of it: bytes in, bytes out, parts of a frame kept for
// the next piece.
class TPcmCoder : public TAudioCoder {
 public:
  TPcmCoder(const TSampleLayout& layout, uint32_t outRate) : converter_(layout, outRate) {}
  bool Ok() const { return converter_.Ok(); }

  std::string Convert(const char* data, size_t size) override {
    pending_.append(data, size);
    samples_.resize(converter_.Room(pending_.size()));
    size_t used = 0;
    const size_t made = converter_.Convert(pending_.data(), pending_.size(), samples_.data(), used);
    pending_.erase(0, used);
    return Bytes(made);
  }
  std::string Finish() override {
    samples_.resize(converter_.Room(0));
    return Bytes(converter_.Finish(samples_.data()));
  }

 private:
  std::string Bytes(size_t made) const { return std::string(reinterpret_cast<const char*>(samples_.data()), made * 2); }
  TMonoConverter converter_;
  std::string pending_;
  std::vector<int16_t> samples_;
};

// The coder from the source's format to the target's; null for a pair the system
// does not convert.
std::unique_ptr<TAudioCoder> MakeCoder(const TWaveFormatInfo& src, const TWaveFormatInfo& target) {
  if (src.FormatTag() == kTagPcm && src.BitsPerSample() == 16 && target.FormatTag() == kTagMp3) {
    auto lame = std::make_unique<TLameCoder>(src.SamplesPerSec(), src.Channels());
    if (lame->Ok()) return lame;
  } else if (src.FormatTag() == kTagMp3 && target.FormatTag() == kTagPcm) {
    auto mpg = std::make_unique<TMp3Coder>(target.SamplesPerSec());
    if (mpg->Ok()) return mpg;
  } else if (target.FormatTag() == kTagPcm) {
    auto pcm = std::make_unique<TPcmCoder>(LayoutOf(src.Format), target.SamplesPerSec());
    if (pcm->Ok()) return pcm;
  }
  return nullptr;
}

}  // namespace

TAudioCodecs& TAudioCodecs::Default() {
  static TAudioCodecs codecs;
  return codecs;
}

std::unique_ptr<TAudioCoder> TAudioCodecs::Find(const TWaveFormatInfo& source, const TWaveFormatInfo& target) {
  return MakeCoder(source, target);
}

uint16_t TWaveFormatInfo::FormatTag() const { return FieldAt(Format, 0).U16(); }
uint16_t TWaveFormatInfo::Channels() const { return FieldAt(Format, 2).U16(); }
uint32_t TWaveFormatInfo::SamplesPerSec() const { return FieldAt(Format, 4).U32(); }
uint16_t TWaveFormatInfo::BitsPerSample() const { return FieldAt(Format, 14).U16(); }

void ReadRiffInfo(rtl::TStream& f, TWaveFormatInfo& info, const TWaveConvertOptions& options) {
  info = TWaveFormatInfo{};
  // A chunk of odd size is followed by its pad byte, as RIFF writes it.
  audio::TWavHeader h = audio::ReadWavHeader(f, options.StandardHeader, options.StandardHeader);
  if (h.RiffSize < 0) return;
  info.RiffEnd = static_cast<int32_t>(h.RiffSize + 8);
  if (!h.Complete()) return;
  info.FormatSize = static_cast<int32_t>(h.Format.size());
  info.Format = std::move(h.Format);
  info.DataStart = static_cast<int32_t>(h.DataStart);
  info.DataSize = static_cast<int32_t>(h.DataSize);
  // The items' writer counts such a short data chunk four bytes short.
  if (!options.StandardHeader && info.RiffEnd == 560 && info.DataSize == 512) info.DataSize = 516;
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
  return ConvertWavFormat(source, target, targetFormat, TWaveConvertOptions{}, error) == TWaveConvertResult::Converted;
}

TWaveConvertResult ConvertWavFormat(const std::string& source, const std::string& target,
                                    const TWaveFormatInfo& targetFormat, const TWaveConvertOptions& options,
                                    std::string* error) {
  using R = TWaveConvertResult;
  auto in = rtl::TFileStream::TryOpen(source, rtl::TFileMode::OpenRead);
  if (!in) return R::NotConverted;
  TWaveFormatInfo src;
  ReadRiffInfo(*in, src, options);
  if (src.FormatSize == 0 || src.FormatTag() == 0) return R::NotConverted;

  if (options.CopySameFormat && src.FormatTag() == targetFormat.FormatTag() &&
      src.SamplesPerSec() == targetFormat.SamplesPerSec()) {
    in.reset();
    if (rtl::FileExists(target)) rtl::DeleteFile(target);
    if (!rtl::FileExists(target)) return rtl::CopyFile(source, target, false) ? R::Copied : R::WriteFailed;
  }

  std::unique_ptr<TAudioCoder> coder = MakeCoder(src, targetFormat);
  if (!coder) return R::NotConverted;

  auto out = std::make_unique<rtl::TReplacingFile>(target);  // every write is checked: Commit refuses after a failed one
  rtl::TByteWriter head;
  std::string id = "RIFF";
  if (!options.StandardHeader) {
    in->SetPosition(0);
    if (in->Read(id.data(), 4) != 4) return R::NotConverted;
  }
  head.Bytes(id).U32(0).Bytes("WAVE").Bytes("fmt ").I32(targetFormat.FormatSize).Bytes(targetFormat.Format);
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
  if (options.DataAtRiffEnd && targetFormat.FormatTag() == kTagPcm && audioEnd != riffEnd) {
    if (error) *error = "the audio ends at " + std::to_string(audioEnd) + ", not at the RIFF end " + std::to_string(riffEnd);
    return R::MissesData;
  }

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
  if (out->Commit()) return R::Converted;
  if (error) *error = out->Error();
  return R::WriteFailed;
}

struct TWaveSampleReader::TState {
  std::unique_ptr<rtl::TFileStream> File;
  std::unique_ptr<TMonoConverter> Converter;
  uint64_t Left = 0;
  bool Finished = false;
  std::vector<char> Block;
  std::vector<int16_t> Out;  // sized once: room for what one block makes
};

TWaveSampleReader::TWaveSampleReader() = default;
TWaveSampleReader::~TWaveSampleReader() = default;

TSoundReadError TWaveSampleReader::Open(const std::string& path, uint32_t rate) {
  state_ = std::make_unique<TState>();
  sourceBytes_ = samples_ = 0;
  state_->File = rtl::TFileStream::TryOpen(path, rtl::TFileMode::OpenRead);
  if (!state_->File) return TSoundReadError::CannotOpen;
  const audio::TWavHeader h = audio::ReadWavHeader(*state_->File, true);
  if (!h.Complete()) return TSoundReadError::NotWave;
  const TSampleLayout layout = LayoutOf(h.Format);
  if (layout.Bytes == 0) return TSoundReadError::Unsupported;
  state_->Converter = std::make_unique<TMonoConverter>(layout, rate);
  if (!state_->Converter->Ok()) return TSoundReadError::Unsupported;
  // A recorder that streams cannot know the size when it writes the header: 0 and
  // 0xFFFFFFFF mean the audio runs to the end of the file, and no size reaches past it.
  const int64_t rest = std::max<int64_t>(state_->File->Size() - h.DataStart, 0);
  const bool streamed = h.DataSize == 0 || h.DataSize == 0xFFFFFFFF;
  const uint64_t bytes = static_cast<uint64_t>(streamed ? rest : std::min<int64_t>(h.DataSize, rest));
  const uint64_t frames = bytes / layout.FrameBytes();
  if (frames == 0) return TSoundReadError::NoAudio;
  sourceBytes_ = state_->Left = frames * layout.FrameBytes();
  samples_ = state_->Converter->OutputFor(frames);
  state_->File->SetPosition(h.DataStart);
  // Whole frames, about a quarter of a megabyte a piece.
  state_->Block.resize(std::max<size_t>(1, (256 * 1024) / layout.FrameBytes()) * layout.FrameBytes());
  state_->Out.resize(std::max(state_->Converter->Room(state_->Block.size()), state_->Converter->Room(0)));
  return TSoundReadError::None;
}

bool TWaveSampleReader::Next(const int16_t*& samples, size_t& count) {
  TState* s = state_.get();
  count = 0;
  if (!s || !s->Converter || s->Finished) return false;
  samples = s->Out.data();
  if (s->Left > 0) {
    const int64_t n = s->File->Read(s->Block.data(), static_cast<int64_t>(std::min<uint64_t>(s->Left, s->Block.size())));
    if (n > 0) {
      s->Left -= static_cast<uint64_t>(n);
      size_t used = 0;
      count = s->Converter->Convert(s->Block.data(), static_cast<size_t>(n), s->Out.data(), used);
      return true;
    }
    s->Left = 0;  // the file ended early: what was there is the audio
  }
  count = s->Converter->Finish(s->Out.data());
  s->Finished = true;
  return true;
}

uint64_t TWaveSampleReader::BytesRead() const { return state_ ? sourceBytes_ - state_->Left : 0; }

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
