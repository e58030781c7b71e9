/*
 * Cuts the model out of the book audio, reads the learner's take, and has TCompareWaveValue
 * compare them. Both sounds go through AtScoreRate first, because the feature reader expects 11025
 * Hz. Each step that yields nothing ends the scoring with its own negative code, so callers must
 * test for those before showing a number.
 */
#include "panevoice/PaneVoiceForm.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/Resampler.h"
#include "panevoice/CompareWaveValue.h"
#include "panevoice/LocalScore.h"

namespace panevoice {

namespace {

constexpr int32_t BlockBytes = 10000;

std::string ToBytes(const std::vector<int16_t>& Samples)
{
  return std::string(reinterpret_cast<const char*>(Samples.data()), Samples.size() * 2);
}

// Samples at Rate brought to the features' rate (one rate per recording file: a
// take recorded at 22050 is scored from a copy at 11025).
std::vector<int16_t> AtScoreRate(const std::vector<int16_t>& Samples, uint32_t Rate)
{
  if (Rate == ScoreRate || Rate == 0)
    return Samples;
  // 10000 samples at 22050 Hz become 5000.
  const size_t count = static_cast<size_t>(static_cast<double>(Samples.size()) * ScoreRate / Rate);
  return audio::ResampleMono(Samples, Rate, ScoreRate, count);
}

}  // namespace

std::string ExtractWavRange(vizu::TAdvancedwavPlayer& Player, int32_t Start, int32_t End)
{
  // 25000 bytes give 2 blocks, and the last 5000 bytes are not read. An End before Start gives no
  // blocks either.
  const int32_t blocks = (End - Start) / 5000 / 2;
  if (blocks <= 0 || !Player.Opened())
    return {};
  std::vector<int16_t> model(static_cast<size_t>(blocks) * BlockBytes / 2, 0);
  const int got = Player.ReadAudio(Start, reinterpret_cast<char*>(model.data()), blocks * BlockBytes);
  // Keeps only what was read: a negative count becomes an empty model, and an odd last byte is
  // dropped.
  model.resize(static_cast<size_t>(std::max(got, 0) / 2));
  return ToBytes(AtScoreRate(model, Player.Format().nSamplesPerSec));
}

int32_t ScoreSegmentLocally(vizu::TAdvancedwavPlayer& Player, vizu::TAdvancedwavRec& Recorder, int32_t Segment,
                            int32_t Start, int32_t End)
{
  const std::string model = ExtractWavRange(Player, Start, End);
  if (model.empty())
    return NoModel;
  if (!Recorder.SetCurSegNo(Segment))
    return NoTake;
  // The bounds are read only after SetCurSegNo has accepted the segment.
  const int32_t from = Recorder.SegStart();
  const int32_t to = Recorder.SegEnd();
  if (to <= from)
    return NoTake;
  std::vector<int16_t> take(static_cast<size_t>(to - from) / 2, 0);
  if (!Recorder.ReadRecording(from, take.data(), static_cast<int32_t>(take.size() * 2)))
    return NoTake;
  const std::string learner = ToBytes(AtScoreRate(take, Recorder.Format().nSamplesPerSec));

  TCompareWaveValue comparer;
  // The positions live outside the reader lambdas, so a copied reader carries on from the same
  // place. They and the two strings must outlive the AddWave calls.
  size_t modelAt = 0;
  size_t learnerAt = 0;
  auto reader = [](const std::string& Bytes, size_t& At) {
    return [&Bytes, &At](void* Buffer, int64_t Count) -> int64_t {
      // At never passes the end of Bytes, so a reader that is used up returns 0.
      const size_t n = std::min<size_t>(static_cast<size_t>(Count), Bytes.size() - At);
      std::memcpy(Buffer, Bytes.data() + At, n);
      At += n;
      return static_cast<int64_t>(n);
    };
  };
  comparer.AddWave(TCompareWaveValue::ModelKind, reader(model, modelAt), static_cast<int64_t>(model.size()));
  comparer.AddWave(TCompareWaveValue::LearnerKind, reader(learner, learnerAt), static_cast<int64_t>(learner.size()));
  const auto score = comparer.GetScore();
  return score ? ShownLocalScore(*score) : NoScore;
}

}  // namespace panevoice
