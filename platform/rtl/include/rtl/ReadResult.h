#pragma once
// What a reader of a file or a record tells its caller: the read went well, or what
// failed, in which structure and at which byte. A reader neither shows a box nor
// writes a log line: its caller decides what the learner is told and what the log
// keeps, and a test asserts on the result itself.
#include <cstdint>
#include <string>
#include <utility>

namespace rtl {

// The failure kinds readers share. A reader with kinds of its own (the book file's)
// uses TReadResultOf with its own enumeration, whose value 0 means "nothing failed".
enum class TReadFailure {
  None,
  CannotOpen,     // the file is not there or not readable
  NotThisFormat,  // the bytes are some other kind of file
  Truncated,      // a structure reaches past the end of the data
  BadCount,       // a count that is negative or larger than its table
  BadValue,       // a field whose value the structure does not allow
};

// A short English name for log lines ("truncated").
const char* ReadFailureName(TReadFailure what);

template <typename Kind>
struct TReadResultOf {
  Kind What{};            // Kind{} when the read went well
  std::string Structure;  // the structure that could not be read, e.g. "lesson entries"
  int64_t Offset = -1;    // where that structure lies (or was said to lie) in the data; -1 when nowhere

  bool Ok() const { return What == Kind{}; }
  explicit operator bool() const { return Ok(); }

  static TReadResultOf Failed(Kind what, std::string structure, int64_t offset = -1) {
    return TReadResultOf{what, std::move(structure), offset};
  }
  // "lesson entries at byte 1234", for the caller's log line.
  std::string Where() const {
    return Offset < 0 ? Structure : Structure + " at byte " + std::to_string(Offset);
  }
};

using TReadResult = TReadResultOf<TReadFailure>;

// "lesson entries at byte 1234: truncated".
std::string Describe(const TReadResult& result);

}  // namespace rtl
