/*
 * Converts a take's PCM to a target rate and writes it to an MP3 encoder. WriteTake reads the take
 * in pieces, passes each through Piece and ends with Finish. Doubling yields output piece by
 * piece, while other ratios collect the input until Finish.
 */
#include "voice/TakeRate.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "voice/Mp3Out.h"
#include "audio/Resampler.h"
#include "audio/WavFile.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

TTakeRate::TTakeRate(uint32_t fromRate, uint32_t toRate) : from_(fromRate), to_(toRate) {
  // From 11025, a target of 22050 is Double and 44100 is Resample; an unknown source rate of 0
  // passes the data through.
  kind_ = fromRate == 0 || fromRate == toRate ? Kind::Same : toRate == 2 * fromRate ? Kind::Double : Kind::Resample;
}

std::string TTakeRate::Piece(const char* data, int32_t bytes) {
  const size_t n = static_cast<size_t>(bytes > 0 ? bytes : 0) / 2;
  if (kind_ == Kind::Same) return std::string(data, n * 2);
  std::vector<int16_t> in(n);
  if (n) std::memcpy(in.data(), data, n * 2);
  if (kind_ == Kind::Resample) {
    whole_.insert(whole_.end(), in.begin(), in.end());
    return std::string();
  }
  // The combined sequence: the history, then the piece.
  std::vector<int16_t> c(history_.begin(), history_.end());
  c.insert(c.end(), in.begin(), in.end());
  std::vector<int16_t> out(2 * n);
  for (size_t j = 1; j <= n; ++j) {
    // Each step gives c[j + 6] and the value halfway to c[j + 7], so n samples become 2n.
    out[2 * (j - 1)] = c[j + 6];
    out[2 * (j - 1) + 1] = InterpolateHalfSample(c.data() + j);
  }
  // The newest samples open the next sequence, so the interpolation window runs across piece
  // borders without a break.
  std::memcpy(history_.data(), c.data() + n, sizeof history_);
  return audio::SamplesToBytes(out);
}

std::string TTakeRate::Finish() {
  if (kind_ != Kind::Resample || whole_.empty()) return std::string();
  // The product is formed in 64 bits before dividing: 1000 samples from 11025 to 44100 give 4000.
  const size_t count = static_cast<size_t>(static_cast<uint64_t>(whole_.size()) * to_ / from_);
  std::vector<int16_t> out = audio::ResampleMono(whole_, from_, to_, count);
  whole_.clear();
  return audio::SamplesToBytes(out);
}

bool WriteTake(TMp3Out& out, TAdvancedwavRec* recorder, int32_t n, uint32_t toRate) {
  if (!recorder || !recorder->SetCurSegNo(n)) return false;
  const int32_t start = recorder->SegStart();
  const int32_t end = recorder->SegEnd();
  TTakeRate rate(recorder->Format().nSamplesPerSec, toRate);
  std::array<char, 4500> buffer;
  for (int32_t at = start; at < end;) {
    const int32_t piece = std::min(4096, end - at);
    if (!recorder->ReadRecording(at, buffer.data(), piece)) return false;
    const std::string pcm = rate.Piece(buffer.data(), piece);
    if (!out.Write(pcm.data(), static_cast<int32_t>(pcm.size()))) return false;
    at += piece;
  }
  const std::string rest = rate.Finish();
  return out.Write(rest.data(), static_cast<int32_t>(rest.size()));
}

}  // namespace vizu
