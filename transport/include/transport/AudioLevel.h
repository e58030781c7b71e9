#pragma once
// The voice level meter that the compressors, the voice players and the main window
// each keep.
#include <cstdint>

#include "audio/Wave.h"
#include "rtl/DateTime.h"

namespace vizu {

struct TAudioLevelInfo {
  int32_t Peak = 0;  // the level shown
  rtl::TDateTime PeakTime = 0;
  int32_t NextPeak = 0;  // the candidate that takes over when Peak expires
  rtl::TDateTime NextPeakTime = 0;
  int32_t Floor = 0;  // the quietest level seen, and its candidate
  int32_t NextFloor = 0;
  int32_t FloorCounter = 0;
  int32_t NextFloorCounter = 0;
  int32_t LevelSum = 0;  // the running level, as a sum over LevelCount blocks
  int32_t LevelCount = 0;
};

// A meter at rest: no level, both times now, no floor found yet.
void InitAudioLevel(TAudioLevelInfo& Info);
// Holds the highest value for a second; a candidate that came half a second later
// takes over when it expires. Returns Value.
int32_t UpdateAudioLevel(TAudioLevelInfo& Info, int32_t Value);
// The block's peak-to-peak value, passed to UpdateAudioLevel; blocks of 20 bytes or
// less give 0 and leave the meter alone.
int32_t MeasureAudioLevel(TAudioLevelInfo& Info, const audio::TWaveHdr& Header);

}  // namespace vizu
