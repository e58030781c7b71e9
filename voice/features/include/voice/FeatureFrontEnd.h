#pragma once
// The speech feature front end: 16-bit mono PCM at 11025 Hz in, one vector of
// 13 mean-normalised cepstral coefficients per 10 ms frame out.
//
// Six stages form a chain: pre-emphasis, Hamming framing, FFT power spectrum,
// mel filter bank, log and cosine transform, utterance mean removal. Every
// stage takes blocks through Process(Values, Count) and hands its result to
// OnOutput(Values, Count); only the first Count values of an array count. A
// stage without a handler computes and discards. A chain serves one stream.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace voice {

// Every stage's output: the array and how many of its values are valid.
using TOutputEvent = std::function<void(std::span<double> Values, int Count)>;

// Fixed-capacity array of doubles with a fill mark.
class TDoubleBuffer {
 public:
  void SetCapacity(int Capacity);
  // Copies at most capacity minus fill values; returns how many it took.
  int Append(const double* Values, int Count);
  // Zeros from the fill mark up to Length (capped at the capacity); the mark stays.
  void ZeroFillTo(int Length);
  void Reset() { Fill_ = 0; }

  int Fill() const { return Fill_; }
  int Capacity() const { return static_cast<int>(Data_.size()); }
  double* Data() { return Data_.data(); }
  const double* Data() const { return Data_.data(); }

 private:
  std::vector<double> Data_;
  int Fill_ = 0;
};

struct TComplex {
  double Re = 0.0;
  double Im = 0.0;

  void SetValue(double ARe, double AIm) { Re = ARe; Im = AIm; }
  void Clear() { Re = 0.0; Im = 0.0; }
  void Add(const TComplex& B) { Re += B.Re; Im += B.Im; }
  void Subtract(const TComplex& B) { Re -= B.Re; Im -= B.Im; }
  void Multiply(const TComplex& B)
  {
    const double re = Re * B.Re - Im * B.Im;
    Im = Re * B.Im + Im * B.Re;
    Re = re;
  }
  void DivideBy(double Divisor) { Re /= Divisor; Im /= Divisor; }
  double SquaredMagnitude() const { return Re * Re + Im * Im; }
};

// Round: nearest integer, ties to even (the engine's rounding everywhere).
int RoundHalfEven(double Value);
// Smallest power of two not below Length (1 for Length <= 1).
int NextPowerOfTwo(int Length);

class TPreemphasizer {
 public:
  static constexpr double Coefficient = 0.97;

  // Filters in place; a block of one sample passes unfiltered.
  void Process(std::span<double> Values, int Count);
  TOutputEvent OnOutput;

 private:
  double Previous_ = 0.0;  // the last raw sample of the previous block
};

class TRaisedCosineWindower {
 public:
  static constexpr double Alpha = 0.46;
  static constexpr double FrameMs = 25.625;
  static constexpr double ShiftMs = 10.0;
  static constexpr int DefaultRate = 11025;

  void Process(std::span<double> Values, int Count);
  // Ends the stream: one last zero-padded frame of what is left.
  void Flush();
  TOutputEvent OnOutput;

  int MsToSamples(double Ms) const;
  // Frames of length N and shift H that fit in Available samples.
  int CountFrames(int Available) const;

  int SampleRate() const { return Rate_; }
  int FrameLength() const { return N_; }
  int FrameShift() const { return H_; }
  const std::vector<double>& Window() const { return Window_; }

 private:
  void Prepare();
  void AddSamples(const double* Values, int Count);
  void EmitFrames(const double* Samples, int Available);
  void EmitFrame(const double* Samples);

  int Rate_ = 0;
  int N_ = 0;
  int H_ = 0;
  std::vector<double> Window_;
  TDoubleBuffer Buffer_;
  std::vector<double> Joined_;
  std::vector<double> Frame_;
};

class TFFTExchange {
 public:
  // Power spectrum P[0..M/2] of the unscaled forward DFT of the zero-padded frame.
  void Process(std::span<double> Values, int Count);
  TOutputEvent OnOutput;

  int TransformSize() const { return M_; }

 private:
  void Prepare();
  // Leaves the DFT in the array it returns.
  TComplex* Transform(const double* Frame, int Length);
  // The same for a real frame at half the work: the DFT of its M/2 sample pairs
  // taken as complex numbers (left in HalfRe_, HalfIm_), from which RealPower
  // unfolds the power spectrum.
  void TransformHalf(const double* Frame, int Length);
  void RealPower(const double* Frame, int Length);

  int LastLength_ = 0;
  int M_ = 0;
  int Stages_ = 0;
  std::vector<TComplex> Twiddles_;
  std::vector<double> HalfRe_, HalfIm_;
  std::vector<int> Reversed_;
  std::vector<double> StageRe_, StageIm_;  // stage of span S: entries S - 1 .. 2S - 2
  std::vector<TComplex> Work_[2];
  std::vector<double> Power_;
};

struct TMelFilter {
  std::vector<double> Weights;
  int FirstBin = 0;

  // Sum of weight x spectrum value over the weights whose bin is inside the spectrum.
  double Apply(const double* Spectrum, int Count) const;
};

class TMelFrequencyFilterBank {
 public:
  static constexpr double LowHz = 130.0;
  static constexpr double HighHz = 5400.0;
  static constexpr int FilterCount = 36;
  static constexpr int Rate = 11025;

  static double HzToMel(double Hz);
  static double MelToHz(double Mel);

  void Process(std::span<double> Values, int Count);
  TOutputEvent OnOutput;

  double BinStep() const;
  double SnapToBin(double Hz) const;
  int TransformSize() const { return TransformSize_; }
  const std::vector<TMelFilter>& Filters() const { return Filters_; }
  // The snapped edges in Hz of filter J.
  double LeftHz(int J) const { return Left_[J]; }
  double CenterHz(int J) const { return Center_[J]; }
  double RightHz(int J) const { return Right_[J]; }

  // Builds the filters for a transform of TransformSize points at 11025 Hz.
  void BuildFilters(int TransformSize);

 private:
  bool Built_ = false;
  int SampleRate_ = 0;
  int TransformSize_ = 0;
  std::vector<double> Left_, Center_, Right_;
  std::vector<TMelFilter> Filters_;
  std::vector<double> Energies_;
};

class TDiscreteCosineTransform {
 public:
  static constexpr int OutputCount = 13;
  static constexpr double SilentBand = -100000.0;

  void Process(std::span<double> Values, int Count);
  TOutputEvent OnOutput;

 private:
  void BuildTable();
  void Transform(const double* LogEnergies);

  bool Fixed_ = false;
  int InputCount_ = 36;
  std::vector<double> Table_;
  std::vector<double> Log_;
  std::vector<double> Out_;
};

class TBatchCMN {
 public:
  void Process(std::span<double> Values, int Count);
  // Releases every kept frame minus the utterance mean, in arrival order.
  void Finish();
  // Room for this many frames of 13 values.
  void Reserve(int FrameCount);
  TOutputEvent OnOutput;

  int FrameCount() const { return FrameCount_; }

 private:
  std::vector<double> Sum_;
  int FrameCount_ = 0;
  std::vector<double> Frames_;  // kept frames, Sum_.size() values each
};

}  // namespace voice
