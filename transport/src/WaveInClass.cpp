#include "transport/WaveInClass.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "rtl/Log.h"
#include "transport/AudioSettings.h"

namespace vizu {

TWaveInClass* SharedWaveIn = nullptr;

void FeedEchoReference(const void* block) {
  if (!SharedWaveIn) return;
  std::array<int16_t, TWaveInClass::kBlockSamples> copy;
  std::memcpy(copy.data(), block, TWaveInClass::kBlockBytes);
  SharedWaveIn->AddPlaybackReference(copy.data());
}

// ---- TPlayBackAudioCaptureThread ----

TPlayBackAudioCaptureThread::TPlayBackAudioCaptureThread(audio::TDeviceEnumerator* enumerator, bool start)
    : Enumerator(enumerator) {
  if (start) {
    started_ = true;
    Start();
  }
}

TPlayBackAudioCaptureThread::~TPlayBackAudioCaptureThread() {
  StopFlag = 1;
  Terminate();
  if (started_) WaitFor();
  else CloseLoopback();
}

void TPlayBackAudioCaptureThread::Execute() {
  using std::chrono::milliseconds;
  while (!StopFlag && !Terminated()) {
    switch (State) {
      case 0:
        // Idle: look every 100 ms whether desktop sound is wanted.
        std::this_thread::sleep_for(milliseconds(100));
        if (!StopFlag) OpenLoopback();
        break;
      case 1:
        if (!CaptureStep()) std::this_thread::sleep_for(milliseconds(1));
        break;
      default:
        CloseLoopback();
        break;
    }
  }
  CloseLoopback();
}

void TPlayBackAudioCaptureThread::OpenLoopback() {
  if (!CaptureOn || !Enumerator || !Enumerator->Connect()) return;
  State = 2;  // every failure below leads to closing
  client_ = Enumerator->OpenLoopback();
  if (!client_) {
    // Looked for again every 100 ms while wanted: said once, the voice goes on alone.
    if (!toldUnavailable_)
      rtl::Log("Desktop sound is not available: no sound server carries what the computer plays; "
               "the class hears the voice alone");
    toldUnavailable_ = true;
    return;
  }
  mixFormat_ = client_->MixFormat();
  if (mixFormat_.nChannels == 0 || mixFormat_.nSamplesPerSec == 0) return;
  if (mixFormat_.nSamplesPerSec != static_cast<uint32_t>(TEcho_Cancellation::kRate)) {
    // The desktop mix runs at its own rate (often 48000 Hz): bring it to the voice rate.
    resampler_ = std::make_unique<audio::TResampler>(mixFormat_.nSamplesPerSec, TEcho_Cancellation::kRate, 3);
    if (!resampler_->Ok()) return;
  }
  State = 1;
}

bool TPlayBackAudioCaptureThread::CaptureStep() {
  if (!CaptureOn) {
    State = 2;
    return true;
  }
  if (!client_) return false;
  int frames = client_->NextPacketFrames();
  if (frames <= 0) return false;
  packet_.resize(static_cast<size_t>(frames) * mixFormat_.nChannels);
  int got = client_->Read(packet_.data(), frames);
  if (got > 0) StoreSamples(packet_.data(), got);
  return true;
}

void TPlayBackAudioCaptureThread::CloseLoopback() {
  client_.reset();
  resampler_.reset();
  if (Enumerator) Enumerator->Disconnect();
  State = 0;
}

void TPlayBackAudioCaptureThread::StoreSamples(const int16_t* frames, int count) {
  // The first channel of every frame, at the voice rate.
  mono_.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) mono_[i] = frames[static_cast<size_t>(i) * mixFormat_.nChannels];
  // A packet may come out longer than the staging block: what does not fit goes
  // through in the next round, not lost.
  size_t used = 0;
  while (used < mono_.size()) {
    size_t in = mono_.size() - used, taken = Staging.size();
    if (resampler_) {
      resampler_->Process(mono_.data() + used, in, Staging.data(), taken);
      if (in == 0 && taken == 0) break;
    } else {
      in = taken = std::min(in, taken);
      std::copy_n(mono_.begin() + static_cast<std::ptrdiff_t>(used), taken, Staging.begin());
    }
    used += in;
    std::lock_guard<std::mutex> lock(Lock);
    if (Fill + static_cast<int>(taken) > 4096) {
      DropOldestBlock();
      dropped_ += 2048;
    }
    std::copy_n(Staging.begin(), taken, Ring.begin() + Fill);
    Fill += static_cast<int>(taken);
  }
}

void TPlayBackAudioCaptureThread::ReadBlock(int16_t* dest, TSlip* slip) {
  std::lock_guard<std::mutex> lock(Lock);
  if (slip) *slip = TSlip{dropped_, std::max(2048 - Fill, 0)};
  dropped_ = 0;
  std::copy_n(Ring.begin(), 2048, dest);
  DropOldestBlock();
}

