/*
 * Converts mono samples with a resampler made and destroyed within the one call, so nothing
 * carries over between calls.
 */
#include "Resample.h"

#include <speex/speex_resampler.h>

#include <algorithm>

namespace vizu {

std::vector<int16_t> ResampleMono(const std::vector<int16_t>& in, uint32_t fromRate, uint32_t toRate, size_t count) {
  std::vector<int16_t> out(count, 0);
  if (fromRate == toRate || fromRate == 0 || toRate == 0) {
    // Equal or zero rates mean a plain copy, cut at count or left zero-padded.
    std::copy_n(in.begin(), std::min(in.size(), count), out.begin());
    return out;
  }
  int err = 0;
  SpeexResamplerState* st = speex_resampler_init(1, fromRate, toRate, 5, &err);
  if (!st) return out;
  // Without this the output would begin with the filter's start-up zeros and lag behind the input.
  speex_resampler_skip_zeros(st);
  // The input followed by enough silence to push the filter's delay out.
  std::vector<int16_t> padded(in);
  padded.resize(in.size() + static_cast<size_t>(speex_resampler_get_input_latency(st)) + 1, 0);
  spx_uint32_t inLen = static_cast<spx_uint32_t>(padded.size());
  spx_uint32_t outLen = static_cast<spx_uint32_t>(count);
  speex_resampler_process_int(st, 0, padded.data(), &inLen, out.data(), &outLen);
  speex_resampler_destroy(st);
  return out;
}

}  // namespace vizu
