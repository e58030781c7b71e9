// The encoding engine library: the chunked stream interface of LameEnc.h over
// libmp3lame's own API.
#include <fcntl.h>
#include <lame/lame.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "mp3encoder/LameEnc.h"

using namespace lameenc;

// C linkage keeps the plain names that the control binds at run time, and default visibility keeps
// them exported even in a build that hides symbols.
#define BE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One open stream; its address is the handle given to the caller. beInitStream allocates it and
// beCloseStream frees it, so a handle is dead after the close. chunkSamples counts the samples of
// all channels together.
struct TStream {
  lame_global_flags* gf = nullptr;
  int channels = 1;
  uint32_t chunkSamples = 0;
  uint32_t bufferSize = 0;
};

// The VBR header frame of the stream this thread closed last; beWriteVBRHeader
// puts it over the placeholder frame at the start of the file.
thread_local std::vector<unsigned char> tLastTagFrame;

// LAME's worst case for one encode call is 1.25 times the samples plus 7200 bytes. The count
// passed in covers all channels, so stereo gets extra room: 2304 samples give 2880 + 7200 = 10080
// bytes.
uint32_t BufferSizeFor(uint32_t samples) { return samples * 5 / 4 + 7200; }

// Unknown modes become plain stereo, which agrees with beInitStream, where everything but mono
// counts as two channels.
MPEG_mode ChannelMode(int32_t mode) {
  switch (mode) {
    case BE_MP3_MODE_JSTEREO: return JOINT_STEREO;
    case BE_MP3_MODE_DUALCHANNEL: return DUAL_CHANNEL;
    case BE_MP3_MODE_MONO: return MONO;
    default: return STEREO;
  }
}

// Turns the record's preset into LAME settings. It must run before lame_init_params, which fixes
// them for the stream.
void ApplyPreset(lame_global_flags* gf, const BE_CONFIG& c) {
  const int kbps = static_cast<int>(c.Get(cfg::Bitrate));
  // A bitrate of 0 or a negative quality leaves LAME's own default in place; the CBR preset and
  // unknown presets use this by passing -1.
  auto constant = [&](int quality) {
    lame_set_VBR(gf, vbr_off);
    if (kbps > 0) lame_set_brate(gf, kbps);
    if (quality >= 0) lame_set_quality(gf, quality);
  };
  switch (c.GetInt(cfg::Preset)) {
    case LQP_NORMAL_QUALITY: constant(5); break;
    case LQP_LOW_QUALITY: constant(9); break;
    case LQP_HIGH_QUALITY: constant(2); break;
    case LQP_STANDARD: lame_set_preset(gf, STANDARD); break;
    case LQP_EXTREME: lame_set_preset(gf, EXTREME); break;
    case LQP_INSANE: lame_set_preset(gf, INSANE); break;
    case LQP_MEDIUM: lame_set_preset(gf, MEDIUM); break;
    case LQP_ABR:
      lame_set_VBR(gf, vbr_abr);
      // The record holds bits per second and LAME takes kilobits: 80000 becomes 80, and a
      // remainder below 1000 is dropped.
      lame_set_VBR_mean_bitrate_kbps(gf, static_cast<int>(c.Get(cfg::VbrAbrBps) / 1000));
      break;
    case LQP_CBR:
    default: constant(-1); break;
  }
  // Comes after the preset so that it wins: with this flag set, even a CBR or ABR preset ends in
  // VBR mode with the record's quality.
  if (c.Get(cfg::EnableVbr)) {
    lame_set_VBR(gf, vbr_default);
    lame_set_VBR_q(gf, c.GetInt(cfg::VbrQuality));
  }
}

}  // namespace

