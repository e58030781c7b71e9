// Halving the rate, the import's usual case: what speech needs passes unchanged, what
// would fold back into it is gone, the output lines up with the input, and pieces of
// any size give what one call gives.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/Resampler.h"

namespace {

std::vector<int16_t> Sine(double hz, size_t n, double amplitude = 16000) {
  std::vector<int16_t> s(n);
  for (size_t k = 0; k < n; ++k) s[k] = static_cast<int16_t>(std::lrint(amplitude * std::sin(2 * M_PI * hz * k / 44100)));
  return s;
}

double Rms(const std::vector<int16_t>& s, size_t from, size_t to) {
  double sum = 0;
  for (size_t k = from; k < to; ++k) sum += static_cast<double>(s[k]) * s[k];
  return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(Resampler, HalvingTheRateKeepsSpeechAndStopsWhatWouldFoldBack) {
  const struct {
    double hz;
    double minDb, maxDb;  // gain from input to output
  } cases[] = {
      {100, -0.05, 0.05}, {1000, -0.05, 0.05}, {4000, -0.05, 0.05}, {8000, -0.05, 0.05}, {9800, -0.1, 0.05},
      {12500, -1e9, -75}, {15000, -1e9, -75}, {20000, -1e9, -75},
  };
  for (const auto& c : cases) {
    const std::vector<int16_t> in = Sine(c.hz, 44100);
    const std::vector<int16_t> out = audio::ResampleMono(in, 44100, 22050, 22050);
    const double gain = std::max(Rms(out, 1000, 21000), 1e-9) / Rms(in, 2000, 42000);
    const double db = 20 * std::log10(gain);
    EXPECT_GE(db, c.minDb) << c.hz;
    EXPECT_LE(db, c.maxDb) << c.hz;
  }
}

TEST(Resampler, HalvingTheRateInPiecesOfAnySizeGivesTheWholeAlignedAtTheStart) {
  std::vector<int16_t> in(9001, 0);
  in[2000] = 20000;  // a click: at output sample 1000
  for (size_t k = 3000; k < in.size(); ++k) in[k] = static_cast<int16_t>((k * 7919) % 20001 - 10000);
  const std::vector<int16_t> whole = audio::ResampleMono(in, 44100, 22050, 4500);
  size_t peak = 0;
  for (size_t k = 0; k < 1500; ++k)
    if (std::abs(whole[k]) > std::abs(whole[peak])) peak = k;
  EXPECT_EQ(peak, 1000u);

  audio::TResampler r(44100, 22050, 5);
  ASSERT_TRUE(r.Ok());
  std::vector<int16_t> padded(in);
  padded.resize(in.size() + r.InputLatency() + 1, 0);
  std::vector<int16_t> pieces;
  const size_t sizes[] = {1, 2, 7, 64, 1000, 3};
  size_t at = 0;
  for (int k = 0; at < padded.size(); ++k) {
    size_t inCount = std::min(sizes[k % 6], padded.size() - at);
    // Room for fewer outputs than the input could give: the rest is offered again.
    int16_t out[40];
    size_t outCount = std::min<size_t>(40, sizes[(k + 1) % 6]);
    r.Process(padded.data() + at, inCount, out, outCount);
    pieces.insert(pieces.end(), out, out + outCount);
    at += inCount;
  }
  pieces.resize(4500);
  EXPECT_EQ(pieces, whole);
}

}  // namespace
