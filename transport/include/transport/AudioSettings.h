#pragma once
// The program-wide audio values that capture, playback and the voice engine share.
// Set once at start; afterwards read from the audio threads without locks, and only
// the device ids change later, from the main thread.
#include <array>
#include <atomic>
#include <cstdint>

#include "audio/Wave.h"

namespace vizu {

// 16-bit mono PCM at 22050 Hz: the program's voice and capture format.
extern audio::TWaveFormatEx VoiceFormat;
// The same record under the name the voice engine's recorder uses.
extern audio::TWaveFormatEx& CaptureFormat;

// Chosen wave devices; -1 is the default device.
extern std::atomic<int32_t> WaveInDeviceID;
extern std::atomic<int32_t> WaveOutDeviceID;

// Sample rate div 11025 of the book player and of the recorder, at least 1.
extern int32_t PlayerRateFactor;
extern int32_t RecorderRateFactor;

// 4096 zero bytes.
extern const std::array<uint8_t, 4096> SilenceBlock;

}  // namespace vizu
