#pragma once
// The entry points of a pane library (class object, unload check, registration
// script), the same for each pane but for its control class, how it makes a pane in
// the host's folder and how many of its panes are alive.
#include <dlfcn.h>

#include <string>

#include "com/ClassModule.h"
#include "rtl/Paths.h"
#include "vcl/Component.h"

namespace bookpane {

// Makes a pane for the host program in hostFolder, the library lying in libraryFolder.
using TCreatePane = com::HRESULT (*)(com::IComHost& host, const std::string& hostFolder,
                                     const std::string& libraryFolder, com::IUnknown* outer, const com::IID& iid,
                                     void** object);
using TLivePanes = int (*)();

template <const com::TControlClass& Control, TCreatePane CreatePane, TLivePanes LivePanes>
class TPaneModule {
 public:
  static com::HRESULT GetClassObject(com::IComHost* host, const com::CLSID& clsid, const com::IID& iid, void** object) {
    if (!object) return com::E_POINTER;
    *object = nullptr;
    if (!host) return com::E_INVALIDARG;
    host_ = host;
    if (clsid != Control.clsid) return com::CLASS_E_CLASSNOTAVAILABLE;
    return factory_.QueryInterface(iid, object);
  }
  static com::HRESULT CanUnloadNow() { return LivePanes() == 0 && !factory_.Locked() ? com::S_OK : com::S_FALSE; }
  static com::HRESULT Register(com::IComHost* host, const char* modulePath) {
    if (!host || !modulePath) return com::E_INVALIDARG;
    host_ = host;
    return com::RegisterControlClass(*host, Control, modulePath);
  }
  static com::HRESULT Unregister(com::IComHost* host) {
    if (!host) return com::E_INVALIDARG;
    host_ = host;
    return com::UnregisterControlClass(*host, Control);
  }

 private:
  // The folder of this library, where the program's own files lie beside it.
  static std::string LibraryFolder() {
    Dl_info self;
    if (!dladdr(reinterpret_cast<const void*>(&LibraryFolder), &self) || !self.dli_fname) return rtl::ExecutableFolder();
    const std::string path = self.dli_fname;
    return path.substr(0, path.rfind('/') + 1);
  }

  // The pane lives in the host's Qt loop, in the folder of the host's program.
  static com::HRESULT Create(com::IUnknown* outer, const com::IID& iid, void** object) {
    vcl::EnterComponent();
    return CreatePane(*host_, rtl::ExecutableFolder(), LibraryFolder(), outer, iid, object);
  }

  static inline com::IComHost* host_ = nullptr;
  static inline com::TClassFactory factory_{&Create};
};

}  // namespace bookpane

#define PANE_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

// The library's four entry points, handing on to Module (a TPaneModule).
#define PANE_MODULE_ENTRIES(Module)                                                                          \
  PANE_MODULE_EXPORT com::HRESULT DllGetClassObject(com::IComHost* host, const com::CLSID& clsid,            \
                                                    const com::IID& iid, void** object) {                  \
    return Module::GetClassObject(host, clsid, iid, object);                                              \
  }                                                                                                          \
  PANE_MODULE_EXPORT com::HRESULT DllCanUnloadNow() { return Module::CanUnloadNow(); }                     \
  PANE_MODULE_EXPORT com::HRESULT DllRegisterServer(com::IComHost* host, const char* modulePath) {          \
    return Module::Register(host, modulePath);                                                            \
  }                                                                                                          \
  PANE_MODULE_EXPORT com::HRESULT DllUnregisterServer(com::IComHost* host, const char*) {                   \
    return Module::Unregister(host);                                                                      \
  }
