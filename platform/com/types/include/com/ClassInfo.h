#pragma once
// What a component says of its class: the class's type (its id, its name, the
// interfaces it implements and which of them is its default and its events'), and
// each interface's members by number, name and kind. A container asks for it to
// know, without the component's header, what it may call and what it will hear.
#include <cstdint>
#include <string>
#include <vector>

#include "com/ComTypes.h"
#include "com/Dispatch.h"

namespace com {

enum class TTypeKind : uint8_t { CoClass, Interface, Dispatch };

// How a member is reached.
constexpr uint16_t INVOKE_FUNC = 1;
constexpr uint16_t INVOKE_PROPERTYGET = 2;
constexpr uint16_t INVOKE_PROPERTYPUT = 4;

// An implemented interface's role in its class.
constexpr int32_t IMPLTYPEFLAG_FDEFAULT = 1;
constexpr int32_t IMPLTYPEFLAG_FSOURCE = 2;

constexpr uint32_t GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = MakeHResult(0x8002802B);

struct TTypeAttr {
  GUID Guid;
  TTypeKind Kind = TTypeKind::CoClass;
  uint16_t Funcs = 0;      // members (each get, put and method counts once)
  uint16_t ImplTypes = 0;  // interfaces a class implements
  uint16_t MajorVersion = 1, MinorVersion = 0;
};

struct TFuncDesc {
  DISPID MemberId = 0;
  std::u16string Name;
  uint16_t InvokeKind = INVOKE_FUNC;
  uint16_t Params = 0;
  bool Hidden = false;
  std::u16string HelpString;
};

class ITypeInfo : public IUnknown {
 public:
  virtual HRESULT GetTypeAttr(TTypeAttr* attr) = 0;
  // The type's own name and help string.
  virtual HRESULT GetDocumentation(std::u16string* name, std::u16string* helpString) = 0;
  // TYPE_E_ELEMENTNOTFOUND past the last.
  virtual HRESULT GetFuncDesc(uint32_t index, TFuncDesc* desc) = 0;
  virtual HRESULT GetImplTypeFlags(uint32_t index, int32_t* flags) = 0;
  virtual HRESULT GetRefTypeOfImplType(uint32_t index, ITypeInfo** type) = 0;
};
constexpr IID IID_ITypeInfo{0x00020401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IProvideClassInfo : public IUnknown {
 public:
  // The type of the object's class.
  virtual HRESULT GetClassInfo(ITypeInfo** type) = 0;
};
constexpr IID IID_IProvideClassInfo{0xB196B283, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

class IProvideClassInfo2 : public IProvideClassInfo {
 public:
  // GUIDKIND_DEFAULT_SOURCE_DISP_IID: the id of the class's event interface.
  virtual HRESULT GetGUID(uint32_t kind, GUID* guid) = 0;
};
constexpr IID IID_IProvideClassInfo2{0xA6BC3AC0, 0xDBAA, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};

// A type written down in the component as constant tables; it lives as long as the
// library, so its references are not counted.
class TStaticTypeInfo final : public ITypeInfo {
 public:
  struct TImpl {
    TStaticTypeInfo* Type;
    int32_t Flags;
  };
  TStaticTypeInfo(TTypeAttr attr, std::u16string name, std::u16string help, std::vector<TFuncDesc> funcs,
                  std::vector<TImpl> impls = {})
      : attr_(attr), name_(std::move(name)), help_(std::move(help)), funcs_(std::move(funcs)), impls_(std::move(impls)) {
    attr_.Funcs = static_cast<uint16_t>(funcs_.size());
    attr_.ImplTypes = static_cast<uint16_t>(impls_.size());
  }

  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid != IID_IUnknown && iid != IID_ITypeInfo) return *object = nullptr, E_NOINTERFACE;
    *object = static_cast<ITypeInfo*>(this);
    return S_OK;
  }
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  HRESULT GetTypeAttr(TTypeAttr* attr) override {
    if (!attr) return E_POINTER;
    *attr = attr_;
    return S_OK;
  }
  HRESULT GetDocumentation(std::u16string* name, std::u16string* help) override {
    if (name) *name = name_;
    if (help) *help = help_;
    return S_OK;
  }
  HRESULT GetFuncDesc(uint32_t index, TFuncDesc* desc) override {
    if (!desc) return E_POINTER;
    if (index >= funcs_.size()) return TYPE_E_ELEMENTNOTFOUND;
    *desc = funcs_[index];
    return S_OK;
  }
  HRESULT GetImplTypeFlags(uint32_t index, int32_t* flags) override {
    if (!flags) return E_POINTER;
    if (index >= impls_.size()) return TYPE_E_ELEMENTNOTFOUND;
    *flags = impls_[index].Flags;
    return S_OK;
  }
  HRESULT GetRefTypeOfImplType(uint32_t index, ITypeInfo** type) override {
    if (!type) return E_POINTER;
    if (index >= impls_.size()) return *type = nullptr, TYPE_E_ELEMENTNOTFOUND;
    *type = impls_[index].Type;
    return S_OK;
  }

 private:
  TTypeAttr attr_;
  std::u16string name_, help_;
  std::vector<TFuncDesc> funcs_;
  std::vector<TImpl> impls_;
};

}  // namespace com
