#include "transport/EchoCancellation.h"

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <cstring>

namespace vizu {

void TEcho_Cancellation::TFree::operator()(SpeexEchoState_* s) const { speex_echo_state_destroy(s); }
void TEcho_Cancellation::TFree::operator()(SpeexPreprocessState_* s) const { speex_preprocess_state_destroy(s); }

TEcho_Cancellation::TEcho_Cancellation(int filterLength, bool keepSteady)
    : filterLength_(filterLength), keepSteady_(keepSteady) {}

// Made by the first piece: a recorder is made with the window, and the canceller's
// library is opened only when a voice is captured.
void TEcho_Cancellation::Make() {
  echo_.reset(speex_echo_state_init(kPieceBytes / 2, filterLength_));
  preprocess_.reset(speex_preprocess_state_init(kPieceBytes / 2, kRate));
  int rate = kRate;
  speex_echo_ctl(echo_.get(), SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
  speex_preprocess_ctl(preprocess_.get(), SPEEX_PREPROCESS_SET_ECHO_STATE, echo_.get());
  if (keepSteady_) {
    // No attenuation of what it takes for noise; the residual echo is still suppressed.
    int noAttenuation = 0;
    speex_preprocess_ctl(preprocess_.get(), SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &noAttenuation);
  }
}

TEcho_Cancellation::~TEcho_Cancellation() = default;

void TEcho_Cancellation::Reset() {
  if (echo_) speex_echo_state_reset(echo_.get());
}

void TEcho_Cancellation::Process(int16_t* mic, const int16_t* ref, int count) {
  for (int done = 0; done + kPieceBytes <= count; done += kPieceBytes) {
    ProcessFrame(mic, ref);
    mic += kPieceBytes / 2;
    ref += kPieceBytes / 2;
  }
}

void TEcho_Cancellation::ProcessFrame(int16_t* mic, const int16_t* ref) {
  if (!echo_) Make();
  speex_echo_cancellation(echo_.get(), mic, ref, work_);
  speex_preprocess_run(preprocess_.get(), work_);
  std::memcpy(mic, work_, kPieceBytes);
}

}  // namespace vizu
