/*
 * Scales 32-bit draws from the installed source into ranges; the default source is a mutex-guarded
 * Mersenne Twister.
 */
#include "rtl/Random.h"

#include <mutex>
#include <random>

#include "rtl/Installed.h"

namespace rtl {
namespace {
std::mutex gMutex;
// The fixed seed repeats the same sequence each run until Randomize is called.
std::mt19937 gEngine{12345};

uint32_t Next32() { return TInstalled<IRandomSource>::Get().Next32(); }
}  // namespace

IRandomSource& IRandomSource::Default() {
  class TBuiltIn : public IRandomSource {
   public:
    uint32_t Next32() override {
      std::lock_guard<std::mutex> lock(gMutex);
      return static_cast<uint32_t>(gEngine());
    }
  };
  static TBuiltIn source;
  return source;
}

int32_t Random(int32_t range) {
  if (range <= 0) return 0;
  // With range 10, a draw of 0x80000000 gives 5.
  return static_cast<int32_t>((static_cast<uint64_t>(Next32()) * static_cast<uint64_t>(range)) >> 32);
}

double RandomFloat() { return Next32() / 4294967296.0; }

void Randomize() {
  std::lock_guard<std::mutex> lock(gMutex);
  gEngine.seed(std::random_device{}());
}

}  // namespace rtl
