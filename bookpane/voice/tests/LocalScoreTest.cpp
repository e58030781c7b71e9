// The pane's own local score: feature records, alignment and the score's scale.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "PcmFixtures.h"
#include "panevoice/CompareWaveValue.h"
#include "panevoice/LocalScore.h"

namespace panevoice {
namespace {

using voice::testing::TBytesReader;

// The first argument is the model and the second the learner's take; an empty result means no
// score, which differs from a low one.
std::optional<int> Score(const std::string& Model, const std::string& Learner)
{
  return voice::testing::ScoreOf<TCompareWaveValue>(Model, Learner);
}

TEST(PaneLocalScore, DistanceAndModelLengthMapToTheScaleAndTheShownScore)
{
  const struct {
    float Distance;
    int ModelFrames;
    int Raw;
    int Shown;
  } cases[] = {
      {0.0f, 0, 95, 95}, {3.0f, 0, 65, 65}, {7.0f, 0, 12, 48}, {1.0f, 9, 91, 91},
      {20.0f, 0, 1, 45}, {-30.0f, 9000, 100, 100},
  };
  // The raw score falls as the distance grows and stays within 1 to 100 here, even for a distance
  // of 20 or -30. The shown score lifts low values: 12 becomes 48 and 1 becomes 45, which fits 45
  // plus a quarter of the raw score, rounded down.
  for (const auto& c : cases) {
    const int raw = TCompareWaveValue::ScoreFromDistance(c.Distance, c.ModelFrames);
    EXPECT_EQ(raw, c.Raw) << c.Distance << " " << c.ModelFrames;
    EXPECT_EQ(ShownLocalScore(raw), c.Shown) << c.Distance << " " << c.ModelFrames;
  }
  // From 60 up the score is shown unchanged. 59 maps to itself, so the two ranges join without a
  // jump, while 0 and below stay 0 instead of being lifted to 45.
  for (const auto& [score, shown] : std::map<int, int>{{59, 59}, {1, 45}, {60, 60}, {100, 100}, {0, 0}, {-3, 0}})
    EXPECT_EQ(ShownLocalScore(score), shown) << score;
}

TEST(PaneLocalScore, PenaltiesAreSevenTenthsOnAMatchAndGrowWithTheMisfit)
{
  const struct {
    int ModelSegments, LearnerSegments, Matched, ModelFrames;
    float R1, R2;
  } cases[] = {
      {3, 3, 120, 120, 0.7f, 0.7f},
      {0, 1, 100, 100, 0.7f, 0.7f},  // a model without runs counts as one
      {2, 4, 60, 120, 1.5f, 1.7f},
  };
  // In the last case twice the model's segments gives 1.5, and matching 60 of 120 model frames
  // gives 1.7; each penalty depends on its own pair of numbers.
  for (const auto& c : cases) {
    const TPenalties p = TCompareWaveValue::Penalties(c.ModelSegments, c.LearnerSegments, c.Matched, c.ModelFrames);
    EXPECT_FLOAT_EQ(p.Segments, c.R1);
    EXPECT_FLOAT_EQ(p.Length, c.R2);
  }
}

TEST(PaneLocalScore, SevenFrontEndFramesMakeTheFirstRecordAndFewerMakeNone)
{
  // 282-sample frames every 110 samples: six frames end at sample 832, seven at 942.
  for (const auto& [samples, some] : std::map<int, bool>{{800, false}, {1200, true}}) {
    // 800 samples hold five whole frames, too few for a seven-frame window; 1200 hold nine.
    TDataFromStream reader;
    const std::string pcm = voice::testing::SpeechLike(samples / 11025.0, 3);
    TBytesReader bytes{pcm};
    reader.AddStream(voice::ReaderOf(bytes), static_cast<int64_t>(pcm.size()));
    EXPECT_EQ(reader.Feature().FrameCount() > 0, some) << samples;
  }
  // The short take is the model here, so a model without records yields no score even against a
  // full second of speech.
  const std::string tiny = voice::testing::SpeechLike(800 / 11025.0, 3);
  EXPECT_FALSE(Score(tiny, voice::testing::SpeechLike(1.0, 3)).has_value());
}

TEST(PaneLocalScore, DigitalSilenceIsDitheredIntoFramesButAnUnvoicedModelGivesNoScore)
{
  const std::string silence = voice::testing::Silence(1.5);
  TDataFromStream reader;
  TBytesReader bytes{silence};
  reader.AddStream(voice::ReaderOf(bytes), static_cast<int64_t>(silence.size()));
  // 1.5 seconds at 11025 Hz is about 16537 samples, or 148 front-end frames, which leaves well
  // over 100 records after the window.
  ASSERT_GT(reader.Feature().FrameCount(), 100);
  for (const auto& frame : reader.Feature().Frames())
    ASSERT_EQ(frame.Voiced(), 0.0f);
  // The silent take is passed as the model; its frames exist, but none is voiced.
  EXPECT_FALSE(Score(silence, voice::testing::SpeechLike(1.5, 5)).has_value());
}

TEST(PaneLocalScore, SmoothingWeighsSevenFramesAndAFloorlessTakeKeepsItsCepstra)
{
  TReadFeature feature;
  // c0 of 10..19: every frame far above the silence floor, so no frame is silent.
  for (int k = 0; k < 10; ++k) {
    // The remaining eleven values are zero; c1 equals the frame number, so a smoothed c1 names the
    // centre frame of its window.
    const double values[13] = {10.0 + k, 1.0 * k};
    feature.AddFrame(values, 13);
  }
  ASSERT_EQ(feature.FrameCount(), 4);  // centres 3..6 only
  // Weights 1/25, 1/10, 1/5, 1, 1/5, 1/10, 1/25 over 1.68: a straight line stays straight.
  EXPECT_NEAR(feature.Frames()[0].Cepstrum(1), 3.0f, 1e-5);
  // Vectors hold 13 values until Process widens them to 39, so this check has to come before that
  // call.
  EXPECT_EQ(feature.Frames()[0].VectorSize, 13);
  feature.Process();
  for (const auto& frame : feature.Frames()) {
    EXPECT_TRUE(std::isfinite(frame.Cepstrum(0)));
    EXPECT_EQ(frame.VectorSize, 39);
  }
  // Centre frame 3 had c0 = 10 + 3, and Process must leave that value as it was. The four frames,
  // none of them silent, form a single segment.
  EXPECT_NEAR(feature.Frames()[0].Cepstrum(0), 13.0f, 1e-4);
  EXPECT_EQ(feature.SegmentCount(), 1);
}

TEST(PaneLocalScore, ASpokenSentenceScoresHigherAgainstItselfThanAgainstAnother)
{
  ASSERT_TRUE(voice::testing::SpeechToolsPresent()) << "espeak-ng and sox are needed (scripts/install-deps installs them)";
  const std::string folder = ::testing::TempDir();
  // Both sentences are spoken with the same settings, so the words make the difference. Only the
  // order of the two scores is checked, and the values are recorded for reading.
  const auto model = voice::testing::Spoken("Would you like a cup of tea before the meeting starts", 150, 50, folder);
  const auto other = voice::testing::Spoken("The weather was cold and windy all through the night", 150, 50, folder);
  ASSERT_TRUE(model && other);
  const auto itself = Score(*model, *model);
  const auto another = Score(*model, *other);
  ASSERT_TRUE(itself && another);
  RecordProperty("itself", *itself);
  RecordProperty("another", *another);
  EXPECT_GT(*itself, *another);
}

}  // namespace
}  // namespace panevoice
