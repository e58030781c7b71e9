/*
 * Splices a sound file's audio into a copy of the working file. ImportAudio first turns an MP3
 * into a temporary WAVE; Import then writes a header, the old audio up to the offset, the
 * converted source and the rest of the old audio. TReadAhead fetches the source pieces on a second
 * thread, while the calling thread does the writing and the progress calls. Everything written
 * passes through TWorkWriter, which feeds the same samples to TEnvelopeBuilder, so file and
 * envelope stay in step.
 */
#include "authoring/AudioImport.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "audio/WavFile.h"
#include "authoring/BookWriter.h"
#include "authoring/WaveConvert.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"

namespace vizu {

TEnvelopeBuilder::TEnvelopeBuilder(uint64_t samples) {
  // Room for the full groups, the placeholder and one short last group: 50 samples give 50 / 21 +
  // 2 = 4 pairs.
  pairs_.reserve(static_cast<size_t>(samples / kGroup + 2));
  pairs_.emplace_back(0, 0);
}

// Groups run on across calls: a piece that ends inside a group leaves its extremes in hi_ and lo_
// and its length in inGroup_, and the next call first fills that group. Piece sizes therefore do
// not affect the pairs.
void TEnvelopeBuilder::Add(const int16_t* samples, size_t count) {
  size_t k = 0;
  while (k < count) {
    const size_t n = std::min(kGroup - inGroup_, count - k);
    int16_t hi = hi_, lo = lo_;
    for (size_t j = k; j < k + n; ++j) {
      hi = std::max(hi, samples[j]);
      lo = std::min(lo, samples[j]);
    }
    k += n;
    inGroup_ += n;
    if (inGroup_ < kGroup) {
      hi_ = hi;
      lo_ = lo;
      break;
    }
    // Division rounds toward zero where a shift would not: -300 gives -1, not -2. The extremes
    // 32767 and -32768 give 127 and -128, which just fit int8_t.
    pairs_.emplace_back(static_cast<int8_t>(hi / 256), static_cast<int8_t>(lo / 256));
    // Reversed limits, so that the next group's first sample replaces both.
    hi_ = INT16_MIN;
    lo_ = INT16_MAX;
    inGroup_ = 0;
  }
}

// Closes the unfinished group, so it comes after the last Add; calling it earlier would cut a
// group short and shift the later pairs against the audio.
std::vector<TEnvelopePair> TEnvelopeBuilder::Take() {
  if (inGroup_ > 0) pairs_.emplace_back(static_cast<int8_t>(hi_ / 256), static_cast<int8_t>(lo_ / 256));
  inGroup_ = 0;
  std::vector<TEnvelopePair> pairs = std::move(pairs_);
  pairs_.assign(1, {0, 0});
  return pairs;
}

namespace {

constexpr size_t kPieceSamples = 64 * 1024;
// The source is converted to this rate, but the old audio is copied as it is, so the working file
// must already have it.
constexpr int32_t kWorkRate = 22050;

TAudioImportError FromReadError(TSoundReadError e) {
  switch (e) {
    case TSoundReadError::None: return TAudioImportError::None;
    case TSoundReadError::CannotOpen: return TAudioImportError::CannotOpen;
    case TSoundReadError::NotWave: return TAudioImportError::NotSound;
    case TSoundReadError::Unsupported: return TAudioImportError::Unsupported;
    case TSoundReadError::NoAudio: return TAudioImportError::NoAudio;
  }
  return TAudioImportError::NotSound;
}

// The working file's audio: where it starts and how long it is, as ReadAudio takes it.
bool WorkAudio(rtl::TFileStream& work, int64_t& start, int64_t& size) {
  const audio::TWavHeader h = audio::ReadWavHeader(work, true);
  if (!h.Complete()) return false;
  start = h.DataStart;
  // A header may claim more than the file holds, so the smaller size counts. A negative remainder
  // becomes 0 and an odd byte is dropped: 1001 becomes 1000.
  size = std::clamp<int64_t>(std::min<int64_t>(h.DataSize, work.Size() - h.DataStart), 0, INT32_MAX) & ~int64_t{1};
  return true;
}

// The conversion runs ahead of the writing on a thread of its own: the two take
// about as long, so an import takes the longer of them rather than both.
class TReadAhead {
 public:
  explicit TReadAhead(TWaveSampleReader& reader) : reader_(reader), thread_([this] { Run(); }) {}
  // A conversion under way finishes its piece before the thread sees quit_. The join keeps the
  // reader from being used after this object is gone, also when an import ends early.
  ~TReadAhead() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  // The next piece, held until the next call; false after the last.
  bool Next(const int16_t*& samples, size_t& count, uint64_t& bytesRead) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (holding_) {
      ++released_;
      holding_ = false;
      changed_.notify_all();
    }
    changed_.wait(lock, [this] { return produced_ > taken_; });
    const TSlot& slot = slots_[taken_++ % kSlots];
    if (slot.Last) return false;
    holding_ = true;
    samples = slot.Samples.data();
    count = slot.Samples.size();
    bytesRead = slot.BytesRead;
    return true;
  }

