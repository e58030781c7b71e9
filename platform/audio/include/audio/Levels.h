#pragma once
// Capture and playback levels, and the loopback of what the computer plays.
// Endpoints carry a master level in dB with a mute; wave mixers carry lines with
// integer controls. On the ALSA mixer where a sound card exists (and the PortAudio
// backend is in use), else on the virtual device's levels.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/Wave.h"

namespace audio {

enum TDataFlow : int { eRender = 0, eCapture = 1 };

// One active audio endpoint of a data flow.
class TAudioEndpoint {
 public:
  virtual ~TAudioEndpoint() = default;
  // Stable text naming the endpoint (the key of its settings); may be empty.
  virtual std::string Id() = 0;
  virtual bool SetMute(bool mute) = 0;
  virtual bool GetVolumeRange(float& minDb, float& maxDb, float& stepDb) = 0;
  virtual bool GetMasterLevel(float& db) = 0;
  virtual bool SetMasterLevel(float db) = 0;
};

// A mixer control with one unsigned value; Maximum 1 marks a switch (1 = muted or
// boosted, 0 = off).
struct TMixerControl {
  uint32_t Minimum = 0;
  uint32_t Maximum = 0;
  std::function<bool(uint32_t& value)> GetValue;
  std::function<bool(uint32_t value)> SetValue;
};

struct TMixerLine {
  std::string Name;
  std::vector<TMixerControl> Controls;
  std::vector<TMixerLine> Sources;
};

// The mixer of one wave device: its destination lines, each with its source lines.
struct TAudioMixer {
  std::string Name;
  std::vector<TMixerLine> Destinations;
};

// What the computer plays: 16-bit interleaved frames in MixFormat.
class TLoopbackStream {
 public:
  virtual ~TLoopbackStream() = default;
  virtual TWaveFormatEx MixFormat() = 0;
  // Frames ready to be read now; 0 when none has arrived yet.
  virtual int NextPacketFrames() = 0;
  // Reads up to maxFrames frames; the number read.
  virtual int Read(int16_t* frames, int maxFrames) = 0;
};

// The device enumerator: connect before use, disconnect afterwards.
class TDeviceEnumerator {
 public:
  virtual ~TDeviceEnumerator() = default;
  virtual bool Connect() { return true; }
  virtual void Disconnect() {}
  virtual std::vector<std::unique_ptr<TAudioEndpoint>> ActiveEndpoints(TDataFlow flow) = 0;
  // The loopback of the default render endpoint; nullptr when there is none.
  virtual std::unique_ptr<TLoopbackStream> OpenLoopback() = 0;
  // Wave mixers: one per wave device of the flow.
  virtual int MixerCount(TDataFlow flow) = 0;
  virtual std::unique_ptr<TAudioMixer> OpenMixer(TDataFlow flow, int index) = 0;
};

// The enumerator for the backend in use: with the PortAudio backend, ALSA's levels
// where a card exists and the loopback from the sound server (audio/SoundServer.h);
// else the virtual levels and loopback.
std::unique_ptr<TDeviceEnumerator> CreateDeviceEnumerator();
std::unique_ptr<TDeviceEnumerator> CreateVirtualDeviceEnumerator();
// nullptr when ALSA finds no sound card.
std::unique_ptr<TDeviceEnumerator> CreateAlsaDeviceEnumerator();

}  // namespace audio
