/*
 * Turns compressed audio for one slot of a shared wave player into mono 16-bit samples. A format
 * byte chooses an MP3 or an AAC decoder; PlayData then passes each block to Decode, which gathers
 * samples in mono_, and Mix hands them to the player, resampling first when the rate is not one
 * the mixer steps from. The value the player returns drives the level meter. Closing an open
 * object is final: SetFormat and PlayData do nothing afterwards.
 */
#include "media/PlayerClass.h"

#include <algorithm>
#include <cstring>

#include "AvHandles.h"
#include "audio/Mp3Decoder.h"
#include "audio/Resampler.h"
#include "transport/AudioSettings.h"
#include "transport/WavePlayClass.h"

namespace vizu {

// ctx stays null when the codec is not found or will not open, and Decode then counts every block
// as failed.
struct TPlayerClass::TAacDecoder {
  av::TContext ctx;
  av::TFrame frame{av_frame_alloc()};
  av::TPacket packet{av_packet_alloc()};

  TAacDecoder(uint32_t rate, int channels) {
    const AVCodec* codec = avcodec_find_decoder_by_name("aac");
    if (!codec) return;
    av::TContext c(avcodec_alloc_context3(codec));
    // Without a codec configuration the decoder takes AAC LC at this rate and
    // channel count.
    c->sample_rate = static_cast<int>(rate);
    av_channel_layout_default(&c->ch_layout, channels);
    if (avcodec_open2(c.get(), codec, nullptr) == 0) ctx = std::move(c);
  }
};

TPlayerClass::TPlayerClass(TWavePlayClass& Player, uint8_t Format, int32_t slot) : Slot(slot), player_(Player) {
  InitAudioLevel(Level);
  SetFormat(Format);
  player_.Reopen();
}

TPlayerClass::~TPlayerClass() = default;

void TPlayerClass::Log(const std::string& text) {
  if (OnLog) OnLog(text);
}

void TPlayerClass::SetFormat(uint8_t Format) {
  if (Closed) return;
  const int32_t device = AudioSettings().WaveOutDeviceID;
  if (Format == SoundFormat && OutputDevice == device) return;
  // Both decoders go, because Decode tests mp3_ first and a leftover one would be fed AAC data.
  if (IsOpen) {
    mp3_.reset();
    aac_.reset();
  }
  OutputDevice = device;
  const int channels = 1 << (Format & 1);
  // Bits 2 and 3 double the rate from 5512 up to 44100. Shifting left before right keeps the
  // halves: index 1 gives 88200 >> 3 = 11025, not 2 * 5512. For 0x2F the index is 3, so the result
  // is 44100 Hz, with two channels from bit 0 and MP3 from the high four bits.
  const uint32_t rate = (44100u << ((Format >> 2) & 3)) >> 3;
  PcmFormat = audio::MakePcmFormat(rate, static_cast<uint16_t>(channels), 16);
  FormatTag = (Format >> 4) == 2 ? 85 : 255;
  if (FormatTag == 85)
    mp3_ = std::make_unique<audio::TMp3Decoder>(0, true);
  else
    aac_ = std::make_unique<TAacDecoder>(rate, channels);
  IsOpen = true;
  SoundFormat = Format;
  Closed = false;
}

void TPlayerClass::Close() {
  if (Closed) return;
  // Closed is set only when something was open, so an object that never opened can still take a
  // format.
  if (IsOpen) {
    Closed = true;
    IsOpen = false;
    mp3_.reset();
    aac_.reset();
  }
  SoundFormat = 255;
}

int32_t TPlayerClass::GetBufferedTime() const { return player_.GetQueuedTime(Slot); }

int32_t TPlayerClass::GetPlayDelay() const { return player_.GetPlayDelay(Slot); }

void TPlayerClass::PlayData(const void* Data, int32_t Count) {
  if (Closed || !IsOpen || !Data || Count <= 0) return;
  Decode(static_cast<const uint8_t*>(Data), Count);
}

void TPlayerClass::Decode(const uint8_t* data, int32_t count) {
  bool failed = false;
  uint32_t rate = 0;
  mono_.clear();
  if (mp3_) {
    const std::string pcm = mp3_->Feed(data, static_cast<size_t>(count));
    rate = mp3_->Format().nSamplesPerSec;
    mono_.resize(pcm.size() / 2);
    if (!mono_.empty()) std::memcpy(mono_.data(), pcm.data(), mono_.size() * 2);
  } else if (aac_ && aac_->ctx) {
    AVPacket* p = aac_->packet.get();
    // The packet gets its own copy because libavcodec may read past the end of the data, and
    // av_new_packet allocates the padding for that.
    if (av_new_packet(p, count) == 0) {
      std::memcpy(p->data, data, static_cast<size_t>(count));
      failed = avcodec_send_packet(aac_->ctx.get(), p) < 0;
      av_packet_unref(p);
    }
    AVFrame* f = aac_->frame.get();
    // One packet can yield no frame or several, so the decoder is drained before the next block.
    while (!failed && avcodec_receive_frame(aac_->ctx.get(), f) == 0) {
      rate = static_cast<uint32_t>(f->sample_rate);
      const int channels = f->ch_layout.nb_channels;
      const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(f->format));
      if (f->format != AV_SAMPLE_FMT_FLTP && f->format != AV_SAMPLE_FMT_FLT) {
        failed = true;
        break;
      }
      // Stereo is mixed down: the timeline is mono.
      for (int i = 0; i < f->nb_samples; ++i) {
        float sum = 0;
        for (int ch = 0; ch < channels; ++ch)
          sum += planar ? reinterpret_cast<const float*>(f->extended_data[ch])[i]
                        : reinterpret_cast<const float*>(f->extended_data[0])[i * channels + ch];
        // The clamp comes before the cast: a full-scale 1.0 would become 32768, which int16_t
        // cannot hold. Channels of 0.5 and 0.25 average to 0.375 and give 12288.
        mono_.push_back(static_cast<int16_t>(std::clamp(sum / channels * 32768.0f, -32767.0f, 32767.0f)));
      }
      av_frame_unref(f);
    }
  } else {
    failed = true;
  }
  if (failed) {
    // Counts failures since the last block that gave samples. From the 51st on, SoundFormat no
    // longer matches a nonzero format, so the next SetFormat builds a new decoder instead of
    // returning early.
    if (++ErrorCount > 50) SoundFormat = 0;
    Log("AcmStreamConvert Err ");
    return;
  }
  if (mono_.empty()) {
    Log("FAcmStreamHdr.cbDstLengthUsed <= 0 " + std::to_string(count));
    return;
  }
  ErrorCount = 0;
  Mix(mono_.data(), mono_.size(), rate);
}

void TPlayerClass::Mix(const int16_t* mono, size_t samples, uint32_t rate) {
  int32_t v = 0;
  if (rate == 11025 || rate == 22050 || rate == 44100) {
    v = player_.AddSlotData(Slot, static_cast<int32_t>(rate / 11025), static_cast<int32_t>(samples * 2), mono);
  } else {
    // The mixer steps only from 11025, 22050 and 44100 Hz; every other rate (5512,
    // 8000, 48000, ...) is brought to the timeline's own.
    if (!resampler_ || resampleFrom_ != rate) {
      resampler_ = std::make_unique<audio::TResampler>(rate, 22050, 5);
      resampleFrom_ = rate;
    }
    // Room for the converted samples plus a margin: 1024 samples at 48000 Hz need about 470, so
    // 534 are reserved.
    resampled_.resize(samples * 22050 / rate + 64);
    size_t in = samples, out = resampled_.size();
    resampler_->Process(mono, in, resampled_.data(), out);
    // The resampler gave nothing for this block, so the slot and the level meter stay as they are.
    if (out == 0) return;
    v = player_.AddSlotData(Slot, 2, static_cast<int32_t>(out * 2), resampled_.data());
  }
  UpdateAudioLevel(Level, v);
}

}  // namespace vizu
