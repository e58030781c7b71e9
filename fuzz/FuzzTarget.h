#pragma once
// One fuzz target per parser family. Each target's source defines both functions:
// libFuzzer calls the first with every input, the seed writer calls the second at
// build time so that the corpus starts from files the project's own writers make.
// Every input is independent: the target makes the reader's state afresh per input.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

void VizuFuzzWriteSeeds(const std::filesystem::path& dir);

namespace vizu::fuzz {

inline std::string_view Bytes(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Writes one seed file (name within dir).
void WriteSeed(const std::filesystem::path& dir, const std::string& name, std::string_view bytes);

// A folder of this process's own, made at the first call and removed at exit, for
// the writers that write files (trailing "/").
const std::string& ScratchFolder();

// A round trip that did not give back what was read: says what differs and stops
// the run, which keeps the input.
[[noreturn]] void RoundTripLost(const std::string& what);
inline void ExpectSame(bool same, const std::string& what) {
  if (!same) RoundTripLost(what);
}

}  // namespace vizu::fuzz
