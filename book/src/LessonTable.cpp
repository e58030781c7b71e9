#include "book/LessonTable.h"

#include <sys/mman.h>

#include <cstdlib>

namespace vizu {

namespace {
// Below this the memory is taken from the heap and zeroed there: a page or two.
constexpr size_t kMappedFrom = 16384;
}  // namespace

void* AllocateZeroedSlots(size_t bytes) {
  if (bytes < kMappedFrom) {
    if (void* p = std::calloc(1, bytes)) return p;
    throw std::bad_alloc();
  }
  // Anonymous pages read as zero and are given only where they are first touched.
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return p;
}

void FreeZeroedSlots(void* memory, size_t bytes) {
  if (bytes < kMappedFrom)
    std::free(memory);
  else
    munmap(memory, bytes);
}

}  // namespace vizu
