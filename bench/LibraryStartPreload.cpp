// Preloaded into the starts LibraryStartBench counts under valgrind. libhwy, which
// comes in with libavcodec's JPEG XL decoder, asks the time-stamp counter for its
// resolution when it is loaded, with an instruction (rdtscp) that this machine runs
// but its CPU does not report, so valgrind refuses it and the start dies. The stand-in
// answers that one question with a fixed count: the same few instructions in every
// case, and nothing of the program's own is replaced.
#include <cstdint>

namespace hwy::platform {

__attribute__((visibility("default"))) uint64_t TimerResolution() { return 1; }

}  // namespace hwy::platform
