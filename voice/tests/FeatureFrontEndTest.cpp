/*
 * Drives the speech feature stages (pre-emphasis, windowing, power spectrum, mel filters, cosine
 * transform, mean normalisation) and compares their output with values worked out by hand or by a
 * direct formula. A stage takes a block through Process and hands results to its OnOutput
 * callback, so a test connects the callback first and feeds samples afterwards. Mostly that
 * callback is Collect, which gathers frames for checking. Windowing and mean normalisation hold
 * data back, and their last output comes with Flush or Finish.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

#include "testing/CapturedLog.h"
#include "voice/FeatureFrontEnd.h"

namespace voice {
namespace {

using Frames = std::vector<std::vector<double>>;

// Copies the first c values of the span, because the frames are examined after the callback has
// returned. Out is held by reference and must outlive the stage it is connected to.
TOutputEvent Collect(Frames& Out)
{
  return [&Out](std::span<double> v, int c) { Out.emplace_back(v.begin(), v.begin() + c); };
}

// The sine repeats about every 126 samples; the added i makes the signal drift, so a frame taken
// from the wrong start does not match by chance.
std::vector<double> Ramp(int Count)
{
  std::vector<double> samples(static_cast<size_t>(Count));
  for (int i = 0; i < Count; ++i)
    samples[i] = 1000.0 * std::sin(0.05 * i) + i;
  return samples;
}

TEST(FeatureFrontEnd, ChainConstantsAtTheDefaultRate)
{
  TRaisedCosineWindower windower;
  TFFTExchange fft;
  TMelFrequencyFilterBank bank;
  Frames spectra;
  windower.OnOutput = [&fft](std::span<double> v, int c) { fft.Process(v, c); };
  // Passes each spectrum on to the bank as well as recording it, so the bank learns its transform
  // size from the 257 values alone: 257 = 512 / 2 + 1.
  fft.OnOutput = [&](std::span<double> v, int c) {
    Collect(spectra)(v, c);
    bank.Process(v, c);
  };
  // 300 samples complete one frame of 282; a second would need 110 + 282 = 392. Without a Flush,
  // exactly one spectrum comes out.
  auto samples = Ramp(300);
  windower.Process(samples, 300);

  EXPECT_EQ(windower.SampleRate(), 11025);
  EXPECT_EQ(windower.FrameLength(), 282);
  EXPECT_EQ(windower.FrameShift(), 110);
  EXPECT_EQ(fft.TransformSize(), 512);
  ASSERT_EQ(spectra.size(), 1u);
  EXPECT_EQ(spectra[0].size(), 257u);
  EXPECT_EQ(bank.TransformSize(), 512);
  // 11025 / 512 Hz per bin, which a double holds exactly.
  EXPECT_DOUBLE_EQ(bank.BinStep(), 21.533203125);
}

TEST(FeatureFrontEnd, MelFilterRows)
{
  TMelFrequencyFilterBank bank;
  bank.BuildFilters(512);
  const double step = bank.BinStep();
  struct Row {
    int Filter, Left, Center, Right, Weights;
  };
  // Weights counts both edge bins, Right - Left + 1: filter 0 spans 6..10, so 5. Neighbours
  // overlap by half: filter 1 starts at filter 0's centre, 8, and peaks at its right edge, 10.
  for (const Row row : {Row{0, 6, 8, 10, 5}, Row{1, 8, 10, 13, 6}, Row{13, 45, 49, 54, 10}, Row{35, 222, 236, 251, 30}}) {
    SCOPED_TRACE(row.Filter);
    EXPECT_EQ(RoundHalfEven(bank.LeftHz(row.Filter) / step), row.Left);
    EXPECT_EQ(RoundHalfEven(bank.CenterHz(row.Filter) / step), row.Center);
    EXPECT_EQ(RoundHalfEven(bank.RightHz(row.Filter) / step), row.Right);
    const TMelFilter& filter = bank.Filters()[row.Filter];
    EXPECT_EQ(filter.FirstBin, row.Left);
    EXPECT_EQ(static_cast<int>(filter.Weights.size()), row.Weights);
  }
  // Every filter starts at zero on its left edge; bins 0..5 and above 251
  // reach no filter.
  std::vector<bool> reached(257, false);
  for (const auto& filter : bank.Filters()) {
    // Must stop the test here, since front() on an empty vector is undefined.
    ASSERT_FALSE(filter.Weights.empty());
    EXPECT_EQ(filter.Weights.front(), 0.0);
    for (size_t i = 0; i < filter.Weights.size(); ++i)
      if (filter.Weights[i] > 0.0)
        reached[filter.FirstBin + i] = true;
  }
  for (int bin = 0; bin <= 5; ++bin)
    EXPECT_FALSE(reached[bin]) << bin;
  for (int bin = 252; bin < 257; ++bin)
    EXPECT_FALSE(reached[bin]) << bin;
  // Bin 6 is filter 0's left edge with weight zero, so 7 is the next bin that can count.
  EXPECT_TRUE(reached[7]);
  EXPECT_TRUE(reached[250]);
}

TEST(FeatureFrontEnd, PowerSpectrumIsTheUnscaledForwardDft)
{
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(-3000.0, 3000.0);
  std::vector<double> frame(282);
  for (auto& x : frame)
    x = value(random);
  TFFTExchange fft;
  Frames out;
  fft.OnOutput = Collect(out);
  fft.Process(frame, 282);
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].size(), 257u);
  for (int k = 0; k <= 256; ++k) {
    std::complex<double> sum = 0.0;
    // The sum stops at 282 although the angle uses 512: the rest of the transform is zero padding
    // and adds nothing.
    for (int n = 0; n < 282; ++n)
      sum += frame[n] * std::polar(1.0, -2.0 * std::numbers::pi * k * n / 512.0);
    // The relative part follows the size of the power; the absolute part keeps bins near zero from
    // failing on rounding.
    EXPECT_NEAR(out[0][k], std::norm(sum), 1e-6 * std::norm(sum) + 1e-3) << k;
  }
}

TEST(FeatureFrontEnd, PreemphasisCarriesTheLastRawSample)
{
  TPreemphasizer stage;
  Frames out;
  stage.OnOutput = Collect(out);
  std::vector<double> a{1, 2, 3};
  std::vector<double> one{5};
  std::vector<double> b{6, 7, 8};
  stage.Process(a, 3);
  stage.Process(one, 1);  // passes unfiltered, but becomes the previous sample
  stage.Process(b, 2);    // only the first two count
  ASSERT_EQ(out.size(), 3u);
  // The very first sample has no predecessor and comes out unchanged; later ones lose 0.97 of the
  // raw, not the filtered, sample before them.
  EXPECT_EQ(out[0], (std::vector<double>{1, 2 - 0.97 * 1, 3 - 0.97 * 2}));
  EXPECT_EQ(out[1], (std::vector<double>{5}));
  EXPECT_EQ(out[2], (std::vector<double>{6 - 0.97 * 5, 7 - 0.97 * 6}));
  // The element beyond the count must stay untouched.
  EXPECT_EQ(b[2], 8.0);
}

TEST(FeatureFrontEnd, FramingAndTheFlushFrame)
{
  const auto samples = Ramp(1000);
  // The Hamming window of 282 samples: 0.54 - 0.46 cos(2 pi i / 281), 0.08 at both ends.
  const auto hamming = [](int i) { return 0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * i / 281.0); };
  // Expects zeros where the frame runs past the available samples, and reports only the worst
  // deviation instead of up to 282 failures.
  const auto expectFrame = [&](const std::vector<double>& frame, int start, int available) {
    ASSERT_EQ(frame.size(), 282u);
    double worst = 0.0;
    int at = -1;
    for (int i = 0; i < 282; ++i) {
      const double d = std::abs(frame[i] - (start + i < available ? samples[start + i] * hamming(i) : 0.0));
      if (d > worst) {
        worst = d;
        at = i;
      }
    }
    EXPECT_LT(worst, 1e-9) << "sample " << at;
  };
  struct Case {
    int Total, Block, RegularFrames;
  };
  // Fewer than N samples: only the flush frame. Exactly N: one regular frame
  // and the flush frame of the last N - H samples. Block sizes do not matter.
  for (const Case c : {Case{100, 100, 0}, Case{282, 282, 1}, Case{282, 1, 1}, Case{1000, 37, 7}, Case{1000, 1000, 7}}) {
    SCOPED_TRACE(::testing::Message() << c.Total << " in blocks of " << c.Block);
    TRaisedCosineWindower windower;
    Frames out;
    windower.OnOutput = Collect(out);
    for (int at = 0; at < c.Total; at += c.Block) {
      // The last block may be shorter: 1000 in blocks of 37 leaves a single sample.
      std::vector<double> block(samples.begin() + at, samples.begin() + std::min(at + c.Block, c.Total));
      windower.Process(block, static_cast<int>(block.size()));
    }
    EXPECT_EQ(static_cast<int>(out.size()), c.RegularFrames);
    windower.Flush();
    ASSERT_EQ(static_cast<int>(out.size()), c.RegularFrames + 1);
    for (int j = 0; j <= c.RegularFrames; ++j) {
      SCOPED_TRACE(j);
      expectFrame(out[j], j * 110, c.Total);
    }
    EXPECT_NEAR(windower.Window()[0], 0.08, 1e-15);
    EXPECT_NEAR(windower.Window()[281], 0.08, 1e-15);
  }
  // A windower that received no samples has nothing to flush and emits no frame.
  TRaisedCosineWindower unused;
  Frames none;
  unused.OnOutput = Collect(none);
  unused.Flush();
  EXPECT_TRUE(none.empty());
}

TEST(FeatureFrontEnd, CepstrumWeightsTheFirstBandByHalf)
{
  TDiscreteCosineTransform dct;
  Frames out;
  dct.OnOutput = Collect(out);
  // Log energies 2, 1, 1, ..., 1: with the first band at half weight they sum to 36, and
  // the cosines of row 1 sum to zero over the 36 bands, so there the half first band
  // and the other 35 cancel.
  std::vector<double> energies(36, std::exp(1.0));
  energies[0] = std::exp(2.0);
  dct.Process(energies, 36);
  energies[5] = 0.0;  // a silent band
  // Reuses the same vector, so the expected value also relies on the first call having left its
  // input unchanged.
  dct.Process(energies, 36);
  std::vector<double> narrower(20, 1.0);
  dct.Process(narrower, 20);  // dropped: the first frame fixed the width

  ASSERT_EQ(out.size(), 2u);
  ASSERT_EQ(out[0].size(), 13u);
  EXPECT_NEAR(out[0][0], 1.0, 1e-12);
  EXPECT_NEAR(out[0][1], 0.0, 1e-12);
  // The silent band enters as -100000 in place of the logarithm of zero; the half-weighted first
  // band gives 1 and the other 34 bands give 1 each.
  EXPECT_NEAR(out[1][0], (1.0 + 34.0 - 100000.0) / 36.0, 1e-9);
}

TEST(FeatureFrontEnd, MeanNormalisationWaitsForTheEnd)
{
  TBatchCMN cmn;
  Frames out;
  cmn.OnOutput = Collect(out);
  std::vector<double> a{1, 10, -4};
  std::vector<double> b{3, 20, -8};
  std::vector<double> odd{100, 100};
  cmn.Process(a, 3);
  cmn.Process(odd, 2);  // dropped, yet counted
  cmn.Process(b, 3);
  EXPECT_TRUE(out.empty());
  cmn.Finish();
  ASSERT_EQ(out.size(), 2u);
  // The dropped frame still raises the divisor to 3: the means are 4 / 3, 30 / 3 = 10 and -12 / 3
  // = -4.
  EXPECT_EQ(out[0], (std::vector<double>{1 - 4 / 3.0, 10 - 10.0, -4 + 4.0}));
  EXPECT_EQ(out[1], (std::vector<double>{3 - 4 / 3.0, 20 - 10.0, -8 + 4.0}));

  TBatchCMN empty;
  empty.OnOutput = Collect(out);
  empty.Finish();
  // The count stays at 2 because finishing without frames emits nothing into the shared list.
  EXPECT_EQ(out.size(), 2u);
}

TEST(FeatureFrontEnd, AConsumerThatFailsAtTheEndIsLoggedNotRaised)
{
  standin::TCapturedLog log;
  TBatchCMN cmn;
  cmn.OnOutput = [](std::span<double>, int) { throw std::length_error("feature table full"); };
  std::vector<double> a{1, 10, -4};
  // Does not reach the throwing callback, as frames are held until Finish; the exception therefore
  // arises inside Finish, which must catch it and log its text.
  cmn.Process(a, 3);
  EXPECT_NO_THROW(cmn.Finish());
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Feature stream end: feature table full Err"}));
}

}  // namespace
}  // namespace voice
