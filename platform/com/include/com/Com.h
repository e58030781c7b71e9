#pragma once
// Components created by class id or ProgID. A registration file maps each class
// id to the shared library that serves it (InprocServer32) and each ProgID to its
// class id, as the class root of the registry does; the library is loaded on first
// use and its class factory (DllGetClassObject) makes the object. The library's
// own register and unregister entries write and remove its entries.
#include <string>
#include <vector>

#include "com/ComTypes.h"

namespace com {

// <user configuration folder>/com-classes unless a path was set ("" = that default).
std::string RegistrationFile();
void SetRegistrationFile(const std::string& path);

HRESULT CLSIDFromProgID(const std::string& progId, CLSID& clsid);
// CO_E_CLASSSTRING when the class id has no ProgID entry.
HRESULT ProgIDFromCLSID(const CLSID& clsid, std::string& progId);

// REGDB_E_CLASSNOTREG when the class is not registered, CO_E_DLLNOTFOUND when its
// library cannot be loaded, CO_E_ERRORINDLL when it has no class factory entry;
// otherwise what the factory answers (a component that fails sets the thread's
// error information).
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, const IID& iid, void** object);
template <class T>
HRESULT CoCreateInstance(const CLSID& clsid, const IID& iid, T** object) {
  return CoCreateInstance(clsid, nullptr, iid, reinterpret_cast<void**>(object));
}

// True when the class is registered as a control (its "Control" key): what a page may
// make by class id.
bool IsControlClass(const CLSID& clsid);

// Loads the library at modulePath and runs its DllRegisterServer or
// DllUnregisterServer with the library's absolute path.
HRESULT RegisterServer(const std::string& modulePath);
HRESULT UnregisterServer(const std::string& modulePath);

// The calling thread's error information. GetErrorInfo takes it: a second call
// finds none until the next failure sets it again.
void SetErrorInfo(const TErrorInfo& info);
bool GetErrorInfo(TErrorInfo& info);

// The services this process lends its components.
IComHost& Host();
// What the components read as the host program's command line (after its name), in
// place of the process's own.
void SetHostParams(std::vector<std::string> params);

}  // namespace com
