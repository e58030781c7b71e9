/*
 * Aligns the learner's feature frames to the model's by dynamic programming and turns the cheapest
 * path into a score. Both sides must have been fed through AddWave before GetDistance or GetScore
 * is asked. GetDistance chooses the path on the cost of all frames, but carries along the cost of
 * the voiced ones, and only that is averaged. Penalties then scales the average by how far segment
 * count and length differ, and ScoreFromDistance maps the product to points, fewer for a larger
 * distance.
 */
#include "panevoice/CompareWaveValue.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace panevoice {

namespace {

// Entry j holds the best path that has used learner places up to index j - 1. Cost decides between
// paths; VoicedCost and Origin are copied along with it, so the winner's start is known without
// tracing back.
struct TTableEntry {
  float Cost = 0.0f;
  int ModelIndex = 0;
  float VoicedCost = 0.0f;
  float VoicedTotal = 0.0f;
  int Origin = 0;
};

// One term of a way to cover four model frames: model frame K (1..4 of the
// step) against learner place X, at a share written as the engine computes it.
enum class TShare { Whole, Third, TwoThirds, Half };

struct TTerm {
  int K;
  int Back;  // learner place j - Back
  TShare Share;
};

float Shared(float Value, TShare Share)
{
  switch (Share) {
    case TShare::Third: return Value / 3;
    case TShare::TwoThirds: return Value / 3 * 2;
    case TShare::Half: return Value / 2;
    case TShare::Whole: break;
  }
  return Value;
}

// Within a way the shares of each model frame add up to 1, so model frames weigh the same whether
// four of them cover 2 or 8 learner frames. MinAhead is Span - 2 in each row, which keeps j - Span
// from falling below the previous step's jStart.
struct TWay {
  int Span;      // learner frames used: the way starts at A[j - Span]
  int MinAhead;  // allowed when j > jStart + MinAhead - 1
  TTerm Terms[8];
  int TermCount;
};

using enum TShare;
// In the order they are tried; a later way wins only when strictly cheaper.
constexpr TWay Ways[] = {
    {2, 0, {{1, 2, Whole}, {2, 2, TwoThirds}, {2, 1, Third}, {3, 2, Third}, {3, 1, TwoThirds}, {4, 1, Whole}}, 6},
    {3, 1, {{1, 3, Whole}, {2, 3, Third}, {2, 2, TwoThirds}, {3, 2, TwoThirds}, {3, 1, Third}, {4, 1, Whole}}, 6},
    {4, 2, {{1, 4, Whole}, {2, 3, Whole}, {3, 2, Whole}, {4, 1, Whole}}, 4},
    {6, 4,
     {{1, 6, TwoThirds}, {1, 5, Third}, {2, 5, Third}, {2, 4, TwoThirds}, {3, 3, TwoThirds}, {3, 2, Third},
      {4, 2, Third}, {4, 1, TwoThirds}},
     8},
    {8, 6,
     {{1, 8, Half}, {1, 7, Half}, {2, 6, Half}, {2, 5, Half}, {3, 4, Half}, {3, 3, Half}, {4, 2, Half},
      {4, 1, Half}},
     8},
};

}  // namespace

TCompareWaveValue::TCompareWaveValue(voice::TRandomSource Random)
    : Model_(std::make_unique<TDataFromStream>(Random)), Learner_(std::make_unique<TDataFromStream>(Random))
{
}

TCompareWaveValue::~TCompareWaveValue() = default;

void TCompareWaveValue::AddWave(int Kind, const voice::TReadBytes& Read, int64_t Length)
{
  if (Kind == ModelKind)
    Model_->AddStream(Read, Length);
  else if (Kind == LearnerKind)
    Learner_->AddStream(Read, Length);
}

// Both records are read by A's layout, so they must hold the same number of cepstra and have been
// through Process.
float TCompareWaveValue::FrameDistance(const TFeatureRecord& A, const TFeatureRecord& B)
{
  const int n = A.VectorSize;
  const int d = n / 3;
  float sum = 0.0f;
  // With d = 12: e = 1 is the first cepstrum, 2 to 12 the others less their local means, 13 and 25
  // the first cepstrum's two differences, 14 to 24 the other first differences, 26 to 36 the other
  // second differences.
  for (int e = 1; e <= n; ++e) {
    const float diff = A.Cell(e + 1) - B.Cell(e + 1);
    if (e == 1) {
      sum += diff * diff / 16;
    } else if (e <= d) {
      const float local = (A.Cell(e + 1) - A.LocalMean(d, e - 1)) - (B.Cell(e + 1) - B.LocalMean(d, e - 1));
      sum += local * local * 3;
    } else if (e == d + 1 || e == 2 * d + 1) {
      // Must be tested before e <= 2 * d, which would otherwise give e = d + 1 the weight 2.
      sum += diff * diff / 4;
    } else if (e <= 2 * d) {
      sum += diff * diff * 2;
    } else {
      sum += diff * diff;
    }
  }
  // The power makes large mismatches dominate: a sum of 4 costs 4, a sum of 16 costs 32.
  return static_cast<float>(std::pow(static_cast<double>(sum), 1.5) / 2);
}

