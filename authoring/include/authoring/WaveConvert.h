#pragma once
// WAVE headers, the two target formats of the system's conversions, and the
// conversion of a WAVE file's audio into another format that keeps whatever follows
// the audio (the book data) and the RIFF size field unchanged.
#include <cstdint>
#include <string>

#include "rtl/Streams.h"

namespace vizu {

struct TWaveFormatInfo {
  std::string Format;      // the format structure's bytes
  int32_t FormatSize = 0;  // 0: no valid WAVE
  int32_t DataStart = 0;
  int32_t DataSize = 0;
  int32_t RiffEnd = 0;     // RIFF size + 8
  uint16_t FormatTag() const;
  uint32_t SamplesPerSec() const;
  uint16_t Channels() const;
  uint16_t BitsPerSample() const;
};

void ReadRiffInfo(rtl::TStream& file, TWaveFormatInfo& info);
// Mono, n x 11025 Hz, 16 bit.
void MakePcmFormat(int n, TWaveFormatInfo& info);
// MPEG Layer-3, mono, 22050 Hz, 32 kbit/s.
void MakeMp3Format(TWaveFormatInfo& info);

// PCM to MP3, MP3 to PCM and PCM to PCM of another rate (mono). A source without a
// RIFF header and format chunk is not converted and no target is made (false). The
// target is written beside its place and takes it only when whole: a failed write
// keeps the file that was there (false, error set to the reason).
bool ConvertWavFormat(const std::string& source, const std::string& target, const TWaveFormatInfo& targetFormat,
                      std::string* error = nullptr);

// Only the source's audio, converted: what an import puts into the working file.
bool ConvertWavAudio(const std::string& source, const TWaveFormatInfo& targetFormat, std::string& audio);

// An MP3 file's audio as a WAVE file of its own rate and channels; false at once
// when the file holds no MP3 audio or the WAVE file cannot be written.
bool DecodeMp3ToWav(const std::string& mp3Path, const std::string& wavPath);

}  // namespace vizu
