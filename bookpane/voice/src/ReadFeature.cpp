/*
 * Turns front-end frames into smoothed feature records and finds the voiced runs among them.
 * AddFrame builds a record and Push smooths it over its neighbours; when all frames are in,
 * Process adds the differences and runs the marking steps in a fixed order. Silence has to be
 * marked before runs can be averaged, and the runs averaged before the gaps between them can be
 * filled.
 */
#include "panevoice/ReadFeature.h"

#include <algorithm>
#include <cmath>

namespace panevoice {

TReadFeature::TReadFeature()
{
  Raw_.reserve(SmoothFrames);
  Frames_.reserve(500);
}

void TReadFeature::AddFrame(std::span<const double> Values, int Count)
{
  const int d = std::clamp<int>(std::min<long>(Count, static_cast<long>(Values.size())), 0,
                                TFeatureRecord::MaxCepstra);
  TFeatureRecord record;
  record.First = 1;
  // With d = 12, cells 2 to 13 take the values, 14 to 49 are 0 and 50 to 66 are 1.
  for (int k = 1; k <= 65; ++k)
    record.Cell(k + 1) = k <= d ? static_cast<float>(Values[k - 1]) : (k > 4 * d ? 1.0f : 0.0f);
  record.VectorSize = d;
  Push(record);
}

// Raw_ is a sliding window whose middle record is the one smoothed, so nothing comes out before
// the seventh push and n pushes give n - 6 frames.
void TReadFeature::Push(const TFeatureRecord& Record)
{
  Raw_.push_back(Record);
  if (static_cast<int>(Raw_.size()) < SmoothFrames)
    return;
  static constexpr double Weights[SmoothFrames] = {1.0 / 25, 1.0 / 10, 1.0 / 5, 1.0, 1.0 / 5, 1.0 / 10, 1.0 / 25};
  TFeatureRecord smoothed = Raw_[3];
  const int d = smoothed.VectorSize;
  for (int e = 0; e < d; ++e) {
    double sum = 0;
    for (int r = 0; r < SmoothFrames; ++r)
      sum += Raw_[r].Cepstrum(e) * Weights[r];
    // 1.68 is the sum of the weights, so a steady value passes unchanged.
    smoothed.Cepstrum(e) = static_cast<float>(sum / 1.68);
  }
  Frames_.push_back(smoothed);
  Raw_.erase(Raw_.begin());
}

// Run this once per recording: it triples VectorSize, which a second run would take for d, and
// SegmentCount_ would go on adding.
void TReadFeature::Process()
{
  const int n = FrameCount();
  if (n == 0)
    return;
  const int d = Frames_[0].VectorSize;
  for (int j = 0; j < n; ++j) {
    TFeatureRecord& f = Frames_[j];
    for (int e = 0; e < d; ++e) {
      const float c = f.Cepstrum(e);
      f.Delta(d, e) = j == 0 ? 0.0f : c - Frames_[j - 1].Cepstrum(e);
      f.Delta2(d, e) = (j == 0 || j == n - 1) ? 0.0f : 2 * c - Frames_[j - 1].Cepstrum(e) - Frames_[j + 1].Cepstrum(e);
    }
    f.VectorSize = 3 * d;
    f.Voiced() = 1.0f;
  }
  MarkSilence(d);
  SetRunMeans(d);
  FillGaps(d);
}

void TReadFeature::MarkSilence(int D)
{
  // Starting at 0 keeps the floor from rising above 0. With a lowest value of -12, frames up to -9
  // count as silent.
  float lowest = 0.0f;
  for (const auto& f : Frames_)
    lowest = std::min(lowest, f.Cepstrum(0));
  std::vector<double> mean(static_cast<size_t>(D), 0.0);
  int silent = 0;
  for (auto& f : Frames_)
    if (f.Cepstrum(0) <= lowest + SilenceMargin) {
      f.Voiced() = 0.0f;
      for (int e = 0; e < D; ++e)
        mean[e] += f.Cepstrum(e);
      ++silent;
    }
  // With no frame near the floor there is no silence to estimate: nothing is
  // taken off, rather than a mean of nothing.
  if (silent > 0)
    for (auto& m : mean)
      m /= silent;
  for (auto& f : Frames_)
    for (int e = 0; e < D; ++e)
      f.Cepstrum(e) = static_cast<float>(f.Cepstrum(e) - mean[e]);
  MarkShortRuns(D, D > 0 ? static_cast<float>(mean[0]) : 0.0f);
}

void TReadFeature::MarkShortRuns(int, float MeanC0)
{
  // MeanC0 is already taken off, so -2 - MeanC0 asks for an original value above -2. A mean of -10
  // gives 8; a mean of -4 would give 2, and the minimum of 3 applies.
  const float threshold = std::max(-2.0f - MeanC0, 3.0f);
  int run = 0;
  for (int j = 0; j < FrameCount(); ++j) {
    if (Frames_[j].Cepstrum(0) > threshold) {
      ++run;
      continue;
    }
    Frames_[j].Voiced() = 0.0f;
    // Clears the two frames before j. This also happens when run is 0, so a long run followed by
    // two low frames loses its last frame. A run still open at the last frame is left as it is.
    if (run < ShortRun)
      for (int back = std::max(0, j - 2); back < j; ++back)
        Frames_[back].Voiced() = 0.0f;
    run = 0;
  }
}

void TReadFeature::SetRunMeans(int D)
{
  const int n = FrameCount();
  std::vector<double> sum(static_cast<size_t>(D), 0.0);
  int runStart = -1;
  auto close = [&](int End) {
    const int length = End - runStart;
    // Stores half the run's mean: values 4, 6 and 8 give 18 / 3 / 2 = 3.
    for (int j = runStart; j < End; ++j)
      for (int e = 0; e < D; ++e)
        Frames_[j].LocalMean(D, e) = static_cast<float>(sum[e] / length / 2);
    ++SegmentCount_;
    std::fill(sum.begin(), sum.end(), 0.0);
    runStart = -1;
  };
  for (int j = 0; j < n; ++j) {
    if (Frames_[j].Voiced() != 0.0f) {
      if (runStart < 0)
        runStart = j;
      for (int e = 0; e < D; ++e)
        sum[e] += Frames_[j].Cepstrum(e);
    } else if (runStart >= 0) {
      close(j);
    }
  }
  // A run that reaches the last frame has no unvoiced frame after it to close it.
  if (runStart >= 0)
    close(n);
}

void TReadFeature::FillGaps(int D)
{
  const int n = FrameCount();
  std::vector<float> previous(static_cast<size_t>(D), 0.0f);
  std::vector<float> target(static_cast<size_t>(D), 0.0f);
  int gapStart = -1;
  // Moves in a straight line from previous to target: 2 and 6 over a gap of four frames give 2, 3,
  // 4, 5.
  auto fill = [&](int J) {
    for (int f = gapStart; f < J; ++f)
      for (int e = 0; e < D; ++e)
        Frames_[f].LocalMean(D, e) =
            (static_cast<float>(J - f) * previous[e] + static_cast<float>(f - gapStart) * target[e]) /
            static_cast<float>(J - gapStart);
    gapStart = -1;
  };
  for (int j = 0; j < n; ++j) {
    if (Frames_[j].Voiced() == 0.0f) {
      if (gapStart < 0)
        gapStart = j;
      continue;
    }
    if (gapStart < 0)
      continue;
    for (int e = 0; e < D; ++e)
      target[e] = Frames_[j].LocalMean(D, e);
    fill(j);
    // The run just met is the one before the next gap. The first gap starts from zero.
    previous = target;
  }
  // A gap at the end has no run after it and falls towards zero.
  if (gapStart >= 0) {
    std::fill(target.begin(), target.end(), 0.0f);
    fill(n);
  }
}

}  // namespace panevoice
