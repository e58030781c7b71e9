#pragma once
// Plain RIFF WAVE files: what the virtual microphone reads and tests write.
#include <cstdint>
#include <string>
#include <vector>

#include "audio/Wave.h"
#include "rtl/ReadResult.h"
#include "rtl/Streams.h"

namespace audio {

// Where the parts of a WAVE file lie, as its header says.
struct TWavHeader {
  int64_t RiffSize = -1;   // -1: the file does not start with "RIFF" and its size
  std::string Format;      // the "fmt " chunk's bytes, empty when none was found
  int64_t DataStart = -1;  // the first audio byte; -1 when no "data" chunk follows the format
  int64_t DataSize = 0;    // as the "data" chunk says, whatever the file holds
  rtl::TReadResult Result; // what stopped the reader short of the "data" chunk
  bool Complete() const { return !Format.empty() && DataStart >= 0; }
  // The format chunk as a format record; bytes it lacks are zero.
  TWaveFormatEx WaveFormat() const;
};

// The one reader of WAVE headers: "RIFF" and its size, then chunk by chunk to the
// first "fmt " and on to the "data" after it (names in either case). With
// wordAligned a chunk of odd size is followed by its pad byte, as RIFF writes it;
// without, sizes are taken as they are, as the book converter reads them. Without
// riffIdChecked the first four bytes may be anything (the item pane's files carry
// their item kind there). A chunk whose size runs past the end of the file ends the
// walk: the header is then incomplete.
TWavHeader ReadWavHeader(rtl::TStream& file, bool wordAligned = false, bool riffIdChecked = true);

// Reads the "fmt " and "data" chunks of a RIFF WAVE file; refused when it is none.
rtl::TReadResult ReadWavFile(const std::string& path, TWaveFormatEx& format, std::string& data);
// The canonical 44-byte header of dataBytes bytes of audio.
std::string MakeWavHeader(const TWaveFormatEx& format, uint32_t dataBytes);
// That header followed by the data.
std::string MakeWavBytes(const TWaveFormatEx& format, const std::string& data);
bool WriteWavFile(const std::string& path, const TWaveFormatEx& format, const std::string& data);

std::vector<int16_t> BytesToSamples(const std::string& data);
std::string SamplesToBytes(const std::vector<int16_t>& samples);

}  // namespace audio
