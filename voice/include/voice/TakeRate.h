#pragma once
// Brings a take from the recorder's rate to the book audio's rate, piece by piece:
// unchanged when the rates agree; doubled when the book's rate is twice the
// recorder's (each sample followed by the one half-way to the next, interpolated
// from the 14 samples around it, the history carried from piece to piece, so the
// output lags the take by 7 samples); any other relation resampled once the whole
// take is in.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vizu {

class TAdvancedwavRec;
class TMp3Out;

class TTakeRate {
 public:
  TTakeRate(uint32_t fromRate, uint32_t toRate);
  // 16-bit mono bytes in; what can be written now out.
  std::string Piece(const char* data, int32_t bytes);
  std::string Finish();

 private:
  enum class Kind { Same, Double, Resample };
  Kind kind_;
  uint32_t from_, to_;
  std::array<int16_t, 14> history_{};
  std::vector<int16_t> whole_;
};

// Take n of the recorder brought to toRate, written in pieces read from the
// recording file. False when it is no take or a piece could not be read or encoded.
bool WriteTake(TMp3Out& out, TAdvancedwavRec* recorder, int32_t n, uint32_t toRate);

}  // namespace vizu