// Checks the record, sets up LAME and hands out the handle. The three results are written only on
// success; each failure path frees what was allocated before it returns.
BE_EXPORT BE_ERR beInitStream(BE_CONFIG* config, uint32_t* samples, uint32_t* bufferSize, HBE_STREAM* stream) {
  if (!config || !samples || !bufferSize || !stream) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  const BE_CONFIG& c = *config;
  if (c.Get(cfg::Config) != BE_CONFIG_LAME) return BE_ERR_INVALID_FORMAT;
  if (c.Get(cfg::StructSize) < kConfigSize || c.Get(cfg::SampleRate) == 0) return BE_ERR_INVALID_FORMAT_PARAMETERS;

  auto* s = new TStream;
  s->gf = lame_init();
  if (!s->gf) {
    delete s;
    return BE_ERR_NO_MORE_HANDLES;
  }
  lame_global_flags* gf = s->gf;
  const int rate = static_cast<int>(c.Get(cfg::SampleRate));
  const int resample = static_cast<int>(c.Get(cfg::ReSampleRate));
  s->channels = c.GetInt(cfg::Mode) == BE_MP3_MODE_MONO ? 1 : 2;
  lame_set_in_samplerate(gf, rate);
  // Left to the encoder, the output keeps the input's rate: the callers hand the
  // file on to services that expect the recording's rate.
  lame_set_out_samplerate(gf, resample ? resample : rate);
  lame_set_num_channels(gf, s->channels);
  ApplyPreset(gf, c);
  lame_set_mode(gf, ChannelMode(c.GetInt(cfg::Mode)));
  lame_set_copyright(gf, c.Get(cfg::Copyright) != 0);
  lame_set_original(gf, c.Get(cfg::Original) != 0);
  lame_set_error_protection(gf, c.Get(cfg::Crc) != 0);
  lame_set_extension(gf, c.Get(cfg::Private) != 0);
  lame_set_emphasis(gf, static_cast<int>(c.Get(cfg::Emphasis)));
  lame_set_bWriteVbrTag(gf, c.Get(cfg::WriteVbrHeader) != 0);
  // LAME checks the combined settings here, so every setter has to come before this call. A
  // negative result means it refuses the combination.
  if (lame_init_params(gf) < 0) {
    lame_close(gf);
    delete s;
    return BE_ERR_INVALID_FORMAT_PARAMETERS;
  }
  // One chunk is one MP3 frame over all channels: 1152 samples per channel in stereo make 2304,
  // while at 22050 Hz mono a chunk is 576.
  s->chunkSamples = static_cast<uint32_t>(lame_get_framesize(gf) * s->channels);
  s->bufferSize = BufferSizeFor(s->chunkSamples);
  *samples = s->chunkSamples;
  *bufferSize = s->bufferSize;
  *stream = reinterpret_cast<HBE_STREAM>(s);
  return BE_ERR_SUCCESSFUL;
}

// Encodes up to one chunk. The output must have room for the full buffer size from beInitStream,
// because that size, not the caller's actual space, is what LAME is told.
BE_EXPORT BE_ERR beEncodeChunk(HBE_STREAM stream, uint32_t samples, const int16_t* pcm, uint8_t* output,
                               uint32_t* outputBytes) {
  auto* s = reinterpret_cast<TStream*>(stream);
  if (!s || !output || !outputBytes) return BE_ERR_INVALID_HANDLE;
  *outputBytes = 0;
  // Tested before pcm, so an empty chunk succeeds even with a null sample pointer.
  if (samples == 0) return BE_ERR_SUCCESSFUL;
  if (!pcm || samples > s->chunkSamples) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  // LAME counts samples per channel: 2304 interleaved stereo samples are 1152 frames.
  const int frames = static_cast<int>(samples) / s->channels;
  int n;
  if (s->channels == 1) {
    n = lame_encode_buffer(s->gf, pcm, pcm, frames, output, static_cast<int>(s->bufferSize));
  } else {
    n = lame_encode_buffer_interleaved(s->gf, const_cast<short*>(pcm), frames, output, static_cast<int>(s->bufferSize));
  }
  // Every negative LAME result is reported as this one code. Zero is no failure: LAME holds
  // samples back until it can complete a frame, so a chunk may succeed with no bytes.
  if (n < 0) return BE_ERR_BUFFER_TOO_SMALL;
  *outputBytes = static_cast<uint32_t>(n);
  return BE_ERR_SUCCESSFUL;
}

