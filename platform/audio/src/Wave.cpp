#include "audio/Wave.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "Backends.h"

namespace audio {

std::string TWaveFormatEx::Pack() const {
  std::string b(kSize, '\0');
  auto put16 = [&](size_t at, uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put16(0, wFormatTag);
  put16(2, nChannels);
  put32(4, nSamplesPerSec);
  put32(8, nAvgBytesPerSec);
  put16(12, nBlockAlign);
  put16(14, wBitsPerSample);
  put16(16, cbSize);
  return b;
}

TWaveFormatEx TWaveFormatEx::Unpack(const void* bytes) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  auto get16 = [&](size_t at) { return static_cast<uint16_t>(p[at] | (p[at + 1] << 8)); };
  auto get32 = [&](size_t at) {
    return static_cast<uint32_t>(p[at]) | (static_cast<uint32_t>(p[at + 1]) << 8) |
           (static_cast<uint32_t>(p[at + 2]) << 16) | (static_cast<uint32_t>(p[at + 3]) << 24);
  };
  TWaveFormatEx f;
  f.wFormatTag = get16(0);
  f.nChannels = get16(2);
  f.nSamplesPerSec = get32(4);
  f.nAvgBytesPerSec = get32(8);
  f.nBlockAlign = get16(12);
  f.wBitsPerSample = get16(14);
  f.cbSize = get16(16);
  return f;
}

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

void PrepareHeader(TWaveHdr* header) {
  if (header) header->dwFlags |= WHDR_PREPARED;
}

void UnprepareHeader(TWaveHdr* header) {
  if (header && !(header->dwFlags & WHDR_INQUEUE)) header->dwFlags &= ~WHDR_PREPARED;
}

namespace detail {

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
int TWaveOut::Close() { return queue_ ? queue_->Close() : MMSYSERR_INVALHANDLE; }

TWaveIn::~TWaveIn() { Close(); }
int TWaveIn::AddBuffer(TWaveHdr* h) { return queue_ ? queue_->Add(h) : MMSYSERR_INVALHANDLE; }
int TWaveIn::Start() { return queue_ ? queue_->Start() : MMSYSERR_INVALHANDLE; }
int TWaveIn::Stop() { return queue_ ? queue_->Stop() : MMSYSERR_INVALHANDLE; }
int TWaveIn::Reset() { return queue_ ? queue_->Reset() : MMSYSERR_INVALHANDLE; }
int TWaveIn::Close() { return queue_ ? queue_->Close() : MMSYSERR_INVALHANDLE; }

namespace {

std::atomic<int> gBackend{-1};

}  // namespace

TAudioBackend Backend() {
  int b = gBackend.load();
  if (b < 0) {
    const char* env = std::getenv("VIZU_AUDIO");
    b = (env && std::strcmp(env, "virtual") == 0) ? static_cast<int>(TAudioBackend::Virtual)
                                                    : static_cast<int>(TAudioBackend::PortAudio);
    int expected = -1;
    if (!gBackend.compare_exchange_strong(expected, b)) b = expected;
  }
  return static_cast<TAudioBackend>(b);
}

void SetBackend(TAudioBackend backend) { gBackend = static_cast<int>(backend); }

static int OpenDevice(bool input, int deviceId, const TWaveFormatEx& format, TWaveCallback callback,
                      std::shared_ptr<detail::TDeviceQueue>& queue) {
  if (!detail::ValidPcmFormat(format)) return WAVERR_BADFORMAT;
  if (Backend() == TAudioBackend::Virtual) return detail::OpenVirtual(input, deviceId, format, std::move(callback), queue);
  return detail::OpenPortAudio(input, deviceId, format, std::move(callback), queue);
}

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

int WaveOutDeviceCount() { return Backend() == TAudioBackend::Virtual ? 1 : detail::PortAudioDeviceCount(false); }
int WaveInDeviceCount() { return Backend() == TAudioBackend::Virtual ? 1 : detail::PortAudioDeviceCount(true); }

std::string WaveOutDeviceName(int deviceId) {
  if (Backend() == TAudioBackend::Virtual) return deviceId <= 0 ? "Virtual output" : "";
  return detail::PortAudioDeviceName(false, deviceId);
}

std::string WaveInDeviceName(int deviceId) {
  if (Backend() == TAudioBackend::Virtual) return deviceId <= 0 ? "Virtual input" : "";
  return detail::PortAudioDeviceName(true, deviceId);
}

}  // namespace audio
