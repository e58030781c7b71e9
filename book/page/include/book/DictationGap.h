#pragma once
// The words of the sentence being practised cut into pieces for sentence building
// and shuffled, and the word a dictation leaves out.
#include <cstdint>
#include <string>

namespace vizu {

// Cuts text into SentencePieces (a word with the separators after it; a double-byte
// character after a separator is a piece of its own), shuffles them, and picks a gap
// word that the current study entry's exercise record allows. position is where the
// word starts in text, counted from 1; 0 and an empty word when no word is allowed.
void ChooseDictationGap(int16_t& position, const std::string& text, std::string& word);

}  // namespace vizu
