#include "transport/WavePlayClass.h"

#include <algorithm>

#include "transport/AudioSettings.h"

namespace vizu {

TWavePlayClass* SharedWavePlayer = nullptr;

TWavePlayClass::TWavePlayClass() {
  for (size_t i = 0; i < Headers.size(); ++i) Headers[i].lpData = buffers_[i].data();
}

TWavePlayClass::~TWavePlayClass() { Close(); }

void TWavePlayClass::Open() {
  if (device_) return;
  std::unique_ptr<audio::TWaveOut> dev;
  int r = audio::WaveOutOpen(dev, DeviceID, AudioSettings().VoiceFormat, [this](uint32_t msg, audio::TWaveHdr* h) {
    if (msg == audio::MM_WOM_DONE) BufferDone(h);
  });
  if (r != audio::MMSYSERR_NOERROR) return;
  device_ = std::move(dev);
  activeDevice_ = device_.get();
  Closing = 0;
  StartBuffers();
}

void TWavePlayClass::StartBuffers() {
  for (size_t i = 0; i < Headers.size(); ++i) {
    audio::TWaveHdr& h = Headers[i];
    h = audio::TWaveHdr{};
    h.lpData = buffers_[i].data();
    buffers_[i].fill(0);
    h.dwBufferLength = kBlockBytes;
    audio::PrepareHeader(&h);
    device_->Write(&h);
  }
}

void TWavePlayClass::BufferDone(audio::TWaveHdr* h) {
  audio::UnprepareHeader(h);
  audio::TWaveOut* dev = activeDevice_;
  if (Closing || !dev) return;
  // No voice is mixed in yet: the block goes round again as silence.
  std::fill_n(h->lpData, kBlockBytes, 0);
  h->dwBufferLength = kBlockBytes;
  h->dwFlags = 0;
  audio::PrepareHeader(h);
  dev->Write(h);
}

void TWavePlayClass::Close() {
  if (!device_) return;
  Closing = 1;
  auto dev = std::move(device_);
  activeDevice_ = nullptr;
  dev->Reset();
  dev->Close();
}

void TWavePlayClass::Reopen() {
  if (AudioSettings().WaveOutDeviceID != DeviceID || !device_) {
    Close();
    DeviceID = AudioSettings().WaveOutDeviceID;
    Open();
  }
}

void OpenWavePlayer() {
  if (!SharedWavePlayer) SharedWavePlayer = new TWavePlayClass();
  SharedWavePlayer->Reopen();
}

void CloseWavePlayer() {
  if (SharedWavePlayer) SharedWavePlayer->Close();
}

}  // namespace vizu
