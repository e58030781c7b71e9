#pragma once
// The speed marks a book carries for its audio.
#include <cstdint>
#include <string>
#include <vector>

namespace vizu {

// The boundaries of the speech's pitch periods, as byte offsets into the audio
// (16-bit mono PCM at `rate`), which the player repeats or drops one by one to
// change the tempo without changing the pitch. A voiced stretch is cut at its
// period, found by autocorrelation; silence and unvoiced sounds in steps of 10 ms.
std::vector<int32_t> PitchPeriodMarks(const std::string& pcm, int rate);

}  // namespace vizu
