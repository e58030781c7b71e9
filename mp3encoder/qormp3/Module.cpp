// The entry points of the control library: class object, unload check, and the
// registration script.
#include <atomic>
#include <string>

#include "Module.h"
#include "mp3encoder/QorMP3Lib.h"

using namespace com;

namespace qormp3 {
namespace {

IComHost* gHost = nullptr;
std::atomic<int> gObjects{0};
std::atomic<int> gLocks{0};

class TClassFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The class object lives as long as the library.
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    return CreateEncoderObject(outer, iid, object);
  }
  HRESULT LockServer(bool lock) override {
    lock ? ++gLocks : --gLocks;
    return S_OK;
  }
};

const std::string kClassKey = "CLSID\\" + GuidToString(CLSID_QorMP3Encoder);
const char kClassName[] = "MP3Encoder Class";

}  // namespace

IComHost& Host() { return *gHost; }
void ObjectCreated() { ++gObjects; }
void ObjectDestroyed() { --gObjects; }

}  // namespace qormp3

using namespace qormp3;

#define QORMP3_EXPORT extern "C" __attribute__((visibility("default")))

QORMP3_EXPORT HRESULT DllGetClassObject(IComHost* host, const CLSID& clsid, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!host) return E_INVALIDARG;
  gHost = host;
  static TClassFactory factory;
  if (clsid != CLSID_QorMP3Encoder) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(iid, object);
}

QORMP3_EXPORT HRESULT DllCanUnloadNow() { return gObjects == 0 && gLocks == 0 ? S_OK : S_FALSE; }

QORMP3_EXPORT HRESULT DllRegisterServer(IComHost* host, const char* modulePath) {
  if (!host || !modulePath) return E_INVALIDARG;
  gHost = host;
  const std::string clsid = GuidToString(CLSID_QorMP3Encoder);
  const std::string module = modulePath;
  const std::string prog = kProgId;
  const std::string indep = kVersionIndependentProgId;
  const std::string lib = "TypeLib\\" + GuidToString(LIBID_QORMP3Lib) + "\\1.0";
  bool ok = host->RegSetValue(lib, "", "MP3 Encoder & Decoder Controls 1.0") &&
            host->RegSetValue(lib + "\\0\\linux", "", module) &&
            host->RegSetValue(prog, "", kClassName) && host->RegSetValue(prog + "\\CLSID", "", clsid) &&
            host->RegCreateKey(prog + "\\Insertable") &&
            host->RegSetValue(indep, "", kClassName) && host->RegSetValue(indep + "\\CLSID", "", clsid) &&
            host->RegSetValue(indep + "\\CurVer", "", prog) &&
            host->RegSetValue(kClassKey, "", kClassName) && host->RegSetValue(kClassKey + "\\ProgID", "", prog) &&
            host->RegSetValue(kClassKey + "\\VersionIndependentProgID", "", indep) &&
            host->RegCreateKey(kClassKey + "\\Programmable") &&
            host->RegSetValue(kClassKey + "\\InprocServer32", "", module) &&
            host->RegSetValue(kClassKey + "\\InprocServer32", "ThreadingModel", "Apartment") &&
            host->RegCreateKey(kClassKey + "\\Control") && host->RegCreateKey(kClassKey + "\\Insertable") &&
            host->RegSetValue(kClassKey + "\\ToolboxBitmap32", "", module + ", 101") &&
            host->RegSetValue(kClassKey + "\\MiscStatus", "", "0") &&
            host->RegSetValue(kClassKey + "\\MiscStatus\\1", "", "132497") &&
            host->RegSetValue(kClassKey + "\\TypeLib", "", GuidToString(LIBID_QORMP3Lib)) &&
            host->RegSetValue(kClassKey + "\\Version", "", "1.0");
  return ok ? S_OK : E_FAIL;
}

QORMP3_EXPORT HRESULT DllUnregisterServer(IComHost* host, const char*) {
  if (!host) return E_INVALIDARG;
  gHost = host;
  host->RegDeleteTree(kProgId);
  host->RegDeleteTree(kVersionIndependentProgId);
  host->RegDeleteTree(kClassKey);
  host->RegDeleteTree("TypeLib\\" + GuidToString(LIBID_QORMP3Lib));
  return S_OK;
}