 private:
  static constexpr size_t kSlots = 3;
  struct TSlot {
    std::vector<int16_t> Samples;
    uint64_t BytesRead = 0;
    bool Last = false;
  };
  void Run() {
    for (;;) {
      TSlot* slot = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // A slot counts as occupied until it is released, not merely taken, so the piece being
        // written is not overwritten. With three slots, produced_ 5 and released_ 2 make the
        // thread wait.
        changed_.wait(lock, [this] { return quit_ || produced_ - released_ < kSlots; });
        if (quit_) return;
        slot = &slots_[produced_ % kSlots];
      }
      const int16_t* samples = nullptr;
      size_t count = 0;
      // The slot is filled without the lock, since Next cannot reach it before produced_ counts
      // it. The samples are copied because the reader's own piece lasts only until its next call.
      slot->Last = !reader_.Next(samples, count);
      slot->Samples.assign(samples, samples + count);
      // Stored with the piece, so progress follows what is being written and not how far the
      // reader has run ahead.
      slot->BytesRead = reader_.BytesRead();
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++produced_;
      }
      changed_.notify_all();
      if (slot->Last) return;
    }
  }

  TWaveSampleReader& reader_;
  TSlot slots_[kSlots];
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t produced_ = 0, taken_ = 0, released_ = 0;
  bool holding_ = false, quit_ = false;
  std::thread thread_;  // last: it starts with everything above in place
};

// Writes pieces to the new file and into the envelope.
class TWorkWriter {
 public:
  TWorkWriter(rtl::TFileStream& out, TEnvelopeBuilder& envelope) : out_(out), envelope_(envelope) {}
  bool Samples(const int16_t* s, size_t n) {
    envelope_.Add(s, n);
    written_ += static_cast<int64_t>(n) * 2;
    return out_.Write(s, static_cast<int64_t>(n) * 2) == static_cast<int64_t>(n) * 2;
  }
  // count bytes of the old working file's audio from its current position.
  bool Copy(rtl::TFileStream& from, int64_t count, std::vector<int16_t>& piece) {
    while (count > 0) {
      piece.resize(static_cast<size_t>(std::min<int64_t>(count / 2, kPieceSamples)));
      const int64_t want = static_cast<int64_t>(piece.size()) * 2;
      if (from.Read(piece.data(), want) != want || !Samples(piece.data(), piece.size())) return false;
      count -= want;
    }
    return true;
  }
  int64_t Written() const { return written_; }

 private:
  rtl::TFileStream& out_;
  TEnvelopeBuilder& envelope_;
  int64_t written_ = 0;
};

