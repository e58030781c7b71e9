// The entry points of the control library: class object, unload check, and the
// registration script.
#include <atomic>
#include <string>

#include "Module.h"
#include "com/ClassModule.h"
#include "mp3encoder/QorMP3Lib.h"

using namespace com;

namespace qormp3 {
namespace {

// Borrowed from the latest entry point that was given a host. Host() dereferences it unchecked, so
// one of those calls must come first.
IComHost* gHost = nullptr;
std::atomic<int> gObjects{0};

TClassFactory gFactory(CreateEncoderObject);

// Registration and unregistration share this record, so both work on the same class data.
const TControlClass kEncoder{CLSID_QorMP3Encoder, LIBID_QORMP3Lib, kProgId, kVersionIndependentProgId,
                             "MP3Encoder Class", "MP3 Encoder & Decoder Controls 1.0", "101", "132497", true};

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
  // Stored before the factory is handed out, so that objects it makes can already reach Host().
  gHost = host;
  if (clsid != CLSID_QorMP3Encoder) return CLASS_E_CLASSNOTAVAILABLE;
  return gFactory.QueryInterface(iid, object);
}

// Either a live object or a lock on the factory keeps the library loaded, since their code lies in
// it. A balanced count matters: each ObjectCreated needs its ObjectDestroyed.
QORMP3_EXPORT HRESULT DllCanUnloadNow() { return gObjects == 0 && !gFactory.Locked() ? S_OK : S_FALSE; }

QORMP3_EXPORT HRESULT DllRegisterServer(IComHost* host, const char* modulePath) {
  if (!host || !modulePath) return E_INVALIDARG;
  gHost = host;
  return RegisterControlClass(*host, kEncoder, modulePath);
}

QORMP3_EXPORT HRESULT DllUnregisterServer(IComHost* host, const char*) {
  if (!host) return E_INVALIDARG;
  gHost = host;
  return UnregisterControlClass(*host, kEncoder);
}
