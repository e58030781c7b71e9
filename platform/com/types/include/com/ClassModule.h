/*
 * Gives a component library its class object and its registry entries. TClassFactory passes each
 * creation request to a function supplied at construction and counts server locks, which Locked
 * reports. RegisterControlClass and UnregisterControlClass both work from one TControlClass
 * description, so the same description must be given to both for the removal to find what was
 * written.
 */
#pragma once
// What every component library's entry points share: a class object that makes
// one class, and the registration script of a control class and its type library.
#include <atomic>
#include <string>

#include "com/ComTypes.h"

namespace com {

// The class object of one class; it lives as long as the library.
class TClassFactory final : public IClassFactory {
 public:
  using TCreate = HRESULT (*)(IUnknown* outer, const IID& iid, void** object);
  // The function is called without a null check, so it must be a real one.
  explicit TClassFactory(TCreate create) : create_(create) {}

  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Constant counts: references do not control this object's lifetime, so QueryInterface has no
  // need to call AddRef.
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  // The result is cleared first, so a create function that fails early leaves null behind. The
  // outer object is passed on unchecked, which leaves accepting or refusing aggregation to that
  // function.
  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    return create_(outer, iid, object);
  }
  // Each true must be matched by one false, since Locked compares the count with zero: two locks
  // and one unlock still leave it locked.
  HRESULT LockServer(bool lock) override {
    lock ? ++locks_ : --locks_;
    return S_OK;
  }
  bool Locked() const { return locks_ != 0; }

 private:
  TCreate create_;
  std::atomic<int> locks_{0};
};

// A control class as the registry knows it.
struct TControlClass {
  CLSID clsid;
  GUID libid;
  const char* progId;
  const char* versionIndependentProgId;  // nullptr: none
  const char* className;
  const char* libraryName;
  const char* toolboxResource;  // "101": the library's bitmap resource
  const char* miscStatus;       // decimal
  bool insertable;
};

inline std::string ClassKey(const TControlClass& c) { return "CLSID\\" + GuidToString(c.clsid); }

// Writes the type library, then the program ids, then the class key. Each step runs only if those
// before it succeeded, and a failure gives E_FAIL with the earlier entries left in place.
inline HRESULT RegisterControlClass(IComHost& host, const TControlClass& c, const std::string& module) {
  const std::string clsid = GuidToString(c.clsid);
  const std::string key = ClassKey(c);
  const std::string prog = c.progId;
  const std::string lib = "TypeLib\\" + GuidToString(c.libid) + "\\1.0";
  // A class that is not insertable passes the last test without creating a key, so the chain goes
  // on.
  bool ok = host.RegSetValue(lib, "", c.libraryName) && host.RegSetValue(lib + "\\0\\linux", "", module) &&
            host.RegSetValue(prog, "", c.className) && host.RegSetValue(prog + "\\CLSID", "", clsid) &&
            (!c.insertable || host.RegCreateKey(prog + "\\Insertable"));
  if (ok && c.versionIndependentProgId) {
    const std::string indep = c.versionIndependentProgId;
    ok = host.RegSetValue(indep, "", c.className) && host.RegSetValue(indep + "\\CLSID", "", clsid) &&
         host.RegSetValue(indep + "\\CurVer", "", prog) &&
         host.RegSetValue(key + "\\VersionIndependentProgID", "", indep);
  }
  // The toolbox entry joins module and resource with a comma: "/lib/a.so" and "101" give
  // "/lib/a.so, 101".
  ok = ok && host.RegSetValue(key, "", c.className) && host.RegSetValue(key + "\\ProgID", "", prog) &&
       host.RegCreateKey(key + "\\Programmable") && host.RegSetValue(key + "\\InprocServer32", "", module) &&
       host.RegSetValue(key + "\\InprocServer32", "ThreadingModel", "Apartment") &&
       host.RegCreateKey(key + "\\Control") && (!c.insertable || host.RegCreateKey(key + "\\Insertable")) &&
       host.RegSetValue(key + "\\ToolboxBitmap32", "", module + ", " + c.toolboxResource) &&
       host.RegSetValue(key + "\\MiscStatus", "", "0") &&
       host.RegSetValue(key + "\\MiscStatus\\1", "", c.miscStatus) &&
       host.RegSetValue(key + "\\TypeLib", "", GuidToString(c.libid)) &&
       host.RegSetValue(key + "\\Version", "", "1.0");
  return ok ? S_OK : E_FAIL;
}

// Results of the deletions are ignored, so a key that is already gone does not turn the answer
// into a failure.
inline HRESULT UnregisterControlClass(IComHost& host, const TControlClass& c) {
  host.RegDeleteTree(c.progId);
  if (c.versionIndependentProgId) host.RegDeleteTree(c.versionIndependentProgId);
  host.RegDeleteTree(ClassKey(c));
  // Removes the whole library id, one level above the "\\1.0" key that registration writes, so any
  // other version below it goes too.
  host.RegDeleteTree("TypeLib\\" + GuidToString(c.libid));
  return S_OK;
}

}  // namespace com
