/*
 * Checks how two recordings, a model and a learner's, are aligned and scored. Each test feeds PCM
 * into a TCompareWaveValue by kind and then asks for the distance or score, reading the alignment
 * as a linked list from Root(). Most comparers get a random source that adds no dither, so equal
 * input gives exactly equal features.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "PcmFixtures.h"
#include "voice/CompareWave.h"

namespace voice {
namespace {

using testing::TBytesReader;

// Draws that always give a dither of 0, so equal recordings give equal features.
const TRandomSource NoDither = [](int) { return 2; };

void Feed(TCompareWaveValue& Comparer, int Kind, const std::string& Pcm)
{
  TBytesReader reader{Pcm};
  Comparer.AddWave(Kind, reader, static_cast<int64_t>(Pcm.size()));
}

TEST(CompareWave, ScoreFromDistance)
{
  struct Case {
    float Distance;
    int Score;
  };
  // Distances up to 1.5, negative ones included, give 100. From there the score falls to a floor
  // of 60, reached at 2.62. NaN must land on the floor too, although it compares false with every
  // limit.
  for (const Case c : {Case{0.0f, 100}, Case{-3.0f, 100}, Case{1.5f, 100}, Case{1.6f, 96}, Case{2.0f, 82},
                       Case{2.6f, 61}, Case{2.62f, 60}, Case{20000.0f, 60},
                       Case{std::numeric_limits<float>::quiet_NaN(), 60}})
    EXPECT_EQ(TCompareWaveValue::ScoreFromDistance(c.Distance), c.Score) << c.Distance;
}

TEST(CompareWave, IdenticalRecordingsScoreFullMarks)
{
  const std::string pcm = testing::SpeechLike(3.0, 11);
  TCompareWaveValue comparer(NoDither);
  Feed(comparer, TCompareWaveValue::ModelKind, pcm);
  Feed(comparer, TCompareWaveValue::LearnerKind, pcm);
  Feed(comparer, 3, testing::SpeechLike(1.0, 12));  // no such kind: ignored
  ASSERT_GT(comparer.Model().ItemCount(), 3);
  EXPECT_EQ(comparer.GetDistance(), 0.0f);
  EXPECT_EQ(comparer.GetScore(), 100);
  ASSERT_NE(comparer.Root(), nullptr);
  const int computed = comparer.MemoCount();
  // The memo has room for one pair more than the items on each side, so 10 model and 8 learner
  // items give 11 * 9 = 99 places.
  EXPECT_LE(static_cast<size_t>(computed), comparer.MemoCapacity());
  EXPECT_EQ(comparer.MemoCapacity(),
            static_cast<size_t>(comparer.Model().ItemCount() + 1) * (comparer.Learner().ItemCount() + 1));
  // A second look finds every pair in the memo.
  EXPECT_EQ(comparer.GetDistance(), 0.0f);
  EXPECT_EQ(comparer.MemoCount(), computed);
}

TEST(CompareWave, AlignedSpansDifferByAtMostAFactorOfTwo)
{
  const std::string model = testing::SpeechLike(3.0, 21);
  for (double stretch : {0.6, 1.3, 2.5}) {
    SCOPED_TRACE(stretch);
    TCompareWaveValue comparer(NoDither);
    Feed(comparer, TCompareWaveValue::ModelKind, model);
    Feed(comparer, TCompareWaveValue::LearnerKind, testing::SpeechLike(3.0 * stretch, 21, stretch));
    const float distance = comparer.GetDistance();
    // Without an alignment there is no path whose spans could be checked.
    if (distance >= TCompareWaveValue::NoAlignment)
      continue;
    int previousItem = -1;
    for (const TAlignNode* node = comparer.Root(); node; node = node->Next) {
      EXPECT_GT(node->ModelItem, previousItem);
      previousItem = node->ModelItem;
      if (node->ModelLast == 0 && node->LearnerLast == 0)
        continue;  // a model gap passed over
      const int modelSpan = node->ModelLast - node->ModelFirst;
      const int learnerSpan = node->LearnerLast - node->LearnerFirst;
      // The two limits together hold the ratio between a half and two: a model span of 10 allows
      // learner spans from 5 to 20.
      EXPECT_LE(modelSpan, 2 * learnerSpan);
      EXPECT_LE(learnerSpan, 2 * modelSpan);
    }
  }
}

TEST(CompareWave, TooLittleToCompareScoresLowest)
{
  const std::string speech = testing::SpeechLike(2.5, 31);
  const std::string blip = speech.substr(0, 200);  // under one frame
  struct Case {
    const char* Name;
    std::string Model, Learner;
  };
  for (const Case& c : {Case{"empty learner", speech, ""}, Case{"learner under a frame", speech, blip},
                        Case{"empty model", "", speech}, Case{"model under a frame", blip, speech},
                        Case{"both empty", "", ""}, Case{"silent learner", speech, testing::Silence(2.5)}}) {
    SCOPED_TRACE(c.Name);
    // The default random source will do here, because these inputs must score lowest whatever the
    // dither.
    TCompareWaveValue comparer;
    Feed(comparer, TCompareWaveValue::ModelKind, c.Model);
    Feed(comparer, TCompareWaveValue::LearnerKind, c.Learner);
    EXPECT_EQ(comparer.GetScore(), TCompareWaveValue::LowestScore);
  }
}

TEST(CompareWave, AnotherRecordingOfAKindReplacesTheFirst)
{
  const std::string model = testing::SpeechLike(2.0, 41);
  TCompareWaveValue comparer(NoDither);
  Feed(comparer, TCompareWaveValue::ModelKind, model);
  // Too short to yield any items, so the score is lowest. The full mark further down needs this
  // recording to be replaced, not added to.
  Feed(comparer, TCompareWaveValue::LearnerKind, testing::SpeechLike(0.05, 42));
  EXPECT_EQ(comparer.GetScore(), TCompareWaveValue::LowestScore);
  Feed(comparer, TCompareWaveValue::LearnerKind, model);
  EXPECT_EQ(comparer.GetScore(), 100);
}

}  // namespace
}  // namespace voice
