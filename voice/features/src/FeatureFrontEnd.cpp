/*
 * Implements the signal stages that turn blocks of samples into cepstra: pre-emphasis, overlapping
 * windowed frames, power spectrum, mel band energies, cosine transform of their logarithms, and
 * removal of the mean over the stream. A stage takes a span and a count in Process and calls its
 * OnOutput handler directly, so linked stages run one block right through. The spans point into
 * buffers that are used again, so a handler must copy what it wants to keep. Tables are built when
 * the first data arrives. TBatchCMN alone stores its frames and delivers them in Finish.
 */
#include "voice/FeatureFrontEnd.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <type_traits>
#include <numbers>

#include "SpectralMath.h"
#include "rtl/Log.h"

namespace voice {

namespace {

int ClipCount(std::span<double> Values, int Count)
{
  // A negative Count stays negative, so callers test or clamp the result themselves.
  return std::min<long>(Count, static_cast<long>(Values.size()));
}

void Raise(const TOutputEvent& Event, std::span<double> Values, int Count)
{
  if (Event)
    Event(Values, Count);
}

}  // namespace

// --- TDoubleBuffer -----------------------------------------------------------

void TDoubleBuffer::SetCapacity(int Capacity)
{
  // Drops whatever was held as well as changing the size.
  Data_.assign(static_cast<size_t>(std::max(Capacity, 0)), 0.0);
  Fill_ = 0;
}

int TDoubleBuffer::Append(const double* Values, int Count)
{
  // Takes only what still fits: with capacity 5 and 3 values held, an Append of 4 stores 2 and
  // returns 2. Fill_ never passes the capacity, which keeps the clamp's bounds in order.
  const int taken = std::clamp(Count, 0, Capacity() - Fill_);
  std::copy_n(Values, taken, Data_.data() + Fill_);
  Fill_ += taken;
  return taken;
}

void TDoubleBuffer::ZeroFillTo(int Length)
{
  // Fill_ is left alone: the zeros pad the data for a reader and do not count as content.
  const int end = std::min(Length, Capacity());
  if (end > Fill_)
    std::fill(Data_.begin() + Fill_, Data_.begin() + end, 0.0);
}

// --- helpers -----------------------------------------------------------------

int RoundHalfEven(double Value)
{
  return detail::RoundToInt(Value);
}

int NextPowerOfTwo(int Length)
{
  // 400 gives 512, 512 stays 512, and a Length of 1 or less gives 1.
  int size = 1;
  while (size < Length)
    size *= 2;
  return size;
}

// --- TPreemphasizer ----------------------------------------------------------

void TPreemphasizer::Process(std::span<double> Values, int Count)
{
  Count = ClipCount(Values, Count);
  if (Count >= 1) {
    // Read before the loop overwrites the block in place: the next block's first sample needs the
    // raw value, not the filtered one.
    const double lastRaw = Values[Count - 1];
    if (Count >= 2 && Coefficient != 0.0) {
      // Backwards, so every step still sees the raw sample before it.
      for (int i = Count - 1; i >= 1; --i)
        Values[i] -= Coefficient * Values[i - 1];
      // The first sample's neighbour is the last one of the previous block, so block borders leave
      // no trace in the result. With a Coefficient of 0.5 and 10 before it, the block 20, 30
      // becomes 15, 20.
      Values[0] -= Coefficient * Previous_;
    }
    Previous_ = lastRaw;
  }
  Raise(OnOutput, Values, Count);
}

// --- TRaisedCosineWindower ---------------------------------------------------

int TRaisedCosineWindower::MsToSamples(double Ms) const
{
  // Part samples are cut off: 25 ms at a rate of 11025 is 275.625, which gives 275.
  return static_cast<int>(std::trunc(Rate_ * Ms / 1000.0));
}

int TRaisedCosineWindower::CountFrames(int Available) const
{
  if (N_ <= 0 || H_ <= 0 || Available < N_)
    return 0;
  // Counts the whole frames only. With N_ 400 and H_ 160, 1000 samples give 600 / 160 + 1 = 4
  // frames, starting at 0, 160, 320 and 480.
  return (Available - N_) / H_ + 1;
}

void TRaisedCosineWindower::Prepare()
{
  N_ = MsToSamples(FrameMs);
  H_ = MsToSamples(ShiftMs);
  Window_.clear();
  // The formula divides by N_ - 1, so a frame of one sample gets no window and EmitFrame passes it
  // on as it is. Otherwise the weights run from 1 - 2 * Alpha at the ends up to 1 in the middle.
  if (N_ > 1) {
    Window_.resize(static_cast<size_t>(N_));
    for (int i = 0; i < N_; ++i)
      Window_[i] = (1.0 - Alpha) - Alpha * std::cos(2.0 * std::numbers::pi * i / (N_ - 1));
  }
  Buffer_.SetCapacity(N_);
  Frame_.assign(static_cast<size_t>(std::max(N_, 0)), 0.0);
}

void TRaisedCosineWindower::Process(std::span<double> Values, int Count)
{
  Count = ClipCount(Values, Count);
  if (Count <= 0)
    return;
  // The sizes are worked out on the first block that has samples; until then N_ is 0 and Flush
  // does nothing.
  if (N_ == 0 || Rate_ == 0) {
    Rate_ = DefaultRate;
    Prepare();
  }
  AddSamples(Values.data(), Count);
}

void TRaisedCosineWindower::AddSamples(const double* Values, int Count)
{
  const int available = Buffer_.Fill() + Count;
  // Less than one frame in all: everything fits, because the buffer's capacity is N_.
  if (available < N_) {
    Buffer_.Append(Values, Count);
    return;
  }
  Joined_.resize(static_cast<size_t>(available));
  std::copy_n(Buffer_.Data(), Buffer_.Fill(), Joined_.data());
  std::copy_n(Values, Count, Joined_.data() + Buffer_.Fill());
  EmitFrames(Joined_.data(), available);
  // Steps by H_, not N_, so the samples shared with the next frame are kept. In the case of 1000
  // samples, 4 * 160 = 640 are consumed and 360 stay, fewer than a frame of 400.
  const int consumed = CountFrames(available) * H_;
  Buffer_.Reset();
  Buffer_.Append(Joined_.data() + consumed, available - consumed);
}

void TRaisedCosineWindower::EmitFrames(const double* Samples, int Available)
{
  const int frames = CountFrames(Available);
  for (int j = 0; j < frames; ++j)
    EmitFrame(Samples + static_cast<ptrdiff_t>(j) * H_);
}

void TRaisedCosineWindower::EmitFrame(const double* Samples)
{
  // Writes to Frame_ and leaves the samples as they are, since overlapping frames read the same
  // raw samples again.
  for (int i = 0; i < N_; ++i)
    Frame_[i] = Window_.empty() ? Samples[i] : Samples[i] * Window_[i];
  Raise(OnOutput, Frame_, N_);
}

void TRaisedCosineWindower::Flush()
{
  if (N_ <= 0)
    return;
  // Sends out one last frame padded with zeros, whatever the buffer holds. Its first samples may
  // already have been part of earlier frames.
  Buffer_.ZeroFillTo(N_);
  EmitFrame(Buffer_.Data());
  Buffer_.Reset();
}

// --- TFFTExchange ------------------------------------------------------------

void TFFTExchange::Prepare()
{
  Stages_ = 0;
  while ((1 << Stages_) < M_)
    ++Stages_;
  Twiddles_.resize(static_cast<size_t>(M_ / 2));
  for (int i = 0; i < M_ / 2; ++i) {
    const double angle = -2.0 * std::numbers::pi * i / M_;
    Twiddles_[i].SetValue(std::cos(angle), std::sin(angle));
  }
  // The half-size transform of a real frame: split real and imaginary parts, its
  // input in bit-reversed order, each stage's twiddles side by side.
  const int half = M_ / 2;
  HalfRe_.assign(static_cast<size_t>(half), 0.0);
  HalfIm_.assign(static_cast<size_t>(half), 0.0);
  Reversed_.assign(static_cast<size_t>(half), 0);
  // Mirrors the Stages_ - 1 index bits. With half 8 there are three of them: 1 (001) goes to 4
  // (100), and 3 (011) to 6 (110).
  for (int m = 0, bits = Stages_ - 1; m < half; ++m)
    for (int b = 0; b < bits; ++b)
      Reversed_[m] |= ((m >> b) & 1) << (bits - 1 - b);
  // A stage of length span keeps its twiddles from index span - 1 on. With half 8, span 1 uses
  // slot 0, span 2 slots 1..2 and span 4 slots 3..6, which makes half - 1 slots.
  StageRe_.assign(static_cast<size_t>(std::max(half - 1, 0)), 0.0);
  StageIm_.assign(static_cast<size_t>(std::max(half - 1, 0)), 0.0);
  for (int span = 1; span < half; span *= 2)
    for (int j = 0; j < span; ++j) {
      const double angle = -std::numbers::pi * j / span;
      StageRe_[span - 1 + j] = std::cos(angle);
      StageIm_[span - 1 + j] = std::sin(angle);
    }
  for (auto& work : Work_)
    work.assign(static_cast<size_t>(M_), TComplex{});
  Power_.assign(static_cast<size_t>(M_ / 2 + 1), 0.0);
}

namespace {

// The loops below have a clone for wider vectors where the processor has them. Each
// value is worked out by the same operations in the same order, nothing fused: the
// results are the same bits.
#define VIZU_WIDE_CLONES __attribute__((target_clones("avx2", "default")))

// One group of butterflies of a radix-2 stage: a and b are the group's halves.
[[gnu::always_inline]] inline void Butterflies(double* __restrict ar, double* __restrict ai, double* __restrict br,
                                               double* __restrict bi, const double* __restrict wr,
                                               const double* __restrict wi, int span)
{
  // Both products are taken before b is overwritten. The __restrict pointers promise that the
  // halves and the twiddles do not overlap.
  for (int j = 0; j < span; ++j) {
    const double tr = wr[j] * br[j] - wi[j] * bi[j];
    const double ti = wr[j] * bi[j] + wi[j] * br[j];
    br[j] = ar[j] - tr;
    bi[j] = ai[j] - ti;
    ar[j] += tr;
    ai[j] += ti;
  }
}

// The stages of the half-size transform, its input in bit-reversed order in re, im.
VIZU_WIDE_CLONES void RunHalfStages(double* re, double* im, const double* stageRe, const double* stageIm, int half)
{
  // The first stage's only twiddle is 1: sums and differences of neighbours.
  for (int base = 0; base + 1 < half; base += 2) {
    const double r = re[base + 1], i = im[base + 1];
    re[base + 1] = re[base] - r;
    im[base + 1] = im[base] - i;
    re[base] += r;
    im[base] += i;
  }
  // The short spans with their length known, so that a group is one step of vectors.
  const auto stage = [&](auto fixed, int span) {
    // Each group covers 2 * span values, a in the first half and b in the second. A fixed value of
    // 0 means that the length is known only at run time.
    for (int base = 0; base < half; base += 2 * span)
      Butterflies(re + base, im + base, re + base + span, im + base + span, stageRe + span - 1, stageIm + span - 1,
                  fixed.value ? fixed.value : span);
  };
  for (int span = 2; span < half; span *= 2) {
    if (span == 2)
      stage(std::integral_constant<int, 2>{}, span);
    else if (span == 4)
      stage(std::integral_constant<int, 4>{}, span);
    else
      stage(std::integral_constant<int, 0>{}, span);
  }
}

// A real frame's power spectrum, power[0 .. half], from the half-size transform of
// its sample pairs (see RealPower).
VIZU_WIDE_CLONES void UnfoldPower(const double* re, const double* im, const TComplex* twiddles, int half,
                                  double* power)
{
  // Z[0] holds the sum of the even samples and the sum of the odd ones. Their sum is bin 0 and
  // their difference bin half: the frame 1, 2, 3, 4 gives Z[0] = 4 + 6i, so power[0] is 100 and
  // power[2] is 4.
  power[0] = (re[0] + im[0]) * (re[0] + im[0]);
  power[half] = (re[0] - im[0]) * (re[0] - im[0]);
  for (int k = 1; k < half; ++k) {
    // Bins k and half - k together separate the even and odd transforms. For the same frame, Z[1]
    // is -2 - 2i, so the even part is -2, the odd part is -2, X[1] is -2 + 2i and power[1] is 8.
    const double aRe = re[k], aIm = im[k], bRe = re[half - k], bIm = im[half - k];
    const double evenRe = 0.5 * (aRe + bRe), evenIm = 0.5 * (aIm - bIm);
    const double oddRe = 0.5 * (aIm + bIm), oddIm = -0.5 * (aRe - bRe);
    const TComplex& w = twiddles[k];
    const double xRe = evenRe + (w.Re * oddRe - w.Im * oddIm);
    const double xIm = evenIm + (w.Re * oddIm + w.Im * oddRe);
    power[k] = xRe * xRe + xIm * xIm;
  }
}

}  // namespace

void TFFTExchange::TransformHalf(const double* Frame, int Length)
{
  // The even samples as real parts, the odd ones as imaginary parts; past the frame,
  // zeros.
  const int half = M_ / 2;
  double* re = HalfRe_.data();
  double* im = HalfIm_.data();
  const int* reversed = Reversed_.data();
  const int pairs = std::clamp(Length / 2, 0, half);
  // Storing straight into bit-reversed places saves a separate reordering pass.
  for (int m = 0; m < pairs; ++m) {
    re[reversed[m]] = Frame[2 * m];
    im[reversed[m]] = Frame[2 * m + 1];
  }
  // An odd Length leaves one sample without a partner: with Length 5 and M_ 8, slot 2 gets
  // Frame[4] and 0, and slot 3 gets zeros. Every slot is written, so nothing remains of the
  // previous frame.
  for (int m = pairs; m < half; ++m) {
    re[reversed[m]] = 2 * m < Length ? Frame[2 * m] : 0.0;
    im[reversed[m]] = 0.0;
  }
  RunHalfStages(re, im, StageRe_.data(), StageIm_.data(), half);
}

void TFFTExchange::RealPower(const double* Frame, int Length)
{
  // A real frame's transform from the half-size transform Z of its sample pairs:
  // X[k] = E[k] + W^k O[k], with E[k] = (Z[k] + conj Z[M/2-k]) / 2 the even
  // samples' transform and O[k] = (Z[k] - conj Z[M/2-k]) / 2i the odd ones'.
  TransformHalf(Frame, Length);
  UnfoldPower(HalfRe_.data(), HalfIm_.data(), Twiddles_.data(), M_ / 2, Power_.data());
}

// The plain complex transform of the whole frame, padded with zeros up to M_. Process uses it only
// when M_ is below 4.
TComplex* TFFTExchange::Transform(const double* Frame, int Length)
{
  TComplex* in = Work_[0].data();
  for (int n = 0; n < M_; ++n) {
    if (n < Length)
      in[n].SetValue(Frame[n], 0.0);
    else
      in[n].Clear();
  }
  const TComplex* twiddles = Twiddles_.data();
  return detail::RunRadix2Stages(
      in, Work_[1].data(), M_,
      [twiddles](const TComplex& a, const TComplex& b, int s, TComplex& sum, TComplex& difference) {
        TComplex u = twiddles[s];
        u.Multiply(b);
        sum = a;
        sum.Add(u);
        difference = a;
        difference.Subtract(u);
      });
}

void TFFTExchange::Process(std::span<double> Values, int Count)
{
  Count = ClipCount(Values, Count);
  if (Count <= 0)
    return;
  // The tables depend on the frame length, so they are rebuilt only when it changes.
  if (Count != LastLength_) {
    LastLength_ = Count;
    M_ = NextPowerOfTwo(Count);
    Prepare();
  }
  if (M_ >= 4) {
    RealPower(Values.data(), Count);
  } else {
    const TComplex* spectrum = Transform(Values.data(), Count);
    for (int k = 0; k <= M_ / 2; ++k)
      Power_[k] = spectrum[k].SquaredMagnitude();
  }
  // A real frame's spectrum mirrors itself, so the bins 0 to M_ / 2 are enough: 257 of them for M_
  // 512.
  Raise(OnOutput, Power_, M_ / 2 + 1);
}

// --- TMelFilter / TMelFrequencyFilterBank ------------------------------------

double TMelFilter::Apply(const double* Spectrum, int Count) const
{
  return detail::ApplyTriangle(Weights, FirstBin, Spectrum, Count);
}

double TMelFrequencyFilterBank::HzToMel(double Hz)
{
  // Dividing by log(10) makes this a base-10 logarithm: 700 Hz gives 2595 * log10(2), about 781
  // mel. MelToHz is its inverse.
  return 2595.0 * std::log(1.0 + Hz / 700.0) / std::log(10.0);
}

double TMelFrequencyFilterBank::MelToHz(double Mel)
{
  return 700.0 * (std::pow(10.0, Mel / 2595.0) - 1.0);
}

double TMelFrequencyFilterBank::BinStep() const
{
  // Without a transform size there is no bin width, and 0 stands in for the division.
  return TransformSize_ > 0 ? static_cast<double>(Rate) / TransformSize_ : 0.0;
}

double TMelFrequencyFilterBank::SnapToBin(double Hz) const
{
  return detail::SnapToStep(Hz, BinStep());
}

void TMelFrequencyFilterBank::BuildFilters(int TransformSize)
{
  TransformSize_ = TransformSize;
  SampleRate_ = Rate;
  Built_ = true;
  constexpr int L = FilterCount;
  Left_.assign(L, 0.0);
  Center_.assign(L, 0.0);
  Right_.assign(L, 0.0);
  const double lowMel = HzToMel(LowHz);
  // FilterCount filters need FilterCount + 2 edges, so the mel range is cut into L + 1 equal
  // steps.
  const double delta = (HzToMel(HighHz) - lowMel) / (L + 1);
  Left_[0] = SnapToBin(LowHz);
  double mel = lowMel;
  for (int i = 0; i <= L; ++i) {
    mel += delta;
    const double hz = SnapToBin(MelToHz(mel));
    if (i == L) {
      Right_[L - 1] = hz;
      break;
    }
    // Each edge serves up to three filters: it is the centre of one, the right end of the one
    // before and the left end of the one after. With three filters and edges e0 to e4, filter 1
    // runs from e1 over e2 to e3.
    Center_[i] = hz;
    if (i > 0)
      Right_[i - 1] = hz;
    if (i < L - 1)
      Left_[i + 1] = hz;
  }
  Filters_.assign(L, TMelFilter{});
  for (int j = 0; j < L; ++j)
    detail::BuildTriangle(Left_[j], Center_[j], Right_[j], BinStep(), Filters_[j].Weights,
                          Filters_[j].FirstBin);
  Energies_.assign(L, 0.0);
}

void TMelFrequencyFilterBank::Process(std::span<double> Values, int Count)
{
  Count = ClipCount(Values, Count);
  // The first frame fixes the number of bins, and 2 * (Count - 1) recovers the transform size: 257
  // bins give 512. Only a changed Rate builds the filters again; a frame with another bin count is
  // dropped without output.
  if (!Built_ || SampleRate_ != Rate)
    BuildFilters(2 * (Count - 1));
  else if (Count != TransformSize_ / 2 + 1)
    return;
  // Four filters at a time: each sum keeps its own order, and none waits for another.
  constexpr int together = 4;
  const double* spectrum = Values.data();
  int j = 0;
  for (; j + together <= FilterCount; j += together) {
    const double* weights[together];
    int first[together], from[together], to[together];
    double sum[together] = {};
    int shortest = std::numeric_limits<int>::max();
    for (int f = 0; f < together; ++f) {
      const TMelFilter& filter = Filters_[j + f];
      weights[f] = filter.Weights.data();
      first[f] = filter.FirstBin;
      std::tie(from[f], to[f]) = detail::TriangleRange(filter.Weights, filter.FirstBin, Count);
      // The four run together only over the shortest range, and the rest of each follows below.
      // Ranges of 3, 4, 4 and 6 bins share 3 steps and leave 0, 1, 1 and 3.
      shortest = std::min(shortest, to[f] - from[f]);
    }
    for (int i = 0; i < shortest; ++i)
      for (int f = 0; f < together; ++f)
        sum[f] += weights[f][from[f] + i] * spectrum[first[f] + from[f] + i];
    for (int f = 0; f < together; ++f) {
      for (int i = from[f] + shortest; i < to[f]; ++i)
        sum[f] += weights[f][i] * spectrum[first[f] + i];
      Energies_[j + f] = sum[f];
    }
  }
  for (; j < FilterCount; ++j)
    Energies_[j] = Filters_[j].Apply(Values.data(), Count);
  Raise(OnOutput, Energies_, FilterCount);
}

// --- TDiscreteCosineTransform ------------------------------------------------

void TDiscreteCosineTransform::BuildTable()
{
  Table_.resize(static_cast<size_t>(OutputCount) * InputCount_);
  for (int i = 0; i < OutputCount; ++i) {
    // Equals i * pi / InputCount_. Row 0 has factor 0, so its cosines are all 1.
    const double factor = i * 2.0 * std::numbers::pi / (2.0 * InputCount_);
    for (int j = 0; j < InputCount_; ++j)
      Table_[static_cast<size_t>(i) * InputCount_ + j] = std::cos((j + 0.5) * factor);
  }
  Log_.assign(static_cast<size_t>(InputCount_), 0.0);
  Out_.assign(OutputCount, 0.0);
}

void TDiscreteCosineTransform::Transform(const double* LogEnergies)
{
  // Four rows at a time: each sum keeps its own order, and none waits for another.
  constexpr int rows = 4;
  int i = 0;
  for (; i + rows <= OutputCount; i += rows) {
    const double* row = Table_.data() + static_cast<size_t>(i) * InputCount_;
    double sum[rows];
    // The first band counts half. Log energies 2, 4, 4 give output 0 as (1 + 4 + 4) / 3 = 3.
    for (int r = 0; r < rows; ++r)
      sum[r] = 0.5 * LogEnergies[0] * row[r * InputCount_];
    for (int j = 1; j < InputCount_; ++j)
      for (int r = 0; r < rows; ++r)
        sum[r] += LogEnergies[j] * row[r * InputCount_ + j];
    for (int r = 0; r < rows; ++r)
      Out_[i + r] = sum[r] / InputCount_;
  }
  // Takes the rows left over when OutputCount is not a multiple of four, by the same sum.
  for (; i < OutputCount; ++i) {
    const double* row = Table_.data() + static_cast<size_t>(i) * InputCount_;
    double sum = 0.5 * LogEnergies[0] * row[0];
    for (int j = 1; j < InputCount_; ++j)
      sum += LogEnergies[j] * row[j];
    Out_[i] = sum / InputCount_;
  }
}

void TDiscreteCosineTransform::Process(std::span<double> Values, int Count)
{
  Count = ClipCount(Values, Count);
  if (!Fixed_) {
    // An empty first frame cannot fix the width (it would divide by zero).
    if (Count <= 0)
      return;
    // The first frame with values sets the width for good, as the table is built for it. Frames of
    // another width are dropped without output.
    InputCount_ = Count;
    BuildTable();
    Fixed_ = true;
  } else if (Count != InputCount_) {
    return;
  }
  // The logarithm of 0 is minus infinity, and one such band would spoil every output it is summed
  // into. Bands that are not above zero, NaN among them, get SilentBand instead.
  for (int j = 0; j < InputCount_; ++j)
    Log_[j] = Values[j] > 0.0 ? std::log(Values[j]) : SilentBand;
  Transform(Log_.data());
  Raise(OnOutput, Out_, OutputCount);
}

// --- TBatchCMN ---------------------------------------------------------------

void TBatchCMN::Process(std::span<double> Values, int Count)
{
  Count = std::max(ClipCount(Values, Count), 0);
  ++FrameCount_;
  // The first frame sets the width of Sum_, and later frames of another width are not stored.
  if (FrameCount_ == 1)
    Sum_.assign(static_cast<size_t>(Count), 0.0);
  else if (static_cast<size_t>(Count) != Sum_.size())
    return;
  for (int j = 0; j < Count; ++j)
    Sum_[j] += Values[j];
  // Frames lie one after another in a flat vector; Finish cuts them apart again by the width of
  // Sum_.
  Frames_.insert(Frames_.end(), Values.begin(), Values.begin() + Count);
}

void TBatchCMN::Reserve(int FrameCount)
{
  // Counts on frames as wide as the cosine transform's output.
  Frames_.reserve(static_cast<size_t>(std::max(FrameCount, 0)) * TDiscreteCosineTransform::OutputCount);
}

void TBatchCMN::Finish()
{
  // With no frames, or a first frame of no values, there is no mean to take and nothing is sent.
  if (FrameCount_ == 0 || Sum_.empty())
    return;
  try {
    const size_t width = Sum_.size();
    std::vector<double> mean(width);
    // The mean covers the whole stream, which is why no frame can go out before this point.
    for (size_t j = 0; j < width; ++j)
      mean[j] = Sum_[j] / FrameCount_;
    std::vector<double> frame(width);
    for (size_t start = 0; start + width <= Frames_.size(); start += width) {
      // The one frame buffer is filled anew for each output, so its contents last only for the
      // duration of the handler's call.
      for (size_t j = 0; j < width; ++j)
        frame[j] = Frames_[start + j] - mean[j];
      Raise(OnOutput, frame, static_cast<int>(width));
    }
  } catch (...) {
    // The end of a stream never fails its caller; what was delivered stays.
    rtl::LogCurrentException("Feature stream end");
  }
  // Reached after an exception too, so the stored frames are given up either way.
  Frames_.clear();
  Frames_.shrink_to_fit();
}

}  // namespace voice
