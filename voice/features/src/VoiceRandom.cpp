#include "voice/VoiceRandom.h"

#include <random>

namespace voice {

namespace {

TRandomSource& InstalledSource()
{
  static TRandomSource source;
  return source;
}

}  // namespace

int VoiceRandom(int Range)
{
  if (Range <= 0)
    return 0;
  if (const auto& source = InstalledSource())
    return source(Range);
  thread_local std::minstd_rand generator;
  return static_cast<int>(generator() % static_cast<unsigned>(Range));
}

void SetVoiceRandom(TRandomSource Source)
{
  InstalledSource() = std::move(Source);
}

}  // namespace voice
