/*
 * Draws random numbers from the installed source; a Range of zero or less returns 0 without asking
 * it.
 */
#include "voice/VoiceRandom.h"

#include <random>

namespace voice {

IVoiceRandom& IVoiceRandom::Default()
{
  class TBuiltIn : public IVoiceRandom {
   public:
    int Next(int Range) override
    {
      // Default-seeded in each thread, so every thread draws the same sequence.
      thread_local std::minstd_rand generator;
      return static_cast<int>(generator() % static_cast<unsigned>(Range));
    }
  };
  static TBuiltIn source;
  return source;
}

int VoiceRandom(int Range)
{
  if (Range <= 0)
    return 0;
  return rtl::TInstalled<IVoiceRandom>::Get().Next(Range);
}

}  // namespace voice
