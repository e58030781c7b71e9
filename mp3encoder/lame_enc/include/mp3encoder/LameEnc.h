#pragma once
// The stream interface of the encoding engine library (liblame_enc.so) that the
// MP3 encoder control binds by name at run time: a configuration record in, a
// stream of fixed-size chunks of 16-bit samples, a flush, and the VBR header
// written into the finished file.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lameenc {

constexpr char kLibraryName[] = "liblame_enc.so";

using BE_ERR = uint32_t;
constexpr BE_ERR BE_ERR_SUCCESSFUL = 0;
constexpr BE_ERR BE_ERR_INVALID_FORMAT = 1;
constexpr BE_ERR BE_ERR_INVALID_FORMAT_PARAMETERS = 2;
constexpr BE_ERR BE_ERR_NO_MORE_HANDLES = 3;
constexpr BE_ERR BE_ERR_INVALID_HANDLE = 4;
constexpr BE_ERR BE_ERR_BUFFER_TOO_SMALL = 5;

using HBE_STREAM = uintptr_t;

// The configuration record: 331 bytes, packed, little-endian.
constexpr uint32_t BE_CONFIG_LAME = 256;
constexpr size_t kConfigSize = 331;
namespace cfg {
constexpr size_t Config = 0, StructVersion = 4, StructSize = 8, SampleRate = 12, ReSampleRate = 16, Mode = 20,
                 Bitrate = 24, MaxBitrate = 28, Preset = 32, MpegVersion = 36, PsyModel = 40, Emphasis = 44,
                 Private = 48, Crc = 52, Copyright = 56, Original = 60, WriteVbrHeader = 64, EnableVbr = 68,
                 VbrQuality = 72, VbrAbrBps = 76;
}

struct BE_CONFIG {
  uint8_t Bytes[kConfigSize] = {};
  uint32_t Get(size_t at) const {
    return static_cast<uint32_t>(Bytes[at]) | static_cast<uint32_t>(Bytes[at + 1]) << 8 |
           static_cast<uint32_t>(Bytes[at + 2]) << 16 | static_cast<uint32_t>(Bytes[at + 3]) << 24;
  }
  int32_t GetInt(size_t at) const { return static_cast<int32_t>(Get(at)); }
  void Set(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) Bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
};
static_assert(sizeof(BE_CONFIG) == kConfigSize);

// Channel modes.
constexpr int32_t BE_MP3_MODE_STEREO = 0;
constexpr int32_t BE_MP3_MODE_JSTEREO = 1;
constexpr int32_t BE_MP3_MODE_DUALCHANNEL = 2;
constexpr int32_t BE_MP3_MODE_MONO = 3;

// Presets.
constexpr int32_t LQP_NORMAL_QUALITY = 0;
constexpr int32_t LQP_LOW_QUALITY = 1;
constexpr int32_t LQP_HIGH_QUALITY = 2;
constexpr int32_t LQP_STANDARD = 6;
constexpr int32_t LQP_EXTREME = 8;
constexpr int32_t LQP_INSANE = 10;
constexpr int32_t LQP_ABR = 11;
constexpr int32_t LQP_CBR = 12;
constexpr int32_t LQP_MEDIUM = 13;

struct BE_VERSION {
  uint8_t byDLLMajorVersion;
  uint8_t byDLLMinorVersion;
  uint8_t byMajorVersion;
  uint8_t byMinorVersion;
  uint8_t byDay;
  uint8_t byMonth;
  uint16_t wYear;
  char zHomepage[129];
  uint8_t byAlphaLevel;
  uint8_t byBetaLevel;
  uint8_t byMMXEnabled;
  uint8_t btReserved[125];
};

// The six entry points, bound by these names. beInitStream gives the number of
// 16-bit samples (all channels) a chunk holds and the output buffer size a chunk
// or the flush needs; beCloseStream keeps, for the calling thread, what
// beWriteVBRHeader then writes into the closed file.
extern "C" {
using PFN_beInitStream = BE_ERR (*)(BE_CONFIG* config, uint32_t* samples, uint32_t* bufferSize, HBE_STREAM* stream);
using PFN_beEncodeChunk = BE_ERR (*)(HBE_STREAM stream, uint32_t samples, const int16_t* pcm, uint8_t* output,
                                     uint32_t* outputBytes);
using PFN_beDeinitStream = BE_ERR (*)(HBE_STREAM stream, uint8_t* output, uint32_t* outputBytes);
using PFN_beCloseStream = BE_ERR (*)(HBE_STREAM stream);
using PFN_beVersion = void (*)(BE_VERSION* version);
using PFN_beWriteVBRHeader = BE_ERR (*)(const char* fileName);
}

}  // namespace lameenc
