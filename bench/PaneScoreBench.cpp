// The pane's local score of a 5 s take against the main engine's comparer on the
// same take: both recordings through the features and the alignment, the take 10%
// slower than the model. Median wall time of each in alternating blocks; the ratio
// reads "pane / engine, lower is better".
//
//   PaneScoreBench [runs]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "BenchClocks.h"
#include "PcmFixtures.h"
#include "panevoice/CompareWaveValue.h"
#include "voice/CompareWave.h"

namespace {

template <class C>
double SecondsOfOne(const std::string& Model, const std::string& Learner, int& Score)
{
  const double start = bench::WallSeconds();
  const auto score = voice::testing::ScoreOf<C>(Model, Learner);
  const double took = bench::WallSeconds() - start;
  if constexpr (std::is_same_v<decltype(score), const std::optional<int>>)
    Score = score.value_or(0);
  else
    Score = score;
  return took;
}

double Median(std::vector<double> Values)
{
  std::sort(Values.begin(), Values.end());
  return Values[Values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const std::string model = voice::testing::SpeechLike(5.0, 7);
  const std::string take = voice::testing::SpeechLike(5.5, 7, 1.1);
  std::vector<double> pane, engine;
  int paneScore = 0, engineScore = 0;
  for (int i = 0; i < runs; ++i) {
    pane.push_back(SecondsOfOne<panevoice::TCompareWaveValue>(model, take, paneScore));
    engine.push_back(SecondsOfOne<voice::TCompareWaveValue>(model, take, engineScore));
  }
  const double p = Median(pane), e = Median(engine);
  std::printf("local score of a 5 s take: pane %.2f ms (score %d), engine %.2f ms (score %d), ratio %.2f\n",
              p * 1000, paneScore, e * 1000, engineScore, p / e);
  return 0;
}
