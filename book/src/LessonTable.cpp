#include "book/LessonTable.h"

#include <sys/mman.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace vizu {

namespace {
// Below this the memory is taken from the heap and zeroed there: a page or so.
constexpr size_t kMappedFrom = 8192;
}  // namespace

void* AllocateZeroedSlots(size_t bytes) {
  if (bytes < kMappedFrom) {
    if (void* p = std::calloc(1, bytes)) return p;
    throw std::bad_alloc();
  }
  // Anonymous pages read as zero and are given only where they are first touched.
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
#if defined(__SANITIZE_ADDRESS__)
  // The leak checker looks for pointers in the heap, not in mapped pages: slots that
  // own records point to them from here.
  __lsan_register_root_region(p, bytes);
#endif
  return p;
}

void FreeZeroedSlots(void* memory, size_t bytes) {
  if (bytes < kMappedFrom) {
    std::free(memory);
    return;
  }
#if defined(__SANITIZE_ADDRESS__)
  __lsan_unregister_root_region(memory, bytes);
#endif
  munmap(memory, bytes);
}

}  // namespace vizu
