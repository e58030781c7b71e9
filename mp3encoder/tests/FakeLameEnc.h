#pragma once
// What the stand-in engine records, read by the tests through FakeLameState().
#include <cstdint>
#include <string>
#include <vector>

#include "mp3encoder/LameEnc.h"

struct TFakeLameState {
  lameenc::BE_CONFIG Config;
  int Inits = 0;
  int Closes = 0;
  std::vector<uint32_t> Chunks;  // samples of each beEncodeChunk
  std::vector<int16_t> Samples;
  std::vector<std::string> VbrHeaderFiles;
  std::vector<long> VbrHeaderFileSizes;  // the file's size when its header was written
  bool FailInit = false;
  bool FailEncode = false;
  bool FailDeinit = false;
  uint32_t ChunkSamples = 1152;
};
using PFN_FakeLameState = TFakeLameState* (*)();
