// Registers a component library in the registration file, or removes it:
//   vizu_regsvr [-u] <library>
#include <cstdio>
#include <cstring>

#include "com/Com.h"

int main(int argc, char** argv) {
  bool remove = argc == 3 && std::strcmp(argv[1], "-u") == 0;
  if (argc != 2 && !remove) {
    std::fprintf(stderr, "usage: vizu_regsvr [-u] <library>\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  com::HRESULT hr = remove ? com::UnregisterServer(path) : com::RegisterServer(path);
  if (com::FAILED(hr)) {
    std::fprintf(stderr, "vizu_regsvr: %s failed with 0x%08X\n", path, static_cast<unsigned>(hr));
    return 1;
  }
  std::printf("%s %s in %s\n", path, remove ? "unregistered" : "registered", com::RegistrationFile().c_str());
  return 0;
}
