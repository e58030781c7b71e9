#include "rtl/Random.h"

#include <mutex>
#include <random>

namespace rtl {
namespace {
std::mutex gMutex;
std::mt19937 gEngine{12345};
std::function<uint32_t()> gSource;

uint32_t Next32() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gSource) return gSource();
  return static_cast<uint32_t>(gEngine());
}
}  // namespace

int32_t Random(int32_t range) {
  if (range <= 0) return 0;
  return static_cast<int32_t>((static_cast<uint64_t>(Next32()) * static_cast<uint64_t>(range)) >> 32);
}

double RandomFloat() { return Next32() / 4294967296.0; }

void Randomize() {
  std::lock_guard<std::mutex> lock(gMutex);
  gEngine.seed(std::random_device{}());
}

void SetRandomSource(std::function<uint32_t()> source) {
  std::lock_guard<std::mutex> lock(gMutex);
  gSource = std::move(source);
}

}  // namespace rtl
