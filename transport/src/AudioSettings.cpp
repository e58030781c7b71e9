#include "transport/AudioSettings.h"

namespace vizu {

audio::TWaveFormatEx VoiceFormat = audio::MakePcmFormat(22050, 1, 16);
audio::TWaveFormatEx& CaptureFormat = VoiceFormat;
std::atomic<int32_t> WaveInDeviceID{-1};
std::atomic<int32_t> WaveOutDeviceID{-1};
int32_t PlayerRateFactor = 2;
int32_t RecorderRateFactor = 2;
const std::array<uint8_t, 4096> SilenceBlock{};

}  // namespace vizu
