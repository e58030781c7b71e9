/*
 * Opens wave input and output devices and lists them, on real sound hardware or on the virtual
 * card. WaveOutOpen and WaveInOpen go through OpenDevice, which checks the format, picks the
 * backend and falls back to the virtual card when the hardware fails. What comes back is a device
 * queue, to which TWaveOut and TWaveIn forward their calls. Counts and names follow Backend(),
 * which makes the same choice between the two without opening anything.
 */
#include "audio/Wave.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "Backends.h"
#include "audio/SoundServer.h"
#include "audio/VirtualAudio.h"
#include "rtl/ByteRecord.h"
#include "rtl/Log.h"

namespace audio {

// The order here is the packed byte order. MakeWavHeader depends on it: it keeps the first 16
// packed bytes, the fields up to wBitsPerSample, and drops cbSize.
template <class Self, class P>
void TWaveFormatEx::Fields(Self& r, P& p) {
  p.process(r.wFormatTag, r.nChannels, r.nSamplesPerSec, r.nAvgBytesPerSec, r.nBlockAlign, r.wBitsPerSample, r.cbSize);
}

std::string TWaveFormatEx::Pack() const { return rtl::PackRecord(*this); }

// The caller must supply at least kSize readable bytes, as no length is passed along.
TWaveFormatEx TWaveFormatEx::Unpack(const void* bytes) {
  return rtl::UnpackRecord<TWaveFormatEx>(std::string_view(static_cast<const char*>(bytes), kSize));
}

// Derives the two dependent fields: 44100 Hz, 2 channels and 16 bits give a block of 4 bytes and
// 176400 bytes a second. Nothing is checked here; OpenDevice does that through ValidPcmFormat.
TWaveFormatEx MakePcmFormat(uint32_t samplesPerSec, uint16_t channels, uint16_t bitsPerSample) {
  TWaveFormatEx f;
  f.wFormatTag = 1;
  f.nChannels = channels;
  f.nSamplesPerSec = samplesPerSec;
  f.wBitsPerSample = bitsPerSample;
  f.nBlockAlign = static_cast<uint16_t>(channels * bitsPerSample / 8);
  f.nAvgBytesPerSec = samplesPerSec * f.nBlockAlign;
  f.cbSize = 0;
  return f;
}

namespace detail {

// Accepts 16-bit PCM alone, with a block size that matches the channels, so stereo needs 4.
// nAvgBytesPerSec and cbSize are not looked at.
bool ValidPcmFormat(const TWaveFormatEx& f) {
  return f.wFormatTag == 1 && f.wBitsPerSample == 16 && f.nChannels >= 1 && f.nChannels <= 8 &&
         f.nSamplesPerSec >= 1000 && f.nSamplesPerSec <= 384000 && f.nBlockAlign == f.nChannels * 2;
}

}  // namespace detail

// ---- devices ----

TWaveOut::~TWaveOut() { Close(); }
int TWaveOut::Write(TWaveHdr* h) { return queue_ ? queue_->Add(h) : MMSYSERR_INVALHANDLE; }
int TWaveOut::Pause() { return queue_ ? queue_->Pause() : MMSYSERR_INVALHANDLE; }
int TWaveOut::Restart() { return queue_ ? queue_->Restart() : MMSYSERR_INVALHANDLE; }
int TWaveOut::Reset() { return queue_ ? queue_->Reset() : MMSYSERR_INVALHANDLE; }
// queue_ stays set after closing, so a second Close, the destructor's included, reaches the queue
// again.
int TWaveOut::Close() { return queue_ ? queue_->Close() : MMSYSERR_INVALHANDLE; }

TWaveIn::~TWaveIn() { Close(); }
int TWaveIn::AddBuffer(TWaveHdr* h) { return queue_ ? queue_->Add(h) : MMSYSERR_INVALHANDLE; }
int TWaveIn::Start() { return queue_ ? queue_->Start() : MMSYSERR_INVALHANDLE; }
int TWaveIn::Stop() { return queue_ ? queue_->Stop() : MMSYSERR_INVALHANDLE; }
int TWaveIn::Reset() { return queue_ ? queue_->Reset() : MMSYSERR_INVALHANDLE; }
int TWaveIn::Close() { return queue_ ? queue_->Close() : MMSYSERR_INVALHANDLE; }

namespace {

// PortAudio's devices; where a sound server runs, the monitor of its default output
// follows the inputs, so what the computer plays can be chosen as the microphone.
class TPortAudioHardware : public TSoundHardware {
 public:
  int Open(bool input, int deviceId, const TWaveFormatEx& format, TWaveCallback callback,
           std::shared_ptr<detail::TDeviceQueue>& queue) override {
    // The monitor's number is one past PortAudio's last input: with inputs 0 to 2 it is 3. A
    // negative number goes on to PortAudio. DeviceCount and DeviceName must keep to the same
    // numbering.
    if (input && deviceId >= 0 && deviceId == detail::PortAudioDeviceCount(true) && !SoundServerMonitorName().empty())
      return detail::OpenSoundServerMonitor(format, std::move(callback), queue);
    return detail::OpenPortAudio(input, deviceId, format, std::move(callback), queue);
  }
  int DeviceCount(bool input) override {
    return detail::PortAudioDeviceCount(input) + (input && !SoundServerMonitorName().empty() ? 1 : 0);
  }
  std::string DeviceName(bool input, int deviceId) override {
    if (input && deviceId >= 0 && deviceId == detail::PortAudioDeviceCount(true)) return SoundServerMonitorName();
    return detail::PortAudioDeviceName(input, deviceId);
  }
};

TSoundHardware& Hardware() { return rtl::TInstalled<TSoundHardware>::Get(); }

// The virtual card by choice: the environment's, or a test's that stands for no hardware.
bool VirtualChosen() {
  // Installed hardware wins over an installed virtual card, and both win over the environment. The
  // variable is read once, so changing it later in the process has no effect.
  if (rtl::TInstalled<TSoundHardware>::Current()) return false;
  if (rtl::TInstalled<TVirtualAudio>::Current()) return true;
  static const bool chosen = [] {
    const char* env = std::getenv("VIZU_AUDIO");
    return env && std::strcmp(env, "virtual") == 0;
  }();
  return chosen;
}

}  // namespace

TSoundHardware& TSoundHardware::Default() {
  static TPortAudioHardware hardware;
  return hardware;
}

// Worked out afresh on each call, so the answer follows Usable() if that changes while the program
// runs.
TAudioBackend Backend() {
  return VirtualChosen() || !Hardware().Usable() ? TAudioBackend::Virtual : TAudioBackend::Hardware;
}

static int OpenDevice(bool input, int deviceId, const TWaveFormatEx& format, TWaveCallback callback,
                      std::shared_ptr<detail::TDeviceQueue>& queue) {
  if (!detail::ValidPcmFormat(format)) return WAVERR_BADFORMAT;
  // A virtual card by choice gets the device number unchanged, and its result goes straight to the
  // caller; the replacement of unknown numbers below applies only to the fallback.
  if (VirtualChosen()) return detail::OpenVirtual(input, deviceId, format, std::move(callback), queue);
  TSoundHardware& hardware = Hardware();
  if (hardware.Usable()) {
    // The callback is copied here, not moved, because the virtual card still needs it if this open
    // fails.
    const int r = hardware.Open(input, deviceId, format, callback, queue);
    if (r == MMSYSERR_NOERROR) return r;
    // GiveUp() decides only whether the failure is logged and the listener told. Either way the
    // open goes on to the virtual card, so the hardware's error code is not returned.
    if (hardware.GiveUp()) {
      rtl::LogError(std::string("Audio: the sound hardware refused a wave-") + (input ? "in" : "out") + " device (" +
                    std::to_string(r) + "); the virtual sound card stands in from now on");
      if (auto* listener = rtl::TInstalled<INoSoundHardwareListener>::Current()) listener->SoundHardwareGivenUp();
    }
  }
  // The virtual card's device of that number, or its first, stands for the device the
  // settings name.
  const int id = VirtualAudio().DeviceNumber(deviceId) < 0 ? WAVE_MAPPER : deviceId;
  return detail::OpenVirtual(input, id, format, std::move(callback), queue);
}

// On failure the caller's device stays as it was. On success a device it already held is
// destroyed, and so closed, after the new one has opened.
int WaveOutOpen(std::unique_ptr<TWaveOut>& device, int deviceId, const TWaveFormatEx& format, TWaveCallback callback) {
  std::shared_ptr<detail::TDeviceQueue> queue;
  int r = OpenDevice(false, deviceId, format, std::move(callback), queue);
  if (r != MMSYSERR_NOERROR) return r;
  device.reset(new TWaveOut());
  device->queue_ = std::move(queue);
  device->format_ = format;
  return MMSYSERR_NOERROR;
}

int WaveInOpen(std::unique_ptr<TWaveIn>& device, int deviceId, const TWaveFormatEx& format, TWaveCallback callback) {
  std::shared_ptr<detail::TDeviceQueue> queue;
  int r = OpenDevice(true, deviceId, format, std::move(callback), queue);
  if (r != MMSYSERR_NOERROR) return r;
  device.reset(new TWaveIn());
  device->queue_ = std::move(queue);
  device->format_ = format;
  return MMSYSERR_NOERROR;
}

static int DeviceCount(bool input) {
  // The virtual card has one count for both directions, while the hardware is asked for each
  // separately.
  return Backend() == TAudioBackend::Virtual ? VirtualAudio().DeviceCount() : Hardware().DeviceCount(input);
}

static std::string DeviceName(bool input, int deviceId) {
  return Backend() == TAudioBackend::Virtual ? VirtualAudio().DeviceName(input, deviceId)
                                             : Hardware().DeviceName(input, deviceId);
}

int WaveOutDeviceCount() { return DeviceCount(false); }
int WaveInDeviceCount() { return DeviceCount(true); }
std::string WaveOutDeviceName(int deviceId) { return DeviceName(false, deviceId); }
std::string WaveInDeviceName(int deviceId) { return DeviceName(true, deviceId); }

}  // namespace audio
