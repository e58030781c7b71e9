/*
 * Turns a stream of 16-bit audio samples into cepstral feature frames and a list of rising and
 * falling runs of the first coefficient. TDataFromStream joins two halves: TFeatureChain cuts the
 * bytes into chunks and passes them through the signal stages by callbacks, and TReadFeature
 * collects the frames that come out. The mean-removing stage holds its output until the chain's
 * Finish, so TReadFeature gets its frames only then, and its own Finish must follow. That last
 * step works on all smoothed frames at once.
 */
#include "voice/FeatureFrames.h"

#include <algorithm>
#include <cmath>

namespace voice {

// --- TReadFeature ------------------------------------------------------------

TReadFeature::TReadFeature()
{
  Frames_.reserve(500);
}

void TReadFeature::Reserve(int FrameCount)
{
  Frames_.reserve(static_cast<size_t>(std::max(FrameCount, 0)));
}

void TReadFeature::AddFrame(std::span<const double> Values, int Count)
{
  TFeatureFrame frame;
  // Takes no more values than the span holds or a frame has room for. A negative Count takes none,
  // and coefficients past taken keep the frame's initial values.
  const int taken = std::clamp<long>(Count, 0, std::min<long>(CepstrumCount, Values.size()));
  for (int j = 0; j < taken; ++j)
    frame.Cepstra[j] = static_cast<float>(Values[j]);
  frame.PeakFrame = 1;
  frame.VectorSize = taken;
  PushFrame(frame);
}

void TReadFeature::PushFrame(const TFeatureFrame& Frame)
{
  // The delay window is a ring: slot I of the window is I frames after the oldest.
  Window_[(WindowStart_ + WindowCount_) % DelayFrames] = Frame;
  // Nothing comes out until the window is full. From then on each new frame yields one smoothed
  // frame and drops the oldest, so N frames in give N - DelayFrames + 1 out.
  if (++WindowCount_ < DelayFrames)
    return;
  auto at = [this](int I) -> const TFeatureFrame& { return Window_[(WindowStart_ + I) % DelayFrames]; };
  const TFeatureFrame& before = at(2);
  const TFeatureFrame& middle = at(3);
  const TFeatureFrame& after = at(4);
  TFeatureFrame& smoothed = Frames_.emplace_back(middle);
  for (int j = 0; j < CepstrumCount; ++j) {
    const double w2 = before.Cepstra[j];
    const double w3 = middle.Cepstra[j];
    const double w4 = after.Cepstra[j];
    // The weights 1/4, 1 and 1/4 add up to 1.5, so a constant run keeps its value. Neighbours of 6
    // around a 12 give (1.5 + 12 + 1.5) / 1.5 = 10.
    smoothed.Cepstra[j] = static_cast<float>((w2 / 4 + w3 + w4 / 4) / 1.5);
  }
  WindowStart_ = (WindowStart_ + 1) % DelayFrames;
  --WindowCount_;
}

void TReadFeature::Finish()
{
  if (Frames_.size() < 2)
    return;
  // The order counts: ComputeDifferences sets Voiced to 1 before MarkVoiced clears it for silent
  // frames, segments are cut from Delta[0], local means use the cepstra MarkVoiced has shifted,
  // and selection relies on the sorted segments.
  ComputeDifferences();
  MarkVoiced();
  FindSlopeSegments();
  LocalNormalize();
  SelectSegments();
  BuildItems();
}

void TReadFeature::ComputeDifferences()
{
  const int n = FrameCount();
  for (int i = 0; i < n; ++i) {
    TFeatureFrame& frame = Frames_[i];
    for (int j = 0; j < CepstrumCount; ++j) {
      const float x = frame.Cepstra[j];
      frame.Delta[j] = i == 0 ? 0.0f : x - Frames_[i - 1].Cepstra[j];
      // Positive at a peak: cepstra 1, 3, 2 give 6 - 1 - 2 = 3 for the middle frame. The end
      // frames lack a neighbour and get 0.
      frame.Delta2[j] =
          (i == 0 || i == n - 1) ? 0.0f : 2 * x - Frames_[i - 1].Cepstra[j] - Frames_[i + 1].Cepstra[j];
    }
    frame.VectorSize = 3 * CepstrumCount;
    frame.Voiced = 1.0f;
  }
}

void TReadFeature::MarkVoiced()
{
  // Starting from 0 means that a c0 which stays positive is judged against 0, not against its own
  // minimum.
  float lowest = 0.0f;
  for (const auto& frame : Frames_)
    lowest = std::min(lowest, frame.Cepstra[0]);
  double sum[CepstrumCount] = {};
  int silent = 0;
  for (auto& frame : Frames_) {
    if (frame.Cepstra[0] <= lowest + SilenceMargin) {
      frame.Voiced = 0.0f;
      for (int j = 0; j < CepstrumCount; ++j)
        sum[j] += frame.Cepstra[j];
      ++silent;
    }
  }
  // The smoothed frames lose the utterance's first and last three, so every
  // c0 left can lie more than the margin above zero: then there is no
  // silence to remove.
  if (silent == 0)
    return;
  for (auto& frame : Frames_)
    for (int j = 0; j < CepstrumCount; ++j)
      frame.Cepstra[j] = static_cast<float>(frame.Cepstra[j] - sum[j] / silent);
}

// Cuts the frames into runs in which Delta[0] keeps its sign. Deltas 0, 2, 3, -1, -4 put frame 0
// alone, frames 1..2 in a run with sum 5 and peak 3, and frames 3..4 in one with sum -5 and peak
// -4.
void TReadFeature::FindSlopeSegments()
{
  const int n = FrameCount();
  float sum = 0.0f;
  float peak = 0.0f;
  int peakFrame = 0;
  int start = 0;
  for (int i = 0; i < n; ++i) {
    const float v = Frames_[i].Delta[0];
    if (v * sum > 0) {
      sum += v;
      // Multiplying by v lets one test serve both signs: a rise needs a larger v, a fall a smaller
      // one. Equal values keep the earlier peak frame.
      if ((v - peak) * v > 0) {
        peak = v;
        peakFrame = i;
      }
    } else {
      // Frame 0 comes here too, as sum is still 0. That closes the range 0..-1, which touches no
      // frame but still adds an entry to Segments_. A zero delta also ends a run and stands alone.
      CloseSegment(start, i - 1, sum, peak, peakFrame);
      sum = peak = v;
      peakFrame = start = i;
    }
  }
  CloseSegment(start, n - 1, sum, peak, peakFrame);
  // Largest slope first, segments of the same slope in the order met. A slope that is
  // not a number has no place in that order: then each segment in turn goes before the
  // first one placed whose slope is smaller.
  const auto unordered = [](const TSlopeSegment& s) { return std::isnan(s.SlopeSum); };
  // A NaN would break the strict weak ordering that std::stable_sort requires, so the sort runs
  // only when there is none.
  if (std::none_of(Segments_.begin(), Segments_.end(), unordered)) {
    std::stable_sort(Segments_.begin(), Segments_.end(),
                     [](const TSlopeSegment& a, const TSlopeSegment& b) { return a.SlopeSum > b.SlopeSum; });
    return;
  }
  std::vector<TSlopeSegment> met;
  met.swap(Segments_);
  for (const TSlopeSegment& segment : met) {
    const auto before = std::find_if(Segments_.begin(), Segments_.end(), [&](const TSlopeSegment& s) {
      return s.SlopeSum < segment.SlopeSum;
    });
    Segments_.insert(before, segment);
  }
}

void TReadFeature::CloseSegment(int Start, int Last, float Sum, float Peak, int PeakFrame)
{
  for (int f = Start; f <= Last; ++f) {
    Frames_[f].SlopeSum = Sum;
    Frames_[f].PeakFrame = PeakFrame;
    Frames_[f].SlopePeak = Peak;
    Frames_[f].SegmentEnd = Last;
  }
  // The frames must be filled in first: AddSegment reads the sum and the peak back from the
  // segment's first frame.
  AddSegment(Start, Last);
}

void TReadFeature::AddSegment(int First, int Last)
{
  TSlopeSegment segment;
  segment.FirstFrame = First;
  segment.LastFrame = Last;
  const TFeatureFrame& frame = Frames_[First];
  segment.PeakFrame = frame.PeakFrame;
  segment.SlopeSum = frame.SlopeSum;
  segment.SlopePeak = frame.SlopePeak;
  Segments_.push_back(segment);
}

namespace {

// The sum of Column[i - HalfSpan .. i + HalfSpan] (cut at the ends) for every i,
// each added up in order from its first frame. Thirty-two whole windows are added side
// by side: each sum keeps its order, and the thirty-two keep the adders busy, where
// sixteen left them waiting on each sum's last add. It has a clone for wider vectors
// where the processor has them (nothing fused: the same sums).
__attribute__((target_clones("avx2", "default"))) void WindowSums(const std::vector<float>& Column, int HalfSpan,
                                                                  std::vector<double>& Sums)
{
  const int n = static_cast<int>(Column.size());
  Sums.resize(Column.size());
  constexpr int lanes = 32;
  for (int i = 0; i < n;) {
    const int from = i - HalfSpan;
    const int to = i + HalfSpan;
    // The last window of the block ends at to + lanes - 1. With HalfSpan 10 and 52 frames, frames
    // 10 to 41 are summed here in one block, and the ten at either end take the single sum below.
    if (from >= 0 && to + lanes - 1 <= n - 1) {
      double sum[lanes] = {};
      for (int k = from; k <= to; ++k)
        for (int l = 0; l < lanes; ++l)
          sum[l] += Column[k + l];
      for (int l = 0; l < lanes; ++l)
        Sums[i + l] = sum[l];
      i += lanes;
      continue;
    }
    double sum = 0.0;
    for (int k = std::max(0, from); k <= std::min(n - 1, to); ++k)
      sum += Column[k];
    Sums[i++] = sum;
  }
}

}  // namespace

void TReadFeature::LocalNormalize()
{
  const int n = FrameCount();
  auto count = [n](int I, int HalfSpan) { return std::min(n - 1, I + HalfSpan) - std::max(0, I - HalfSpan) + 1; };
  std::vector<float> column(static_cast<size_t>(n));
  std::vector<double> sums;
  for (int j = 0; j < CepstrumCount; ++j) {
    for (int k = 0; k < n; ++k)
      column[k] = Frames_[k].Cepstra[j];
    WindowSums(column, CepstraHalfSpan, sums);
    for (int i = 0; i < n; ++i)
      Frames_[i].LocalCepstra[j] = static_cast<float>(Frames_[i].Cepstra[j] - sums[i] / count(i, CepstraHalfSpan));
  }
  for (int k = 0; k < n; ++k)
    column[k] = std::fabs(Frames_[k].LocalCepstra[0]);
  WindowSums(column, EnvelopeHalfSpan, sums);
  float largest = 0.0f;
  for (int i = 0; i < n; ++i) {
    Frames_[i].Envelope = static_cast<float>(sums[i] / count(i, EnvelopeHalfSpan));
    largest = std::max(largest, Frames_[i].Envelope);
  }
  // Every envelope is zero when c0 never leaves its local mean, and the scaling would then divide
  // zero by zero.
  if (largest == 0.0f)
    return;
  // The divisor is the largest averaged envelope, so a single frame can still go beyond 4 in size.
  for (auto& frame : Frames_)
    frame.LocalCepstra[0] = frame.LocalCepstra[0] * 4 / largest;
}

void TReadFeature::SelectSegments()
{
  Selected_.clear();
  SelectedFrom_.clear();
  const int count = static_cast<int>(Segments_.size());
  for (int p = 0; p < count; ++p) {
    Segments_[p].SlopePos = p;
    Segments_[p].SelectedPos = -1;
  }
  if (count == 0)
    return;
  // Segments_ runs from the largest slope to the smallest, so strong rises are taken from the
  // front and strong falls from the back, each loop stopping at the first slope that fails its
  // test.
  const float largest = Segments_[0].SlopeSum;
  SelectSegment(0);
  for (int p = 1; p < count && SelectFactor * Segments_[p].SlopeSum > largest; ++p)
    SelectSegment(p);
  const int last = count - 1;
  const float smallest = Segments_[last].SlopeSum;
  SelectSegment(last);
  for (int p = last - 1; p >= 0 && SelectFactor * Segments_[p].SlopeSum < smallest; --p)
    SelectSegment(p);
  for (size_t k = 0; k < Selected_.size(); ++k) {
    Selected_[k].SelectedPos = static_cast<int32_t>(k);
    Segments_[SelectedFrom_[k]].SelectedPos = static_cast<int32_t>(k);
  }
}

void TReadFeature::SelectSegment(int SlopePos)
{
  const TSlopeSegment& segment = Segments_[SlopePos];
  const auto before = std::find_if(Selected_.begin(), Selected_.end(), [&](const TSlopeSegment& s) {
    return s.FirstFrame > segment.FirstFrame;
  });
  // The position is worked out before Selected_ grows, because that insert invalidates the
  // iterator. The two lists stay parallel: SelectedFrom_ holds the index in Segments_ of each copy
  // in Selected_.
  SelectedFrom_.insert(SelectedFrom_.begin() + (before - Selected_.begin()), SlopePos);
  Selected_.insert(before, segment);
}

// Joins neighbouring selected segments of one direction, together with the frames between them.
// Rises 3..5 and 8..9 and a fall 12..15 give a gap 0..2, a rise 3..9, a gap 10..11 and the fall
// 12..15. Frames after the last segment get no item.
void TReadFeature::BuildItems()
{
  Items_.clear();
  Items_.reserve(2 * Selected_.size());
  int state = 0;
  int next = 0;
  for (const auto& segment : Selected_) {
    const bool rising = segment.SlopeSum > 0;
    const int direction = rising ? 1 : -1;
    if (state == direction) {
      Items_.back().LastFrame = segment.LastFrame;
    } else {
      if (next < segment.FirstFrame)
        AddItem(next, segment.FirstFrame - 1, rising ? GapBeforeRise : GapBeforeFall);
      AddItem(segment.FirstFrame, segment.LastFrame, rising ? RisingRun : FallingRun);
    }
    state = direction;
    next = segment.LastFrame + 1;
  }
}

void TReadFeature::AddItem(int First, int Last, int Kind)
{
  Items_.push_back(TSlopeItem{First, Last, Kind});
}

// --- TFeatureChain -----------------------------------------------------------

TFeatureChain::TFeatureChain(TRandomSource Random) : Random_(std::move(Random))
{
  if (!Random_)
    Random_ = VoiceRandom;
  // The handlers capture this, so the chain has to stay at one address once built.
  Preemphasizer_.OnOutput = [this](std::span<double> v, int c) { Windower_.Process(v, c); };
  Windower_.OnOutput = [this](std::span<double> v, int c) { FFT_.Process(v, c); };
  FFT_.OnOutput = [this](std::span<double> v, int c) { MelBank_.Process(v, c); };
  MelBank_.OnOutput = [this](std::span<double> v, int c) { Cosine_.Process(v, c); };
  Cosine_.OnOutput = [this](std::span<double> v, int c) { CMN_.Process(v, c); };
  CMN_.OnOutput = [this](std::span<double> v, int c) {
    if (OnOutput)
      OnOutput(v, c);
  };
}

void TFeatureChain::DecodeChunk(const uint8_t* Bytes, int ByteCount, const TRandomSource& Random,
                                std::vector<double>& Samples)
{
  const int whole = std::max(ByteCount, 0) / 2;
  // A short chunk gets one zero sample after its data. An odd last byte is not decoded.
  const bool shortChunk = ByteCount < ChunkBytes - 1;
  Samples.resize(static_cast<size_t>(whole + (shortChunk ? 1 : 0)));
  for (int i = 0; i < whole; ++i) {
    // Low byte first; the cast restores the sign, so bytes FF FF give -1. Only samples from -1 to
    // 1 get the random offset.
    int s = static_cast<int16_t>(Bytes[2 * i] | (Bytes[2 * i + 1] << 8));
    if (s >= -1 && s <= 1)
      s += (Random ? Random(5) : VoiceRandom(5)) - 2;
    Samples[i] = s;
  }
  if (shortChunk)
    Samples[whole] = 0.0;
}

static int64_t FramesOfBytes(int64_t ByteCount)
{
  // An estimate used for reserving: one frame per hundredth of a second at DefaultRate, and two
  // more to cover rounding down and the flushed frame.
  return std::max<int64_t>(ByteCount, 0) / 2 / (TRaisedCosineWindower::DefaultRate / 100) + 2;
}

void TFeatureChain::Reserve(int64_t ByteCount)
{
  // Every frame is kept to the end: room for all of them once, not grown step by step.
  const int64_t frames = FramesOfBytes(ByteCount);
  // Past this bound nothing is reserved and the storage grows as frames come. It also keeps the
  // cast to int in range.
  if (frames < (int64_t{1} << 24))
    CMN_.Reserve(static_cast<int>(frames));
}

void TFeatureChain::Feed(const TReadBytes& Read, int64_t ByteCount)
{
  uint8_t chunk[ChunkBytes];
  int64_t readTotal = 0;
  while (readTotal < ByteCount) {
    int inChunk = 0;
    // Short reads are joined until the chunk is full or ByteCount is reached, so the way the
    // source splits its data does not move the chunk borders.
    while (inChunk < ChunkBytes && readTotal < ByteCount) {
      const int64_t wanted = std::min<int64_t>(ChunkBytes - inChunk, ByteCount - readTotal);
      const int64_t got = Read(chunk + inChunk, wanted);
      if (got <= 0)
        return;  // the unfinished chunk is dropped
      inChunk += static_cast<int>(std::min(got, wanted));
      readTotal += std::min(got, wanted);
    }
    DecodeChunk(chunk, inChunk, Random_, Samples_);
    Preemphasizer_.Process(Samples_, static_cast<int>(Samples_.size()));
  }
}

void TFeatureChain::Finish()
{
  // The flush sends one more frame down the chain, and it has to be in the sums before CMN_ works
  // out the mean.
  Windower_.Flush();
  CMN_.Finish();
}

// --- TDataFromStream ---------------------------------------------------------

TDataFromStream::TDataFromStream(TRandomSource Random) : Chain_(std::move(Random))
{
  Chain_.OnOutput = [this](std::span<double> v, int c) { Feature_.AddFrame(v, c); };
}

int TDataFromStream::Process(const TReadBytes& Read, int64_t ByteCount)
{
  Chain_.Reserve(ByteCount);
  const int64_t frames = FramesOfBytes(ByteCount);
  if (frames < (int64_t{1} << 24))
    Feature_.Reserve(static_cast<int>(frames));
  Chain_.Feed(Read, ByteCount);
  return Finish();
}

int TDataFromStream::Finish()
{
  Chain_.Finish();
  Feature_.Finish();
  return Feature_.FrameCount();
}

}  // namespace voice
