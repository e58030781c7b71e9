#pragma once
// The type library QORMP3Lib of the MP3 encoder control: its ids, the encoder
// interface, the event interface and the tag interface, shared by the control
// (libqormp3.so) and its callers.
#include <cstdint>
#include <string>

#include "com/ComTypes.h"
#include "com/Dispatch.h"

namespace qormp3 {

using com::HRESULT;

// MP3 Encoder & Decoder Controls 1.0
constexpr com::GUID LIBID_QORMP3Lib{0x830A4C67, 0x4C87, 0x481F, {0xB6, 0x70, 0x66, 0xA0, 0x7C, 0x83, 0xCB, 0xF4}};
constexpr com::CLSID CLSID_QorMP3Encoder{0xE60F17EE, 0x1FE2, 0x4C07, {0x93, 0x07, 0x7D, 0x04, 0xEA, 0xA6, 0x8C, 0x76}};
constexpr com::IID IID_IQorAudioEncoder{0x9A45E4AB, 0x68A2, 0x4C85, {0xB3, 0x17, 0x39, 0x43, 0x51, 0xCC, 0x33, 0x30}};
constexpr com::IID DIID__IQorAudioEncoderEvents{0xF9ADEB91, 0x8A20, 0x4CB8, {0x9D, 0x2D, 0x3B, 0x7E, 0x96, 0xA0, 0x9E, 0x8A}};
constexpr com::IID IID_IAudioTag{0xFEE7660B, 0xD849, 0x4106, {0xA4, 0x01, 0x63, 0xCF, 0xB8, 0x73, 0x5F, 0xBB}};
constexpr com::CLSID CLSID_AudioTag{0x2F62CF6C, 0xCC77, 0x41DB, {0xAE, 0x9A, 0x67, 0x9F, 0x99, 0x86, 0xD7, 0x36}};

constexpr char kProgId[] = "Zakit.MP3Encoder.1";
constexpr char kVersionIndependentProgId[] = "Zakit.MP3Encoder";

// Natural alignment: 20 bytes.
struct tWAVEFORMATEX {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;
};
using WAVEFORMATEX = tWAVEFORMATEX;
static_assert(sizeof(tWAVEFORMATEX) == 20);

// A string argument: nullptr counts as empty.
using BSTR = const char16_t*;

// A string property of the tag object: its getter and its setter.
#define QORMP3_TAG_TEXT(Name)                          \
  virtual HRESULT get_##Name(std::u16string* pVal) = 0; \
  virtual HRESULT put_##Name(BSTR newVal) = 0

class IAudioTag : public com::IUnknown {
 public:
  QORMP3_TAG_TEXT(Title);
  QORMP3_TAG_TEXT(Artist);
  QORMP3_TAG_TEXT(Album);
  QORMP3_TAG_TEXT(Year);
  QORMP3_TAG_TEXT(Genre);
  QORMP3_TAG_TEXT(TrackNo);
  QORMP3_TAG_TEXT(Comment);
};

// The members' numbers, as a late-bound caller reaches them through IDispatch.
enum : com::DISPID {
  DISPID_Open = 1,
  DISPID_OpenHandle,
  DISPID_SetInputFormat,
  DISPID_SetInputFormatWFX,
  DISPID_SetOutputFormatVBR,
  DISPID_SetOutputFormatABR,
  DISPID_SetOutputFormatCBR,
  DISPID_Write,
  DISPID_Close,
  DISPID_Filename,
  DISPID_AddExtension,
  DISPID_TagData,
  DISPID_OverwritePrompt,
};

// Every method returns S_OK or, on failure, sets the thread's error information
// (the message text, source "Zakit.MP3Encoder.1") and returns DISP_E_EXCEPTION.
// Dual: the same members by slot and, through IDispatch, by name and number (Write
// takes its data as bytes there; OpenHandle, SetInputFormatWFX and TagData, which
// pass a handle, a record or an object, are reached by slot only).
class IQorAudioEncoder : public com::IDispatch {
 public:
  virtual HRESULT Open(BSTR szFilename) = 0;
  // hSource: a file descriptor the caller keeps; -1 is refused.
  virtual HRESULT OpenHandle(intptr_t hSource) = 0;
  virtual HRESULT SetInputFormat(int32_t nChannels, int32_t nSamplesPerSec, int32_t nBitsPerSample) = 0;
  virtual HRESULT SetInputFormatWFX(const WAVEFORMATEX* pWfx) = 0;
  virtual HRESULT SetOutputFormatVBR(float fQuality) = 0;
  virtual HRESULT SetOutputFormatABR(int32_t nAvgBitrate) = 0;
  virtual HRESULT SetOutputFormatCBR(int32_t nBitrate) = 0;
  virtual HRESULT Write(const uint8_t* data, int32_t count) = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT get_Filename(std::u16string* pVal) = 0;
  virtual HRESULT get_AddExtension(int16_t* pVal) = 0;
  virtual HRESULT put_AddExtension(int16_t newVal) = 0;
  virtual HRESULT get_TagData(IAudioTag** pVal) = 0;
  virtual HRESULT get_OverwritePrompt(int16_t* pVal) = 0;
  virtual HRESULT put_OverwritePrompt(int16_t newVal) = 0;
};

// The event interface a caller's sink answers; connect it through the object's
// IConnectionPointContainer. Called on the thread that created the object.
class _IQorAudioEncoderEvents : public com::IUnknown {
 public:
  virtual HRESULT OnError(const std::u16string& ErrorMessage) = 0;
};

}  // namespace qormp3
