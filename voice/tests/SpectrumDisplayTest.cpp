/*
 * Checks the fixed-point spectrum code from its smallest parts upward: Q15 numbers and packed
 * twiddles, the mel filter table, pre-emphasis, the transform, the cutting of frames into
 * segments, and whole recordings in the comparer. The expected tables come from DisplayTables(),
 * while each stream or exchange is built inside the test that uses it. The segment test skips
 * audio altogether: FeedTotals passes hand-made frames to AddFrame and calls Finish before
 * Segments() is read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "PcmFixtures.h"
#include "voice/SpectrumDisplay.h"

namespace voice {
namespace {

using testing::TBytesReader;
using testing::ToPcm;

TEST(SpectrumDisplay, Q15Conversion)
{
  struct Case {
    double Value;
    int16_t Q15;
  };
  // The scale is 32768, so 0.5 gives 16384, but 1.0 would need 32768 and is held at 32767; the
  // negative end stops at -32767 to match. Halves round away from zero: 1.5 becomes 2 and 2.5
  // becomes 3, where rounding to even would give 2.
  for (const Case c : {Case{0.5, 16384}, Case{1.0, 32767}, Case{-1.0, -32767}, Case{2.0, 32767}, Case{0.08, 2621},
                       Case{1.5 / 32768, 2}, Case{-1.5 / 32768, -2}, Case{2.5 / 32768, 3}})
    EXPECT_EQ(ToQ15(c.Value), c.Q15) << c.Value;
  const uint32_t packed = PackTwiddle(-2, 300);
  // The real part sits in the low 16 bits. A negative one must not spread its sign into the upper
  // half, or the imaginary 300 would not read back.
  EXPECT_EQ(packed & 0xFFFFu, 0xFFFEu);
  EXPECT_EQ(PackedRe(packed), -2);
  EXPECT_EQ(PackedIm(packed), 300);
  EXPECT_EQ(DisplayTables().Window[0], 2621);
  // Entry 256 of a 1024-point transform is a quarter turn backwards, which is -i: real 0,
  // imaginary -1 in Q15.
  EXPECT_EQ(DisplayTables().ForwardTwiddles[256], PackTwiddle(0, -32767));
}

TEST(SpectrumDisplay, DisplayFilterRows)
{
  const TDisplayMelBank& bank = DisplayTables().MelBank;
  // 11025 / 512, which a float holds exactly, so an exact comparison is possible.
  EXPECT_EQ(TDisplayMelBank::BinStep, 21.533203125f);
  struct Row {
    int Filter;
    float Left, Center, Right;
    int FirstBin, Weights;
  };
  // FirstBin is the first bin above the left edge: 791.92 / 21.533 = 36.8, hence 37. The right
  // edge 1010.2 lies at bin 46.9, so bins 37 to 46 are inside, and the list has one entry more
  // than those ten.
  for (const Row row : {Row{0, 100.0f, 112.94f, 127.56f, 5, 2}, Row{17, 791.92f, 894.43f, 1010.2f, 37, 11},
                        Row{35, 7083.15f, 8000.0f, 9035.53f, 329, 92}}) {
    SCOPED_TRACE(row.Filter);
    EXPECT_NEAR(bank.Left[row.Filter], row.Left, 0.01);
    EXPECT_NEAR(bank.Center[row.Filter], row.Center, 0.01);
    EXPECT_NEAR(bank.Right[row.Filter], row.Right, 0.05);
    EXPECT_EQ(bank.Filters[row.Filter].FirstBin, row.FirstBin);
    EXPECT_EQ(static_cast<int>(bank.Filters[row.Filter].Weights.size()), row.Weights);
  }
  // Filter 0 has room for two weights but only bin 5 lies inside its range.
  EXPECT_GT(bank.Filters[0].Weights[0], 0.0f);
  EXPECT_EQ(bank.Filters[0].Weights[1], 0.0f);
}

TEST(SpectrumDisplay, PreemphasisSaturates)
{
  // 256 samples are exactly one frame's advance, so one Process call yields one frame.
  std::vector<int16_t> block(256, 0);
  for (size_t i = 100; i < block.size(); ++i)
    block[i] = 4000;
  const std::string pcm = ToPcm(block);
  TBytesReader reader{pcm};
  TFFTDataStream stream;
  stream.Process(reader, static_cast<int64_t>(pcm.size()));
  ASSERT_EQ(stream.FrameCount(), 1);
  // The block has moved down to the end of the 1024 samples of history.
  const auto& history = stream.History();
  EXPECT_EQ(history[768 + 99], 0);
  // The jump from 0 to 4000 is boosted past the 16-bit range and must clamp, not wrap to a
  // negative value. One sample later the level is steady and comes through as 4000 again.
  EXPECT_EQ(history[768 + 100], 32767);
  EXPECT_EQ(history[768 + 101], 4000);
  EXPECT_EQ(history[767], 0);
  EXPECT_TRUE(stream.Segments().empty());  // one frame makes no segment
}

TEST(SpectrumDisplay, FixedPointSpectrumFollowsTheScaledDft)
{
  std::vector<int16_t> samples(1024);
  // 100.3 cycles fall between two bins, so that tone leaks into its neighbours and still has to
  // peak at bin 100; 37 cycles fall exactly on a bin. The amplitudes add up to 15000 at most,
  // within int16_t.
  for (int j = 0; j < 1024; ++j)
    samples[j] = static_cast<int16_t>(std::lround(12000 * std::sin(2 * std::numbers::pi * 100.3 * j / 1024) +
                                                  3000 * std::cos(2 * std::numbers::pi * 37 * j / 1024)));
  TFFMFFTExchange exchange;
  exchange.Process(samples.data());
  const TSpectrumFrame& frame = exchange.Result();
  const auto& window = DisplayTables().Window;
  std::vector<std::complex<double>> dft(513);
  double worst = 0.0;
  for (int k = 0; k < 1024; ++k) {
    std::complex<double> sum = 0.0;
    for (int j = 0; j < 1024; ++j)
      sum += static_cast<double>(samples[j] * window[j] / 32768) * std::polar(1.0, -2 * std::numbers::pi * k * j / 1024);
    // Ten stages that each halve divide by 2^10 = 1024, so the reference is scaled the same way.
    sum /= 1024.0;
    if (k <= 512)
      dft[k] = sum;
    const std::complex<double> fixed(PackedRe(frame.Spectrum[k]), PackedIm(frame.Spectrum[k]));
    // The distance is taken between complex values, so a wrong phase counts as well as a wrong
    // size.
    worst = std::max(worst, std::abs(sum - fixed));
  }
  EXPECT_LT(worst, 8.0);  // truncation in ten halving stages
  EXPECT_EQ(frame.PeakBin, 100);
  EXPECT_NEAR(frame.Magnitudes[100], std::abs(dft[100]), 8.0);
  EXPECT_NEAR(frame.Magnitudes[37], std::abs(dft[37]), 8.0);
  EXPECT_GT(frame.BandEnergies[frame.StrongestBand], 0.0f);
  EXPECT_EQ(frame.StrongestEnergy, frame.BandEnergies[frame.StrongestBand]);
  float total = 0.0f;
  for (float e : frame.BandEnergies)
    total += e;
  EXPECT_FLOAT_EQ(frame.BandTotal, total);
  EXPECT_FLOAT_EQ(frame.BandMean, total / 36);
}

// A stream whose frames carry the given band totals and a weighted sum of 1.
void FeedTotals(TFFTDataStream& Stream, const std::vector<float>& Totals)
{
  for (float total : Totals) {
    TSpectrumFrame frame;
    frame.BandTotal = total;
    // Equal values in each frame turn a segment's sums into a count of its frames.
    frame.WeightedSum = 1.0f;
    frame.BandEnergies[3] = 2.0f;
    Stream.AddFrame(frame);
  }
  Stream.Finish();
}

TEST(SpectrumDisplay, BumpsMergeOverAShallowValley)
{
  {
    // Valley 9 between peaks 10 and 11: 2.4 x 9 = 21.6 > 21, one segment.
    TFFTDataStream stream;
    FeedTotals(stream, {0, 5, 10, 9, 9.5f, 11, 4, 0});
    ASSERT_EQ(stream.Segments().size(), 1u);
    const TEnergySegment& s = stream.Segments()[0];
    EXPECT_EQ(s.FirstFrame, 1);
    EXPECT_EQ(s.LastFrame, 6);
    EXPECT_EQ(s.PeakFrame, 5);
    EXPECT_EQ(s.PeakTotal, 11.0f);
    EXPECT_EQ(s.WeightedEnergy, 5.0f);  // halves at both ends
    // The end frames count half here too: 1 + 4 x 2 + 1 = 10.
    EXPECT_EQ(s.BandSums[3], 10.0f);
    EXPECT_EQ(s.Next, -1);
    EXPECT_EQ(s.Share, 1.0f);
  }
  {
    // Valley 8: too deep, two segments meeting on the valley frame.
    TFFTDataStream stream;
    // 2.4 x 8 = 19.2 stays below the peaks' sum of 21, so the bump is split.
    FeedTotals(stream, {0, 5, 10, 8, 9, 11, 4, 0});
    ASSERT_EQ(stream.Segments().size(), 2u);
    const auto& a = stream.Segments()[0];
    const auto& b = stream.Segments()[1];
    EXPECT_EQ(a.FirstFrame, 1);
    EXPECT_EQ(a.LastFrame, 3);
    EXPECT_EQ(a.PeakFrame, 2);
    EXPECT_EQ(b.FirstFrame, 3);
    EXPECT_EQ(b.LastFrame, 6);
    EXPECT_EQ(b.PeakFrame, 5);
    EXPECT_EQ(a.Next, 1);
    EXPECT_EQ(b.Next, -1);
    // Frame 3 gives half its weight to each side: 0.5 + 1 + 0.5 = 2 and 0.5 + 1 + 1 + 0.5 = 3,
    // together the 5 of the merged case.
    EXPECT_FLOAT_EQ(a.Share, 2.0f / 5.0f);
    EXPECT_FLOAT_EQ(b.Share, 3.0f / 5.0f);
  }
}

TEST(SpectrumDisplay, RecordingsThroughTheComparer)
{
  const std::string speech = testing::SpeechLike(2.0, 51);
  const std::string silence = testing::Silence(1.0);
  // 300 bytes are 150 samples, less than one block, so this take gives a single frame and
  // therefore no segment.
  const std::string tiny = speech.substr(0, 300);
  TFFTDataCompareWave compare;
  TBytesReader model{speech};
  TBytesReader learner{silence};
  compare.AddWave(TFFTDataCompareWave::ModelKind, model, static_cast<int64_t>(speech.size()));
  compare.AddWave(TFFTDataCompareWave::LearnerKind, learner, static_cast<int64_t>(silence.size()));

  // Frames advance by 256 samples; a short last block still makes a frame.
  EXPECT_EQ(compare.Model().FrameCount(), static_cast<int>((speech.size() + 511) / 512));
  ASSERT_FALSE(compare.Model().Segments().empty());
  float shares = 0.0f;
  for (const auto& segment : compare.Model().Segments())
    shares += segment.Share;
  EXPECT_NEAR(shares, 1.0f, 1e-4);
  EXPECT_GT(compare.Model().LargestStrongest(), 0.0f);
  EXPECT_TRUE(compare.Learner().Segments().empty());
  EXPECT_EQ(compare.Learner().LargestStrongest(), 0.0f);

  // A shorter recording into a used stream: only its own segments remain.
  TBytesReader again{tiny};
  compare.AddWave(TFFTDataCompareWave::ModelKind, again, static_cast<int64_t>(tiny.size()));
  EXPECT_EQ(compare.Model().FrameCount(), 1);
  EXPECT_TRUE(compare.Model().Segments().empty());
}

}  // namespace
}  // namespace voice
