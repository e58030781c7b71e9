/*
 * Builds a small loadable component whose one class keeps a running sum and can fail on purpose
 * with error information. DllGetClassObject stores the host and hands out the static factory,
 * whose CreateInstance makes counters. That call must come before Refuse, which reports through
 * the stored host. The live counter total decides what DllCanUnloadNow answers, while the two
 * registration functions write and remove the keys.
 */
#include "TestComponent.h"

#include <atomic>

using namespace com;

namespace {

IComHost* gHost = nullptr;
std::atomic<int> gObjects{0};

class TCounter final : public comtest::ITestCounter {
 public:
  TCounter() { ++gObjects; }
  ~TCounter() { --gObjects; }
  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == comtest::IID_ITestCounter) {
      *object = static_cast<ITestCounter*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Counting starts at zero, so the creator must take the first reference itself before it passes
  // the object on.
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    uint32_t n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  // A null total is refused before the sum changes. Otherwise the new sum is both kept and
  // returned: Add(5) then Add(-2) gives 5, then 3.
  HRESULT Add(int32_t n, int32_t* total) override {
    if (!total) return E_POINTER;
    *total = total_ += n;
    return S_OK;
  }
  HRESULT Refuse() override {
    TErrorInfo e;
    e.Description = u"counter refused";
    e.Source = u"Vizu.TestCounter.1";
    gHost->SetErrorInfo(e);
    return DISP_E_EXCEPTION;
  }

 private:
  std::atomic<uint32_t> refs_{0};
  int32_t total_ = 0;
};

class TFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = iid == IID_IUnknown || iid == IID_IClassFactory ? this : nullptr;
    return *object ? S_OK : E_NOINTERFACE;
  }
  // The factory is a static object, so the counts are constants and Release never deletes it.
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* c = new TCounter;
    // This reference keeps the counter alive through QueryInterface. On success the count goes 1,
    // 2, 1 and the caller holds the last one; on an unknown iid it goes 1, 0 and the counter is
    // deleted here.
    c->AddRef();
    HRESULT hr = c->QueryInterface(iid, object);
    c->Release();
    return hr;
  }
  HRESULT LockServer(bool) override { return S_OK; }
};

const std::string kClsKey = "CLSID\\" + GuidToString(comtest::CLSID_TestCounter);

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(IComHost* host, const CLSID& clsid,
                                                                           const IID& iid, void** object) {
  // Stored before the class id is checked, so even a refused request replaces the host.
  gHost = host;
  static TFactory factory;
  if (clsid != comtest::CLSID_TestCounter) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(iid, object);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return gObjects == 0 ? S_OK : S_FALSE; }

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer(IComHost* host, const char* modulePath) {
  // The chain stops at the first write that fails, and values written before it stay.
  bool ok = host->RegSetValue("Vizu.TestCounter.1", "", "Test Counter") &&
            host->RegSetValue("Vizu.TestCounter.1\\CLSID", "", GuidToString(comtest::CLSID_TestCounter)) &&
            host->RegSetValue(kClsKey, "", "Test Counter") && host->RegSetValue(kClsKey + "\\ProgID", "", "Vizu.TestCounter.1") &&
            host->RegSetValue(kClsKey + "\\InprocServer32", "", modulePath);
  return ok ? S_OK : E_FAIL;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer(IComHost* host, const char*) {
  host->RegDeleteTree("Vizu.TestCounter.1");
  host->RegDeleteTree(kClsKey);
  return S_OK;
}
