#pragma once
// Steps of the capture and playback levels: the master level of every active
// endpoint of a flow, and, as the fallback for capture steps, the controls of the
// wave mixers. The recorder lowers the microphone after clipping and raises it
// after long silence; the device settings window resets everything to a known
// state (effects off, capture endpoints at full level).
#include <cstdint>

#include "audio/Levels.h"

namespace vizu {

// Actions passed through all levels.
constexpr int kLevelReset = 0;
constexpr int kLevelDown = 1;
constexpr int kLevelUp = 2;
constexpr int kLevelMaximum = 3;
constexpr int kLevelMinimum = 4;

// The mixer object kinds.
constexpr uint32_t MIXER_OBJECTF_WAVEOUT = 0x10000000;
constexpr uint32_t MIXER_OBJECTF_WAVEIN = 0x20000000;

// The new level in dB: a step of about a twentieth of the range, in whole
// hardware steps, clamped to the range.
float StepLevelDb(int action, float minDb, float maxDb, float stepDb, float level);
// The endpoint's master level stepped; the new level in percent of the range.
int32_t StepEndpointMasterVolume(audio::TAudioEndpoint& device, int action);
void DisableEndpointEffects(audio::TAudioEndpoint& device, int flow);
int32_t ApplyToEndpoint(audio::TAudioEndpoint& device, int flow, int action);
int32_t ForEachActiveEndpoint(audio::TDeviceEnumerator& enumerator, int flow, int action);
// Connects the enumerator around the walk; 0 when it cannot be connected.
int32_t StepEndpointVolume(audio::TDeviceEnumerator* enumerator, int flow, int action);

int32_t StepMixerControl(audio::TMixerControl& control, int action);
int32_t StepMixerLine(audio::TMixerLine& line, int action);
int32_t StepMixer(audio::TAudioMixer& mixer, int action);
// Kind is MIXER_OBJECTF_WAVEIN or MIXER_OBJECTF_WAVEOUT; the highest percent of
// the mixers of that kind. Without an enumerator the one in use is taken.
int32_t StepWaveMixerVolume(uint32_t kind, int action, audio::TDeviceEnumerator* enumerator = nullptr);
void ResetWaveMixers(audio::TDeviceEnumerator* enumerator = nullptr);

// One step of the microphone level: 1 down (after clipping), 2 up (after long
// silence). The capture endpoints first; when none took the step, the wave-in
// mixers. The result of the call made last.
int32_t StepMicrophoneLevel(int32_t step);

}  // namespace vizu
