#pragma once
// The pseudo-random numbers the voice engine draws (the dither of digital
// silence). The engine asks for an integer in 0..Range-1, as the program's
// shared generator gives it; tests and the program hand in their own source.
#include <functional>

namespace voice {

// Returns an integer from 0 to Range - 1.
using TRandomSource = std::function<int(int Range)>;

// Draws from the source installed with SetVoiceRandom, else from the built-in
// generator (one unseeded sequence per thread, so runs repeat).
int VoiceRandom(int Range);

// Installs the shared source; an empty one restores the built-in generator.
// Install it before any pipeline runs: the engine reads it without a lock.
// The program points it at its own shared generator (rtl::Random).
void SetVoiceRandom(TRandomSource Source);

}  // namespace voice
