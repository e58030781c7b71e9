#pragma once
// Echo cancellation and preprocessing of 22050 Hz mono voice in pieces of 128
// samples, on libspeexdsp.
#include <cstdint>
#include <memory>

struct SpeexEchoState_;
struct SpeexPreprocessState_;

namespace vizu {

class TEcho_Cancellation {
 public:
  // FilterLength: the echo tail in samples. The cleaner after the canceller takes
  // out the echo it left and, for a voice, steady noise; for music (keepSteady) only
  // the echo, since a held note or chord is what the listener wants to hear.
  explicit TEcho_Cancellation(int filterLength, bool keepSteady = false);
  ~TEcho_Cancellation();
  TEcho_Cancellation(const TEcho_Cancellation&) = delete;
  TEcho_Cancellation& operator=(const TEcho_Cancellation&) = delete;

  // Cancels Mic against Ref in place, piece by piece; a tail shorter than a piece
  // is left as it is. Count is in bytes.
  void Process(int16_t* mic, const int16_t* ref, int count);
  void ProcessFrame(int16_t* mic, const int16_t* ref);
  int FilterLength() const { return filterLength_; }
  // Forgets what the canceller has learnt (the echo's course changed).
  void Reset();

  static constexpr int kRate = 22050;
  static constexpr int kPieceBytes = 256;

 private:
  struct TFree {
    void operator()(SpeexEchoState_* s) const;
    void operator()(SpeexPreprocessState_* s) const;
  };
  void Make();
  int filterLength_;
  bool keepSteady_;
  std::unique_ptr<SpeexEchoState_, TFree> echo_;
  std::unique_ptr<SpeexPreprocessState_, TFree> preprocess_;
  int16_t work_[kPieceBytes / 2] = {};
};

}  // namespace vizu
