// Real sound hardware through PortAudio's blocking streams: the device thread
// writes or reads each buffer in pieces, so it waits exactly as long as the
// hardware takes.
#include <portaudio.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "Backends.h"

namespace audio::detail {

namespace {

bool EnsurePortAudio() {
  static std::once_flag once;
  static bool ok = false;
  // Never terminated: devices may live until the process ends.
  std::call_once(once, [] { ok = Pa_Initialize() == paNoError; });
  return ok;
}

// Device ids count the PortAudio devices that have channels in that direction.
PaDeviceIndex ToPaIndex(bool input, int deviceId) {
  if (deviceId < 0) return input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
  int seen = 0;
  for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (!info) continue;
    int channels = input ? info->maxInputChannels : info->maxOutputChannels;
    if (channels <= 0) continue;
    if (seen++ == deviceId) return i;
  }
  return paNoDevice;
}

class TPortAudioEngine : public TStreamEngine {
 public:
  TPortAudioEngine(PaStream* stream, bool input, const TWaveFormatEx& format)
      : stream_(stream), input_(input), format_(format) {}
  ~TPortAudioEngine() override {
    Pa_StopStream(stream_);
    Pa_CloseStream(stream_);
  }
  uint32_t ChunkBytes() override { return (format_.nSamplesPerSec / 50) * format_.nBlockAlign; }  // 20 ms
  void Transfer(char* data, uint32_t bytes) override {
    unsigned long frames = bytes / format_.nBlockAlign;
    PaError e = input_ ? Pa_ReadStream(stream_, data, frames) : Pa_WriteStream(stream_, data, frames);
    // Over- and underruns lose a little sound but the block still counts as done.
    (void)e;
  }
  void Resync() override {
    if (!input_) return;
    std::vector<char> drop(ChunkBytes());
    for (signed long avail = Pa_GetStreamReadAvailable(stream_); avail > 0; avail = Pa_GetStreamReadAvailable(stream_)) {
      unsigned long frames = std::min<unsigned long>(static_cast<unsigned long>(avail), drop.size() / format_.nBlockAlign);
      if (Pa_ReadStream(stream_, drop.data(), frames) != paNoError) break;
    }
  }

 private:
  PaStream* stream_;
  bool input_;
  TWaveFormatEx format_;
};

}  // namespace

// Whether this session names a sound server: where the desktop's default device goes.
// Told by its address alone, since the device is opened on the window's thread and a
// stalled server would hold it.
static bool SoundServerNamed() {
  const char* address = std::getenv("PULSE_SERVER");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code error;
  return runtime && *runtime && std::filesystem::exists(std::string(runtime) + "/pulse/native", error);
}

// Output through a sound server gets a tenth of a second at least: at its plug-in's
// low latency a loaded machine leaves the server's stream short now and then, and every
// gap moves what plays against the echo reference, which the desktop sound's canceller
// must then learn anew. A card of its own keeps its low latency.
static double OutputLatency(const PaDeviceInfo& info) {
  constexpr double kSafeOutputLatency = 0.1;
  const std::string name = info.name ? info.name : "";
  const bool server = name == "pulse" || name == "pipewire" || (name == "default" && SoundServerNamed());
  return server ? std::max(info.defaultHighOutputLatency, kSafeOutputLatency) : info.defaultLowOutputLatency;
}

int OpenPortAudio(bool input, int deviceId, const TWaveFormatEx& format, TWaveCallback callback,
                  std::shared_ptr<TDeviceQueue>& queue) {
  if (!EnsurePortAudio()) return MMSYSERR_ERROR;
  PaDeviceIndex index = ToPaIndex(input, deviceId);
  if (index == paNoDevice) return MMSYSERR_BADDEVICEID;
  const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
  PaStreamParameters p{};
  p.device = index;
  p.channelCount = format.nChannels;
  p.sampleFormat = paInt16;
  p.suggestedLatency = !info  ? 0.05
                       : input ? info->defaultLowInputLatency
                               : OutputLatency(*info);
  PaStream* stream = nullptr;
  PaError e = Pa_OpenStream(&stream, input ? &p : nullptr, input ? nullptr : &p, format.nSamplesPerSec,
                            paFramesPerBufferUnspecified, paNoFlag, nullptr, nullptr);
  if (e != paNoError) return e == paInvalidSampleRate || e == paSampleFormatNotSupported ? WAVERR_BADFORMAT : MMSYSERR_ERROR;
  if (Pa_StartStream(stream) != paNoError) {
    Pa_CloseStream(stream);
    return MMSYSERR_ERROR;
  }
  queue = TDeviceQueue::Open(input, false, std::make_unique<TPortAudioEngine>(stream, input, format),
                             std::move(callback));
  return MMSYSERR_NOERROR;
}

int PortAudioDeviceCount(bool input) {
  if (!EnsurePortAudio()) return 0;
  int n = 0;
  for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info && (input ? info->maxInputChannels : info->maxOutputChannels) > 0) ++n;
  }
  return n;
}

std::string PortAudioDeviceName(bool input, int deviceId) {
  if (!EnsurePortAudio()) return "";
  PaDeviceIndex index = ToPaIndex(input, deviceId);
  const PaDeviceInfo* info = index == paNoDevice ? nullptr : Pa_GetDeviceInfo(index);
  return info && info->name ? info->name : "";
}

}  // namespace audio::detail
