#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "PcmFixtures.h"
#include "voice/FeatureFrames.h"

namespace voice {
namespace {

using testing::TBytesReader;
using testing::ToPcm;

// Front-end frames whose c0 follows Curve; the other coefficients are small
// and steady.
TReadFeature FeatureOf(const std::vector<double>& Curve)
{
  TReadFeature feature;
  for (size_t f = 0; f < Curve.size(); ++f) {
    std::vector<double> frame(13);
    frame[0] = Curve[f];
    for (int j = 1; j < 13; ++j)
      frame[j] = 0.1 * j + 0.01 * static_cast<double>(f % 3);
    feature.AddFrame(frame, 13);
  }
  feature.Finish();
  return feature;
}

TEST(FeatureFrames, ChunksBecomeSamples)
{
  struct Case {
    int Bytes, Samples;
    bool ExtraZero;
  };
  for (const Case c : {Case{3200, 1600, false}, Case{3199, 1599, false}, Case{3198, 1600, true}, Case{100, 51, true},
                       Case{1, 1, true}}) {
    SCOPED_TRACE(c.Bytes);
    std::vector<uint8_t> bytes(static_cast<size_t>(c.Bytes), 0x40);  // samples of 0x4040
    std::vector<double> samples;
    TDataFromStream::DecodeChunk(bytes.data(), c.Bytes, {}, samples);
    ASSERT_EQ(static_cast<int>(samples.size()), c.Samples);
    if (c.Samples > 1) {
      EXPECT_EQ(samples[0], 0x4040);
    }
    if (c.ExtraZero) {
      EXPECT_EQ(samples.back(), 0.0);
    }
  }

  // Digital silence (-1..1) is dithered by -2..2; louder samples pass.
  const std::string pcm = ToPcm({-2, -1, 0, 1, 2, -32768, 32767});
  std::vector<int> draws{0, 4, 1};
  size_t next = 0;
  const TRandomSource random = [&](int range) {
    EXPECT_EQ(range, 5);
    return draws[next++ % draws.size()];
  };
  std::vector<double> samples;
  TDataFromStream::DecodeChunk(reinterpret_cast<const uint8_t*>(pcm.data()), static_cast<int>(pcm.size()), random,
                               samples);
  EXPECT_EQ(samples, (std::vector<double>{-2, -1 - 2, 0 + 2, 1 - 1, 2, -32768, 32767, 0}));
}

TEST(FeatureFrames, ReadsInChunksAndDropsAFailedOne)
{
  const std::string pcm = testing::SpeechLike(0.9, 3);  // 19844 bytes
  std::vector<int64_t> asked;
  TBytesReader whole{pcm};
  TDataFromStream logged;
  const int frames = logged.Process(
      [&](void* buffer, int64_t count) {
        asked.push_back(count);
        return whole.Read(buffer, count);
      },
      static_cast<int64_t>(pcm.size()));
  EXPECT_EQ(asked, (std::vector<int64_t>{3200, 3200, 3200, 3200, 3200, 3200, 644}));
  // 9922 + 1 samples: 88 regular frames and the flush frame, less 6.
  EXPECT_EQ(frames, 83);

  // Short reads assemble the same chunks; a failing read drops its chunk.
  TBytesReader trickle{pcm};
  TDataFromStream slow;
  EXPECT_EQ(slow.Process([&](void* buffer, int64_t count) { return trickle.Read(buffer, std::min<int64_t>(count, 999)); },
                         static_cast<int64_t>(pcm.size())),
            frames);
  TBytesReader failing{pcm};
  TDataFromStream broken;
  const int partial = broken.Process(
      [&](void* buffer, int64_t count) {
        return failing.Position >= 7000 ? -1 : failing.Read(buffer, std::min<int64_t>(count, 999));
      },
      static_cast<int64_t>(pcm.size()));
  // Chunks 1 and 2 (6400 bytes) only: 3200 samples, 27 frames and the flush.
  EXPECT_EQ(partial, 28 - 6);
}

TEST(FeatureFrames, SevenFrameDelayAndSmoothing)
{
  for (int n : {0, 1, 6, 7, 8, 20}) {
    std::vector<double> curve(static_cast<size_t>(n));
    for (int f = 0; f < n; ++f)
      curve[f] = f * f;
    const TReadFeature feature = FeatureOf(curve);
    ASSERT_EQ(feature.FrameCount(), std::max(n - 6, 0)) << n;
    if (n < 8) {
      EXPECT_TRUE(feature.Items().empty()) << n;
    }
  }
  TReadFeature raw;
  for (int f = 0; f < 9; ++f) {
    std::vector<double> frame(13, 0.0);
    frame[0] = f * f;
    frame[12] = -f;
    raw.AddFrame(frame, 13);
  }
  ASSERT_EQ(raw.FrameCount(), 3);
  // Feature frame k stands for front-end frame k + 3.
  for (int k = 0; k < 3; ++k) {
    const double f = k + 3;
    EXPECT_FLOAT_EQ(raw.Frames()[k].Cepstra[0], ((f - 1) * (f - 1) / 4 + f * f + (f + 1) * (f + 1) / 4) / 1.5);
    EXPECT_FLOAT_EQ(raw.Frames()[k].Cepstra[12], -f);
    EXPECT_EQ(raw.Frames()[k].VectorSize, 13);
  }
}

TEST(FeatureFrames, LocalMeansAndTheEnvelopeTakeEachFramesWholeWindow)
{
  // Uneven values, so that a sum over another window or another frame's differs;
  // frame counts that leave windows cut at both ends, a run of whole windows and a
  // tail of them after it.
  for (int n : {40, 97, 300}) {
    std::vector<double> curve(static_cast<size_t>(n + 6));
    for (size_t f = 0; f < curve.size(); ++f)
      curve[f] = std::sin(0.37 * static_cast<double>(f)) * 7.3 + 0.001 * static_cast<double>(f * f % 97);
    const TReadFeature feature = FeatureOf(curve);
    const auto& frames = feature.Frames();
    ASSERT_EQ(feature.FrameCount(), n);
    auto windowMean = [&](int i, int halfSpan, auto value) {
      double sum = 0.0;
      const int from = std::max(0, i - halfSpan), to = std::min(n - 1, i + halfSpan);
      for (int k = from; k <= to; ++k)
        sum += value(k);
      return sum / (to - from + 1);
    };
    std::vector<float> local0(static_cast<size_t>(n)), envelope(static_cast<size_t>(n));
    float largest = 0.0f;
    for (int i = 0; i < n; ++i)
      local0[i] = static_cast<float>(
          frames[i].Cepstra[0] -
          windowMean(i, TReadFeature::CepstraHalfSpan, [&](int k) { return frames[k].Cepstra[0]; }));
    for (int i = 0; i < n; ++i) {
      envelope[i] = static_cast<float>(
          windowMean(i, TReadFeature::EnvelopeHalfSpan, [&](int k) { return std::fabs(local0[k]); }));
      largest = std::max(largest, envelope[i]);
    }
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE(::testing::Message() << n << " frames, frame " << i);
      ASSERT_EQ(frames[i].Envelope, envelope[i]);
      ASSERT_EQ(frames[i].LocalCepstra[0], local0[i] * 4 / largest);
      for (int j = 1; j < CepstrumCount; ++j)
        ASSERT_EQ(frames[i].LocalCepstra[j],
                  static_cast<float>(frames[i].Cepstra[j] - windowMean(i, TReadFeature::CepstraHalfSpan,
                                                                       [&](int k) { return frames[k].Cepstra[j]; })))
            << j;
    }
  }
}

TEST(FeatureFrames, RiseAndFallMakeGapRisingAndFallingItems)
{
  // c0 climbs by 1 per frame up to frame 20, then falls: feature frames 1..17
  // rise, 18 on fall.
  std::vector<double> curve;
  for (int f = 0; f < 40; ++f)
    curve.push_back(f <= 20 ? f : 40 - f);
  const TReadFeature feature = FeatureOf(curve);
  const int n = feature.FrameCount();
  ASSERT_EQ(n, 34);

  const auto& segments = feature.Segments();
  ASSERT_EQ(segments.size(), 4u);
  for (size_t s = 1; s < segments.size(); ++s)
    EXPECT_GE(segments[s - 1].SlopeSum, segments[s].SlopeSum);
  EXPECT_EQ(segments[0].FirstFrame, 1);
  EXPECT_EQ(segments[0].LastFrame, 17);
  EXPECT_EQ(segments[1].FirstFrame, 0);  // the empty segment comes first among the equal sums
  EXPECT_EQ(segments[1].LastFrame, -1);
  EXPECT_EQ(segments[1].PeakFrame, 1);
  EXPECT_EQ(segments[2].FirstFrame, 0);
  EXPECT_EQ(segments[2].LastFrame, 0);
  EXPECT_EQ(segments[1].SlopeSum, 0.0f);
  EXPECT_EQ(segments[2].SlopeSum, 0.0f);
  EXPECT_EQ(segments[3].FirstFrame, 18);
  EXPECT_EQ(segments[3].LastFrame, n - 1);
  EXPECT_EQ(segments[0].SelectedPos, 0);
  EXPECT_EQ(segments[1].SelectedPos, -1);
  EXPECT_EQ(segments[3].SelectedPos, 1);

  const auto& frames = feature.Frames();
  EXPECT_EQ(frames[5].SegmentEnd, 17);
  EXPECT_FLOAT_EQ(frames[5].SlopeSum, segments[0].SlopeSum);
  EXPECT_EQ(frames[20].SegmentEnd, n - 1);
  EXPECT_EQ(frames[3].VectorSize, 39);
  EXPECT_FLOAT_EQ(frames[3].Delta[0], 1.0f);
  EXPECT_FLOAT_EQ(frames[3].Delta2[0], 0.0f);

  const auto& items = feature.Items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].FirstFrame, 0);
  EXPECT_EQ(items[0].LastFrame, 0);
  EXPECT_EQ(items[0].Kind, GapBeforeRise);
  EXPECT_EQ(items[1].FirstFrame, 1);
  EXPECT_EQ(items[1].LastFrame, 17);
  EXPECT_EQ(items[1].Kind, RisingRun);
  EXPECT_EQ(items[2].FirstFrame, 18);
  EXPECT_EQ(items[2].LastFrame, n - 1);
  EXPECT_EQ(items[2].Kind, FallingRun);

  // The quietest frames are silence, and their mean is removed; the local
  // c0 is scaled so that the largest envelope is 4.
  EXPECT_EQ(frames.front().Voiced, 0.0f);
  EXPECT_EQ(frames[17].Voiced, 1.0f);
  float largest = 0.0f;
  for (const auto& frame : frames)
    largest = std::max(largest, frame.Envelope);
  EXPECT_GT(largest, 0.0f);
  EXPECT_GT(std::fabs(frames[17].LocalCepstra[0]), 1.0f);
}

