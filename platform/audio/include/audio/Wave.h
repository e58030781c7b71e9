#pragma once
// Wave-out and wave-in devices in the shape the voice engine and the media code
// expect: open a PCM format on a device id (-1 = the default device), queue buffers
// that carry a user value, and get one "block done" callback per buffer, in queue
// order, on the device's own thread. Pause, restart and reset act as the callers
// know them: a reset hands back every queued buffer before it returns.
//
// Two backends: the sound hardware (PortAudio) and a virtual device (VirtualAudio.h).
// VIZU_AUDIO=virtual or VIZU_AUDIO=portaudio chooses one; the hardware is the
// default, until it first refuses to open a device: the virtual card stands in
// from then on, so a machine without sound still plays and records in time.
// While a virtual device is installed (rtl::TInstalled<TVirtualAudio>), devices
// open on it, unless a sound hardware is installed too.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace audio {

// The 18-byte wave format record as files and the wire store it.
struct TWaveFormatEx {
  uint16_t wFormatTag = 1;  // 1 = PCM
  uint16_t nChannels = 1;
  uint32_t nSamplesPerSec = 22050;
  uint32_t nAvgBytesPerSec = 44100;
  uint16_t nBlockAlign = 2;
  uint16_t wBitsPerSample = 16;
  uint16_t cbSize = 0;

  static constexpr size_t kSize = 18;
  // The field list of both directions (rtl::PackRecord, rtl::UnpackRecord).
  template <class Self, class P>
  static void Fields(Self& r, P& p);
  std::string Pack() const;                         // 18 bytes, little-endian
  static TWaveFormatEx Unpack(const void* bytes);   // reads 18 bytes
  bool operator==(const TWaveFormatEx&) const = default;
};

TWaveFormatEx MakePcmFormat(uint32_t samplesPerSec, uint16_t channels = 1, uint16_t bitsPerSample = 16);

// Buffer header flags.
constexpr uint32_t WHDR_DONE = 0x01;
constexpr uint32_t WHDR_PREPARED = 0x02;
constexpr uint32_t WHDR_INQUEUE = 0x10;

struct TWaveHdr {
  char* lpData = nullptr;
  uint32_t dwBufferLength = 0;
  uint32_t dwBytesRecorded = 0;
  uintptr_t dwUser = 0;
  uint32_t dwFlags = 0;
  uint32_t dwLoops = 0;
  TWaveHdr* lpNext = nullptr;
  uintptr_t reserved = 0;
};

// Message numbers of the block-done callbacks.
constexpr uint32_t MM_WOM_DONE = 957;
constexpr uint32_t MM_WIM_DATA = 960;

constexpr int WAVE_MAPPER = -1;

// Results, numbered as the multimedia API numbers them.
constexpr int MMSYSERR_NOERROR = 0;
constexpr int MMSYSERR_ERROR = 1;
constexpr int MMSYSERR_BADDEVICEID = 2;
constexpr int MMSYSERR_INVALHANDLE = 5;
constexpr int MMSYSERR_INVALPARAM = 11;
constexpr int WAVERR_BADFORMAT = 32;
constexpr int WAVERR_STILLPLAYING = 33;
constexpr int WAVERR_UNPREPARED = 34;

// Called on the device's thread for every finished buffer (MM_WOM_DONE or
// MM_WIM_DATA), in the order the buffers were queued. The callback may queue
// buffers again, pause, restart or reset the device; it must not close it.
using TWaveCallback = std::function<void(uint32_t msg, TWaveHdr* header)>;

// A player prepares every block it queues: inline, they cost a flag each.
inline void PrepareHeader(TWaveHdr* header) {
  if (header) header->dwFlags |= WHDR_PREPARED;
}
inline void UnprepareHeader(TWaveHdr* header) {
  if (header && !(header->dwFlags & WHDR_INQUEUE)) header->dwFlags &= ~WHDR_PREPARED;
}

namespace detail {
class TDeviceQueue;
}

class TWaveOut {
 public:
  ~TWaveOut();
  TWaveOut(const TWaveOut&) = delete;
  TWaveOut& operator=(const TWaveOut&) = delete;

  int Write(TWaveHdr* header);  // the header must be prepared
  int Pause();
  int Restart();
  // Stops playing and hands back every queued buffer (done) before it returns;
  // a paused device is no longer paused afterwards.
  int Reset();
  // Resets, then ends the device thread; no callback follows.
  int Close();
  const TWaveFormatEx& Format() const { return format_; }

 private:
  friend int WaveOutOpen(std::unique_ptr<TWaveOut>&, int, const TWaveFormatEx&, TWaveCallback);
  TWaveOut() = default;
  std::shared_ptr<detail::TDeviceQueue> queue_;
  TWaveFormatEx format_;
};

class TWaveIn {
 public:
  ~TWaveIn();
  TWaveIn(const TWaveIn&) = delete;
  TWaveIn& operator=(const TWaveIn&) = delete;

  int AddBuffer(TWaveHdr* header);  // the header must be prepared
  int Start();
  // Stops capturing; a partly filled buffer is handed back with what it holds.
  int Stop();
  // Stops and hands back every queued buffer before it returns.
  int Reset();
  int Close();
  const TWaveFormatEx& Format() const { return format_; }

 private:
  friend int WaveInOpen(std::unique_ptr<TWaveIn>&, int, const TWaveFormatEx&, TWaveCallback);
  TWaveIn() = default;
  std::shared_ptr<detail::TDeviceQueue> queue_;
  TWaveFormatEx format_;
};

// Open a device; MMSYSERR_NOERROR and `device` set on success.
int WaveOutOpen(std::unique_ptr<TWaveOut>& device, int deviceId, const TWaveFormatEx& format, TWaveCallback callback);
int WaveInOpen(std::unique_ptr<TWaveIn>& device, int deviceId, const TWaveFormatEx& format, TWaveCallback callback);

int WaveOutDeviceCount();
int WaveInDeviceCount();
std::string WaveOutDeviceName(int deviceId);
std::string WaveInDeviceName(int deviceId);

// The machine's sound hardware: PortAudio's devices in the program. A test installs
// its own (rtl::TInstallScope<TSoundHardware>) to stand for a machine's hardware;
// devices then open on it even while a virtual card is installed, which stands in
// once the hardware has refused.
class TSoundHardware {
 public:
  virtual ~TSoundHardware() = default;
  static TSoundHardware& Default();
  // MMSYSERR_NOERROR and `queue` set on success.
  virtual int Open(bool input, int deviceId, const TWaveFormatEx& format, TWaveCallback callback,
                   std::shared_ptr<detail::TDeviceQueue>& queue) = 0;
  virtual int DeviceCount(bool input) = 0;
  virtual std::string DeviceName(bool input, int deviceId) = 0;

  // False from the first open the hardware refused.
  bool Usable() const { return usable_.load(); }
  // True for the one caller that found it usable: that caller tells of the change.
  bool GiveUp() { return usable_.exchange(false); }

 private:
  std::atomic<bool> usable_{true};
};

// Hears once, on the thread that was opening a device, that the sound hardware has
// been given up and the virtual card plays and records in its place. The program
// installs one that tells the learner.
class INoSoundHardwareListener {
 public:
  virtual ~INoSoundHardwareListener() = default;
  virtual void SoundHardwareGivenUp() = 0;
};

enum class TAudioBackend { Hardware, Virtual };
// The backend of devices opened from now on.
TAudioBackend Backend();

}  // namespace audio
