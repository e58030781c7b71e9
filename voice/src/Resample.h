#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vizu {

// Mono samples from one rate to another (speexdsp's resampler); exactly `count`
// output samples, zeros where the input ran out.
std::vector<int16_t> ResampleMono(const std::vector<int16_t>& in, uint32_t fromRate, uint32_t toRate, size_t count);

}  // namespace vizu
