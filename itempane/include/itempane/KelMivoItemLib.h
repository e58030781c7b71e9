#pragma once
// The type library KelMivoItem of the item pane: its ids and its interface, the
// e-book pane's interface followed by the item's answers, shared by the pane
// (libKelMivoItem.so) and the pages and hosts that embed it. Its events are the
// e-book pane's, under the item's own event interface id.
#include <cstdint>
#include <string>

#include "bookpane/KelMivoBookLib.h"

namespace kelmivoitem {

using com::HRESULT;
using kelmivobook::BSTR;

// ActiveForm_Mivo_Small Library
constexpr com::GUID LIBID_KelMivoItem{0xBED615D0, 0xE852, 0x4111, {0x8C, 0x9C, 0x47, 0x0B, 0x79, 0xD2, 0x1A, 0xAF}};
constexpr com::CLSID CLSID_Item{0x6B281EC9, 0x841E, 0x4AC3, {0x85, 0x34, 0xE6, 0xC2, 0x55, 0x94, 0x17, 0xA5}};
constexpr com::IID IID_IActiveForm_Mivo_S{0x916E3920, 0xA3EC, 0x4870, {0x84, 0xCE, 0x29, 0x26, 0x68, 0xD6, 0xA3, 0xA6}};
constexpr com::IID DIID_IActiveForm_Mivo_SEvents{
    0x455C9B59, 0x5DEF, 0x4ACA, {0xB2, 0x72, 0x6A, 0xD6, 0x83, 0xA1, 0x22, 0xA3}};
// The enumerations are the e-book pane's, under the item library's own ids.
constexpr com::GUID GUID_TxActiveFormBorderStyle{
    0xAC867624, 0x921E, 0x4FA0, {0xA5, 0x9D, 0xAD, 0x5C, 0xA0, 0x2D, 0x23, 0xA9}};
constexpr com::GUID GUID_TxPrintScale{0xAEBBF070, 0x10CD, 0x42D1, {0xA0, 0xF7, 0xB4, 0x03, 0xB9, 0xA1, 0x2E, 0x3C}};
constexpr com::GUID GUID_TxMouseButton{0x727965DB, 0x67B3, 0x465F, {0xBD, 0x38, 0x5F, 0xA4, 0x5B, 0xC3, 0x0F, 0xD2}};
constexpr com::GUID GUID_TxHelpType{0xA59988A8, 0x79C0, 0x48C2, {0xAB, 0x9F, 0xEC, 0x30, 0x5E, 0x8A, 0x75, 0x7E}};

constexpr char kProgId[] = "KelMivoItem.Item";

// The members a page's script reaches by name beyond those of the e-book pane.
enum : int32_t { DISPID_Answer = 20, DISPID_ShowAnswer = 21, DISPID_SubText = 22, DISPID_SubBmp = 23 };

// The e-book pane's 44 members in their slots, then the item's four.
class IActiveForm_Mivo_S : public kelmivobook::IActiveForm_Mivo {
 public:
  // get: the learner's answer (a voice answer is uploaded first and its id given);
  // put: answers the pane presets on its next timer tick ("%" presets nothing).
  virtual HRESULT get_Answer(std::u16string* pVal) = 0;
  virtual HRESULT put_Answer(BSTR newVal) = 0;
  // 1: the answer fields show the reference answers; 0: they take answers.
  virtual HRESULT get_ShowAnswer(int32_t* pVal) = 0;
  virtual HRESULT put_ShowAnswer(int32_t newVal) = 0;
  // get: the item's text; put: ignored.
  virtual HRESULT get_SubText(std::u16string* pVal) = 0;
  virtual HRESULT put_SubText(BSTR newVal) = 0;
  // get: puts a picture of the item on the clipboard, 1 when it did; put: ignored.
  virtual HRESULT get_SubBmp(int32_t* pVal) = 0;
  virtual HRESULT put_SubBmp(int32_t newVal) = 0;

 protected:
  ~IActiveForm_Mivo_S() = default;
};

}  // namespace kelmivoitem
