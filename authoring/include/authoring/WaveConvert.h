#pragma once
// WAVE headers, the two target formats of the system's conversions, and the
// conversion of a WAVE file's audio into another format that keeps whatever follows
// the audio (the book data) and the RIFF size field unchanged.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// How a conversion reads its source and what it writes; the defaults are the
// maker's. The item pane's downloads (Item()) carry their item kind in the RIFF id's
// place and must come out as PCM with their lesson data where the RIFF size says.
struct TWaveConvertOptions {
  // The file starts with "RIFF" and a chunk of odd size has its pad byte; without,
  // the first four bytes may be anything and are kept in the converted file, sizes
  // are taken as stored, and a 512-byte data chunk in a 560-byte RIFF is read as 516.
  bool StandardHeader = true;
  // A source in the target's format tag and rate is copied byte for byte.
  bool CopySameFormat = false;
  // PCM audio that cannot be padded or cut to end at the RIFF end is refused: the
  // data behind it would not lie where a reader of the file looks for it.
  bool DataAtRiffEnd = false;

  static TWaveConvertOptions Item() { return {false, true, true}; }
};

enum class TWaveConvertResult {
  Converted,
  Copied,
  NotConverted,  // no source, no RIFF header and format chunk, or no coder for the pair
  WriteFailed,
  MissesData,    // DataAtRiffEnd: the audio does not end at the RIFF end
};

void ReadRiffInfo(rtl::TStream& file, TWaveFormatInfo& info, const TWaveConvertOptions& options = {});
// Mono, n x 11025 Hz, 16 bit.
void MakePcmFormat(int n, TWaveFormatInfo& info);
// MPEG Layer-3, mono, 22050 Hz, 32 kbit/s.
void MakeMp3Format(TWaveFormatInfo& info);

// One direction of conversion: pieces in, produced bytes out; Finish gives what the
// coder still holds (an MP3 encoder keeps the start of the audio until frames fill).
class TAudioCoder {
 public:
  virtual ~TAudioCoder() = default;
  virtual std::string Convert(const char* data, size_t size) = 0;
  virtual std::string Finish() = 0;
};

// The codecs the platform has installed: the coder from one format to another, or
// none when no installed codec converts the pair (a machine without an MP3 encoder).
class TAudioCodecs {
 public:
  static TAudioCodecs& Default();
  virtual ~TAudioCodecs() = default;
  virtual std::unique_ptr<TAudioCoder> Find(const TWaveFormatInfo& source, const TWaveFormatInfo& target);
};

// PCM to MP3, MP3 to PCM and PCM to PCM of another rate (mono). A source without a
// RIFF header and format chunk is not converted and no target is made (false). The
// target is written beside its place and takes it only when whole: a failed write
// keeps the file that was there (false, error set to the reason).
bool ConvertWavFormat(const std::string& source, const std::string& target, const TWaveFormatInfo& targetFormat,
                      std::string* error = nullptr);
TWaveConvertResult ConvertWavFormat(const std::string& source, const std::string& target,
                                    const TWaveFormatInfo& targetFormat, const TWaveConvertOptions& options,
                                    std::string* error = nullptr);

// Why a sound file's audio cannot be read.
enum class TSoundReadError { None, CannotOpen, NotWave, Unsupported, NoAudio };

// A WAVE file's audio as mono 16-bit samples at another rate, piece by piece: what
// an import puts into the working file. PCM of 8 to 32 bits and 32- or 64-bit float,
// plain or in the extensible format, at any rate and channel count. A data size of 0
// or 0xFFFFFFFF, which a recorder that streams writes, means the audio runs to the
// end of the file.
class TWaveSampleReader {
 public:
  TWaveSampleReader();
  ~TWaveSampleReader();
  TWaveSampleReader(const TWaveSampleReader&) = delete;
  TWaveSampleReader& operator=(const TWaveSampleReader&) = delete;

  TSoundReadError Open(const std::string& path, uint32_t rate);
  uint64_t SourceBytes() const { return sourceBytes_; }  // the audio bytes to read
  uint64_t BytesRead() const;
  uint64_t Samples() const { return samples_; }  // what all the pieces hold together
  // The next piece, held by the reader until the next call; false after the last.
  bool Next(const int16_t*& samples, size_t& count);

 private:
  struct TState;
  std::unique_ptr<TState> state_;
  uint64_t sourceBytes_ = 0, samples_ = 0;
};

// An MP3 file's audio as a WAVE file of its own rate and channels; false at once
// when the file holds no MP3 audio or the WAVE file cannot be written.
bool DecodeMp3ToWav(const std::string& mp3Path, const std::string& wavPath);

}  // namespace vizu
