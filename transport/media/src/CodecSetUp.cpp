/*
 * Sets the voice format, records which codecs the linked libraries offer, and builds picture
 * headers and splits option texts for the coders. The codec findings live in one shared record,
 * filled either at once by CodecSetUp or through the callback StartCodecSetUp registers.
 */
#include "media/CodecSetUp.h"

extern "C" {
#include <libavcodec/avcodec.h>
}
#include <lame/lame.h>

#include "rtl/Log.h"
#include "rtl/Strings.h"
#include "transport/AudioSettings.h"
#include "video/AvLibraries.h"

namespace vizu {

namespace {

bool Found(bool present, const std::string& what) {
  if (!present) rtl::LogError("Codec " + what + " missing");
  return present;
}

}  // namespace

// Both flags give "zerolatency,fastdecode", neither an empty string.
std::string TX264Settings::Tune() const {
  std::string tune;
  if (ZeroLatency) tune = "zerolatency";
  if (FastDecode) tune += tune.empty() ? "fastdecode" : ",fastdecode";
  return tune;
}

TMediaCodecs& MediaCodecs() {
  static TMediaCodecs codecs;
  return codecs;
}

namespace {

// The MP3 encoder is asked with the codec libraries, when something first codes: asked
// at the start, it would open its library there.
void LookUpCodecs() {
  TMediaCodecs& c = MediaCodecs();
  c.Mp3Encoder = Found(get_lame_version() != nullptr, "libmp3lame");
  c.AacEncoder = Found(avcodec_find_encoder_by_name("aac") != nullptr, "aac encoder");
  c.AacDecoder = Found(avcodec_find_decoder_by_name("aac") != nullptr, "aac decoder");
  c.H264Encoder = Found(avcodec_find_encoder_by_name("libx264") != nullptr, "libx264 encoder");
  c.H264Decoder = Found(avcodec_find_decoder_by_name("h264") != nullptr, "h264 decoder");
  c.Wmv3Decoder = Found(avcodec_find_decoder_by_name("wmv3") != nullptr, "wmv3 decoder");
}

void SetUpVoice() {
  AudioSettings().VoiceFormat = audio::MakePcmFormat(22050, 1, 16);
}

}  // namespace

const TMediaCodecs& CodecSetUp() {
  SetUpVoice();
  LookUpCodecs();
  return MediaCodecs();
}

// The voice format is set right away because TAudioCompClass::OpenStream computes its ratio from
// it; until LookUpCodecs has run, MediaCodecs holds its initial values.
void StartCodecSetUp() {
  SetUpVoice();
  video::WhenCodecLibrariesOpen(LookUpCodecs);
}

// Format owns the returned header, so the pointer dies with it or at the next build. The image
// size counts three bytes a pixel without row padding: 230400 for 320x240.
TBitmapInfoHeader* BuildFrameFormat(uint32_t Compression, int32_t Width, int32_t Height, TFrameFormat& Format) {
  Format.size = sizeof(TBitmapInfoHeader);
  Format.header = std::make_unique<TBitmapInfoHeader>();
  TBitmapInfoHeader& h = *Format.header;
  h.biWidth = Width;
  h.biHeight = Height;
  h.biCompression = Compression;
  h.biSizeImage = static_cast<uint32_t>(Width) * static_cast<uint32_t>(Height) * 3u;
  return Format.header.get();
}

// Takes the first pair off Text: "a=1, b=2" yields a and 1 and leaves " b=2". Without an equals
// sign nothing is changed, which ends a caller's loop.
bool ParseOption(std::string& Text, std::string& Key, std::string& Value) {
  const size_t eq = Text.find('=');
  if (eq == std::string::npos) return false;
  Key = rtl::Trim(Text.substr(0, eq));
  Text.erase(0, eq + 1);
  const size_t comma = Text.find(',');
  if (comma != std::string::npos) {
    Value = rtl::Trim(Text.substr(0, comma));
    Text.erase(0, comma + 1);
  } else {
    Value = rtl::Trim(Text);
    Text.clear();
  }
  return true;
}

}  // namespace vizu
