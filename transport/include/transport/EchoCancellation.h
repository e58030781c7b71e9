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
  // FilterLength: the echo tail in samples.
  explicit TEcho_Cancellation(int filterLength);
  ~TEcho_Cancellation();
  TEcho_Cancellation(const TEcho_Cancellation&) = delete;
  TEcho_Cancellation& operator=(const TEcho_Cancellation&) = delete;

  // Cancels Mic against Ref in place, piece by piece; a tail shorter than a piece
  // is left as it is. Count is in bytes.
  void Process(int16_t* mic, const int16_t* ref, int count);
  void ProcessFrame(int16_t* mic, const int16_t* ref);

  static constexpr int kRate = 22050;
  static constexpr int kPieceBytes = 256;

 private:
  struct TFree {
    void operator()(SpeexEchoState_* s) const;
    void operator()(SpeexPreprocessState_* s) const;
  };
  std::unique_ptr<SpeexEchoState_, TFree> echo_;
  std::unique_ptr<SpeexPreprocessState_, TFree> preprocess_;
  int16_t work_[kPieceBytes / 2] = {};
};

}  // namespace vizu
