/*
 * Opens a shared library at the first call for its handle or one of its symbols, and logs the
 * reason and aborts the process when either cannot be had.
 */
#include "rtl/LazyLibrary.h"

#include <dlfcn.h>

#include <cstdlib>

#include "rtl/Log.h"

namespace rtl {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& why) {
  LogError(what + ": " + why);
  std::abort();
}

}  // namespace

TLazyLibrary::TLazyLibrary(std::string fileName, std::string what)
    : FileName(std::move(fileName)), What(std::move(what)) {}

void* TLazyLibrary::Handle() {
  std::call_once(Once, [this] {
    // Local: its symbols must not stand in for another library's of the same name.
    void* handle = dlopen(FileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) Fail(What, FileName + " cannot be opened: " + dlerror());
    // Pairs with the acquire load in IsOpen, which looks at Opened from any thread without going
    // through call_once and never opens the library.
    __atomic_store_n(&Opened, handle, __ATOMIC_RELEASE);
  });
  return Opened;
}

void* TLazyLibrary::Symbol(const char* name) {
  void* f = dlsym(Handle(), name);
  if (!f) Fail(What, std::string(name) + " missing from " + FileName);
  return f;
}

bool TLazyLibrary::IsOpen() const { return __atomic_load_n(&Opened, __ATOMIC_ACQUIRE) != nullptr; }

}  // namespace rtl
