#pragma once
// The caller's side of the MP3 encoder control: one instance per file, created by
// its class id through the registration file, driven with the program's own texts
// (GBK file names in either slash), freed after Close.
//
//   TQorMP3Encoder enc;                 // Created() false: LastError() tells why
//   enc.SetOverwritePrompt(false);
//   enc.Open(AppRootPath + "temp\\temp.mp3");
//   enc.SetInputFormat(1, 22050, 16);
//   enc.SetOutputFormatVBR(0.25); enc.SetOutputFormatABR(80000); enc.SetOutputFormatCBR(80000);
//   enc.Write(pcm, n); ...              // chunks of any size
//   enc.Close();                        // the file is complete when it returns
#include <cstdint>
#include <functional>
#include <string>

#include "mp3encoder/QorMP3Lib.h"

namespace qormp3 {

class TQorMP3Encoder {
 public:
  TQorMP3Encoder();
  ~TQorMP3Encoder();
  TQorMP3Encoder(const TQorMP3Encoder&) = delete;
  TQorMP3Encoder& operator=(const TQorMP3Encoder&) = delete;

  bool Created() const { return encoder_ != nullptr; }
  // The control's text of the last failure (GBK), or the result code as text.
  const std::string& LastError() const { return lastError_; }
  com::HRESULT LastResult() const { return lastResult_; }

  // Each returns true on success; false sets LastError and LastResult.
  bool Open(const std::string& fileName);
  bool OpenHandle(intptr_t handle);
  bool SetInputFormat(int32_t channels, int32_t samplesPerSec, int32_t bitsPerSample);
  bool SetInputFormatWFX(const WAVEFORMATEX& format);
  bool SetOutputFormatVBR(float quality);
  bool SetOutputFormatABR(int32_t avgBitrate);
  bool SetOutputFormatCBR(int32_t bitrate);
  bool Write(const void* data, int32_t count);
  bool Close();

  std::u16string Filename();
  bool AddExtension();
  void SetAddExtension(bool on);
  bool OverwritePrompt();
  void SetOverwritePrompt(bool on);
  // The control's own tag object; valid while this wrapper lives.
  IAudioTag* TagData() { return tags_; }

  // The encoding thread's failures, on the thread that created the wrapper (GBK).
  std::function<void(const std::string& errorMessage)> OnError;

  IQorAudioEncoder* ControlInterface() { return encoder_; }

 private:
  class TSink;
  bool Check(com::HRESULT hr);

  IQorAudioEncoder* encoder_ = nullptr;
  IAudioTag* tags_ = nullptr;
  com::IConnectionPoint* point_ = nullptr;
  TSink* sink_ = nullptr;
  uint32_t cookie_ = 0;
  std::string lastError_;
  com::HRESULT lastResult_ = com::S_OK;
};

}  // namespace qormp3
