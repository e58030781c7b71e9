#pragma once
// Plain RIFF WAVE files: what the virtual microphone reads and tests write.
#include <cstdint>
#include <string>
#include <vector>

#include "audio/Wave.h"

namespace audio {

// Reads the "fmt " and "data" chunks of a RIFF WAVE file; false when it is none.
bool ReadWavFile(const std::string& path, TWaveFormatEx& format, std::string& data);
// The canonical 44-byte header of dataBytes bytes of audio.
std::string MakeWavHeader(const TWaveFormatEx& format, uint32_t dataBytes);
// That header followed by the data.
std::string MakeWavBytes(const TWaveFormatEx& format, const std::string& data);
bool WriteWavFile(const std::string& path, const TWaveFormatEx& format, const std::string& data);

std::vector<int16_t> BytesToSamples(const std::string& data);
std::string SamplesToBytes(const std::vector<int16_t>& samples);

}  // namespace audio
