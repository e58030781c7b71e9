#pragma once
// Writes word book files (MyBook/Word<id>.mivo), the vocabulary the word drill
// reads: a 12-byte header (entry count, texts offset, texts size), the 28-byte
// entries, the texts as a string list, then each word's sound.
#include <cstdint>
#include <string>
#include <vector>

namespace vizu {

struct TWordBookWord {
  int32_t Group = 0;    // the lesson id whose words it belongs to
  std::string Word;     // GBK; the learner's records keep its first 11 characters
  std::string Meaning;  // GBK
  std::string Choice;   // GBK; what the meaning drill offers as this word's choice
  std::string Sound;    // the bytes the word drill hands to the player (an MP3 stream)
};

// The whole file. Every word takes three text lines (word, meaning, choice) in turn.
std::string WordBookBytes(const std::vector<TWordBookWord>& words);
// False (with the reason) when the file cannot be written or a word has no sound:
// the drill drops entries without one.
bool WriteWordBook(const std::string& path, const std::vector<TWordBookWord>& words, std::string* error = nullptr);

}  // namespace vizu
