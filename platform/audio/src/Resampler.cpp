#include "audio/Resampler.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>

namespace audio {

namespace {

constexpr size_t kPairs = 24;  // odd taps on each side of the middle

// Output k from its middle sample even[k] and the odd samples odd[k .. k + 2 * kPairs
// - 1], in runs whose sums stay in the first-level cache. Built twice: for the
// processors with 256-bit vectors, and for any other.
[[gnu::always_inline]] inline void RunTaps(const float* taps, const float* odd, const float* even, int16_t* out,
                                           size_t made) {
  constexpr size_t kRun = 256;
  for (size_t run = 0; run < made; run += kRun) {
    const size_t n = std::min(kRun, made - run);
    float acc[kRun];
    for (size_t k = 0; k < n; ++k) acc[k] = 0.5f * even[run + k];
    for (size_t m = 0; m < kPairs; ++m) {
      const float t = taps[m];
      const float* before = odd + run + (kPairs - 1 - m);
      const float* after = odd + run + (kPairs + m);
      for (size_t k = 0; k < n; ++k) acc[k] += t * (before[k] + after[k]);
    }
    for (size_t k = 0; k < n; ++k) {
      const float v = std::clamp(acc[k], -32768.0f, 32767.0f);
      out[run + k] = static_cast<int16_t>(static_cast<int32_t>(v + (v < 0 ? -0.5f : 0.5f)));
    }
  }
}

[[gnu::target("avx2")]] void RunTapsAvx2(const float* taps, const float* odd, const float* even, int16_t* out,
                                         size_t made) {
  RunTaps(taps, odd, even, out, made);
}

void RunTapsPlain(const float* taps, const float* odd, const float* even, int16_t* out, size_t made) {
  RunTaps(taps, odd, even, out, made);
}

}  // namespace

// Every other output of a symmetric low-pass whose cut-off is half the output's
// Nyquist frequency: all taps at even distances from the middle but the middle are
// zero, so an output costs one multiply per pair of odd taps. Kaiser-windowed, 95
// taps: at 44.1 kHz in, flat to 10 kHz and below -84 dB from 12.2 kHz, where the
// general filter of quality 5 spends 160 taps. The taps are run on the odd input
// samples put side by side, so the inner loop is one the compiler vectorises.
class THalfBand {
 public:
  static constexpr size_t kPairs = audio::kPairs;
  static constexpr size_t kReach = 2 * kPairs - 1;  // input samples either side of the middle

  THalfBand() {
    const double beta = 8.0;
    auto bessel0 = [](double x) {
      double sum = 1, term = 1;
      for (int k = 1; k < 40; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
      }
      return sum;
    };
    double total = 0;
    for (size_t m = 0; m < kPairs; ++m) {
      const double n = 2.0 * m + 1;
      const double r = n / (kReach + 1);
      const double window = bessel0(beta * std::sqrt(1 - r * r)) / bessel0(beta);
      taps_[m] = std::sin(M_PI * n / 2) / (M_PI * n) * window;
      total += 2 * taps_[m];
    }
    for (float& t : taps_) t = static_cast<float>(t * 0.5 / total);  // unity gain at 0 Hz
    // Silence before the first sample, so the first output lines up with it.
    buffer_.assign(kReach + 1, 0.0f);
    middle_ = kReach + 1;
  }

  void Process(const int16_t* in, size_t& inCount, int16_t* out, size_t& outCount) {
    // Take no more input than the room for output can use.
    const size_t most = middle_ + kReach + 2 * outCount;
    const size_t take = most > buffer_.size() ? std::min(inCount, most - buffer_.size()) : 0;
    buffer_.insert(buffer_.end(), in, in + take);
    inCount = take;

    size_t made = 0;
    if (buffer_.size() > middle_ + kReach) made = std::min(outCount, (buffer_.size() - middle_ - kReach - 1) / 2 + 1);
    if (made > 0) {
      // The samples at odd distances from the middles, side by side: output k
      // reaches odd_[k] .. odd_[k + 2 * kPairs - 1].
      const size_t first = middle_ - kReach;  // an odd distance before the first middle
      odd_.resize(made + 2 * kPairs - 1);
      for (size_t j = 0; j < odd_.size(); ++j) odd_[j] = buffer_[first + 2 * j];
      even_.resize(made);
      for (size_t k = 0; k < made; ++k) even_[k] = buffer_[middle_ + 2 * k];
      static const auto run = __builtin_cpu_supports("avx2") ? RunTapsAvx2 : RunTapsPlain;
      run(taps_, odd_.data(), even_.data(), out, made);
      middle_ += 2 * made;
    }
    outCount = made;
    // Keep what the next outputs still reach back to.
    const size_t keep = middle_ - kReach - 1;
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(keep));
    middle_ -= keep;
  }

 private:
  float taps_[kPairs];
  std::vector<float> buffer_, odd_, even_;
  size_t middle_;  // the buffer index of the next output's middle sample
};

void TResampler::TFree::operator()(SpeexResamplerState_* s) const { speex_resampler_destroy(s); }

TResampler::TResampler(uint32_t fromRate, uint32_t toRate, int quality) {
  if (fromRate == 0 || toRate == 0) return;
  if (fromRate == 2 * toRate) {
    halfBand_ = std::make_unique<THalfBand>();
    return;
  }
  int err = 0;
  state_.reset(speex_resampler_init(1, fromRate, toRate, quality, &err));
  if (state_ && err != RESAMPLER_ERR_SUCCESS) state_.reset();
  if (state_) speex_resampler_skip_zeros(state_.get());
}

TResampler::~TResampler() = default;

void TResampler::Process(const int16_t* in, size_t& inCount, int16_t* out, size_t& outCount) {
  if (halfBand_) {
    halfBand_->Process(in, inCount, out, outCount);
    return;
  }
  if (!state_) {
    inCount = outCount = 0;
    return;
  }
  spx_uint32_t inLen = static_cast<spx_uint32_t>(inCount);
  spx_uint32_t outLen = static_cast<spx_uint32_t>(outCount);
  speex_resampler_process_int(state_.get(), 0, in, &inLen, out, &outLen);
  inCount = inLen;
  outCount = outLen;
}

size_t TResampler::InputLatency() const {
  if (halfBand_) return THalfBand::kReach;
  return state_ ? static_cast<size_t>(speex_resampler_get_input_latency(state_.get())) : 0;
}

std::vector<int16_t> ResampleMono(const std::vector<int16_t>& in, uint32_t fromRate, uint32_t toRate, size_t count) {
  std::vector<int16_t> out(count, 0);
  if (fromRate == toRate || fromRate == 0 || toRate == 0) {
    std::copy_n(in.begin(), std::min(in.size(), count), out.begin());
    return out;
  }
  TResampler resampler(fromRate, toRate, 5);
  if (!resampler.Ok()) return out;
  // The input followed by enough silence to push the filter's delay out.
  std::vector<int16_t> padded(in);
  padded.resize(in.size() + resampler.InputLatency() + 1, 0);
  size_t inLen = padded.size(), outLen = count;
  resampler.Process(padded.data(), inLen, out.data(), outLen);
  return out;
}

}  // namespace audio
