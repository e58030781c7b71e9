// The seed writer of a fuzz target: the same source as the target, with this main
// in place of libFuzzer's.
#include <cstdio>
#include <exception>

#include "FuzzTarget.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SEED_FOLDER\n", argv[0]);
    return 2;
  }
  try {
    std::filesystem::path dir = argv[1];
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    VizuFuzzWriteSeeds(dir);
    if (std::filesystem::is_empty(dir)) {
      std::fprintf(stderr, "%s: no seeds written\n", argv[0]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
