#pragma once
// What a component and its caller share: result codes, class and interface ids,
// the base interfaces, the error information of a failed call, and the services a
// component gets from the process that loads it. Header-only, so a component (a
// shared library) needs no library of the host: everything with process-wide state
// (the registration file, the window handles, the thread's error information)
// lives in the host and reaches the component through IComHost.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>
#include <string_view>

namespace com {

using HRESULT = int32_t;

constexpr HRESULT MakeHResult(uint32_t v) { return static_cast<HRESULT>(v); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001);
constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002);
constexpr HRESULT E_POINTER = MakeHResult(0x80004003);
constexpr HRESULT E_FAIL = MakeHResult(0x80004005);
constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000E);
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057);
constexpr HRESULT DISP_E_EXCEPTION = MakeHResult(0x80020009);
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154);
constexpr HRESULT CO_E_CLASSSTRING = MakeHResult(0x800401F3);
constexpr HRESULT CO_E_DLLNOTFOUND = MakeHResult(0x800401F8);
constexpr HRESULT CO_E_ERRORINDLL = MakeHResult(0x800401F9);
constexpr HRESULT CONNECT_E_NOCONNECTION = MakeHResult(0x80040200);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeHResult(0x80040202);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
// An operating system error number as a result code (facility 7).
constexpr HRESULT HResultFromErrno(int err) { return MakeHResult(0x80070000u | (static_cast<uint32_t>(err) & 0xFFFFu)); }

// VARIANT_BOOL
constexpr int16_t VARIANT_TRUE = -1;
constexpr int16_t VARIANT_FALSE = 0;

struct GUID {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {};
  bool operator==(const GUID&) const = default;
  auto operator<=>(const GUID&) const = default;
};
using CLSID = GUID;
using IID = GUID;

