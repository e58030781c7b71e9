// A stand-in engine: records the configuration and the samples, produces "EEEE"
// per chunk and "DONE" at the flush, and fails where the test asks it to.
#include <sys/stat.h>

#include <cstring>
#include <mutex>

#include "FakeLameEnc.h"

using namespace lameenc;

// The stream calls and the VBR header call share one global state under one mutex, and a test
// reads or presets it through FakeLameState. Stream handles are ignored, so counts and samples of
// several streams run together. Nothing here resets the state between runs.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
TFakeLameState gState;
std::mutex gMutex;
}  // namespace

// The pointer bypasses gMutex, so touch the state only while no engine call is running.
FAKE_EXPORT TFakeLameState* FakeLameState() { return &gState; }

FAKE_EXPORT BE_ERR beInitStream(BE_CONFIG* config, uint32_t* samples, uint32_t* bufferSize, HBE_STREAM* stream) {
  std::lock_guard<std::mutex> lock(gMutex);
  // Recorded before the failure check, so a refused init still counts and leaves its
  // configuration.
  gState.Config = *config;
  ++gState.Inits;
  if (gState.FailInit) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  *samples = gState.ChunkSamples;
  *bufferSize = 8192;
  *stream = 1;
  return BE_ERR_SUCCESSFUL;
}

FAKE_EXPORT BE_ERR beEncodeChunk(HBE_STREAM, uint32_t samples, const int16_t* pcm, uint8_t* output,
                                 uint32_t* outputBytes) {
  std::lock_guard<std::mutex> lock(gMutex);
  // Counts single int16_t values, not frames: 1152 means 576 stereo pairs.
  gState.Chunks.push_back(samples);
  gState.Samples.insert(gState.Samples.end(), pcm, pcm + samples);
  if (gState.FailEncode) return BE_ERR_INVALID_FORMAT_PARAMETERS;
  std::memcpy(output, "EEEE", 4);
  *outputBytes = 4;
  return BE_ERR_SUCCESSFUL;
}

FAKE_EXPORT BE_ERR beDeinitStream(HBE_STREAM, uint8_t* output, uint32_t* outputBytes) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gState.FailDeinit) return BE_ERR_INVALID_HANDLE;
  std::memcpy(output, "DONE", 4);
  *outputBytes = 4;
  return BE_ERR_SUCCESSFUL;
}

FAKE_EXPORT BE_ERR beCloseStream(HBE_STREAM) {
  std::lock_guard<std::mutex> lock(gMutex);
  ++gState.Closes;
  return BE_ERR_SUCCESSFUL;
}

#ifndef FAKE_WITHOUT_VERSION
FAKE_EXPORT void beVersion(BE_VERSION* version) { std::memset(version, 0, sizeof *version); }
#endif

FAKE_EXPORT BE_ERR beWriteVBRHeader(const char* fileName) {
  std::lock_guard<std::mutex> lock(gMutex);
  gState.VbrHeaderFiles.push_back(fileName);
  struct stat st;
  // One entry per name, so indexes match VbrHeaderFiles; -1 marks a file that stat could not find.
  gState.VbrHeaderFileSizes.push_back(stat(fileName, &st) == 0 ? static_cast<long>(st.st_size) : -1);
  return BE_ERR_SUCCESSFUL;
}
