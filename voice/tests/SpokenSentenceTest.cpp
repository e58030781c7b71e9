// Real speech: sentences spoken by espeak-ng, resampled to 11025 Hz by sox.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "PcmFixtures.h"
#include "voice/CompareWave.h"

namespace voice {
namespace {


constexpr const char* ModelSentence = "Would you like a cup of tea before the meeting starts";
constexpr const char* OtherSentence = "The weather was cold and windy all through the night";

// The takes are synthesised once for the suite and kept in a static map, from which the tests
// score pairs. SetUpTestSuite reports nothing itself; SetUp turns missing tools or takes into a
// failure of the test about to run.
class SpokenSentence : public ::testing::Test {
 protected:
  static void SetUpTestSuite()
  {
    if (!testing::SpeechToolsPresent())
      return;
    const std::string folder = ::testing::TempDir();
    const struct {
      const char* Name;
      const char* Sentence;
      int Speed, Pitch;
    } takes[] = {{"model", ModelSentence, 150, 50},
                 {"slower", ModelSentence, 120, 50},
                 {"faster", ModelSentence, 180, 50},
                 {"higher", ModelSentence, 150, 80},
                 {"other", OtherSentence, 150, 50}};
    // A take that could not be made is left out of the map, so the size check in SetUp notices it.
    // Without that check, Takes[...] would insert an empty string and the test would score that.
    for (const auto& take : takes)
      if (auto pcm = testing::Spoken(take.Sentence, take.Speed, take.Pitch, folder))
        Takes[take.Name] = *pcm;
  }

  void SetUp() override
  {
    ASSERT_TRUE(testing::SpeechToolsPresent()) << "espeak-ng and sox are needed for the spoken-sentence checks (scripts/install-deps installs them)";
    ASSERT_EQ(Takes.size(), 5u) << "espeak-ng or sox failed to make a take";
  }

  static int Score(const std::string& Model, const std::string& Learner)
  {
    return testing::ScoreOf<TCompareWaveValue>(Model, Learner);
  }

  static inline std::map<std::string, std::string> Takes;
};

TEST_F(SpokenSentence, ScoresItselfFullMarks)
{
  EXPECT_EQ(Score(Takes["model"], Takes["model"]), 100);
}

TEST_F(SpokenSentence, SameSentenceSpokenDifferentlyScoresHigh)
{
  const int other = Score(Takes["model"], Takes["other"]);
  for (const char* take : {"slower", "faster", "higher"}) {
    const int score = Score(Takes["model"], Takes[take]);
    RecordProperty(take, score);
    EXPECT_GE(score, 80) << take;
    // The fixed floor alone is not enough: if the other sentence scored 75, these takes would need
    // 85.
    EXPECT_GE(score, other + 10) << take << " against another sentence's " << other;
  }
}

TEST_F(SpokenSentence, AnotherSentenceScoresClearlyLower)
{
  const int score = Score(Takes["model"], Takes["other"]);
  RecordProperty("other", score);
  // An upper bound keeps the scorer from passing the tests above by rating everything high.
  EXPECT_LE(score, 75);
}

}  // namespace
}  // namespace voice
