/*
 * Keeps a short-lived peak of the sound level. Each block is reduced to its highest minus its
 * lowest sample, which then updates the peak; InitAudioLevel has to come first, since updates
 * compare with the stored times.
 */
#include "transport/AudioLevel.h"

#include <algorithm>
#include <cstring>

namespace vizu {

void InitAudioLevel(TAudioLevelInfo& Info) {
  const rtl::TDateTime now = rtl::Now();
  Info.Peak = 0;
  Info.PeakTime = now;
  Info.NextPeak = 0;
  Info.NextPeakTime = now;
  Info.Floor = 65535;
  Info.NextFloor = 65535;
  Info.FloorCounter = 50;
  Info.NextFloorCounter = 50;
  Info.LevelSum = 5000;
  Info.LevelCount = 10;
}

namespace {
// TDateTime counts in days.
constexpr rtl::TDateTime kSecond = 1.0 / 86400.0;

void TakePeak(TAudioLevelInfo& Info, int32_t Value, rtl::TDateTime now) {
  Info.Peak = Value;
  Info.PeakTime = now;
  Info.NextPeak = 0;
  Info.NextPeakTime = now;
}
}  // namespace

int32_t UpdateAudioLevel(TAudioLevelInfo& Info, int32_t Value) {
  const rtl::TDateTime now = rtl::Now();
  if (now < Info.PeakTime + kSecond) {
    if (Value > Info.Peak) {
      // A new peak also clears the runner-up, which is gathered only from the second half of the
      // peak's second.
      TakePeak(Info, Value, now);
    } else if (now > Info.PeakTime + kSecond / 2 && Value > Info.NextPeak) {
      Info.NextPeak = Value;
      Info.NextPeakTime = now;
    }
  } else {
    if (now < Info.NextPeakTime + kSecond) {
      // The runner-up keeps its own time, so it expires a second after it was heard.
      Info.Peak = Info.NextPeak;
      Info.PeakTime = Info.NextPeakTime;
      Info.NextPeak = 0;
    } else {
      Info.Peak = 0;
    }
    if (Value > Info.Peak) TakePeak(Info, Value, now);
  }
  return Value;
}

int32_t MeasureAudioLevel(TAudioLevelInfo& Info, const audio::TWaveHdr& Header) {
  if (Header.dwBufferLength <= 20 || !Header.lpData) return 0;
  // Reversed limits, so the first sample sets both.
  int32_t lo = 32767, hi = -32768;
  for (uint32_t i = 0; i < Header.dwBufferLength / 2; ++i) {
    int16_t s;
    std::memcpy(&s, Header.lpData + 2 * i, 2);
    lo = std::min<int32_t>(lo, s);
    hi = std::max<int32_t>(hi, s);
  }
  return UpdateAudioLevel(Info, hi - lo);
}

}  // namespace vizu
