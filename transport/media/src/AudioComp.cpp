/*
 * Turns recorded 16-bit voice chunks into coded MP3 or AAC frames. OpenStream picks the encoder,
 * works out how the voice rate becomes the stream's rate and sizes the buffers; AddPCM then
 * measures the level, converts the chunk to the stream's rate and channels and appends it to
 * input_. As soon as input_ holds a whole frame, EncodeFrame codes it and StoreFrame copies the
 * bytes into the next slot of Items, with OutIndex naming the last one filled. Samples short of a
 * frame stay in input_ for the next chunk.
 */
#include "media/AudioComp.h"

#include <algorithm>
#include <cstring>

#include <lame/lame.h>

#include "AvHandles.h"
#include "audio/Resampler.h"
#include "rtl/Log.h"
#include "transport/AudioSettings.h"

namespace vizu {

// One encoder, owned by one compressor. Encode takes whole frames of interleaved
// 16-bit samples and returns the bytes it produced (0 while it fills its delay).
class TVoiceEncoder {
 public:
  virtual ~TVoiceEncoder() = default;
  virtual int Encode(const int16_t* pcm, int samplesPerChannel, uint8_t* out, int outSize) = 0;
  virtual std::vector<uint8_t> Config() const { return {}; }
};

namespace {

class TLameEncoder : public TVoiceEncoder {
 public:
  TLameEncoder(int rate, int channels, int bitRate) : channels_(channels) {
    gf_ = lame_init();
    if (!gf_) return;
    lame_set_in_samplerate(gf_, rate);
    lame_set_out_samplerate(gf_, rate);
    lame_set_num_channels(gf_, channels);
    lame_set_mode(gf_, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(gf_, std::max(8, bitRate / 1000));
    lame_set_bWriteVbrTag(gf_, 0);
    // With the bit reservoir a frame's bytes wait for the frames after it: at the
    // voice's 8 kbit/s that held two whole chunks (372 ms at 11025 Hz) back. Without
    // it every frame leaves with the chunk that completes it.
    lame_set_disable_reservoir(gf_, 1);
    // A refused setup leaves gf_ null, which is what Ok reports; Encode uses gf_ unchecked, so Ok
    // has to be asked first.
    if (lame_init_params(gf_) < 0) {
      lame_close(gf_);
      gf_ = nullptr;
    }
  }
  ~TLameEncoder() override {
    if (gf_) lame_close(gf_);
  }
  bool Ok() const { return gf_ != nullptr; }
  int Encode(const int16_t* pcm, int samples, uint8_t* out, int outSize) override {
    if (channels_ == 1) {
      std::vector<short> mono(pcm, pcm + samples);
      // Mono hands the same buffer over as left and right. Negative error codes from the library
      // become 0, so callers see them as no output.
      return std::max(0, lame_encode_buffer(gf_, mono.data(), mono.data(), samples, out, outSize));
    }
    std::vector<short> both(pcm, pcm + samples * channels_);
    return std::max(0, lame_encode_buffer_interleaved(gf_, both.data(), samples, out, outSize));
  }
  // The most an MP3 frame of this many samples can take, as the encoder counts it.
  static int MaxOutput(int samples) { return samples * 5 / 4 + 7200; }

 private:
  lame_global_flags* gf_ = nullptr;
  int channels_;
};

class TAacEncoder : public TVoiceEncoder {
 public:
  // Opens at BitRate; a refused configuration is tried again 1000 bit/s lower, down
  // to 1000. BitRate comes back as the rate that was taken.
  TAacEncoder(int rate, int channels, int32_t& bitRate) {
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec) return;
    // Each try takes a fresh context, since one that failed to open is not to be reused. A request
    // of 2500 is tried as 2500, 1500 and 500 before giving up.
    for (bitRate = std::max(bitRate, 1000);; bitRate -= 1000) {
      av::TContext c(avcodec_alloc_context3(codec));
      c->sample_rate = rate;
      av_channel_layout_default(&c->ch_layout, channels);
      c->sample_fmt = AV_SAMPLE_FMT_FLTP;
      c->bit_rate = bitRate;
      c->cutoff = bitRate;  // the bandwidth follows the bit rate, as it always has here
      if (avcodec_open2(c.get(), codec, nullptr) == 0) {
        ctx_ = std::move(c);
        break;
      }
      if (bitRate <= 1000) return;
    }
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    frame_->nb_samples = ctx_->frame_size;
    frame_->format = ctx_->sample_fmt;
    av_channel_layout_copy(&frame_->ch_layout, &ctx_->ch_layout);
    // Without sample buffers the encoder is unusable, so the context is dropped and Ok turns
    // false.
    if (av_frame_get_buffer(frame_.get(), 0) < 0) ctx_.reset();
  }
  bool Ok() const { return ctx_ != nullptr; }
  int FrameSize() const { return ctx_->frame_size; }
  int Encode(const int16_t* pcm, int samples, uint8_t* out, int outSize) override {
    const int channels = ctx_->ch_layout.nb_channels;
    // The encoder may still hold a reference to the previous frame's buffers; writing into them
    // without this would change samples it has yet to code.
    if (av_frame_make_writable(frame_.get()) < 0) return 0;
    frame_->nb_samples = std::min(samples, ctx_->frame_size);
    for (int ch = 0; ch < channels; ++ch) {
      auto* plane = reinterpret_cast<float*>(frame_->data[ch]);
      // Interleaved 16-bit samples are split into one float plane per channel, scaled so that
      // -32768 becomes -1.0.
      for (int i = 0; i < frame_->nb_samples; ++i) plane[i] = pcm[i * channels + ch] / 32768.0f;
    }
    // Timestamps count samples per channel, so they advance by the frame's length and never
    // repeat.
    frame_->pts = pts_;
    pts_ += frame_->nb_samples;
    if (avcodec_send_frame(ctx_.get(), frame_.get()) < 0) return 0;
    int used = 0;
    // One frame in can give no packet or several; all that are ready are joined in out, within
    // outSize.
    while (avcodec_receive_packet(ctx_.get(), packet_.get()) == 0) {
      const int n = std::min(packet_->size, outSize - used);
      std::memcpy(out + used, packet_->data, static_cast<size_t>(n));
      used += n;
      av_packet_unref(packet_.get());
    }
    return used;
  }
  // For AAC the extradata is the configuration record a decoder needs before the first frame.
  std::vector<uint8_t> Config() const override {
    return {ctx_->extradata, ctx_->extradata + ctx_->extradata_size};
  }
  // 832 bytes for mono, 1600 for stereo.
  int MaxOutput() const { return 6144 / 8 * ctx_->ch_layout.nb_channels + 64; }

