#pragma once
// The pseudo-random numbers the voice engine draws (the dither of digital
// silence). The engine asks for an integer in 0..Range-1, as the program's
// shared generator gives it; a test installs its own source to fix the draws.
#include <functional>

#include "rtl/Installed.h"

namespace voice {

// Returns an integer from 0 to Range - 1.
using TRandomSource = std::function<int(int Range)>;

// The shared source (rtl::TInstalled<IVoiceRandom>). Install it before any
// pipeline runs and keep it until they have ended.
class IVoiceRandom {
 public:
  virtual ~IVoiceRandom() = default;
  virtual int Next(int Range) = 0;
  // The built-in generator: one unseeded sequence per thread, so runs repeat.
  static IVoiceRandom& Default();
};

// Draws from the installed source, else from the built-in generator.
int VoiceRandom(int Range);

}  // namespace voice
