#pragma once
// The spectrum pipeline behind the charts that compare a learner's recording
// with the model sentence.
//
// A TFFTDataStream reads 16-bit PCM in blocks of 256 samples, pre-emphasises
// them in integers and, for every block, takes the spectrum of the latest 1024
// samples in Q15 fixed point: magnitudes of bins 0..512, a weighted magnitude
// sum and 36 band energies. At the end it cuts the frames into rise-and-fall
// energy segments, merges those split by shallow valleys and sums each
// segment's energies. Every frame keeps its full spectrum.
#include <array>
#include <cstdint>
#include <vector>

#include "voice/FeatureFrames.h"

namespace voice {

constexpr int DisplayFrameSize = 1024;
constexpr int DisplayBlockSamples = 256;
constexpr int DisplayHistorySamples = DisplayFrameSize + DisplayBlockSamples;
constexpr int DisplayBinCount = DisplayFrameSize / 2 + 1;
constexpr int DisplayBandCount = 36;
// Band totals at or below this count as silence.
constexpr float DisplaySilence = 0.01f;

// Q15: v stands for v / 32768. Rounds halves away from zero, clamps to +-32767.
int16_t ToQ15(double Value);
// Real part in the low 16 bits, imaginary part in the high 16 bits.
uint32_t PackTwiddle(int16_t Re, int16_t Im);
inline int16_t PackedRe(uint32_t Packed) { return static_cast<int16_t>(Packed & 0xFFFFu); }
inline int16_t PackedIm(uint32_t Packed) { return static_cast<int16_t>(Packed >> 16); }

struct TQ15Complex {
  int16_t Re = 0;
  int16_t Im = 0;
};

// One radix-2 butterfly: U = Y x T (each product sum divided by 32768 toward
// zero). Forward halves both outputs toward zero; inverse wraps at 16 bits.
void Q15Butterfly(TQ15Complex X, TQ15Complex Y, uint32_t Twiddle, bool Inverse, TQ15Complex& Sum,
                  TQ15Complex& Difference);

struct TFFTMelFilter {
  std::vector<float> Weights;
  int FirstBin = 0;

  float Apply(const float* Magnitudes, int Count) const;
};

struct TDisplayMelBank {
  static constexpr float BinStep = 21.533203f;  // 1024 points at 22050 Hz
  std::array<float, DisplayBandCount> Left{};
  std::array<float, DisplayBandCount> Center{};
  std::array<float, DisplayBandCount> Right{};
  std::array<TFFTMelFilter, DisplayBandCount> Filters{};
};

std::array<int16_t, DisplayFrameSize> BuildQ15Window();
std::array<float, DisplayBinCount> BuildDisplayWeights();
TDisplayMelBank BuildDisplayMelBank();
std::array<uint32_t, DisplayFrameSize / 2> BuildTwiddles(bool Inverse);

// The tables every display pipeline shares, built once.
struct TDisplayTables {
  std::array<int16_t, DisplayFrameSize> Window;
  std::array<float, DisplayBinCount> Weights;
  TDisplayMelBank MelBank;
  std::array<uint32_t, DisplayFrameSize / 2> ForwardTwiddles;
  std::array<uint32_t, DisplayFrameSize / 2> InverseTwiddles;
};
const TDisplayTables& DisplayTables();

struct TSpectrumFrame {
  std::array<uint32_t, DisplayFrameSize> Spectrum{};  // packed Q15 bins
  std::array<float, DisplayBinCount> Magnitudes{};
  std::array<float, DisplayBandCount> BandEnergies{};
  int16_t PeakBin = 0;
  float PeakMagnitude = 0.0f;
  float WeightedSum = 0.0f;
  float BandTotal = 0.0f;
  float BandMean = 0.0f;
  int16_t StrongestBand = 0;
  float StrongestEnergy = 0.0f;
};

struct TSpectrumFrameEntry {
  int32_t Tag = 1;
  TSpectrumFrame Frame;
};

class TFFMFFTExchange {
 public:
  explicit TFFMFFTExchange(bool Inverse = false);

  // Spectrum of 1024 samples; the result is in Result().
  void Process(const int16_t* Samples);
  const TSpectrumFrame& Result() const { return Result_; }

 private:
  void Transform();
  void ComputeMagnitudes();
  void ComputeMelEnergies();

  bool Inverse_;
  const std::array<uint32_t, DisplayFrameSize / 2>& Twiddles_;
  std::array<TQ15Complex, DisplayFrameSize> Work_[2];
  const TQ15Complex* Output_ = nullptr;
  TSpectrumFrame Frame_;
  TSpectrumFrame Result_;
};

struct TEnergySegment {
  int32_t FirstFrame = 0;
  float FirstTotal = 0.0f;
  int32_t LastFrame = 0;
  float LastTotal = 0.0f;
  int32_t PeakFrame = 0;
  float PeakTotal = 0.0f;
  float WeightedEnergy = 0.0f;
  std::array<float, DisplayBandCount> BandSums{};
  int32_t Next = -1;  // index of the following segment, -1 for the last
  float Share = 0.0f;
};

class TFFTDataStream {
 public:
  static constexpr float LowestStrongest = -5000.0f;

  TFFTDataStream();
  TFFTDataStream(const TFFTDataStream&) = delete;
  TFFTDataStream& operator=(const TFFTDataStream&) = delete;

  // Reset, every block of the recording, then Finish.
  void Process(const TReadBytes& Read, int64_t ByteCount);
  template <ByteReadable S>
  void Process(S& Stream, int64_t ByteCount)
  {
    Process(ReaderOf(Stream), ByteCount);
  }

  void Reset();
  void AddFrame(const TSpectrumFrame& Frame);
  // Segments from the frames' band totals, merged and summed.
  void Finish();

  const std::vector<TSpectrumFrameEntry>& Frames() const { return Frames_; }
  int FrameCount() const { return FrameCount_; }
  const std::vector<TEnergySegment>& Segments() const { return Segments_; }
  float LargestStrongest() const { return LargestStrongest_; }
  const TSpectrumFrame& LastFrame() const { return LastFrame_; }
  const std::array<int16_t, DisplayHistorySamples>& History() const { return History_; }

 private:
  void ProcessBlock();
  void FindSegments();
  void MergeSegments();
  void SumSegments();

  std::array<int16_t, DisplayHistorySamples> History_{};
  TFFMFFTExchange Exchange_;
  TSpectrumFrame LastFrame_;
  std::vector<TSpectrumFrameEntry> Frames_;
  std::vector<TEnergySegment> Segments_;
  int FrameCount_ = 0;
  float LargestStrongest_ = LowestStrongest;
  int PreviousSample_ = 0;
};

class TFFTDataCompareWave {
 public:
  static constexpr int ModelKind = 1;
  static constexpr int LearnerKind = 2;

  void AddWave(int Kind, const TReadBytes& Read, int64_t ByteCount);
  template <ByteReadable S>
  void AddWave(int Kind, S& Stream, int64_t ByteCount)
  {
    AddWave(Kind, ReaderOf(Stream), ByteCount);
  }

  const TFFTDataStream& Model() const { return Model_; }
  const TFFTDataStream& Learner() const { return Learner_; }

 private:
  TFFTDataStream Model_;
  TFFTDataStream Learner_;
};

}  // namespace voice
