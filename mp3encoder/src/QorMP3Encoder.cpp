/*
 * Wraps the encoder control in a class that returns bool and speaks GBK text. The constructor
 * creates the control, fetches its tag object and connects a sink for its error events; the
 * destructor undoes this. Encoding calls go through Check, which keeps the result and a message
 * for the caller. If creation failed, they return false without a call, and the creation error
 * stays readable.
 */
#include "mp3encoder/QorMP3Encoder.h"

#include <cstdio>

#include "com/Com.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"

using namespace com;

namespace qormp3 {

class TQorMP3Encoder::TSink final : public _IQorAudioEncoderEvents {
 public:
  explicit TSink(TQorMP3Encoder& owner) : owner_(owner) {}
  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == DIID__IQorAudioEncoderEvents) {
      *object = static_cast<_IQorAudioEncoderEvents*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Owned by the wrapper, which disconnects it before it goes.
  uint32_t AddRef() override { return 2; }
  // The counts are fixed and free nothing: the wrapper alone deletes the sink, whatever the
  // connection point releases.
  uint32_t Release() override { return 1; }
  HRESULT OnError(const std::u16string& message) override {
    // The handler is optional; without one the event is dropped and still answered with S_OK.
    if (owner_.OnError) owner_.OnError(rtl::Utf8ToGbk(Utf16ToUtf8(message)));
    return S_OK;
  }

 private:
  TQorMP3Encoder& owner_;
};

TQorMP3Encoder::TQorMP3Encoder() {
  if (!Check(CoCreateInstance(CLSID_QorMP3Encoder, IID_IQorAudioEncoder, &encoder_))) {
    // Every later method tests this pointer, so it must be null after a failed creation.
    encoder_ = nullptr;
    return;
  }
  encoder_->get_TagData(&tags_);
  IConnectionPointContainer* container = nullptr;
  if (SUCCEEDED(encoder_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)))) {
    if (SUCCEEDED(container->FindConnectionPoint(DIID__IQorAudioEncoderEvents, &point_))) {
      sink_ = new TSink(*this);
      // A zero cookie tells the destructor that there is nothing to disconnect. The point and the
      // sink are still freed there.
      if (FAILED(point_->Advise(sink_, &cookie_))) cookie_ = 0;
    }
    container->Release();
  }
}

TQorMP3Encoder::~TQorMP3Encoder() {
  if (point_) {
    // Disconnect first: the connection point must not hold the sink when it is deleted below.
    if (cookie_) point_->Unadvise(cookie_);
    point_->Release();
  }
  if (tags_) tags_->Release();
  if (encoder_) encoder_->Release();
  delete sink_;
}

// Turns a result into a bool and records it. Call it right after the control's method, because the
// message comes from the thread's current error information. A success clears the previous
// message.
bool TQorMP3Encoder::Check(HRESULT hr) {
  lastResult_ = hr;
  if (SUCCEEDED(hr)) {
    lastError_.clear();
    return true;
  }
  TErrorInfo info;
  if (GetErrorInfo(info) && !info.Description.empty()) {
    lastError_ = rtl::Utf8ToGbk(Utf16ToUtf8(info.Description));
  } else {
    // With no description the code itself becomes the message, such as "0x80004005": ten
    // characters and the terminator fit easily.
    char b[32];
    std::snprintf(b, sizeof b, "0x%08X", static_cast<unsigned>(hr));
    lastError_ = b;
  }
  return false;
}

bool TQorMP3Encoder::Open(const std::string& fileName) {
  if (!encoder_) return false;
  // The local string keeps the pointer passed to Open valid for the whole call.
  const std::u16string name = Utf8ToUtf16(rtl::OsPath(fileName));
  return Check(encoder_->Open(name.c_str()));
}

bool TQorMP3Encoder::OpenHandle(intptr_t handle) { return encoder_ && Check(encoder_->OpenHandle(handle)); }

bool TQorMP3Encoder::SetInputFormat(int32_t channels, int32_t samplesPerSec, int32_t bitsPerSample) {
  return encoder_ && Check(encoder_->SetInputFormat(channels, samplesPerSec, bitsPerSample));
}

bool TQorMP3Encoder::SetInputFormatWFX(const WAVEFORMATEX& format) {
  return encoder_ && Check(encoder_->SetInputFormatWFX(&format));
}

bool TQorMP3Encoder::SetOutputFormatVBR(float quality) { return encoder_ && Check(encoder_->SetOutputFormatVBR(quality)); }

bool TQorMP3Encoder::SetOutputFormatABR(int32_t avgBitrate) {
  return encoder_ && Check(encoder_->SetOutputFormatABR(avgBitrate));
}

bool TQorMP3Encoder::SetOutputFormatCBR(int32_t bitrate) { return encoder_ && Check(encoder_->SetOutputFormatCBR(bitrate)); }

// The count is in bytes, not samples: one 16-bit stereo sample pair is 4.
bool TQorMP3Encoder::Write(const void* data, int32_t count) {
  return encoder_ && Check(encoder_->Write(static_cast<const uint8_t*>(data), count));
}

bool TQorMP3Encoder::Close() { return encoder_ && Check(encoder_->Close()); }

std::u16string TQorMP3Encoder::Filename() {
  std::u16string v;
  // Bypasses Check, so reading the name leaves the last error as it was; without a control the
  // name is empty.
  if (encoder_) encoder_->get_Filename(&v);
  return v;
}

namespace {

using TBoolGetter = HRESULT (IQorAudioEncoder::*)(int16_t*);
using TBoolSetter = HRESULT (IQorAudioEncoder::*)(int16_t);

bool GetBool(IQorAudioEncoder* encoder, TBoolGetter get) {
  // Preset to false, which is the answer when there is no control. Any nonzero value counts as
  // true.
  int16_t v = VARIANT_FALSE;
  if (encoder) (encoder->*get)(&v);
  return v != VARIANT_FALSE;
}

void PutBool(IQorAudioEncoder* encoder, TBoolSetter put, bool on) {
  if (encoder) (encoder->*put)(on ? VARIANT_TRUE : VARIANT_FALSE);
}

}  // namespace

bool TQorMP3Encoder::AddExtension() { return GetBool(encoder_, &IQorAudioEncoder::get_AddExtension); }
void TQorMP3Encoder::SetAddExtension(bool on) { PutBool(encoder_, &IQorAudioEncoder::put_AddExtension, on); }
bool TQorMP3Encoder::OverwritePrompt() { return GetBool(encoder_, &IQorAudioEncoder::get_OverwritePrompt); }
void TQorMP3Encoder::SetOverwritePrompt(bool on) { PutBool(encoder_, &IQorAudioEncoder::put_OverwritePrompt, on); }

}  // namespace qormp3
