#pragma once
// Mono 16-bit samples from one rate to another, on speexdsp's resampler: a stream
// resampled piece by piece, and a whole signal at once. Halving the rate (44.1 to
// 22.05 kHz, the usual import) takes a half-band filter of its own, which does the
// same job at a fraction of the general filter's cost.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct SpeexResamplerState_;

namespace audio {

class THalfBand;

class TResampler {
 public:
  // Quality 0..10 as speexdsp counts it. The filter's leading zeros are skipped, so
  // the first output sample lines up with the first input sample.
  TResampler(uint32_t fromRate, uint32_t toRate, int quality);
  ~TResampler();
  TResampler(const TResampler&) = delete;
  TResampler& operator=(const TResampler&) = delete;

  bool Ok() const { return state_ != nullptr || halfBand_ != nullptr; }
  // Resamples from `in` until the input is used up or `out` is full; inCount and
  // outCount come back as the samples taken and made. What was not taken is the
  // caller's to offer again.
  void Process(const int16_t* in, size_t& inCount, int16_t* out, size_t& outCount);
  // Input samples the filter holds back before they come out.
  size_t InputLatency() const;

 private:
  struct TFree {
    void operator()(SpeexResamplerState_* s) const;
  };
  std::unique_ptr<SpeexResamplerState_, TFree> state_;
  std::unique_ptr<THalfBand> halfBand_;
};

// Exactly `count` output samples of `in` at the new rate, zeros where the input ran
// out; the samples as they are when both rates agree.
std::vector<int16_t> ResampleMono(const std::vector<int16_t>& in, uint32_t fromRate, uint32_t toRate, size_t count);

}  // namespace audio
