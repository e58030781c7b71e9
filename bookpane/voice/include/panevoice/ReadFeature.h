#pragma once
// The pane's feature records of one recording: 68 four-byte cells a 10 ms
// frame, smoothed over seven frames, with differences, a voiced flag, the
// voiced runs and their local means. The pane scores with these records, not
// with the main engine's slope items.
#include <cstdint>
#include <span>
#include <vector>

namespace panevoice {

struct TFeatureRecord {
  static constexpr int CellCount = 68;
  static constexpr int MaxCepstra = 20;

  int32_t First = 1;                // cell 0
  float Value[CellCount - 2] = {};  // cells 1 .. 66
  int32_t VectorSize = 0;           // cell 67: d as made, 3d once processed

  // Cells 1 .. 66; cell 0 is First and cell 67 VectorSize.
  float& Cell(int Index) { return Value[Index - 1]; }
  float Cell(int Index) const { return Value[Index - 1]; }
  float& Voiced() { return Value[0]; }
  float Voiced() const { return Value[0]; }
  // Cepstrum E (0-based) and its first and second difference and local mean, for d cepstra.
  float& Cepstrum(int E) { return Cell(2 + E); }
  float Cepstrum(int E) const { return Cell(2 + E); }
  float& Delta(int D, int E) { return Cell(D + 2 + E); }
  float& Delta2(int D, int E) { return Cell(2 * D + 2 + E); }
  float& LocalMean(int D, int E) { return Cell(3 * D + 2 + E); }
  float LocalMean(int D, int E) const { return Cell(3 * D + 2 + E); }
};

class TReadFeature {
 public:
  static constexpr int SmoothFrames = 7;
  static constexpr float SilenceMargin = 3.0f;
  static constexpr int ShortRun = 3;

  TReadFeature();

  // One front-end frame of Count values (past 20 ignored).
  void AddFrame(std::span<const double> Values, int Count);
  void Push(const TFeatureRecord& Record);
  // Differences, voicing, voiced runs and local means over all frames.
  void Process();

  const std::vector<TFeatureRecord>& Frames() const { return Frames_; }
  std::vector<TFeatureRecord>& Frames() { return Frames_; }
  int FrameCount() const { return static_cast<int>(Frames_.size()); }
  int SegmentCount() const { return SegmentCount_; }

 private:
  void MarkSilence(int D);
  void MarkShortRuns(int D, float MeanC0);
  void SetRunMeans(int D);
  void FillGaps(int D);

  std::vector<TFeatureRecord> Raw_;
  std::vector<TFeatureRecord> Frames_;
  int SegmentCount_ = 0;
};

}  // namespace panevoice
