#pragma once
// One lesson of an open book turned into stand-alone files: its audio as a WAVE file
// (whole, or sentence by sentence with pauses) for the Flash export, the disks and the
// publishing tools.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vizu {

// Where a lesson's audio lies in its book file (PCM form).
struct TLessonWaveSource {
  std::string BookPath;
  // The lesson record's range, counted from the first audio byte as the sentences' are.
  int32_t AudioStart = 0;
  int32_t AudioLength = 0;
  // Per sentence: audio start (counted from the first audio byte) and length.
  std::vector<std::pair<int32_t, int32_t>> Sentences;
};

// The sentence-by-sentence mode: each sentence followed by a pause of its length
// div 200 blocks of 512 zero bytes, the length as far as the book's audio holds it.
inline constexpr int kLessonWaveBySentence = 10;

// "Temp_Mivoa1.wav" for mode 10, "Temp_Mivoa.wav" for any other, in the program folder.
std::string LessonWavePath(int mode);

// Writes the lesson's audio to target: the book's header with the lesson's sizes,
// then the lesson's audio (20000 bytes more when it starts past byte 1000), or in
// mode 10 each sentence with its pause and the header made to fit. Copies never read
// past the book's audio into its book data. Returns the number of audio bytes
// written, -1 when the book or the target cannot be opened.
int64_t ExtractLessonWave(const TLessonWaveSource& source, int mode, const std::string& target);

}  // namespace vizu
