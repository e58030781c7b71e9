// Linked into every program of a sanitized build. The leak check runs at the very end
// of the process, after every library's own teardown. A library unloaded before then
// takes its globals with it: what it still held through them reads as a leak of no
// known library ("<unknown module>"), which no suppression can name. Mesa does this
// twice: its GL driver goes when Qt closes the X display, its GL vendor library and
// dispatch table go in libglvnd's teardown at exit. So every library a sanitized
// program opens stays loaded to the end of the process: what a library holds is still
// reachable through its globals, and what it truly loses carries its name.
#include <dlfcn.h>

extern "C" __attribute__((visibility("default"))) void* dlopen(const char* file, int mode) {
  using Open = void* (*)(const char*, int);
  static const Open next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
  return next(file, mode | RTLD_NODELETE);
}
