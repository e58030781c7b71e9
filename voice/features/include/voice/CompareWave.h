#pragma once
// Scores a learner's recording of a sentence against the model recording.
//
// Both recordings go through their own feature pipeline; the learner's item
// list is then aligned with the model's by a memoised search that may merge
// neighbouring items on either side up to a length ratio of 2. Each aligned
// pair costs the mean cepstral distance of linearly mapped frames; the
// model-frame-weighted average cost becomes a score from 60 to 100.
#include <cstdint>
#include <memory>
#include <vector>

#include "voice/FeatureFrames.h"

namespace voice {

struct TAlignNode {
  int32_t ModelFirst = 0;
  int32_t ModelLast = 0;
  int32_t ModelItem = 0;
  int32_t LearnerFirst = 0;
  int32_t LearnerLast = 0;
  int32_t LearnerItem = 0;
  float SegmentCost = 0.0f;
  float TotalCost = 0.0f;
  const TAlignNode* Next = nullptr;
};

class TCompareWaveValue {
 public:
  static constexpr int ModelKind = 1;
  static constexpr int LearnerKind = 2;
  // The cost of "no usable alignment".
  static constexpr float NoAlignment = 20000.0f;
  static constexpr int LowestScore = 60;
  static constexpr int HighestScore = 100;
  static constexpr int GapSkipItems = 8;

  // An empty Random draws the dither from the shared source (VoiceRandom).
  explicit TCompareWaveValue(TRandomSource Random = {});
  TCompareWaveValue(const TCompareWaveValue&) = delete;
  TCompareWaveValue& operator=(const TCompareWaveValue&) = delete;

  // Kind 1 feeds the model, kind 2 the learner: 16-bit mono PCM at 11025 Hz
  // from the stream's current position. Other kinds do nothing.
  void AddWave(int Kind, const TReadBytes& Read, int64_t ByteCount);
  template <ByteReadable S>
  void AddWave(int Kind, S& Stream, int64_t ByteCount)
  {
    AddWave(Kind, ReaderOf(Stream), ByteCount);
  }

  // The average cost per model frame of the best alignment (20000 when none
  // is usable, and when the model has nothing to align).
  float GetDistance();
  // 60 to 100.
  int GetScore();
  static int ScoreFromDistance(float Distance);

  // The best alignment of the last GetDistance; valid while the comparer lives.
  const TAlignNode* Root() const { return Root_; }
  const TReadFeature& Model() const { return Model_->Feature(); }
  const TReadFeature& Learner() const { return Learner_->Feature(); }
  // Pairs computed so far, and the room the memo holds.
  int MemoCount() const { return MemoCount_; }
  size_t MemoCapacity() const { return Memo_.size(); }

 private:
  float FrameDistance(int LearnerFrame, float ModelPosition) const;
  float SegmentCost(int ModelStart, int ModelEnd, int LearnerStart, int LearnerEnd) const;
  float Align(int ModelItem, int LearnerItem, const TAlignNode*& Out);
  TAlignNode* FindNode(int ModelItem, int LearnerItem, bool& Computed);
  float WeightedTotal(int ModelStart, int ModelEnd, int ModelLast, float Segment, float Rest) const;

  TRandomSource Random_;
  std::unique_ptr<TDataFromStream> Model_;
  std::unique_ptr<TDataFromStream> Learner_;
  const TAlignNode* Root_ = nullptr;
  // One slot per (model item, learner item) pair, sized once on first use and
  // never reallocated, so node references stay valid.
  std::vector<TAlignNode> Memo_;
  std::vector<uint8_t> MemoUsed_;
  int MemoCount_ = 0;
};

}  // namespace voice
