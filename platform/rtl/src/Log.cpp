/*
 * Passes log lines to the installed sink; the default one prints them to stderr.
 */
#include "rtl/Log.h"

#include <cstdio>
#include <exception>

namespace rtl {

ILogSink& ILogSink::Default() {
  class TErrorStream : public ILogSink {
   public:
    void Write(const std::string& line) override { std::fprintf(stderr, "%s\n", line.c_str()); }
  };
  static TErrorStream sink;
  return sink;
}

void Log(const std::string& line) { TInstalled<ILogSink>::Get().Write(line); }

void LogError(const std::string& text) { Log(text + " Err"); }

void LogCurrentException(const std::string& where) {
  try {
    // Rethrows the exception being handled to learn its type, so call this only from a catch
    // block: elsewhere it terminates.
    throw;
  } catch (const std::exception& e) {
    LogError(where + ": " + e.what());
  } catch (...) {
    LogError(where + ": an exception of unknown type");
  }
}

}  // namespace rtl