constexpr GUID GUID_NULL{};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case, as the registry spells ids.
inline std::string GuidToString(const GUID& g) {
  char b[40];
  std::snprintf(b, sizeof b, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(g.Data1),
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return b;
}

// The braces are required; hex digits in either case. False on anything else.
inline bool GuidFromString(std::string_view s, GUID& out) {
  if (s.size() != 38 || s.front() != '{' || s.back() != '}') return false;
  auto hex = [&](size_t at, size_t n, uint64_t& v) {
    v = 0;
    for (size_t i = at; i < at + n; ++i) {
      char c = s[i];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      v = v << 4 | static_cast<uint64_t>(d);
    }
    return true;
  };
  if (s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-') return false;
  uint64_t a, b, c, d, e;
  if (!hex(1, 8, a) || !hex(10, 4, b) || !hex(15, 4, c) || !hex(20, 4, d) || !hex(25, 12, e)) return false;
  out.Data1 = static_cast<uint32_t>(a);
  out.Data2 = static_cast<uint16_t>(b);
  out.Data3 = static_cast<uint16_t>(c);
  out.Data4[0] = static_cast<uint8_t>(d >> 8);
  out.Data4[1] = static_cast<uint8_t>(d);
  for (int i = 0; i < 6; ++i) out.Data4[2 + i] = static_cast<uint8_t>(e >> (8 * (5 - i)));
  return true;
}

// Interfaces answer QueryInterface for their own id and those of their bases;
// every interface pointer handed out carries one reference. An interface pointer
// is never deleted: Release ends the object.
class IUnknown {
 public:
  virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};
constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IClassFactory : public IUnknown {
 public:
  virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) = 0;
  virtual HRESULT LockServer(bool lock) = 0;
};
constexpr IID IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Events: a caller connects a sink (an object answering the event interface) to
// the connection point of that interface and is called on every event, in
// connection order, until it disconnects.
class IConnectionPoint : public IUnknown {
 public:
  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  virtual HRESULT Advise(IUnknown* sink, uint32_t* cookie) = 0;
  virtual HRESULT Unadvise(uint32_t cookie) = 0;
};
constexpr IID IID_IConnectionPoint{0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

class IConnectionPointContainer : public IUnknown {
 public:
  virtual HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) = 0;
};
constexpr IID IID_IConnectionPointContainer{0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

// S_OK when the interface sets error information on failure.
class ISupportErrorInfo : public IUnknown {
 public:
  virtual HRESULT InterfaceSupportsErrorInfo(const IID& iid) = 0;
};
constexpr IID IID_ISupportErrorInfo{0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

// The error information of the calling thread's last failed call.
struct TErrorInfo {
  std::u16string Description;
  std::u16string Source;  // the ProgID of the failing class
  IID Iid = GUID_NULL;
  std::u16string HelpFile;
  uint32_t HelpContext = 0;
};

// Window handles with numbered messages, as the host's message loop runs them.
using HWND = intptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
constexpr uint32_t WM_USER = 0x400;
using TWindowProc = std::function<LRESULT(uint32_t msg, WPARAM wParam, LPARAM lParam)>;

// Message box buttons and answers, numbered as the host's services number them.
constexpr int MB_YESNO = 4 | 8;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// What the process that loads a component lends it.
class IComHost {
 public:
  // The registration file: keys like "CLSID\{...}\InprocServer32" (below the class
  // root); an empty value name is the key's default value.
  virtual bool RegSetValue(const std::string& key, const std::string& name, const std::string& value) = 0;
  virtual bool RegGetValue(const std::string& key, const std::string& name, std::string& value) = 0;
  virtual bool RegCreateKey(const std::string& key) = 0;
  // Removes the key with everything below it.
  virtual bool RegDeleteTree(const std::string& key) = 0;

  // A hidden window on the calling thread; its procedure runs on that thread when
  // a message posted to it comes up in the message loop.
  virtual HWND CreateHelperWindow(const std::string& title, TWindowProc proc) = 0;
  virtual void DestroyHelperWindow(HWND window) = 0;
  // Any thread; false when the window does not exist.
  virtual bool PostMessage(HWND window, uint32_t msg, WPARAM wParam, LPARAM lParam) = 0;
  // Modal; texts in the system code page; returns IDYES, IDNO, ...
  virtual int MessageBox(HWND owner, const std::string& text, const std::string& caption, int buttons) = 0;

  virtual void SetErrorInfo(const TErrorInfo& info) = 0;
  // The system code page (GBK here); unmappable characters become "?".
  virtual std::string ToSystemCodePage(const std::u16string& text) = 0;
  // The host program's command line after its name, as the components read it.
  virtual std::vector<std::string> HostParams() = 0;

 protected:
  ~IComHost() = default;
};

// The exported entry points of a component library (extern "C", these names).
using PFN_DllGetClassObject = HRESULT (*)(IComHost* host, const CLSID& clsid, const IID& iid, void** object);
using PFN_DllCanUnloadNow = HRESULT (*)();
using PFN_DllRegisterServer = HRESULT (*)(IComHost* host, const char* modulePath);
using PFN_DllUnregisterServer = HRESULT (*)(IComHost* host, const char* modulePath);

// UTF-16 <-> UTF-8 for names handed to the file functions.
inline std::string Utf16ToUtf8(std::u16string_view s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      r += static_cast<char>(c);
    } else if (c < 0x800) {
      r += static_cast<char>(0xC0 | c >> 6);
      r += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      r += static_cast<char>(0xE0 | c >> 12);
      r += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      r += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      r += static_cast<char>(0xF0 | c >> 18);
      r += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      r += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      r += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return r;
}

inline std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string r;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    int n = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    uint32_t c = n == 0 ? b : n == 1 ? b & 0x1F : n == 2 ? b & 0x0F : b & 0x07;
    bool ok = n >= 0;
    for (int k = 1; ok && k <= n; ++k) {
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) ok = false;
      else c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    if (!ok) {
      r += u'\uFFFD';
      ++i;
      continue;
    }
    i += static_cast<size_t>(n) + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      r += static_cast<char16_t>(0xD800 + (c >> 10));
      r += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      r += static_cast<char16_t>(c);
    }
  }
  return r;
}

}  // namespace com
