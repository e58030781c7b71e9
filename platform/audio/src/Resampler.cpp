#include "audio/Resampler.h"

#include <speex/speex_resampler.h>

#include <algorithm>

namespace audio {

void TResampler::TFree::operator()(SpeexResamplerState_* s) const { speex_resampler_destroy(s); }

TResampler::TResampler(uint32_t fromRate, uint32_t toRate, int quality) {
  if (fromRate == 0 || toRate == 0) return;
  int err = 0;
  state_.reset(speex_resampler_init(1, fromRate, toRate, quality, &err));
  if (state_ && err != RESAMPLER_ERR_SUCCESS) state_.reset();
  if (state_) speex_resampler_skip_zeros(state_.get());
}

TResampler::~TResampler() = default;

void TResampler::Process(const int16_t* in, size_t& inCount, int16_t* out, size_t& outCount) {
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