 private:
  av::TContext ctx_;
  av::TFrame frame_;
  av::TPacket packet_;
  int64_t pts_ = 0;
};

// True when the quarter ratio hits the rate exactly. From a 22050 Hz voice, 44100 Hz with ratio 8
// does (176400 on both sides), while 48000 Hz also rounds down to 8 but gives 192000 against
// 176400.
bool QuarterRatioReaches(int32_t rate, int32_t ratio4, int32_t voiceRate) {
  switch (ratio4) {
    case 1: case 2: case 4: case 8: case 16: case 32:
      return static_cast<int64_t>(rate) * 4 == static_cast<int64_t>(voiceRate) * ratio4;
    default:
      return false;
  }
}

}  // namespace

TAudioCompClass::TAudioCompClass() { InitAudioLevel(Level); }
TAudioCompClass::~TAudioCompClass() = default;

void TAudioCompClass::Fail(const std::string& text) {
  rtl::LogError(text);
  // The length is checked before appending, so the text stops growing once it has passed 2048
  // characters. Every entry starts with a comma, the first included.
  if (ErrorText.size() <= 2048) ErrorText += "," + text;
}

// Needs blockAlign_ and info_ set beforehand. 1024 samples at 22050 Hz last 46439 us.
void TAudioCompClass::SetFrameSize(int32_t samples) {
  FrameSamples = samples;
  FrameBytes = samples * blockAlign_;
  FrameDurationUs = info_.SampleRate > 0 ? static_cast<int32_t>(int64_t{samples} * 1000000 / info_.SampleRate) : 0;
}

std::vector<uint8_t> TAudioCompClass::CodecConfig() const { return encoder_ ? encoder_->Config() : std::vector<uint8_t>{}; }

// True means only that a stream was open already and nothing was done. After an attempt the result
// is false either way; encoder_ is set only if it worked, so a failed opening can be tried again.
bool TAudioCompClass::OpenStream(const TFFMAudioInfo& Info) {
  if (encoder_) return true;
  info_ = Info;
  FormatTag = Info.CodecId == kCodecIdMp3 ? kFormatTagMp3 : kFormatTagAac;
  blockAlign_ = 2 * Info.Channels;
  InputFill = 0;
  LastSample = 0;
  const audio::TWaveFormatEx& voice = AudioSettings().VoiceFormat;
  Ratio4 = static_cast<int32_t>(int64_t{4} * Info.SampleRate / static_cast<int32_t>(voice.nSamplesPerSec));
  // Stereo output from a mono voice needs twice the samples: 22050 Hz mono to 44100 Hz stereo
  // gives 8, doubled to 16. The check below halves it again to compare rates alone.
  if (Info.Channels / voice.nChannels == 2) Ratio4 *= 2;
  resampler_.reset();
  if (Info.Channels >= 1 && Info.Channels <= 2 && Info.SampleRate > 0 &&
      !QuarterRatioReaches(Info.SampleRate, Ratio4 / (Info.Channels == 2 ? 2 : 1), voice.nSamplesPerSec)) {
    // The quarter ratios play 48000 Hz too fast and 32000 Hz not at all.
    resampler_ = std::make_unique<audio::TResampler>(voice.nSamplesPerSec, Info.SampleRate, 5);
    if (!resampler_->Ok()) resampler_.reset();
  }
  SetFrameSize(Info.FrameSize);
  BitRate = Info.BitRate;
  const bool opened = FormatTag == kFormatTagAac ? OpenAac() : OpenMp3();
  if (opened) AllocOutput();
  return false;
}

bool TAudioCompClass::OpenMp3() {
  auto lame = std::make_unique<TLameEncoder>(info_.SampleRate, info_.Channels, BitRate);
  // A frame size of zero would divide by zero in AllocOutput and keep AddPCM's loop from ending.
  if (FrameBytes <= 0 || !lame->Ok()) {
    Fail("acmStreamOpen Err");
    return false;
  }
  InputSize = blockAlign_ * 8192 + FrameBytes;
  OutputSize = TLameEncoder::MaxOutput(FrameSamples);
  encoder_ = std::move(lame);
  return true;
}

bool TAudioCompClass::OpenAac() {
  if (info_.Channels < 1 || info_.Channels > 2) {
    Fail("faacEncOpen Err");
    return false;
  }
  auto aac = std::make_unique<TAacEncoder>(info_.SampleRate, info_.Channels, BitRate);
  if (!aac->Ok()) {
    Fail("faacEncOpen Err");
    return false;
  }
  // The codec dictates its frame length, so the size asked for in Info is replaced before the
  // buffers are computed from it.
  SetFrameSize(aac->FrameSize());
  OutputSize = aac->MaxOutput();
  InputSize = blockAlign_ * 8192 + FrameBytes;
  encoder_ = std::move(aac);
  return true;
}

void TAudioCompClass::AllocOutput() {
  input_.assign(static_cast<size_t>(InputSize), 0);
  output_.assign(static_cast<size_t>(OutputSize), 0);
  // Enough slots for a full input buffer and one more: mono with 1024-sample frames has 18432
  // input bytes, 2048 per frame, hence 10 slots.
  Items.assign(static_cast<size_t>(InputSize / FrameBytes + 1), TCompDataBuffer{});
  for (TCompDataBuffer& item : Items) item.Data.assign(static_cast<size_t>(OutputSize), 0);
  OutIndex = -1;
  if (resampler_) resampled_.assign(static_cast<size_t>(InputSize / blockAlign_), 0);
}

void TAudioCompClass::AddPCM(const audio::TWaveHdr& Header) {
  if (!encoder_ || !Header.lpData) return;
  MeasureAudioLevel(Level, Header);
  if (resampler_) {
    // What does not fit into the input buffer is dropped, as with the quarter ratios.
    size_t inCount = Header.dwBufferLength / 2;
    size_t outCount = std::min(resampled_.size(), static_cast<size_t>((InputSize - InputFill) / blockAlign_));
    resampler_->Process(reinterpret_cast<const int16_t*>(Header.lpData), inCount, resampled_.data(), outCount);
    auto* dest = reinterpret_cast<int16_t*>(input_.data() + InputFill);
    // The resampled voice is mono; each sample is repeated for every channel of the stream.
    for (size_t i = 0; i < outCount; ++i)
      for (int ch = 0; ch < info_.Channels; ++ch) dest[i * info_.Channels + ch] = resampled_[i];
    InputFill += static_cast<int32_t>(outCount) * blockAlign_;
  } else {
    InputFill += ResamplePCM16(Header.lpData, static_cast<int32_t>(Header.dwBufferLength), input_.data(), LastSample,
                               Ratio4, InputFill, InputSize);
  }
  // With 2048-byte frames and 5000 bytes waiting, two frames are coded and 904 bytes move to the
  // front. A frame that fails to encode is removed as well, so the loop always ends.
  while (InputFill >= FrameBytes) {
    EncodeFrame();
    InputFill -= FrameBytes;
    std::memmove(input_.data(), input_.data() + FrameBytes, static_cast<size_t>(InputFill));
  }
}

void TAudioCompClass::EncodeFrame() {
  const int used = encoder_->Encode(reinterpret_cast<const int16_t*>(input_.data()), FrameSamples, output_.data(),
                                    OutputSize);
  // Returning here keeps an empty AAC result from being logged a second time by StoreFrame.
  if (used <= 0 && FormatTag == kFormatTagAac) {
    Fail("faacEncEncode size=0");
    return;
  }
  StoreFrame(used);
}

void TAudioCompClass::StoreFrame(int32_t used) {
  if (used <= 0) {
    Fail("cbDstLengthUsed <=0");
    return;
  }
  // Nothing here rewinds OutIndex between chunks; once the slots are used up, further frames are
  // logged and dropped.
  if (OutIndex + 1 >= static_cast<int32_t>(Items.size())) {
    Fail("CompDataBuffer full");
    return;
  }
  TCompDataBuffer& item = Items[static_cast<size_t>(++OutIndex)];
  std::memcpy(item.Data.data(), output_.data(), static_cast<size_t>(used));
  item.Used = used;
}

// Returns the bytes written at DestPos, 0 for a ratio outside the list. LastSample carries the end
// of one chunk into the next when upsampling.
int32_t ResamplePCM16(const void* Src, int32_t SrcBytes, void* Dest, int16_t& LastSample, int32_t Ratio4,
                      int32_t DestPos, int32_t DestSize) {
  if (Ratio4 <= 0 || SrcBytes <= 0) return 0;
  switch (Ratio4) {
    case 1: case 2: case 4: case 8: case 16: case 32:
      break;
    default:
      return 0;
  }
  // Only whole groups of four source samples count, so that ratio 1 comes out even: 4096 bytes at
  // ratio 8 give 8192.
  int32_t count = (SrcBytes / 8) * Ratio4 * 2;
  count = std::max(0, std::min(count, DestSize - DestPos));
  count &= ~1;
  auto* out = reinterpret_cast<int16_t*>(static_cast<uint8_t*>(Dest) + DestPos);
  const auto* src = static_cast<const int16_t*>(Src);
  const int32_t srcSamples = SrcBytes / 2;
  const int32_t outSamples = count / 2;
  if (Ratio4 == 4) {
    std::memcpy(out, src, static_cast<size_t>(count));
  } else if (Ratio4 < 4) {
    // Keeps every second or fourth sample without filtering.
    const int32_t step = 4 / Ratio4;
    for (int32_t i = 0; i < outSamples; ++i)
      out[i] = static_cast<int16_t>(std::clamp<int32_t>(src[i * step], -32767, 32767));
  } else {
    const int32_t up = Ratio4 / 4;
    const int32_t whole = outSamples / up;
    int32_t w = 0;
    for (int32_t i = 0; i < whole; ++i) {
      // A straight ramp from the last output to the new sample: from 0 to 100 with up 4 gives 25,
      // 50, 75, 100. What the division cuts off is made up in the next step, because delta starts
      // from the value actually reached.
      const int32_t delta = (src[i] - LastSample) / up;
      for (int32_t k = 0; k < up; ++k) {
        LastSample = static_cast<int16_t>(LastSample + delta);
        out[w++] = LastSample;
      }
    }
    // When the room left is no multiple of up, the remainder repeats the next source sample: 10
    // places with up 4 take two ramps and two copies of src[2].
    const int16_t next = whole < srcSamples ? src[whole] : LastSample;
    while (w < outSamples) out[w++] = next;
  }
  return count;
}

}  // namespace vizu
