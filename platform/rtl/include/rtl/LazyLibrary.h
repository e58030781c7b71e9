#pragma once
// A library the first screen does not use is opened at the first call of one of its
// functions instead of being linked: linked, it and everything under it (the sound
// server's codecs, the audio servers' clients, the codec libraries' own codecs) is
// mapped and relocated in every start, before the first screen, which uses none of it.
//
// Each function of the library the program calls is defined once, with the signature
// of the library's header, by RTL_LAZY_FORWARD; its first call opens the library and
// looks the function up, and every later call goes straight through. A library that
// cannot be opened, or lacks a function, is logged and ends the process, as a missing
// linked library ended the start before.

#include <mutex>
#include <string>

namespace rtl {

class TLazyLibrary {
 public:
  // fileName: the library's versioned file name ("libasound.so.2"); what: how the log
  // names it when it fails.
  TLazyLibrary(std::string fileName, std::string what);
  TLazyLibrary(const TLazyLibrary&) = delete;
  TLazyLibrary& operator=(const TLazyLibrary&) = delete;

  // Opens the library at the first call; ends the process when it cannot.
  void* Handle();
  // The function's address; ends the process when the library lacks it.
  void* Symbol(const char* name);
  // Whether it is open: a start can be checked for what it loaded.
  bool IsOpen() const;

 private:
  const std::string FileName;
  const std::string What;
  std::once_flag Once;
  void* Opened = nullptr;
};

}  // namespace rtl

// library: an expression giving the function's TLazyLibrary (a function-local static, so
// that a call made while statics are built finds it built).
#define RTL_LAZY_FORWARD(library, ret, name, params, args)                              \
  extern "C" ret name params {                                                          \
    static const auto real = reinterpret_cast<decltype(&name)>((library).Symbol(#name)); \
    return real args;                                                                   \
  }
