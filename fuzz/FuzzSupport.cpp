#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "FuzzTarget.h"

namespace vizu::fuzz {

void WriteSeed(const std::filesystem::path& dir, const std::string& name, std::string_view bytes) {
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write seed " + (dir / name).string());
}

const std::string& ScratchFolder() {
  // Never destroyed: the removal at exit still reads it.
  static const std::string& folder = *new std::string([] {
    // In memory where the machine has such a folder: every save syncs its file, and a
    // run saves thousands.
    std::error_code error;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string made = (base / "vizu-fuzz-XXXXXX").string();
    if (!mkdtemp(made.data())) throw std::runtime_error("cannot make a scratch folder");
    std::atexit([] { std::filesystem::remove_all(ScratchFolder()); });
    return made + "/";
  }());
  return folder;
}

void RoundTripLost(const std::string& what) {
  std::fprintf(stderr, "round trip: %s\n", what.c_str());
  std::abort();
}

}  // namespace vizu::fuzz
