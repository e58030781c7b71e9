#pragma once
// The program-wide audio values that capture, playback and the voice engine share.
// Set once at start; the audio threads may read them while the main thread changes
// the device ids or the rate factors, so those are atomic.
#include <array>
#include <atomic>
#include <cstdint>

#include "audio/Wave.h"
#include "rtl/Atomic.h"
#include "rtl/Installed.h"

namespace vizu {

// The program's audio settings. The program has one (AudioSettings()); Reset gives
// the values at start.
struct TAudioSettings {
  static TAudioSettings& Default();
  void Reset() { *this = TAudioSettings{}; }

  // 16-bit mono PCM at 22050 Hz: the program's voice and capture format.
  audio::TWaveFormatEx VoiceFormat = audio::MakePcmFormat(22050, 1, 16);
  // The same record under the name the voice engine's recorder uses.
  audio::TWaveFormatEx& CaptureFormat() { return VoiceFormat; }

  // Chosen wave devices; -1 is the default device.
  rtl::TAtomic<int32_t> WaveInDeviceID{-1};
  rtl::TAtomic<int32_t> WaveOutDeviceID{-1};

  // Sample rate div 11025 of the book player and of the recorder, at least 1.
  rtl::TAtomic<int32_t> PlayerRateFactor{2};
  rtl::TAtomic<int32_t> RecorderRateFactor{2};
};

inline TAudioSettings& AudioSettings() { return rtl::TInstalled<TAudioSettings>::Get(); }

// 4096 zero bytes.
extern const std::array<uint8_t, 4096> SilenceBlock;

}  // namespace vizu
