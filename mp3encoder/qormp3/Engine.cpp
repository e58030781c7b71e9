/*
 * Loads the encoding library and fills one process-wide table with its functions. BindEngine does
 * the work under the table's mutex, and a repeated call returns at once after a success. A failed
 * call leaves the table unbound, so the next one tries again.
 */
#include "Engine.h"

#include <dlfcn.h>

#include <string>

namespace qormp3 {
namespace {

template <class Fn>
bool Bind(void* lib, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(dlsym(lib, name));
  return fn != nullptr;
}

// The engine beside this library first, then the system's search by name.
void* LoadEngine() {
  Dl_info self;
  if (dladdr(reinterpret_cast<void*>(&LoadEngine), &self) && self.dli_fname) {
    std::string path = self.dli_fname;
    size_t slash = path.rfind('/');
    // A path without a slash names no directory, so only the search by name is left.
    if (slash != std::string::npos) {
      path = path.substr(0, slash + 1) + lameenc::kLibraryName;
      if (void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return lib;
    }
  }
  return dlopen(lameenc::kLibraryName, RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

TEngine& Engine() {
  static TEngine engine;
  return engine;
}

TBindResult BindEngine() {
  TEngine& e = Engine();
  std::lock_guard<std::mutex> lock(e.mutex);
  if (e.bound) return TBindResult::Bound;
  void* lib = LoadEngine();
  if (!lib) return TBindResult::NotLoaded;
  if (Bind(lib, "beInitStream", e.init) && Bind(lib, "beEncodeChunk", e.encode) &&
      Bind(lib, "beDeinitStream", e.deinit) && Bind(lib, "beCloseStream", e.close) &&
      Bind(lib, "beVersion", e.version) && Bind(lib, "beWriteVBRHeader", e.writeVbrHeader)) {
    // Set only after all six entries are found; a failure may leave some pointers filled, so test
    // this flag, not a pointer.
    e.bound = true;
    return TBindResult::Bound;
  }
  return TBindResult::EntryMissing;
}

}  // namespace qormp3
