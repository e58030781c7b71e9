// The entry points of the item pane library: class object, unload check, and the
// registration script.
#include <dlfcn.h>

#include "ItemControl.h"
#include "itempane/KelMivoItemLib.h"
#include "com/ClassModule.h"
#include "rtl/Paths.h"
#include "vcl/Component.h"

using namespace com;
using namespace kelmivoitem;

namespace {

IComHost* gHost = nullptr;

// The folder of this library, where the program's own files lie beside it.
std::string LibraryFolder() {
  Dl_info self;
  if (!dladdr(reinterpret_cast<const void*>(&LibraryFolder), &self) || !self.dli_fname) return rtl::ExecutableFolder();
  const std::string path = self.dli_fname;
  return path.substr(0, path.rfind('/') + 1);
}

// The pane lives in the host's Qt loop, in the folder of the host's program.
HRESULT CreatePane(IUnknown* outer, const IID& iid, void** object) {
  vcl::EnterComponent();
  return itempane::CreateItemControl(*gHost, rtl::ExecutableFolder(), LibraryFolder(), outer, iid, object);
}

TClassFactory gFactory(CreatePane);

// Misc status 0x12000: acts like a label, simple frame.
const TControlClass kItem{CLSID_Item, LIBID_KelMivoItem, kProgId, nullptr, "ActiveForm_Mivo_S Control",
                          "ActiveForm_Mivo_Small Library", "1", "73728", false};

}  // namespace

#define KELMIVOITEM_EXPORT extern "C" __attribute__((visibility("default")))

KELMIVOITEM_EXPORT HRESULT DllGetClassObject(IComHost* host, const CLSID& clsid, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!host) return E_INVALIDARG;
  gHost = host;
  if (clsid != CLSID_Item) return CLASS_E_CLASSNOTAVAILABLE;
  return gFactory.QueryInterface(iid, object);
}

KELMIVOITEM_EXPORT HRESULT DllCanUnloadNow() {
  return itempane::LiveItemControls() == 0 && !gFactory.Locked() ? S_OK : S_FALSE;
}

KELMIVOITEM_EXPORT HRESULT DllRegisterServer(IComHost* host, const char* modulePath) {
  if (!host || !modulePath) return E_INVALIDARG;
  gHost = host;
  return RegisterControlClass(*host, kItem, modulePath);
}

KELMIVOITEM_EXPORT HRESULT DllUnregisterServer(IComHost* host, const char*) {
  if (!host) return E_INVALIDARG;
  gHost = host;
  return UnregisterControlClass(*host, kItem);
}
