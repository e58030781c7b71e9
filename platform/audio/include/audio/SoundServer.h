#pragma once
// The desktop's sound server (PulseAudio, or PipeWire through its PulseAudio
// interface): what the default output plays, read from that output's monitor.
#include <memory>
#include <string>

#include "audio/Levels.h"
#include "audio/Wave.h"

namespace audio {

// A stream of what the default output plays, in format (16-bit PCM; the server
// converts rate and channels), read on a thread of its own; nullptr when no sound
// server answers.
std::unique_ptr<TLoopbackStream> OpenSoundServerLoopback(const TWaveFormatEx& format);

// inner (may be null: no sound card of its own) with the loopback taken from the
// sound server in format.
std::unique_ptr<TDeviceEnumerator> WithSoundServerLoopback(std::unique_ptr<TDeviceEnumerator> inner,
                                                           const TWaveFormatEx& format);

// The monitor of the server's default output as the sound server names it ("Monitor
// of ..."): listed after the sound card's inputs, it records what the computer plays.
// Empty when no sound server answers.
std::string SoundServerMonitorName();

// Whether a sound server answers now.
bool SoundServerAnswers();

}  // namespace audio
