#pragma once
// Audio brought into the maker's working file: a new working file written beside the
// old one (its audio before the offset, the source's audio converted, the rest) in
// pieces of fixed size, with the audio view's envelope built on the way, so the audio
// is neither held whole nor read twice. Safe on a worker thread: it only reads the
// working file, and the document takes the new one on the main thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vizu {

using TEnvelopePair = std::pair<int8_t, int8_t>;

// The audio view's envelope: for each 21 samples the largest and the smallest, each
// divided by 256 toward zero; a last, shorter group the same way. Pair 0 is a
// placeholder.
class TEnvelopeBuilder {
 public:
  static constexpr size_t kGroup = 21;
  explicit TEnvelopeBuilder(uint64_t samples = 0);
  void Add(const int16_t* samples, size_t count);
  std::vector<TEnvelopePair> Take();

 private:
  std::vector<TEnvelopePair> pairs_;
  int16_t hi_ = INT16_MIN, lo_ = INT16_MAX;
  size_t inGroup_ = 0;
};

enum class TAudioImportError { None, CannotOpen, NotSound, Unsupported, NoAudio, TooLong, CannotWrite, Stopped };

struct TAudioImportResult {
  TAudioImportError Error = TAudioImportError::None;
  std::string NewWorkFile;  // complete; the caller renames it over the working file
  std::vector<TEnvelopePair> Envelope;
  int64_t AudioSize = 0;
};

// Imports a WAVE or MP3 file at offset (bytes into the working file's audio, taken
// down to an even byte). progress gets the per cent of the source read, each value
// once; stop is asked between pieces and ends the import with nothing left behind.
TAudioImportResult ImportAudio(const std::string& source, const std::string& workFile, int64_t offset,
                               const std::function<void(int percent)>& progress, const std::atomic<bool>& stop);

}  // namespace vizu
