#pragma once
// How far behind its reference an echo comes back, found from the loudness of both
// in pieces of 128 samples: the lag at which their courses agree best over the last
// window. Coarse (one piece), which is enough to bring a late echo within reach of a
// canceller's taps; and blind to the waveform, so a tone is placed as well as speech.
#include <cstdint>
#include <vector>

namespace vizu {

class TEchoDelayEstimator {
 public:
  static constexpr int kPiece = 128;
  // maxDelay and window in samples (rounded down to whole pieces).
  TEchoDelayEstimator(int maxDelay, int window);

  // The next samples of both; count is a multiple of kPiece.
  void Add(const int16_t* ref, const int16_t* echo, int count);
  // The lag in samples at which the echo clearly follows the reference; -1 while it
  // does not (nothing played, the echo drowned, or two lags alike).
  int Delay() const { return delay_; }

 private:
  void Estimate();
  // The lag of this window's best match; -1 when none is clear.
  int Find() const;

  const int maxLag_, window_;
  // Change of loudness per piece, oldest first: the reference over the window and
  // the lags before it, the echo over the window.
  std::vector<double> ref_, echo_;
  double lastRef_ = 0, lastEcho_ = 0;
  int64_t pieces_ = 0;
  int candidate_ = -1, finds_ = 0;
  int delay_ = -1;
};

}  // namespace vizu
