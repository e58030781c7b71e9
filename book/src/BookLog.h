#pragma once
// The log line of the book content: damaged or unwritable files are reported on
// the error stream, the learner is not troubled with them.
#include <cstdio>
#include <string>

namespace vizu {

inline void LogBookError(const std::string& text) { std::fprintf(stderr, "%s Err\n", text.c_str()); }

}  // namespace vizu
