#pragma once
// The pane's local score of a learner's take against the model sentence: both
// through the pane's feature records, the learner aligned to the model four
// model frames a step, the voiced cost mapped to 1..100.
#include <cstdint>
#include <memory>
#include <optional>

#include "panevoice/ReadFromStream.h"

namespace panevoice {

struct TPenalties {
  float Segments = 0.0f;  // R1
  float Length = 0.0f;    // R2
};

class TCompareWaveValue {
 public:
  static constexpr int ModelKind = 1;
  static constexpr int LearnerKind = 2;
  static constexpr int SilentLeadIn = 20;
  static constexpr int DroppedTail = 10;

  explicit TCompareWaveValue(voice::TRandomSource Random = {});
  ~TCompareWaveValue();
  TCompareWaveValue(const TCompareWaveValue&) = delete;
  TCompareWaveValue& operator=(const TCompareWaveValue&) = delete;

  // Kind 1 feeds the model, kind 2 the learner; other kinds are ignored.
  void AddWave(int Kind, const voice::TReadBytes& Read, int64_t Length);
  template <voice::ByteReadable S>
  void AddWave(int Kind, S& Stream, int64_t Length)
  {
    AddWave(Kind, voice::ReaderOf(Stream), Length);
  }

  // The alignment cost; none when the model has no voiced frame to align
  // (a score of it would say nothing of the take).
  std::optional<float> GetDistance();
  // 1..100, none with no distance.
  std::optional<int> GetScore();

  static int ScoreFromDistance(float Distance, int ModelFrames);
  static TPenalties Penalties(int ModelSegments, int LearnerSegments, int MatchedLength, int ModelFrames);
  // The cost of model frame A against learner frame B.
  static float FrameDistance(const TFeatureRecord& A, const TFeatureRecord& B);

  const TReadFeature& Model() const { return Model_->Feature(); }
  const TReadFeature& Learner() const { return Learner_->Feature(); }

 private:
  std::unique_ptr<TDataFromStream> Model_;
  std::unique_ptr<TDataFromStream> Learner_;
};

}  // namespace panevoice
