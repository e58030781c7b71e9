#include "voice/CompareWave.h"

#include <algorithm>
#include <cmath>

namespace voice {

TCompareWaveValue::TCompareWaveValue(TRandomSource Random)
    : Random_(std::move(Random)),
      Model_(std::make_unique<TDataFromStream>(Random_)),
      Learner_(std::make_unique<TDataFromStream>(Random_))
{
}

void TCompareWaveValue::AddWave(int Kind, const TReadBytes& Read, int64_t ByteCount)
{
  if (Kind != ModelKind && Kind != LearnerKind)
    return;
  // A pipeline serves one stream, and the memo one pair of item lists: a
  // second recording of the same kind starts afresh instead of mixing in.
  auto& pipeline = Kind == ModelKind ? Model_ : Learner_;
  pipeline = std::make_unique<TDataFromStream>(Random_);
  Memo_.clear();
  MemoUsed_.clear();
  MemoCount_ = 0;
  Root_ = nullptr;
  pipeline->Process(Read, ByteCount);
}

float TCompareWaveValue::FrameDistance(int LearnerFrame, float ModelPosition) const
{
  const auto& model = Model().Frames();
  const auto& learner = Learner().Frames();
  const int m = std::clamp(static_cast<int>(std::trunc(ModelPosition)), 0, static_cast<int>(model.size()) - 1);
  const float* a = model[m].LocalCepstra;
  const float* b = learner[LearnerFrame].LocalCepstra;
  float sum = 0.0f;
  for (int j = 0; j < CepstrumCount; ++j) {
    const float d = a[j] - b[j];
    sum += d * d;
  }
  return std::sqrt(sum);
}

float TCompareWaveValue::SegmentCost(int ModelStart, int ModelEnd, int LearnerStart, int LearnerEnd) const
{
  if (LearnerEnd - LearnerStart <= 0 || ModelEnd - ModelStart <= 0)
    return NoAlignment;
  const int learnerLength = LearnerEnd - LearnerStart + 1;
  const int modelLength = ModelEnd - ModelStart + 1;
  double sum = 0.0;
  for (int l = LearnerStart; l <= LearnerEnd; ++l) {
    const auto position =
        static_cast<float>(static_cast<long double>(l - LearnerStart) / learnerLength * modelLength + ModelStart);
    sum += FrameDistance(l, position);
  }
  return static_cast<float>(sum / learnerLength);
}

float TCompareWaveValue::WeightedTotal(int ModelStart, int ModelEnd, int ModelLast, float Segment,
                                       float Rest) const
{
  const int span = ModelLast - ModelStart + 1;
  if (span <= 0)
    return NoAlignment;
  return static_cast<float>((static_cast<double>(ModelEnd - ModelStart + 1) * Segment +
                             static_cast<double>(ModelLast - ModelEnd) * Rest) /
                            span);
}

TAlignNode* TCompareWaveValue::FindNode(int ModelItem, int LearnerItem, bool& Computed)
{
  const size_t stride = static_cast<size_t>(Learner().ItemCount()) + 1;
  if (Memo_.empty()) {
    const size_t size = (static_cast<size_t>(Model().ItemCount()) + 1) * stride;
    Memo_.assign(size, TAlignNode{});
    MemoUsed_.assign(size, 0);
  }
  const size_t slot = static_cast<size_t>(ModelItem) * stride + LearnerItem;
  // The search never comes back to a pair while computing it (every step
  // moves on to a later model item), so a stored pair is a finished one.
  Computed = MemoUsed_[slot] != 0;
  if (!Computed) {
    MemoUsed_[slot] = 1;
    ++MemoCount_;
    Memo_[slot] = TAlignNode{};
  }
  return &Memo_[slot];
}

float TCompareWaveValue::Align(int ModelItem, int LearnerItem, const TAlignNode*& Out)
{
  Out = nullptr;
  const auto& modelItems = Model().Items();
  const auto& learnerItems = Learner().Items();
  const int M = static_cast<int>(modelItems.size());
  const int L = static_cast<int>(learnerItems.size());
  const int m = ModelItem;
  const int l = LearnerItem;
  if (m >= M)
    return 0.0f;
  if (l >= L)
    return NoAlignment;

  // A pair is computed once, whatever its cost. (Taking a stored cost of 0
  // as "not yet computed" would search anew below every perfectly matching
  // pair, which grows exponentially when the recordings are alike.)
  bool computed = false;
  TAlignNode* node = FindNode(m, l, computed);
  Out = node;
  if (computed)
    return node->TotalCost;

  float best = NoAlignment;
  *node = TAlignNode{0, 0, m, 0, 0, l, NoAlignment, NoAlignment, nullptr};

  if (modelItems[m].Kind == GapBeforeRise) {
    for (int j = l; j - l <= GapSkipItems && j < L; ++j) {
      const TAlignNode* rest = nullptr;
      const float cost = Align(m + 1, j, rest);
      if (cost < best) {
        best = cost;
        *node = TAlignNode{0, 0, m, 0, 0, l, 0.0f, cost, rest};
      }
    }
    return best;
  }

  const int ms = modelItems[m].FirstFrame;
  const int ls = learnerItems[l].FirstFrame;
  const int modelLast = modelItems[M - 1].LastFrame;
  // Merges items on one side (model items m..k, or learner items l..j)
  // against the single item on the other, while neither span is more than
  // twice the other; the first of equal totals wins.
  const auto sweep = [&](bool MergeModel) {
    const int count = MergeModel ? M : L;
    for (int i = MergeModel ? m : l; i < count; ++i) {
      const int me = modelItems[MergeModel ? i : m].LastFrame;
      const int le = learnerItems[MergeModel ? l : i].LastFrame;
      const int grown = MergeModel ? me - ms : le - ls;
      const int single = MergeModel ? le - ls : me - ms;
      if (grown > 2 * single)
        break;
      if (single > 2 * grown)
        continue;
      const float seg = SegmentCost(ms, me, ls, le);
      const int nextModel = (MergeModel ? i : m) + 1;
      const int nextLearner = (MergeModel ? l : i) + 1;
      const TAlignNode* rest = nullptr;
      float total = seg;
      if (nextModel < M)
        total = WeightedTotal(ms, me, modelLast, seg, Align(nextModel, nextLearner, rest));
      if (total < best) {
        best = total;
        *node = TAlignNode{ms, me, m, ls, le, l, seg, total, rest};
      }
    }
  };
  sweep(true);
  sweep(false);
  return best;
}

float TCompareWaveValue::GetDistance()
{
  // With nothing to align on the model side there is nothing to score
  // against; that is no alignment, not a perfect one.
  if (Model().ItemCount() == 0) {
    Root_ = nullptr;
    return NoAlignment;
  }
  const TAlignNode* root = nullptr;
  const float distance = Align(0, 0, root);
  Root_ = root;
  return distance;
}

int TCompareWaveValue::GetScore()
{
  return ScoreFromDistance(GetDistance());
}

int TCompareWaveValue::ScoreFromDistance(float Distance)
{
  const float score = 100.0f - (Distance - 1.5f) * 35.0f;
  if (!(score >= static_cast<float>(LowestScore)))  // NaN included
    return LowestScore;
  if (score > static_cast<float>(HighestScore))
    return HighestScore;
  return static_cast<int>(std::trunc(score));
}

}  // namespace voice