void TPlayBackAudioCaptureThread::DropOldestBlock() {
  std::copy(Ring.begin() + 2048, Ring.end(), Ring.begin());
  std::fill(Ring.end() - 2048, Ring.end(), 0);
  Fill = std::max(Fill - 2048, 0);
}

// ---- TWaveInClass ----

TWaveInClass::TWaveInClass(int32_t tag, int32_t deviceId)
    : Tag(tag), DeviceID(deviceId), Format(AudioSettings().CaptureFormat()), RefTime(rtl::Now()) {
  for (size_t i = 0; i < Headers.size(); ++i) {
    Headers[i].lpData = buffers_[i].data();
    Headers[i].dwBufferLength = kBlockBytes;
  }
}

TWaveInClass::~TWaveInClass() {
  Close();
  if (playBackThread_) playBackThread_->StopThread();
  retired_.clear();
  playBackThread_.reset();
}

void TWaveInClass::SetOnBuffer(rtl::TMessageEvent handler) {
  std::lock_guard<std::mutex> lock(handlerLock_);
  onBuffer_ = std::move(handler);
}

bool TWaveInClass::Open() {
  if (device_) return true;
  std::unique_ptr<audio::TWaveIn> dev;
  const int32_t device = DeviceID == kChosenDevice ? AudioSettings().WaveInDeviceID.load() : DeviceID;
  int r = audio::WaveInOpen(dev, device, Format, [this](uint32_t msg, audio::TWaveHdr* h) {
    if (msg == audio::MM_WIM_DATA) BufferDone(h);
  });
  if (r != audio::MMSYSERR_NOERROR) return false;
  device_ = std::move(dev);
  activeDevice_ = device_.get();
  Stopping = 0;
  for (auto& h : Headers) {
    h.dwFlags = 0;
    h.dwLoops = 0;
    h.lpNext = nullptr;
    h.reserved = 0;
    QueueBuffer(&h);
  }
  device_->Start();
  if (enumerator_) StartPlayBackCapture(enumerator_);
  return true;
}

void TWaveInClass::Close() {
  if (!device_) return;
  Stopping = 1;
  auto dev = std::move(device_);
  dev->Stop();
  dev->Reset();
  dev->Close();
  activeDevice_ = nullptr;
  dev.reset();
  StopPlayBackCapture();
  if (playBackThread_) {
    playBackThread_->StopThread();
    activeThread_ = nullptr;
    retired_.push_back(std::move(playBackThread_));
  }
}

void TWaveInClass::StartPlayBackCapture(audio::TDeviceEnumerator* enumerator) {
  enumerator_ = enumerator;
  if (!playBackThread_) {
    playBackThread_ = std::make_unique<TPlayBackAudioCaptureThread>(enumerator);
    activeThread_ = playBackThread_.get();
  }
  playBackThread_->StartCapture();
}

void TWaveInClass::StopPlayBackCapture() {
  if (playBackThread_) playBackThread_->StopCapture();
}

void TWaveInClass::BufferDone(audio::TWaveHdr* h) {
  audio::UnprepareHeader(h);
  --queuedCount_;
  if (Stopping) return;
  ProcessBuffer(h);
  if (Stopping) return;
  rtl::TMsg msg{static_cast<rtl::HWND>(Tag), audio::MM_WIM_DATA, reinterpret_cast<rtl::WPARAM>(this),
                reinterpret_cast<rtl::LPARAM>(h)};
  bool handled = false;
  {
    std::lock_guard<std::mutex> lock(handlerLock_);
    if (onBuffer_) onBuffer_(msg, handled);
  }
  if (!Stopping) QueueBuffer(h);
}

void TWaveInClass::QueueBuffer(audio::TWaveHdr* h) {
  if (Stopping) return;
  audio::TWaveIn* dev = activeDevice_;
  if (!dev) return;
  audio::PrepareHeader(h);
  if (dev->AddBuffer(h) == audio::MMSYSERR_NOERROR) ++queuedCount_;
}

