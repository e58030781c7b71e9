#pragma once
// The type library KelMivoBook of the e-book pane: its ids, the pane's interface
// (the stock form properties, then msg and Version) and its event interface,
// shared by the pane (libKelMivoBook.so) and the pages and hosts that embed it.
#include <cstdint>
#include <string>

#include "com/ComTypes.h"

namespace kelmivobook {

using com::HRESULT;

// ActiveForm_MivoProj1 Library
constexpr com::GUID LIBID_KelMivoBook{0xAB26C4C1, 0x2A92, 0x49C5, {0x99, 0xAE, 0x17, 0xA9, 0xDD, 0xB3, 0x6C, 0x61}};
constexpr com::CLSID CLSID_Book{0xF3144D1E, 0xEB83, 0x42EC, {0x91, 0x65, 0x66, 0x02, 0x7A, 0xE6, 0x22, 0xBF}};
constexpr com::IID IID_IActiveForm_Mivo{0xA62B70EE, 0xE8C3, 0x4EBE, {0x97, 0x58, 0x31, 0x27, 0x9F, 0x2A, 0x65, 0x52}};
constexpr com::IID DIID_IActiveForm_MivoEvents{
    0x89259089, 0xE1C0, 0x4005, {0x87, 0xF9, 0x98, 0x56, 0x91, 0x93, 0x9F, 0x47}};

constexpr char kProgId[] = "KelMivoBook.Book";

enum TxActiveFormBorderStyle : int32_t { afbNone = 0, afbSingle = 1, afbSunken = 2, afbRaised = 3 };
enum TxPrintScale : int32_t { poNone = 0, poProportional = 1, poPrintToFit = 2 };
enum TxMouseButton : int32_t { mbLeft = 0, mbRight = 1, mbMiddle = 2 };
enum TxHelpType : int32_t { htKeyword = 0, htContext = 1 };

// A string argument: nullptr counts as empty.
using BSTR = const char16_t*;
using OLE_COLOR = uint32_t;
using VARIANT_BOOL = int16_t;

// A property's getter and setter.
#define KELMIVOBOOK_PROPERTY(Type, Name)       \
  virtual HRESULT get_##Name(Type* pVal) = 0; \
  virtual HRESULT put_##Name(Type newVal) = 0

// In slot order. Every property but msg and Version is the form's own; booleans
// read VARIANT_TRUE or VARIANT_FALSE and take any non-zero value as true.
class IActiveForm_Mivo : public com::IUnknown {
 public:
  KELMIVOBOOK_PROPERTY(VARIANT_BOOL, Visible);
  KELMIVOBOOK_PROPERTY(VARIANT_BOOL, AutoScroll);
  KELMIVOBOOK_PROPERTY(VARIANT_BOOL, AutoSize);
  KELMIVOBOOK_PROPERTY(TxActiveFormBorderStyle, AxBorderStyle);
  virtual HRESULT get_Caption(std::u16string* pVal) = 0;
  virtual HRESULT put_Caption(BSTR newVal) = 0;
  KELMIVOBOOK_PROPERTY(OLE_COLOR, Color);
  // The font object; none is made yet, so get gives nullptr.
  virtual HRESULT get_Font(com::IUnknown** pVal) = 0;
  virtual HRESULT put_Font(com::IUnknown* newVal) = 0;
  virtual HRESULT putref_Font(com::IUnknown* newVal) = 0;
  KELMIVOBOOK_PROPERTY(VARIANT_BOOL, KeyPreview);
  KELMIVOBOOK_PROPERTY(int32_t, PixelsPerInch);
  KELMIVOBOOK_PROPERTY(TxPrintScale, PrintScale);
  KELMIVOBOOK_PROPERTY(VARIANT_BOOL, Scaled);
  virtual HRESULT get_Active(VARIANT_BOOL* pVal) = 0;
  KELMIVOBOOK_PROPERTY(VARIANT_BOOL, DropTarget);
  virtual HRESULT get_HelpFile(std::u16string* pVal) = 0;
  virtual HRESULT put_HelpFile(BSTR newVal) = 0;
  KELMIVOBOOK_PROPERTY(VARIANT_BOOL, DoubleBuffered);
  virtual HRESULT get_AlignDisabled(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT get_VisibleDockClientCount(int32_t* pVal) = 0;
  KELMIVOBOOK_PROPERTY(VARIANT_BOOL, Enabled);
  KELMIVOBOOK_PROPERTY(int16_t, Cursor);
  KELMIVOBOOK_PROPERTY(TxHelpType, HelpType);
  virtual HRESULT get_HelpKeyword(std::u16string* pVal) = 0;
  virtual HRESULT put_HelpKeyword(BSTR newVal) = 0;
  // put: the command the pane runs on its next timer tick (the last put wins);
  // get: always empty.
  virtual HRESULT get_msg(std::u16string* pVal) = 0;
  virtual HRESULT put_msg(BSTR newVal) = 0;
  // get: 71005; put: ignored.
  KELMIVOBOOK_PROPERTY(int32_t, Version);

 protected:
  ~IActiveForm_Mivo() = default;
};

#undef KELMIVOBOOK_PROPERTY

// The event interface a page's sink answers; connect it through the pane's
// IConnectionPointContainer. Called on the pane's thread.
class IActiveForm_MivoEvents : public com::IUnknown {
 public:
  virtual HRESULT OnActivate() = 0;
  virtual HRESULT OnClick() = 0;
  virtual HRESULT OnCreate() = 0;
  virtual HRESULT OnDblClick() = 0;
  virtual HRESULT OnDestroy() = 0;
  virtual HRESULT OnDeactivate() = 0;
  // The sink may change the key; its low 8 bits go back to the pane.
  virtual HRESULT OnKeyPress(int16_t* Key) = 0;
  virtual HRESULT OnPaint() = 0;

 protected:
  ~IActiveForm_MivoEvents() = default;
};

}  // namespace kelmivobook
