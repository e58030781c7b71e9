#include "transport/WavePlayClass.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "rtl/Installed.h"
#include "transport/AudioSettings.h"
#include "transport/WaveInClass.h"

namespace vizu {

TWavePlayClass* SharedWavePlayer = nullptr;

TWavePlayClass::TWavePlayClass(int32_t deviceId)
    : DeviceID(deviceId == kChosenDevice ? -1 : deviceId), followsSetting_(deviceId == kChosenDevice) {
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
  {
    std::lock_guard<std::mutex> lock(Lock);
    for (TSlot& slot : Slots) {
      slot.Queued = 0;
      slot.H1 = slot.H2 = slot.H3 = 0;
      slot.LowNow = slot.LowBefore = kNoLow;
      slot.WindowFill = slot.QuietRun = 0;
      slot.Dry = true;
      slot.Missed = kNotLate;
      slot.Margin = kKeepSamples;
      slot.CalmWindows = 0;
    }
  }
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
  auto* out = reinterpret_cast<int16_t*>(h->lpData);
  {
    std::lock_guard<std::mutex> lock(Lock);
    std::memcpy(out, MixBuffer.data(), kBlockBytes);
    // The last block stays as it was: mixing never reaches it, so it is silence.
    std::memmove(MixBuffer.data(), MixBuffer.data() + kBlockSamples, (kMixSamples - kBlockSamples) * 2);
    for (TSlot& slot : Slots) {
      if (slot.Queued < kBlockSamples) {
        // What the slot's stream should have filled of this block and could not.
        slot.Missed = slot.Dry ? std::min(kNotLate, slot.Missed + kBlockSamples) : kBlockSamples - slot.Queued;
        slot.Dry = true;
      }
      slot.Queued = std::max(0, slot.Queued - kBlockSamples);
    }
    blockDoneAt_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  if (HalfLevel)
    for (int i = 0; i < kBlockSamples; ++i) out[i] = static_cast<int16_t>(out[i] / 2);
  // Outside the mixer's lock: the capture side takes its own.
  FeedEchoReference(out);
  h->dwBufferLength = kBlockBytes;
  h->dwFlags = 0;
  audio::PrepareHeader(h);
  dev->Write(h);
}

int32_t TWavePlayClass::GetQueuedTime(int32_t Slot) const {
  if (Slot < 1 || Slot > 3) return 0;
  return (SlotState(Slot).Queued + kBlockSamples) * 1000 / 22050;
}

int32_t TWavePlayClass::GetPlayDelay(int32_t Slot) const {
  if (Slot < 1 || Slot > 3) return 0;
  // The block given back last went behind the one that started playing then.
  std::lock_guard<std::mutex> lock(Lock);  // the backlog and the block's start together
  int64_t played = kBlockSamples;
  if (const int64_t done = blockDoneAt_; done > 0) {
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count();
    played = std::clamp<int64_t>((now - done) * 22050 / 1000000000, 0, kBlockSamples);
  }
  return static_cast<int32_t>((SlotState(Slot).Queued + 2 * kBlockSamples - played) * 1000 / 22050);
}

int32_t TWavePlayClass::AddSlotData(int32_t Slot, int32_t Step, int32_t Bytes, const void* Data) {
  if (Slot < 1 || Slot > 3 || !Data || Bytes <= 0) return 0;
  if (Step != 1 && Step != 2 && Step != 4) return 0;
  TSlot& slot = Slots[static_cast<size_t>(Slot - 1)];
  const int32_t queued = slot.Queued;
  TrimBacklog(Step, static_cast<const int16_t*>(Data), Bytes, slot);
  DrainSilence(queued + (slot.Dry ? slot.Margin : 0), slot);
  if (slot.WorkLen <= 0) return 0;
  std::lock_guard<std::mutex> lock(Lock);
  // Decided here, where the device cannot take another block meanwhile.
  int32_t at = slot.Queued;
  if (slot.Dry) {
    // Ran dry inside its stream: the margin was that much short of how late this
    // block came, and the slot keeps it from now on, so that a block as late does
    // not cut the voice again. A stream that stopped for longer starts afresh.
    if (slot.Missed <= kLateLimit) {
      slot.Margin = std::min(kMostMargin, slot.Margin + slot.Missed);
      slot.CalmWindows = 0;
      slot.LateBlocks = slot.LateBlocks + 1;
    }
    at += slot.Margin;
  }
  slot.Dry = false;
  for (int32_t k = 0; k < slot.WorkLen; ++k) {
    int16_t& m = MixBuffer[static_cast<size_t>(at + k)];
    m = static_cast<int16_t>(std::clamp<int32_t>(m + slot.Work[static_cast<size_t>(k)], -32767, 32767));
  }
  slot.Queued = at + slot.WorkLen;
  return slot.PeakToPeak;
}

void TWavePlayClass::ConvertToWork(int32_t Step, const int16_t* Data, int32_t Bytes, TSlot& slot) {
  const int32_t n = Bytes / Step;  // output samples: Bytes / 2 inputs, times 2 / Step
  if (static_cast<int32_t>(slot.Work.size()) < n) {
    slot.Work.assign(static_cast<size_t>(n + 50), 0);
    slot.Crossings.assign(slot.Work.size(), 0);
  }
  const int32_t inputs = Bytes / 2;
  int32_t hi = 0, lo = 0, w = 0;
  int16_t* work = slot.Work.data();
  if (Step == 1) {
    for (int32_t i = 0; i < inputs; ++i) {
      const int32_t x = Data[i];
      work[w++] = static_cast<int16_t>(std::clamp((7 * slot.H1 + 7 * slot.H2 - x - slot.H3) / 12, -32767, 32767));
      work[w++] = static_cast<int16_t>(slot.H1);
      hi = std::max(hi, slot.H1);
      lo = std::min(lo, slot.H1);
      slot.H3 = slot.H2;
      slot.H2 = slot.H1;
      slot.H1 = x;
    }
  } else {
    for (int32_t i = 0; i < inputs; i += Step / 2) {
      work[w] = Data[i];
      hi = std::max<int32_t>(hi, work[w]);
      lo = std::min<int32_t>(lo, work[w]);
      ++w;
    }
  }
  slot.PeakToPeak = hi - lo;
  slot.WorkLen = w;
}

void TWavePlayClass::TrimBacklog(int32_t Step, const int16_t* Data, int32_t Bytes, TSlot& slot) {
  ConvertToWork(Step, Data, Bytes, slot);
  if (slot.Queued >= kMixLimit - slot.WorkLen) {
    slot.WorkLen = 0;
    return;
  }
  // What the slot keeps against late blocks beyond the first margin is no backlog.
  const int32_t queued = slot.Queued - (slot.Margin - kKeepSamples);
  if (queued > 24576) {
    ShortenWork(slot, 3);
  } else if (queued > 12288) {
    slot.TrimCounter += 2;
    if (slot.TrimCounter > 10) ShortenWork(slot, 6);
  } else if (queued > 2048) {
    slot.TrimCounter += 1;
    if (slot.TrimCounter > 15) ShortenWork(slot, 12);
  } else if (queued < 1024) {
    slot.TrimCounter = 0;
  }
}

namespace {

// How alike [a, b) is to the stretch that follows it, per root of its length.
float PeriodDistance(const int16_t* work, int32_t a, int32_t b) {
  int64_t sum = 0;
  for (int32_t k = 0; k < b - a; ++k) sum += std::abs(work[a + k] - work[b + k]);
  return static_cast<float>(sum) / std::sqrt(static_cast<float>(b - a));
}

// The best whole period starting at one of the crossings k..k+2, as i * 10000 + j;
// -1 when fewer than 21 crossings are left to choose from.
int32_t FindPeriod(const TWavePlayClass::TSlot& slot, int32_t k) {
  if (k + 20 >= slot.CrossCount) return -1;
  const int32_t* c = slot.Crossings.data();
  float best = 1e8f;
  int32_t result = -1;
  for (int32_t i = k; i <= k + 2; ++i) {
    for (int32_t j = i + 1; j < slot.CrossCount; ++j) {
      const int32_t p = c[j] - c[i];
      if (p <= 30) continue;
      if (c[j] + p >= slot.WorkLen || p >= 1300) break;
      const float d = PeriodDistance(slot.Work.data(), c[i], c[j]);
      if (d < best) {
        best = d;
        result = i * 10000 + j;
      }
    }
  }
  return result;
}

}  // namespace

// Cuts whole pitch periods out of the block with a 9-sample cross-fade: the backlog
// shrinks without a gap, a click or a change of pitch. A larger factor cuts less.
void TWavePlayClass::ShortenWork(TSlot& slot, int32_t Factor) {
  int16_t* work = slot.Work.data();
  slot.CrossCount = 0;
  for (int32_t i = 1; i < slot.WorkLen; ++i)
    if (work[i - 1] <= 0 && work[i] > 0) slot.Crossings[static_cast<size_t>(slot.CrossCount++)] = i;
  if (slot.CrossCount == 0) return;
  const int32_t* c = slot.Crossings.data();
  int32_t r = 0, w = 0, k = 0, gap = 10;
  int32_t nextStart = c[0];
  bool cut = false;
  while (slot.CrossCount - (gap * Factor) / 2 > k) {
    if (nextStart > c[k]) {
      ++k;
      continue;
    }
    const int32_t f = FindPeriod(slot, k);
    if (f < 0) break;
    const int32_t i = f / 10000, j = f % 10000;
    const int32_t b = c[j], p = c[j] - c[i];
    if (!cut) {
      w = b;
      cut = true;
    } else {
      std::memmove(work + w, work + r, static_cast<size_t>(b - r) * 2);
      w += b - r;
    }
    r = b + p;
    for (int32_t m = 1; m <= 9; ++m) {
      const int32_t next = work[std::min(r, slot.WorkLen - 1)];
      work[w++] = static_cast<int16_t>(((10 - m) * work[b + m - 1] + m * next) / 10);
      ++r;
    }
    gap = std::max(10, 2 * (j - i));
    nextStart = b + (p * Factor) / 2;
    k = j + 1;
  }
  if (!cut) return;
  if (r < slot.WorkLen) {
    std::memmove(work + w, work + r, static_cast<size_t>(slot.WorkLen - r) * 2);
    w += slot.WorkLen - r;
  }
  slot.WorkLen = w;
}

// Blocks come in bursts and late ones leave a backlog behind them that the steady
// pace never plays off: every word after it is heard that much later. Whatever every
// block of the last few seconds found still queued on arrival is such a backlog; it
// is taken out of long pauses, where only quiet is lost.
void TWavePlayClass::DrainSilence(int32_t Queued, TSlot& slot) {
  slot.LowNow = std::min(slot.LowNow, Queued);
  int32_t excess = 0;
  if (slot.LowBefore != kNoLow) excess = std::min(slot.LowNow, slot.LowBefore) - slot.Margin;
  int16_t* work = slot.Work.data();
  const int32_t n = slot.WorkLen;
  const int32_t lead = slot.QuietRun;
  int32_t w = 0, dropped = 0;
  slot.QuietRun = 0;  // how long the quiet at the end has lasted, as the speaker made it
  for (int32_t a = 0; a < n;) {
    if (std::abs(work[a]) > kQuietLevel) {
      work[w++] = work[a++];
      slot.QuietRun = 0;
      continue;
    }
    int32_t b = a;
    while (b < n && std::abs(work[b]) <= kQuietLevel) ++b;
    // [from, to): quiet that has lasted kQuietLead and is followed by kQuietGuard more.
    const int32_t from = std::max(a, a + kQuietLead - (a == 0 ? lead : 0));
    const int32_t to = b - kQuietGuard;
    const int32_t drop = std::clamp(std::min(to - from, excess - dropped), 0, b - a);
    for (int32_t i = a; i < b; ++i)
      if (i < from || i >= from + drop) work[w++] = work[i];
    dropped += drop;
    slot.QuietRun = (a == 0 ? lead : 0) + (b - a);
    a = b;
  }
  if (n == 0) slot.QuietRun = lead;
  slot.WorkLen = w;
  if (dropped > 0) {
    slot.LowNow = std::max(0, slot.LowNow - dropped);
    if (slot.LowBefore != kNoLow) slot.LowBefore = std::max(0, slot.LowBefore - dropped);
  }
  slot.WindowFill += w;
  if (slot.WindowFill >= kLowWindow) {
    if (++slot.CalmWindows > kHoldWindows) slot.Margin = std::max(kKeepSamples, slot.Margin - kShrinkStep);
    slot.LowBefore = slot.LowNow;
    slot.LowNow = kNoLow;
    slot.WindowFill = 0;
  }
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
  if (!followsSetting_) {
    Open();
    return;
  }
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

void StartDesktopSoundCapture() {
  if (auto* capture = rtl::TInstalled<IDesktopSoundCapture>::Current()) capture->StartLoopbackCapture();
  if (SharedWavePlayer) SharedWavePlayer->HalfLevel = 1;
}

void StopDesktopSoundCapture() {
  if (auto* capture = rtl::TInstalled<IDesktopSoundCapture>::Current()) capture->StopLoopbackCapture();
  if (SharedWavePlayer) SharedWavePlayer->HalfLevel = 0;
}

}  // namespace vizu