TEST(FeatureFrames, SameDirectionRunsMergeAcrossUnselectedFrames)
{
  // Two climbs joined by a short, weak dip: the dip is not selected, and the
  // second climb extends the first item instead of opening a gap.
  std::vector<double> curve;
  for (int f = 0; f <= 20; ++f)
    curve.push_back(f);
  curve.push_back(19.5);
  curve.push_back(19.5);
  for (int f = 1; f <= 20; ++f)
    curve.push_back(19.5 + f);
  for (int f = 1; f <= 20; ++f)
    curve.push_back(39.5 - 2 * f);
  const TReadFeature feature = FeatureOf(curve);
  const auto& items = feature.Items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].Kind, GapBeforeRise);
  EXPECT_EQ(items[1].Kind, RisingRun);
  EXPECT_EQ(items[2].Kind, FallingRun);
  EXPECT_EQ(items[1].LastFrame + 1, items[2].FirstFrame);
  EXPECT_GT(items[1].LastFrame, 30);
}

TEST(FeatureFrames, LoudThroughoutHasNoSilenceToRemove)
{
  // Only the outermost front-end frames are quiet, and they are lost to the
  // delay window: every c0 left lies far above zero, so no frame is silence.
  std::vector<double> curve(30, 10.0);
  for (size_t f : {0u, 1u, 28u, 29u})
    curve[f] = -1000.0;
  for (size_t f = 5; f < 25; ++f)
    curve[f] += (f % 4) * 0.5;
  const TReadFeature feature = FeatureOf(curve);
  ASSERT_EQ(feature.FrameCount(), 24);
  for (const auto& frame : feature.Frames()) {
    EXPECT_EQ(frame.Voiced, 1.0f);
    for (int j = 0; j < 13; ++j) {
      ASSERT_TRUE(std::isfinite(frame.Cepstra[j]));
      ASSERT_TRUE(std::isfinite(frame.LocalCepstra[j]));
    }
  }
  EXPECT_FALSE(feature.Items().empty());
}