void TWaveInClass::ProcessBuffer(audio::TWaveHdr* h) {
  rtl::TDateTime now = rtl::Now();
  if (h->dwBytesRecorded != kBlockBytes) return;
  auto* block = reinterpret_cast<int16_t*>(h->lpData);
  {
    std::lock_guard<std::mutex> lock(Lock);
    // Samples played since the last reference block came; the reference for this
    // block should start that far behind the newest one.
    auto elapsed = static_cast<int64_t>((now - RefTime) * 24.0 * 60.0 * 60.0 * TEcho_Cancellation::kRate);
    int64_t drift = (2 * static_cast<int64_t>(drift_) + refPos_ - (elapsed + 256)) / 3;
    if (std::llabs(drift) > 64) {
      int64_t pos = (2 * static_cast<int64_t>(refPos_) - drift) / 2;
      refPos_ = static_cast<int>(std::clamp<int64_t>(pos, 0, 4096));
      drift = 0;
    }
    drift_ = static_cast<int>(std::clamp<int64_t>(drift, INT32_MIN, INT32_MAX));
    std::copy_n(RefBuffer.begin() + refPos_, kBlockSamples, AlignedRef.begin());
    loopAlignedAt_ = refFed_ - static_cast<int64_t>(RefBuffer.size()) + refPos_;
    refPos_ = std::min<int>(refPos_ + static_cast<int>(h->dwBytesRecorded / 2), 4096);
  }
  if (Language.load() == 0) MicCanceller.Process(block, AlignedRef.data(), kBlockBytes);
  MixPlayBack(block);
}

std::vector<int16_t> TWaveInClass::LastPlaybackReference() {
  std::lock_guard<std::mutex> lock(Lock);
  return {RefBuffer.end() - kBlockSamples, RefBuffer.end()};
}

void TWaveInClass::AddPlaybackReference(const int16_t* block) {
  std::lock_guard<std::mutex> lock(Lock);
  RefTime = rtl::Now();
  std::copy(RefBuffer.begin() + kBlockSamples, RefBuffer.end(), RefBuffer.begin());
  std::copy_n(block, kBlockSamples, RefBuffer.end() - kBlockSamples);
  refPos_ = std::max(refPos_ - kBlockSamples, 0);
  for (int i = 0; i < kBlockSamples; ++i) LoopRefHistory[static_cast<size_t>((refFed_ + i) % kLoopHistory)] = block[i];
  refFed_ += kBlockSamples;
}

void TWaveInClass::MixPlayBack(int16_t* block) {
  TPlayBackAudioCaptureThread* thread = activeThread_;
  if (!thread) return;
  TPlayBackAudioCaptureThread::TSlip slip;
  thread->ReadBlock(LoopBlock.data(), &slip);
  {
    std::lock_guard<std::mutex> lock(Lock);
    TakeLoopReference(slip);
  }
  AlignLoopReference();
  LoopCanceller.Process(LoopBlock.data(), LoopRef.data(), kBlockBytes);
  for (int i = 0; i < kBlockSamples; ++i)
    block[i] = static_cast<int16_t>(std::clamp(static_cast<int>(LoopBlock[i]) + block[i], -32767, 32767));
}

void TWaveInClass::TakeLoopReference(const TPlayBackAudioCaptureThread::TSlip& slip) {
  // The desktop's reference runs on by the desktop sound's own samples, moved where
  // the loop's ring dropped a block or ran short: the microphone's alignment steps
  // back and forth with the jitter of the blocks' arrival, which a canceller with a
  // long tail cannot follow. It is set anew when it has slid away from it, or the
  // ring's moves took it further than any echo comes (the desktop sound had stopped).
  loopAt_ += slip.Dropped;
  loopSlips_ += slip.Dropped;
  if (loopAt_ < 0 || std::llabs(loopAt_ - loopSlips_ - loopAlignedAt_) > static_cast<int64_t>(RefBuffer.size()) ||
      std::llabs(loopAt_ - loopAlignedAt_) > kLoopMaxDelay / 2) {
    loopAt_ = loopAlignedAt_;
    loopSlips_ = 0;
  }
  auto copy = [this](int64_t from, int16_t* to) {
    for (int i = 0; i < kBlockSamples; ++i) {
      const int64_t at = from + i;
      to[i] = at >= 0 && at < refFed_ && at >= refFed_ - kLoopHistory ? LoopRefHistory[static_cast<size_t>(at % kLoopHistory)] : 0;
    }
  };
  copy(loopAt_, LoopRefNow.data());
  copy(loopAt_ - loopRefDelay_, LoopRef.data());
  loopAt_ += kBlockSamples - slip.Missing;
  loopSlips_ -= slip.Missing;
}

void TWaveInClass::AlignLoopReference() {
  LoopDelay.Add(LoopRefNow.data(), LoopBlock.data(), kBlockSamples);
  const int lag = LoopDelay.Delay();
  if (lag < 0) return;
  // Moved only when the echo leaves the taps' safe middle: every move costs the
  // canceller what it has learnt. Takes effect from the next block on.
  const int within = lag - loopRefDelay_;
  if (within < kLoopLead / 4 || within > LoopCanceller.FilterLength() - kLoopLead) {
    loopRefDelay_ = std::clamp(lag - kLoopLead, 0, kLoopMaxDelay);
    // What it learnt of an echo out of its reach only slows it down on the new one.
    LoopCanceller.Reset();
  }
}

}  // namespace vizu