// Drains the samples LAME still holds; call it after the last chunk, with the same output room as
// for a chunk. The stream stays allocated, since beCloseStream still reads the header frame from
// it.
BE_EXPORT BE_ERR beDeinitStream(HBE_STREAM stream, uint8_t* output, uint32_t* outputBytes) {
  auto* s = reinterpret_cast<TStream*>(stream);
  if (!s || !output || !outputBytes) return BE_ERR_INVALID_HANDLE;
  int n = lame_encode_flush(s->gf, output, static_cast<int>(s->bufferSize));
  if (n < 0) return BE_ERR_BUFFER_TOO_SMALL;
  *outputBytes = static_cast<uint32_t>(n);
  return BE_ERR_SUCCESSFUL;
}

BE_EXPORT BE_ERR beCloseStream(HBE_STREAM stream) {
  auto* s = reinterpret_cast<TStream*>(stream);
  if (!s) return BE_ERR_INVALID_HANDLE;
  // Cleared first, so a stream without a VBR header can't leave an earlier stream's frame for
  // beWriteVBRHeader.
  tLastTagFrame.clear();
  if (lame_get_bWriteVbrTag(s->gf)) {
    std::vector<unsigned char> frame(2880);
    // Has to precede lame_close, which frees the state the frame is built from. If the buffer is
    // too small, LAME returns the size it needs and the frame isn't kept.
    size_t n = lame_get_lametag_frame(s->gf, frame.data(), frame.size());
    if (n > 0 && n <= frame.size()) {
      frame.resize(n);
      tLastTagFrame = std::move(frame);
    }
  }
  lame_close(s->gf);
  delete s;
  return BE_ERR_SUCCESSFUL;
}

BE_EXPORT void beVersion(BE_VERSION* version) {
  if (!version) return;
  // Zeroing leaves the unset date and level fields at 0 and also ends the homepage text, as
  // strncpy below fills at most 128 of its 129 bytes.
  std::memset(version, 0, sizeof *version);
  lame_version_t v;
  get_lame_version_numerical(&v);
  version->byDLLMajorVersion = 1;
  version->byDLLMinorVersion = 0;
  version->byMajorVersion = static_cast<uint8_t>(v.major);
  version->byMinorVersion = static_cast<uint8_t>(v.minor);
  std::strncpy(version->zHomepage, get_lame_url(), sizeof version->zHomepage - 1);
}

BE_EXPORT BE_ERR beWriteVBRHeader(const char* fileName) {
  std::vector<unsigned char> frame;
  // The swap uses the frame up: whatever happens next, a second call finds nothing and returns
  // BE_ERR_INVALID_HANDLE. The call must come from the thread that closed the stream.
  frame.swap(tLastTagFrame);
  if (!fileName || frame.empty()) return BE_ERR_INVALID_HANDLE;
  int fd = open(fileName, O_RDWR | O_CLOEXEC);
  if (fd < 0) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  // The placeholder frame is the first frame, behind an ID3v2 tag if one is there.
  off_t at = 0;
  unsigned char head[10];
  // An ID3v2 size has four bytes of 7 bits each and leaves out the 10-byte header. Size bytes 0,
  // 0, 7, 118 mean 7 * 128 + 118 = 1014, so the frame starts at 1024.
  if (pread(fd, head, 10, 0) == 10 && std::memcmp(head, "ID3", 3) == 0)
    at = 10 + ((head[6] & 0x7F) << 21 | (head[7] & 0x7F) << 14 | (head[8] & 0x7F) << 7 | (head[9] & 0x7F));
  unsigned char sync[2];
  BE_ERR r = BE_ERR_INVALID_FORMAT;
  // Overwrites only where an MPEG frame begins, marked by eleven set bits; otherwise the file is
  // left as it is. A short write also keeps the error result.
  if (pread(fd, sync, 2, at) == 2 && sync[0] == 0xFF && (sync[1] & 0xE0) == 0xE0 &&
      pwrite(fd, frame.data(), frame.size(), at) == static_cast<ssize_t>(frame.size()))
    r = BE_ERR_SUCCESSFUL;
  close(fd);
  return r;
}