TAudioImportResult Import(const std::string& source, const std::string& workFile, int64_t offset,
                          const std::string& target, const std::function<void(int)>& progress,
                          const std::atomic<bool>& stop) {
  TAudioImportResult result;
  auto fail = [&](TAudioImportError e) {
    result.Error = e;
    return result;
  };
  TWaveSampleReader reader;
  if (TSoundReadError e = reader.Open(source, kWorkRate); e != TSoundReadError::None) return fail(FromReadError(e));

  auto work = rtl::TFileStream::TryOpen(workFile, rtl::TFileMode::OpenRead);
  int64_t workStart = 0, workSize = 0;
  if (!work || !WorkAudio(*work, workStart, workSize)) return fail(TAudioImportError::CannotWrite);
  // The sample count is capped before doubling, so a huge claimed length cannot overflow the sum
  // and is refused as TooLong below.
  const int64_t total = workSize + static_cast<int64_t>(std::min<uint64_t>(reader.Samples(), INT32_MAX)) * 2;
  if (total > INT32_MAX / 2) return fail(TAudioImportError::TooLong);

  auto out = rtl::TFileStream::TryOpen(target, rtl::TFileMode::Create);
  if (!out) return fail(TAudioImportError::CannotWrite);
  const std::string head = PcmWaveHeader(kWorkRate, static_cast<uint32_t>(total));
  if (out->Write(head) != static_cast<int64_t>(head.size())) return fail(TAudioImportError::CannotWrite);

  TEnvelopeBuilder envelope(static_cast<uint64_t>(total / 2));
  TWorkWriter writer(*out, envelope);
  std::vector<int16_t> piece;
  piece.reserve(kPieceSamples);
  // A negative offset becomes 0, an odd one such as 1001 becomes 1000, and one past the end
  // appends.
  const int64_t at = std::min(std::max<int64_t>(offset, 0) & ~int64_t{1}, workSize);
  work->SetPosition(workStart);
  if (!writer.Copy(*work, at, piece)) return fail(TAudioImportError::CannotWrite);
  // Starts at -1 so that 0 per cent is reported too.
  int shown = -1;
  {
    // The inner block ends the reading thread before the rest of the old audio is copied.
    TReadAhead ahead(reader);
    const int16_t* samples = nullptr;
    size_t count = 0;
    uint64_t bytesRead = 0;
    while (ahead.Next(samples, count, bytesRead)) {
      if (stop) return fail(TAudioImportError::Stopped);
      if (!writer.Samples(samples, count)) return fail(TAudioImportError::CannotWrite);
      const int percent = static_cast<int>(bytesRead * 100 / std::max<uint64_t>(reader.SourceBytes(), 1));
      if (progress && percent != shown) progress(shown = percent);
    }
  }
  // No seek is needed: the first copy left the old file's position exactly at the insertion point.
  if (!writer.Copy(*work, workSize - at, piece)) return fail(TAudioImportError::CannotWrite);
  // The source may have held less than its size said: the header tells what came.
  if (writer.Written() != total) {
    const std::string real = PcmWaveHeader(kWorkRate, static_cast<uint32_t>(writer.Written()));
    out->SetPosition(0);
    if (out->Write(real) != static_cast<int64_t>(real.size())) return fail(TAudioImportError::CannotWrite);
  }
  result.NewWorkFile = target;
  result.Envelope = envelope.Take();
  result.AudioSize = writer.Written();
  return result;
}

}  // namespace

TAudioImportResult ImportAudio(const std::string& source, const std::string& workFile, int64_t offset,
                               const std::function<void(int)>& progress, const std::atomic<bool>& stop) {
  std::string wave = source;
  const bool mp3 = rtl::LowerCase(rtl::ExtractFileExt(source)) == ".mp3";
  if (mp3) {
    // The decoded audio lies beside the working file and is deleted on success and failure alike.
    // Decoding reports no progress; the per cent counts the reading of this WAVE.
    wave = workFile + ".wav";
    if (!DecodeMp3ToWav(source, wave)) {
      rtl::DeleteFile(wave);
      TAudioImportResult refused;
      refused.Error = rtl::FileExists(source) ? TAudioImportError::NotSound : TAudioImportError::CannotOpen;
      return refused;
    }
  }
  const std::string target = workFile + ".new";
  TAudioImportResult result = Import(wave, workFile, offset, target, progress, stop);
  if (mp3) rtl::DeleteFile(wave);
  // Import has closed its streams by now, so the partial file can be deleted here, or the whole
  // one renamed by the caller.
  if (result.Error != TAudioImportError::None) rtl::DeleteFile(target);
  return result;
}

}  // namespace vizu