TEST(FeatureFrames, SilentRecordingStillVaries)
{
  const std::string pcm = testing::Silence(1.0);
  TBytesReader reader{pcm};
  TDataFromStream stream;
  const int frames = stream.Process(reader, static_cast<int64_t>(pcm.size()));
  ASSERT_GT(frames, 50);
  const auto& all = stream.Feature().Frames();
  bool varies = false;
  for (const auto& frame : all) {
    for (int j = 0; j < 13; ++j)
      ASSERT_TRUE(std::isfinite(frame.LocalCepstra[j]));
    varies = varies || frame.Cepstra[1] != all.front().Cepstra[1];
  }
  EXPECT_TRUE(varies);
}

TEST(FeatureFrames, EmptyAndTinyRecordings)
{
  const std::string speech = testing::SpeechLike(0.2, 1);
  // Bytes, feature frames: below N samples only the flush frame comes; 1882
  // bytes (941 + 1 samples) give 7 regular frames and the flush, so 2.
  for (const auto& [bytes, expected] : {std::pair{0, 0}, {1, 0}, {200, 0}, {564, 0}, {1700, 1}, {1882, 2}}) {
    SCOPED_TRACE(bytes);
    const std::string pcm = speech.substr(0, static_cast<size_t>(bytes));
    TBytesReader reader{pcm};
    TDataFromStream stream;
    EXPECT_EQ(stream.Process(reader, bytes), expected);
    EXPECT_EQ(stream.Feature().FrameCount(), expected);
    if (expected < 2) {
      EXPECT_TRUE(stream.Feature().Items().empty());
    }
  }
}

}  // namespace
}  // namespace voice
