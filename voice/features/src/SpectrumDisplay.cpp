/*
 * Turns 16-bit audio into spectra for display and splits a recording into energy segments. A
 * stream reads the bytes block by block behind a kept stretch of history, pre-emphasises the new
 * samples and passes a frame to a fixed-point transform, whose output yields magnitudes, a
 * weighted sum and mel band energies. The frames pile up until reading ends; then their band
 * totals are cut at silences and valleys, shallow valleys are merged away, and the remaining
 * segments get their sums and shares. Window, weights, filters and twiddles come from one shared
 * set of tables.
 */
#include "voice/SpectrumDisplay.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "SpectralMath.h"

namespace voice {

// The recording's bytes are read straight into the 16-bit sample history.
static_assert(std::endian::native == std::endian::little);

// --- Q15 helpers -------------------------------------------------------------

int16_t ToQ15(double Value)
{
  // 1.0 scales to 32768, which int16_t cannot hold, so it becomes 32767; -1.0 becomes -32767,
  // which keeps both signs symmetric.
  const double scaled = std::round(Value * 32768.0);  // halves away from zero
  return static_cast<int16_t>(std::clamp(scaled, -32767.0, 32767.0));
}

uint32_t PackTwiddle(int16_t Re, int16_t Im)
{
  // The cast through uint16_t stops a negative Re from sign-extending into Im's half: Re = -1
  // gives 0x0000FFFF, not 0xFFFFFFFF.
  return static_cast<uint32_t>(static_cast<uint16_t>(Re)) |
         (static_cast<uint32_t>(static_cast<uint16_t>(Im)) << 16);
}

namespace {

// Divides by 32768 toward zero, the way an arithmetic shift does it once a
// negative sum is lifted by 32767.
int32_t DivideQ15(int32_t Sum)
{
  // A bare shift rounds down and would leave -1 at -1; lifted to 32766 it gives 0, just as +1
  // does.
  if (Sum < 0)
    Sum += 32767;
  return Sum >> 15;
}

}  // namespace

void Q15Butterfly(TQ15Complex X, TQ15Complex Y, uint32_t Twiddle, bool Inverse, TQ15Complex& Sum,
                  TQ15Complex& Difference)
{
  const int32_t tr = PackedRe(Twiddle);
  const int32_t ti = PackedIm(Twiddle);
  // ToQ15 keeps twiddles at -32767 or above, so two products reach at most 2 * 32768 * 32767 =
  // 2147418112, which still fits int32_t.
  const int32_t ur = DivideQ15(Y.Re * tr - Y.Im * ti);
  const int32_t ui = DivideQ15(Y.Re * ti + Y.Im * tr);
  if (Inverse) {
    Sum = {static_cast<int16_t>(X.Re + ur), static_cast<int16_t>(X.Im + ui)};
    Difference = {static_cast<int16_t>(X.Re - ur), static_cast<int16_t>(X.Im - ui)};
  } else {
    // Halving in each stage divides the whole forward transform by DisplayFrameSize; the inverse
    // branch leaves its sums unscaled.
    Sum = {static_cast<int16_t>((X.Re + ur) / 2), static_cast<int16_t>((X.Im + ui) / 2)};
    Difference = {static_cast<int16_t>((X.Re - ur) / 2), static_cast<int16_t>((X.Im - ui) / 2)};
  }
}

// --- tables ------------------------------------------------------------------

float TFFTMelFilter::Apply(const float* Magnitudes, int Count) const
{
  return detail::ApplyTriangle(Weights, FirstBin, Magnitudes, Count);
}

std::array<int16_t, DisplayFrameSize> BuildQ15Window()
{
  // A Hamming window: dividing by DisplayFrameSize - 1 puts 0.08, or 2621 in Q15, at both ends.
  std::array<int16_t, DisplayFrameSize> window{};
  for (int j = 0; j < DisplayFrameSize; ++j)
    window[j] = ToQ15(0.54 - 0.46 * std::cos(j * 2.0 * std::numbers::pi / (DisplayFrameSize - 1)));
  return window;
}

std::array<float, DisplayBinCount> BuildDisplayWeights()
{
  constexpr double c = 0.0027836193;
  std::array<float, DisplayBinCount> weights{};
  for (int i = 0; i < DisplayBinCount; ++i)
    weights[i] = static_cast<float>((1.0 - std::sin(i * c)) * std::cos(i * c));
  return weights;
}

TDisplayMelBank BuildDisplayMelBank()
{
  TDisplayMelBank bank;
  // Centres grow by a constant factor, so the last one lands on 100 * 80 = 8000. Each triangle's
  // feet are its neighbours' centres; 100 and 8000 * ratio stand in at the two ends.
  const float ratio = std::pow(80.0f, 1.0f / DisplayBandCount);
  std::array<float, DisplayBandCount> centers{};
  for (int i = 0; i < DisplayBandCount; ++i)
    centers[i] = 100.0f * std::pow(ratio, static_cast<float>(i + 1));
  for (int i = 0; i < DisplayBandCount; ++i) {
    bank.Left[i] = i == 0 ? 100.0f : centers[i - 1];
    bank.Center[i] = centers[i];
    bank.Right[i] = i == DisplayBandCount - 1 ? 8000.0f * ratio : centers[i + 1];
    detail::BuildTriangle(bank.Left[i], bank.Center[i], bank.Right[i], TDisplayMelBank::BinStep,
                          bank.Filters[i].Weights, bank.Filters[i].FirstBin);
  }
  return bank;
}

std::array<uint32_t, DisplayFrameSize / 2> BuildTwiddles(bool Inverse)
{
  std::array<uint32_t, DisplayFrameSize / 2> twiddles{};
  const double sign = Inverse ? 1.0 : -1.0;
  for (int k = 0; k < DisplayFrameSize / 2; ++k) {
    // The forward angle runs clockwise: k = 0 packs as (32767, 0) and a quarter turn, k =
    // DisplayFrameSize / 4, as (0, -32767).
    const double angle = sign * 2.0 * std::numbers::pi * k / DisplayFrameSize;
    twiddles[k] = PackTwiddle(ToQ15(std::cos(angle)), ToQ15(std::sin(angle)));
  }
  return twiddles;
}

const TDisplayTables& DisplayTables()
{
  // Built on the first call, once even when several threads arrive together, and kept until the
  // program ends, so references into the tables stay valid.
  static const TDisplayTables tables{BuildQ15Window(), BuildDisplayWeights(), BuildDisplayMelBank(),
                                     BuildTwiddles(false), BuildTwiddles(true)};
  return tables;
}

// --- TFFMFFTExchange ---------------------------------------------------------

TFFMFFTExchange::TFFMFFTExchange(bool Inverse)
    : Inverse_(Inverse), Twiddles_(Inverse ? DisplayTables().InverseTwiddles : DisplayTables().ForwardTwiddles)
{
}

void TFFMFFTExchange::Process(const int16_t* Samples)
{
  const auto& window = DisplayTables().Window;
  for (int j = 0; j < DisplayFrameSize; ++j)
    Work_[0][j] = {static_cast<int16_t>(Samples[j] * window[j] / 32768), 0};
  // The order matters: Transform sets Output_, which the magnitudes read, and the mel energies
  // read those magnitudes. Result_ is assigned last, so it keeps the previous frame until this one
  // is complete.
  Transform();
  for (int i = 0; i < DisplayFrameSize; ++i)
    Frame_.Spectrum[i] = PackTwiddle(Output_[i].Re, Output_[i].Im);
  ComputeMagnitudes();
  ComputeMelEnergies();
  Result_ = Frame_;
}

void TFFMFFTExchange::Transform()
{
  const auto& twiddles = Twiddles_;
  const bool inverse = Inverse_;
  // The stages swap the two work arrays, so the result lies in Work_[0] after an even number of
  // stages and in Work_[1] after an odd one; Output_ records which.
  Output_ = detail::RunRadix2Stages(
      Work_[0].data(), Work_[1].data(), DisplayFrameSize,
      [&twiddles, inverse](TQ15Complex x, TQ15Complex y, int s, TQ15Complex& sum, TQ15Complex& difference) {
        Q15Butterfly(x, y, twiddles[s], inverse, sum, difference);
      });
}

void TFFMFFTExchange::ComputeMagnitudes()
{
  constexpr float cap = 2147483648.0f;  // 2^31
  const auto& weights = DisplayTables().Weights;
  float largest = -1.0f;
  float weighted = 0.0f;
  for (int i = 0; i < DisplayBinCount; ++i) {
    const float re = Output_[i].Re;
    const float im = Output_[i].Im;
    const float power = std::min(re * re + im * im, cap);
    // A power of 1 or less counts as silence: (1, 0) gives 0, while (1, 1) has power 2 and gives
    // about 1.41.
    const float magnitude = power > 1.0f ? std::sqrt(power) : 0.0f;
    Frame_.Magnitudes[i] = magnitude;
    // Starting from -1 makes bin 0 the first peak even in silence, so PeakBin is set anew for
    // every frame; equal magnitudes keep the lower bin.
    if (magnitude > largest) {
      largest = magnitude;
      Frame_.PeakBin = static_cast<int16_t>(i);
    }
    weighted += magnitude * weights[i];
  }
  Frame_.PeakMagnitude = largest;
  Frame_.WeightedSum = weighted;
}

void TFFMFFTExchange::ComputeMelEnergies()
{
  const auto& filters = DisplayTables().MelBank.Filters;
  float total = 0.0f;
  float strongest = -50000.0f;
  for (int j = 0; j < DisplayBandCount; ++j) {
    const float energy = filters[j].Apply(Frame_.Magnitudes.data(), DisplayBinCount);
    Frame_.BandEnergies[j] = energy;
    total += energy;
    if (energy > strongest) {
      strongest = energy;
      Frame_.StrongestBand = static_cast<int16_t>(j);
    }
  }
  Frame_.BandTotal = total;
  Frame_.BandMean = total / DisplayBandCount;
  Frame_.StrongestEnergy = strongest;
}

// --- TFFTDataStream ----------------------------------------------------------

TFFTDataStream::TFFTDataStream() : Exchange_(false) {}

void TFFTDataStream::Reset()
{
  Frames_.clear();
  History_.fill(0);
  LastFrame_ = TSpectrumFrame{};
  FrameCount_ = 0;
  LargestStrongest_ = LowestStrongest;
}

void TFFTDataStream::Process(const TReadBytes& Read, int64_t ByteCount)
{
  Reset();
  // Segments of an earlier recording name frames that are gone now.
  Segments_.clear();
  // New samples land behind the DisplayFrameSize ones kept from the block before.
  auto* block = reinterpret_cast<uint8_t*>(History_.data() + DisplayFrameSize);
  int64_t remaining = ByteCount;
  while (remaining > 0) {
    const int64_t wanted = std::min<int64_t>(remaining, 2 * DisplayBlockSamples);
    const int64_t got = Read(block, wanted);
    // A failed or empty read ends the loop, but the frames gathered so far still get their
    // segments.
    if (got <= 0)
      break;
    ProcessBlock();
    // A reader reporting more than was asked for counts as wanted, so remaining cannot drop below
    // zero.
    remaining -= std::min(got, wanted);
  }
  Finish();
}

void TFFTDataStream::ProcessBlock()
{
  // Starts behind the kept samples, which were filtered when they arrived and must not be filtered
  // twice.
  for (int k = DisplayFrameSize; k < DisplayHistorySamples; ++k) {
    const int x = History_[k];
    // Pre-emphasis at ten times scale, 10 * (x - 0.9 * previous): 120 after 100 gives 300.
    History_[k] = static_cast<int16_t>(std::clamp(10 * x - 9 * PreviousSample_, -32767, 32767));
    // The next step needs the raw sample, and History_[k] now holds the filtered one.
    PreviousSample_ = x;
  }
  Exchange_.Process(History_.data() + DisplayBlockSamples);
  AddFrame(Exchange_.Result());
  // The samples just analysed become the head of the history, so successive frames advance by
  // DisplayBlockSamples.
  std::memmove(History_.data(), History_.data() + DisplayBlockSamples, DisplayFrameSize * sizeof(int16_t));
}

void TFFTDataStream::AddFrame(const TSpectrumFrame& Frame)
{
  ++FrameCount_;
  LargestStrongest_ = std::max(LargestStrongest_, Frame.StrongestEnergy);
  LastFrame_ = Frame;
  Frames_.push_back(TSpectrumFrameEntry{1, Frame});
}

void TFFTDataStream::Finish()
{
  if (FrameCount_ == 0)
    return;
  // Merging compares neighbours from the search, and the sums need the final bounds, so the three
  // steps keep this order.
  FindSegments();
  MergeSegments();
  SumSegments();
}

void TFFTDataStream::FindSegments()
{
  const int n = static_cast<int>(Frames_.size());
  if (n < 2)
    return;
  float previous = Frames_[0].Frame.BandTotal;
  // 0 waits for a frame above DisplaySilence, 1 climbs to the peak, 2 falls from it.
  int state = 0;
  TEnergySegment segment;
  for (int i = 0; i < n; ++i) {
    const float total = Frames_[i].Frame.BandTotal;
    if (state == 0) {
      if (total > DisplaySilence) {
        segment = TEnergySegment{};
        segment.FirstFrame = segment.LastFrame = segment.PeakFrame = i;
        segment.FirstTotal = segment.LastTotal = segment.PeakTotal = total;
        state = 1;
      }
      previous = total;
      continue;
    }
    if (state == 2 && total > previous) {
      // Rising out of a valley: the next segment starts on the valley frame.
      Segments_.push_back(segment);
      state = 0;
      // With the loop's ++i this steps back to the valley frame. Totals 5, 9, 4, 7, all above
      // silence, give segments 0-2 and 2-3, sharing frame 2.
      i -= 2;
      continue;
    }
    if (state == 1) {
      if (total >= previous) {
        segment.PeakFrame = i;
        segment.PeakTotal = total;
      } else {
        state = 2;
      }
    }
    if (total <= DisplaySilence) {
      // The silent frame stays outside: LastFrame still names the last loud one.
      Segments_.push_back(segment);
      state = 0;
    } else {
      segment.LastFrame = i;
      segment.LastTotal = total;
    }
    previous = total;
  }
  // The recording ended while a segment was still open.
  if (state != 0)
    Segments_.push_back(segment);
}

namespace {

bool ShallowValley(float Valley, float PeakA, float PeakB)
{
  // Shallow means above 5/6 of either peak or of their mean: between peaks 100 and 300 a valley of
  // 85 passes (102 > 100), one of 80 does not.
  return 2.4f * Valley > PeakA + PeakB || 1.2f * Valley > PeakA || 1.2f * Valley > PeakB;
}

// A merged segment peaks where the higher of its two parts did.
void TakeHigherPeak(TEnergySegment& Into, const TEnergySegment& Other)
{
  if (Other.PeakTotal > Into.PeakTotal) {
    Into.PeakFrame = Other.PeakFrame;
    Into.PeakTotal = Other.PeakTotal;
  }
}

}  // namespace

void TFFTDataStream::MergeSegments()
{
  int i = 0;
  while (i < static_cast<int>(Segments_.size())) {
    const int count = static_cast<int>(Segments_.size());
    TEnergySegment& p = Segments_[i];
    const TEnergySegment& q = Segments_[i > 0 ? i - 1 : i];
    const TEnergySegment& r = Segments_[i < count - 1 ? i + 1 : i];
    // A segment ending lower than it began joins its left neighbour, one ending higher its right,
    // provided they share the valley frame.
    if (i > 0 && q.LastFrame == p.FirstFrame && p.FirstTotal > p.LastTotal &&
        ShallowValley(q.LastTotal, q.PeakTotal, p.PeakTotal)) {
      p.FirstFrame = q.FirstFrame;
      p.FirstTotal = q.FirstTotal;
      TakeHigherPeak(p, q);
      Segments_.erase(Segments_.begin() + (i - 1));
      // The erase moved the merged segment down one place; it is judged again with its new bounds.
      --i;
    } else if (i < count - 1 && r.FirstFrame == p.LastFrame && p.FirstTotal < p.LastTotal &&
               ShallowValley(p.LastTotal, r.PeakTotal, p.PeakTotal)) {
      p.LastFrame = r.LastFrame;
      p.LastTotal = r.LastTotal;
      TakeHigherPeak(p, r);
      Segments_.erase(Segments_.begin() + (i + 1));
    } else {
      ++i;
    }
  }
}

void TFFTDataStream::SumSegments()
{
  const int count = static_cast<int>(Segments_.size());
  if (count == 0)
    return;
  float total = 0.0f;
  for (int s = count - 1; s >= 0; --s) {
    TEnergySegment& segment = Segments_[s];
    segment.WeightedEnergy = 0.0f;
    segment.BandSums.fill(0.0f);
    for (int f = segment.FirstFrame; f <= segment.LastFrame; ++f) {
      // Border frames count half, so a valley frame shared by two segments adds up to one whole
      // frame.
      const float weight = (f == segment.FirstFrame || f == segment.LastFrame) ? 0.5f : 1.0f;
      const TSpectrumFrame& frame = Frames_[f].Frame;
      segment.WeightedEnergy += weight * frame.WeightedSum;
      for (int j = 0; j < DisplayBandCount; ++j)
        segment.BandSums[j] += weight * frame.BandEnergies[j];
    }
    segment.Next = s < count - 1 ? s + 1 : -1;
    segment.Share = 1.0f / count;
    total += segment.WeightedEnergy;
  }
  // Below this total the equal shares stand; otherwise energies of 30 and 10 give 0.75 and 0.25.
  if (total >= DisplaySilence)
    for (auto& segment : Segments_)
      segment.Share = segment.WeightedEnergy / total;
}

// --- TFFTDataCompareWave -----------------------------------------------------

void TFFTDataCompareWave::AddWave(int Kind, const TReadBytes& Read, int64_t ByteCount)
{
  if (Kind == ModelKind)
    Model_.Process(Read, ByteCount);
  else if (Kind == LearnerKind)
    Learner_.Process(Read, ByteCount);
}

}  // namespace voice
