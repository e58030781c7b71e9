/*
 * Feeds PCM to an MP3 encoder and keeps one success flag from Open to Close. A failed step or an
 * error event clears the flag, after which writes are refused, and Close reports whether the whole
 * run succeeded.
 */
#include "voice/Mp3Out.h"

#include "mp3encoder/QorMP3Encoder.h"

namespace vizu {

TMp3Out::TMp3Out() = default;

TMp3Out::~TMp3Out() { Close(); }

bool TMp3Out::Open(const std::string& fileName, int32_t channels, int32_t samplesPerSec, int32_t bitsPerSample) {
  Close();
  encoder_ = std::make_unique<qormp3::TQorMP3Encoder>();
  // The encoding thread's failures arrive as the control's error event.
  encoder_->OnError = [this](const std::string&) { ok_ = false; };
  ok_ = encoder_->Created();
  if (ok_) encoder_->SetOverwritePrompt(false);
  ok_ = ok_ && encoder_->Open(fileName) && encoder_->SetInputFormat(channels, samplesPerSec, bitsPerSample) &&
        encoder_->SetOutputFormatVBR(0.25f) && encoder_->SetOutputFormatABR(80000) &&
        encoder_->SetOutputFormatCBR(80000);
  return ok_;
}

bool TMp3Out::Write(const void* data, int32_t count) {
  if (!ok_ || !encoder_) return false;
  if (count > 0 && !encoder_->Write(data, count)) ok_ = false;
  return ok_;
}

bool TMp3Out::Close() {
  if (!encoder_) return false;
  bool closed = encoder_->Close();
  encoder_.reset();
  // The flag is read after the encoder is closed and destroyed, so an error event arriving during
  // either still counts.
  bool result = ok_ && closed;
  ok_ = false;
  return result;
}

}  // namespace vizu
