#pragma once
// What the default book's tools share: running espeak-ng and sox, and reading back
// the 16-bit mono WAVE files they write.
#include <string>
#include <vector>

namespace vizu::tools {

// Runs a program with its arguments (no shell); true when it exits with 0.
bool Run(const std::vector<std::string>& args);
// The samples of a 16-bit mono PCM WAVE file at rate; false for any other file.
bool ReadMonoWav(const std::string& path, int rate, std::string& samples);
// Speaks text with an espeak-ng voice into folder/<stem>.wav (16-bit mono at rate)
// and gives its samples.
bool Speak(const std::string& folder, const std::string& stem, const std::string& voice, const std::string& text,
           int rate, std::string& samples);

}  // namespace vizu::tools
