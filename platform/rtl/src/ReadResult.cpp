/*
 * Puts the outcome of a read into words: the place, a colon and the reason.
 */
#include "rtl/ReadResult.h"

namespace rtl {

const char* ReadFailureName(TReadFailure what) {
  switch (what) {
    case TReadFailure::None: return "read";
    case TReadFailure::CannotOpen: return "cannot be opened";
    case TReadFailure::NotThisFormat: return "not of its format";
    case TReadFailure::Truncated: return "truncated";
    case TReadFailure::BadCount: return "count out of range";
    case TReadFailure::BadValue: return "value out of range";
  }
  // Reached by a value that matches no case, such as one cast from a number.
  return "";
}

std::string Describe(const TReadResult& result) { return result.Where() + ": " + ReadFailureName(result.What); }

}  // namespace rtl
