#include "transport/AudioLevel.h"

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

}  // namespace vizu
