/*
 * Declares how the audio code opens a virtual, PortAudio or sound-server stream: each opening call
 * takes a wave format and a callback, returns an int result and hands the device queue back
 * through its last parameter.
 */
#pragma once
#include <memory>
#include <string>

#include "DeviceQueue.h"
#include "audio/Wave.h"

namespace audio::detail {

bool ValidPcmFormat(const TWaveFormatEx& format);

int OpenVirtual(bool input, int deviceId, const TWaveFormatEx& format, TWaveCallback callback,
                std::shared_ptr<TDeviceQueue>& queue);
int OpenPortAudio(bool input, int deviceId, const TWaveFormatEx& format, TWaveCallback callback,
                  std::shared_ptr<TDeviceQueue>& queue);
int PortAudioDeviceCount(bool input);
std::string PortAudioDeviceName(bool input, int deviceId);
// The sound server's monitor of its default output, recorded in format.
int OpenSoundServerMonitor(const TWaveFormatEx& format, TWaveCallback callback, std::shared_ptr<TDeviceQueue>& queue);

}  // namespace audio::detail
