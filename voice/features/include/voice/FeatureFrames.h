#pragma once
// Feature frames of one recording and its cut into energy runs.
//
// TDataFromStream reads 16-bit mono PCM at 11025 Hz, runs it through the
// feature front end and hands the normalised cepstra to its TReadFeature,
// which smooths them, adds differences, a voiced flag and locally normalised
// cepstra, and cuts the utterance into rising runs, falling runs and the gaps
// between them (the items the comparison aligns).
#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "voice/FeatureFrontEnd.h"
#include "voice/VoiceRandom.h"

namespace voice {

constexpr int CepstrumCount = 13;

struct TFeatureFrame {
  int32_t PeakFrame = 1;       // frame of the largest c0 delta magnitude in its segment
  float Voiced = 0.0f;         // 1.0 speech, 0.0 silence
  int32_t SegmentEnd = 0;      // last frame of its slope segment
  float Cepstra[CepstrumCount] = {};
  float Delta[CepstrumCount] = {};
  float Delta2[CepstrumCount] = {};  // negated second differences
  float SlopeSum = 0.0f;
  float SlopePeak = 0.0f;
  float LocalCepstra[CepstrumCount] = {};
  float Envelope = 0.0f;
  int32_t VectorSize = 0;  // 13 while collecting, 39 after Finish
};

struct TSlopeSegment {
  int32_t FirstFrame = 0;
  int32_t LastFrame = -1;  // below FirstFrame for the empty segment
  int32_t PeakFrame = 0;
  int32_t SelectedPos = -1;
  int32_t SlopePos = 0;
  float SlopeSum = 0.0f;
  float SlopePeak = 0.0f;
};

enum TSlopeItemKind : int32_t {
  GapBeforeRise = 0,
  RisingRun = 1,
  FallingRun = -1,
  GapBeforeFall = 2,
};

struct TSlopeItem {
  int32_t FirstFrame = 0;
  int32_t LastFrame = 0;  // inclusive
  int32_t Kind = 0;
};

class TReadFeature {
 public:
  static constexpr int DelayFrames = 7;
  static constexpr float SilenceMargin = 3.0f;
  static constexpr int CepstraHalfSpan = 30;
  static constexpr int EnvelopeHalfSpan = 20;
  static constexpr float SelectFactor = 15.0f;

  TReadFeature();

  // Room for this many frames.
  void Reserve(int FrameCount);
  // One normalised cepstral frame from the front end.
  void AddFrame(std::span<const double> Values, int Count);
  // Differences, voicing, segments, local normalisation and items.
  void Finish();

  const std::vector<TFeatureFrame>& Frames() const { return Frames_; }
  int FrameCount() const { return static_cast<int>(Frames_.size()); }
  // Sorted from the largest slope sum to the smallest.
  const std::vector<TSlopeSegment>& Segments() const { return Segments_; }
  // Sorted by first frame.
  const std::vector<TSlopeSegment>& Selected() const { return Selected_; }
  const std::vector<TSlopeItem>& Items() const { return Items_; }
  int ItemCount() const { return static_cast<int>(Items_.size()); }

 private:
  void PushFrame(const TFeatureFrame& Frame);
  void ComputeDifferences();
  void MarkVoiced();
  void FindSlopeSegments();
  void CloseSegment(int Start, int Last, float Sum, float Peak, int PeakFrame);
  void AddSegment(int First, int Last);
  void LocalNormalize();
  void SelectSegments();
  void SelectSegment(int SlopePos);
  void BuildItems();
  void AddItem(int First, int Last, int Kind);

  std::array<TFeatureFrame, DelayFrames> Window_;  // the delay window, a ring
  int WindowStart_ = 0;
  int WindowCount_ = 0;
  std::vector<TFeatureFrame> Frames_;
  std::vector<TSlopeSegment> Segments_;
  std::vector<int> SelectedFrom_;  // slope-list position of each selected segment
  std::vector<TSlopeSegment> Selected_;
  std::vector<TSlopeItem> Items_;
};

// Reads up to Count bytes into Buffer; returns how many it read, 0 at the end
// of the data, a negative number on failure.
using TReadBytes = std::function<int64_t(void* Buffer, int64_t Count)>;

template <class S>
concept ByteReadable = requires(S& Stream, void* Buffer, int64_t Count) {
  { Stream.Read(Buffer, Count) } -> std::convertible_to<int64_t>;
};

// Reads from any stream with Read(Buffer, Count) (the program's streams have one).
template <ByteReadable S>
TReadBytes ReaderOf(S& Stream)
{
  return [&Stream](void* Buffer, int64_t Count) -> int64_t { return Stream.Read(Buffer, Count); };
}

// The front end's six stages wired in order, fed from 16-bit mono PCM: what
// every feature reader runs before its own frame records.
class TFeatureChain {
 public:
  static constexpr int ChunkBytes = 3200;

  // An empty Random draws from the shared source (VoiceRandom).
  explicit TFeatureChain(TRandomSource Random = {});
  TFeatureChain(const TFeatureChain&) = delete;
  TFeatureChain& operator=(const TFeatureChain&) = delete;

  // Receives the normalised cepstra, one frame a call, when Finish runs.
  TOutputEvent OnOutput;

  // Room for the frames of ByteCount bytes of PCM.
  void Reserve(int64_t ByteCount);
  // Reads ByteCount bytes in chunks of ChunkBytes through the stages; a read
  // that returns nothing ends the input and drops the unfinished chunk.
  void Feed(const TReadBytes& Read, int64_t ByteCount);
  // Ends the stream: the last frame and the normalised frames go out.
  void Finish();

  // Turns a chunk of little-endian 16-bit PCM into the samples the chain
  // takes: samples of -1..1 get a dither of -2..2, a trailing odd byte is
  // ignored, and a chunk shorter than 3199 bytes gets one more sample 0.0.
  static void DecodeChunk(const uint8_t* Bytes, int ByteCount, const TRandomSource& Random,
                          std::vector<double>& Samples);

 private:
  TRandomSource Random_;
  TPreemphasizer Preemphasizer_;
  TRaisedCosineWindower Windower_;
  TFFTExchange FFT_;
  TMelFrequencyFilterBank MelBank_;
  TDiscreteCosineTransform Cosine_;
  TBatchCMN CMN_;
  std::vector<double> Samples_;
};

class TDataFromStream {
 public:
  static constexpr int ChunkBytes = TFeatureChain::ChunkBytes;

  // An empty Random draws from the shared source (VoiceRandom).
  explicit TDataFromStream(TRandomSource Random = {});
  TDataFromStream(const TDataFromStream&) = delete;
  TDataFromStream& operator=(const TDataFromStream&) = delete;

  // Reads ByteCount bytes of PCM, runs the chain and Finish; returns the
  // number of feature frames. Called once per object.
  int Process(const TReadBytes& Read, int64_t ByteCount);
  template <ByteReadable S>
  int Process(S& Stream, int64_t ByteCount)
  {
    return Process(ReaderOf(Stream), ByteCount);
  }
  int Finish();

  static void DecodeChunk(const uint8_t* Bytes, int ByteCount, const TRandomSource& Random,
                          std::vector<double>& Samples)
  {
    TFeatureChain::DecodeChunk(Bytes, ByteCount, Random, Samples);
  }

  const TReadFeature& Feature() const { return Feature_; }

 private:
  TFeatureChain Chain_;
  TReadFeature Feature_;
};

}  // namespace voice
