#pragma once
// The program's one log. Workers and readers do not raise across threads or trouble
// the learner with what went wrong: they write a line here, and an error line ends
// in " Err". The default sink is the error stream; tests install their own
// (rtl::TInstalled<ILogSink>) to see the lines.
#include <string>

#include "rtl/Installed.h"

namespace rtl {

class ILogSink {
 public:
  virtual ~ILogSink() = default;
  // One whole line, without its line end; called from any thread.
  virtual void Write(const std::string& line) = 0;
  static ILogSink& Default();
};

void Log(const std::string& line);
// Writes text followed by " Err".
void LogError(const std::string& text);
// Inside a catch block: an error line naming where it was caught and what was thrown.
void LogCurrentException(const std::string& where);

}  // namespace rtl