// A perfect match gives 0.7 for each factor, so it lowers the distance. 6 learner segments against
// 4 give 0.7 + 0.8 * 2 / 4 = 1.1; 90 matched places for 100 model frames give 0.9.
TPenalties TCompareWaveValue::Penalties(int ModelSegments, int LearnerSegments, int MatchedLength, int ModelFrames)
{
  const int segments = std::max(ModelSegments, 1);
  TPenalties p;
  p.Segments = 0.7f + 0.8f * static_cast<float>(std::abs(segments - LearnerSegments)) / static_cast<float>(segments);
  p.Length = ModelFrames <= 0 ? 0.0f
                              : 0.7f + 2.0f * static_cast<float>(std::abs(MatchedLength - ModelFrames)) /
                                           static_cast<float>(ModelFrames);
  return p;
}

std::optional<float> TCompareWaveValue::GetDistance()
{
  const auto& model = Model_->Feature().Frames();
  const auto& learner = Learner_->Feature().Frames();
  const int M = static_cast<int>(model.size());
  // Without model frames there is nothing to align to, and the length penalty would divide by zero.
  if (M == 0)
    return std::nullopt;

  // Zero cepstra stand for average silence, because MarkSilence takes the mean of the silent
  // frames off every frame.
  TFeatureRecord silent = model[0];
  silent.Voiced() = 0.0f;
  for (int cell = 2; cell <= silent.VectorSize + 1; ++cell)
    silent.Cell(cell) = 0.0f;
  // The learner as aligned: 20 silent frames, then its frames without the last 10 (1-based places).
  const int N = static_cast<int>(learner.size()) + DroppedTail;
  auto learnerAt = [&](int Place) -> const TFeatureRecord& {
    return Place <= SilentLeadIn ? silent : learner[Place - SilentLeadIn - 1];
  };

  std::vector<TTableEntry> table(static_cast<size_t>(N));
  // All places start at cost 0, so a path may begin anywhere in the learner without charge.
  for (int j = 0; j < N; ++j)
    table[j].Origin = j;
  std::vector<TTableEntry> best(static_cast<size_t>(N));
  std::vector<float> dist[4];
  for (auto& row : dist)
    row.resize(static_cast<size_t>(N));

  float voicedTotal = 0.0f;
  int i = 0;
  int jStart = 0;
  // One to four model frames at the end stay unaligned: 9 frames leave 1, 8 leave 4. A model of
  // four frames or fewer takes no step, so voicedTotal stays 0 and there is no distance.
  while (i < M - 4) {
    float voiced[4];
    for (int k = 0; k < 4; ++k) {
      voiced[k] = model[i + k].Voiced();
      voicedTotal += voiced[k];
    }
    // The shortest way uses two learner frames, so after s steps no path can end before index 2s.
    jStart += 2;
    for (int k = 0; k < 4; ++k)
      for (int x = std::max(0, jStart - 8); x < N; ++x)
        dist[k][x] = FrameDistance(model[i + k], learnerAt(x + 1));
    // Results go to best first, since larger j still need the previous step's costs in table at j
    // - Span.
    for (int j = jStart; j < N; ++j) {
      bool found = false;
      for (const TWay& way : Ways) {
        if (j <= jStart + way.MinAhead - 1)
          continue;
        const TTableEntry& from = table[j - way.Span];
        float sum = 0.0f;
        float voicedSum = 0.0f;
        for (int t = 0; t < way.TermCount; ++t) {
          const TTerm& term = way.Terms[t];
          const float share = Shared(dist[term.K - 1][j - term.Back], term.Share);
          sum += share;
          voicedSum += share * voiced[term.K - 1];
        }
        const float cost = from.Cost + sum;
        // The first way is open to every j here, and found makes it overwrite what an earlier step
        // left in best[j].
        if (!found || cost < best[j].Cost) {
          best[j].Cost = cost;
          best[j].VoicedCost = from.VoicedCost + voicedSum;
          best[j].Origin = from.Origin;
          found = true;
        }
      }
    }
    i += 4;
    for (int j = jStart; j < N; ++j)
      table[j] = TTableEntry{best[j].Cost, i, best[j].VoicedCost, voicedTotal, best[j].Origin};
  }

  int end = N - 1;
  // Places the last step did not reach keep an older ModelIndex and are passed over, as their cost
  // covers fewer model frames.
  for (int j = 0; j < N; ++j)
    if (table[j].ModelIndex == i && table[j].Cost < table[end].Cost)
      end = j;
  // A model without a voiced frame has nothing to be compared with: no score,
  // rather than the top marks a zero cost would give.
  if (voicedTotal == 0.0f)
    return std::nullopt;
  const TPenalties p =
      Penalties(Model_->Feature().SegmentCount(), Learner_->Feature().SegmentCount(), end - table[end].Origin, M);
  return table[end].VoicedCost / voicedTotal * p.Segments * p.Length;
}

int TCompareWaveValue::ScoreFromDistance(float Distance, int ModelFrames)
{
  // Distance 1 with 90 model frames: 160 - 30 + 20 = 150, halved around 60 to 105, then squeezed
  // above 90 to 93.75, giving 93. Distance 5 gives 30, then 45.
  float s = 160.0f - 30.0f * Distance + static_cast<float>(ModelFrames / 4.5);
  s = (s - 60.0f) / 2.0f + 60.0f;
  if (s > 90.0f)
    s = (s - 90.0f) / 4.0f + 90.0f;
  else if (s < 15.0f)
    s = (s - 15.0f) / 4.0f + 15.0f;
  if (!(s >= 1.0f))  // NaN included
    return 1;
  if (s > 100.0f)
    return 100;
  return static_cast<int>(std::trunc(s));
}

std::optional<int> TCompareWaveValue::GetScore()
{
  const auto distance = GetDistance();
  if (!distance)
    return std::nullopt;
  return ScoreFromDistance(*distance, Model_->Feature().FrameCount());
}

}  // namespace panevoice
