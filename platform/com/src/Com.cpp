/*
 * Finds classes in a registration store and makes their objects from shared libraries.
 * CoCreateInstance reads the library's path from the store, loads it through LoadModule and asks
 * its class factory for the object. RegisterServer and UnregisterServer load it the same way but
 * run the library's own entry, which can reach the store through the Host() passed to it. gMutex
 * guards the registration path, the loaded modules and the host parameters; it is not recursive,
 * so code holding it must not call RegistrationFile, Store or LoadModule.
 */
#include "com/Com.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <mutex>
#include <optional>

#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/RegistryStore.h"
#include "rtl/Services.h"

namespace com {
namespace {

const char kRoot[] = "HKCR\\";

std::mutex gMutex;
std::string gRegistrationFile;  // empty: the default
std::map<std::string, void*> gModules;  // absolute path -> handle; kept loaded for the run

thread_local std::optional<TErrorInfo> tErrorInfo;

// Built anew for each use, so a path set by SetRegistrationFile counts from the next call on.
rtl::TRegistryStore Store() { return rtl::TRegistryStore(RegistrationFile()); }

// realpath fails for a file that does not exist. The path then stays as it was, and the failure
// shows when dlopen tries it.
std::string Absolute(const std::string& path) {
  char buf[PATH_MAX];
  std::string os = rtl::OsPath(path);
  return realpath(os.c_str(), buf) ? std::string(buf) : os;
}

void* LoadModule(const std::string& path) {
  std::string abs = Absolute(path);
  // Held across dlopen, so two threads cannot both load and enter the same library. Initializers
  // in the library run under this lock and must not call back into functions that take it.
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = gModules.find(abs);
  if (it != gModules.end()) return it->second;
  void* h = dlopen(abs.c_str(), RTLD_NOW | RTLD_LOCAL);
  // Only a successful load is remembered, so a library that was missing is tried again next time.
  if (h) gModules[abs] = h;
  return h;
}

// Unset means the process's own command line is used; a list that was set counts even if it is
// empty. Guarded by gMutex.
std::optional<std::vector<std::string>> gHostParams;

class THost final : public IComHost {
 public:
  bool RegSetValue(const std::string& key, const std::string& name, const std::string& value) override {
    return Store().WriteString(kRoot + key, name, value);
  }
  bool RegGetValue(const std::string& key, const std::string& name, std::string& value) override {
    return Store().ReadString(kRoot + key, name, value);
  }
  bool RegCreateKey(const std::string& key) override { return Store().CreateKey(kRoot + key); }
  bool RegDeleteTree(const std::string& key) override { return Store().DeleteKey(kRoot + key); }

  HWND CreateHelperWindow(const std::string&, TWindowProc proc) override {
    return rtl::AllocateHWnd([proc = std::move(proc)](rtl::TMessage& m) { m.Result = proc(m.Msg, m.WParam, m.LParam); });
  }
  void DestroyHelperWindow(HWND window) override { rtl::DeallocateHWnd(window); }
  bool PostMessage(HWND window, uint32_t msg, WPARAM wParam, LPARAM lParam) override {
    return rtl::PostMessage(window, msg, wParam, lParam);
  }
  int MessageBox(HWND, const std::string& text, const std::string& caption, int buttons) override {
    return rtl::Services().MessageBox(text, caption, buttons);
  }
  void SetErrorInfo(const TErrorInfo& info) override { com::SetErrorInfo(info); }
  std::string ToSystemCodePage(const std::u16string& text) override { return rtl::Utf8ToGbk(Utf16ToUtf8(text)); }
  std::vector<std::string> HostParams() override {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gHostParams) return *gHostParams;
    // The process's own command line after the program's name.
    std::vector<std::string> params;
    // The kernel ends each argument with a zero byte, so "app\0-x\0" gives "app", which is
    // skipped, and "-x".
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string arg;
    for (bool first = true; std::getline(cmdline, arg, '\0'); first = false)
      if (!first) params.push_back(arg);
    return params;
  }
};

HRESULT RunRegistration(const std::string& modulePath, const char* entry) {
  void* h = LoadModule(modulePath);
  if (!h) return CO_E_DLLNOTFOUND;
  auto fn = reinterpret_cast<PFN_DllRegisterServer>(dlsym(h, entry));
  if (!fn) return CO_E_ERRORINDLL;
  return fn(&Host(), Absolute(modulePath).c_str());
}

}  // namespace

std::string RegistrationFile() {
  {
    // The inner block releases the lock before the user's folder is looked up.
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gRegistrationFile.empty()) return gRegistrationFile;
  }
  const std::string folder = rtl::UserConfigFolder();
  return folder.empty() ? "" : folder + "com-classes";
}

void SetRegistrationFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(gMutex);
  gRegistrationFile = path;
}

HRESULT CLSIDFromProgID(const std::string& progId, CLSID& clsid) {
  std::string text;
  if (progId.empty() || !Store().ReadString(kRoot + progId + "\\CLSID", "", text)) return CO_E_CLASSSTRING;
  return GuidFromString(text, clsid) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT ProgIDFromCLSID(const CLSID& clsid, std::string& progId) {
  return Store().ReadString(kRoot + std::string("CLSID\\") + GuidToString(clsid) + "\\ProgID", "", progId)
             ? S_OK
             : CO_E_CLASSSTRING;
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // Cleared first, so the caller finds null after any failure that comes before the factory is
  // asked.
  std::string path;
  if (!Store().ReadString(kRoot + std::string("CLSID\\") + GuidToString(clsid) + "\\InprocServer32", "", path) ||
      path.empty())
    return REGDB_E_CLASSNOTREG;
  void* h = LoadModule(path);
  if (!h) return CO_E_DLLNOTFOUND;
  auto getClassObject = reinterpret_cast<PFN_DllGetClassObject>(dlsym(h, "DllGetClassObject"));
  if (!getClassObject) return CO_E_ERRORINDLL;
  IClassFactory* factory = nullptr;
  HRESULT hr = getClassObject(&Host(), clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  // Covers a library that reports success yet hands over no factory.
  if (!factory) return CLASS_E_CLASSNOTAVAILABLE;
  hr = factory->CreateInstance(outer, iid, object);
  // Gives up this function's own reference whether or not the object was made.
  factory->Release();
  return hr;
}

bool IsControlClass(const CLSID& clsid) {
  return Store().KeyExists(kRoot + std::string("CLSID\\") + GuidToString(clsid) + "\\Control");
}

HRESULT RegisterServer(const std::string& modulePath) { return RunRegistration(modulePath, "DllRegisterServer"); }
HRESULT UnregisterServer(const std::string& modulePath) { return RunRegistration(modulePath, "DllUnregisterServer"); }

void SetErrorInfo(const TErrorInfo& info) { tErrorInfo = info; }

bool GetErrorInfo(TErrorInfo& info) {
  if (!tErrorInfo) return false;
  info = std::move(*tErrorInfo);
  // Moving the value out leaves the optional still engaged, so without the reset a second call
  // would report an error again.
  tErrorInfo.reset();
  return true;
}

void SetHostParams(std::vector<std::string> params) {
  std::lock_guard<std::mutex> lock(gMutex);
  gHostParams = std::move(params);
}

IComHost& Host() {
  static THost host;
  return host;
}

}  // namespace com
