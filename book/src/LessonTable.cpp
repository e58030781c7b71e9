#include "book/LessonTable.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace vizu {

namespace {

// A first load takes a dozen tables at once, and a lesson state is made afresh for
// each pane entry and each harness input: a mapping and an unmapping per table, each
// a system call as dear as reading a small lesson, would cost more than the lesson.
// Tables are carved from large mappings instead; a table given back is zeroed where
// it was written and taken again by the next table of its size. Untouched pages of a
// mapping are given by the system only where they are first touched, as before.
class TSlotPool {
 public:
  void* Take(size_t bytes) {
    const size_t size = Rounded(bytes);
    std::lock_guard<std::mutex> hold(lock_);
    if (std::vector<void*>& spare = spares_[size]; !spare.empty()) {
      void* p = spare.back();
      spare.pop_back();
      return p;
    }
    if (left_ < size) {
      const size_t chunk = std::max(size, kChunk);
      void* p = mmap(nullptr, chunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (p == MAP_FAILED) throw std::bad_alloc();
#if defined(__SANITIZE_ADDRESS__)
      // The leak checker looks for pointers in the heap, not in mapped pages: slots
      // that own records point to them from here.
      __lsan_register_root_region(p, chunk);
#endif
      next_ = static_cast<char*>(p);
      left_ = chunk;
    }
    void* p = next_;
    next_ += size;
    left_ -= size;
    return p;
  }
  void Give(void* memory, size_t bytes, size_t written) {
    std::memset(memory, 0, std::min(written, bytes));
    std::lock_guard<std::mutex> hold(lock_);
    spares_[Rounded(bytes)].push_back(memory);
  }

 private:
  static constexpr size_t kChunk = size_t{4} << 20;
  static size_t Rounded(size_t bytes) {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return (std::max<size_t>(bytes, 1) + page - 1) / page * page;
  }
  std::mutex lock_;
  std::map<size_t, std::vector<void*>> spares_;
  char* next_ = nullptr;
  size_t left_ = 0;
};

TSlotPool& SlotPool() {
  // Never destroyed: tables of static lesson states give their memory back at exit.
  static TSlotPool* pool = new TSlotPool;
  return *pool;
}

}  // namespace

void* AllocateZeroedSlots(size_t bytes) { return SlotPool().Take(bytes); }

void FreeZeroedSlots(void* memory, size_t bytes, size_t written) { SlotPool().Give(memory, bytes, written); }

void* AllocateSmallSlots(size_t bytes, size_t alignment) {
  void* memory = alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__ ? ::operator new(bytes, std::align_val_t{alignment})
                                                             : ::operator new(bytes);
  return std::memset(memory, 0, bytes);
}

// Unsized: clang builds without sized deallocation unless asked, and the size saves nothing here.
void FreeSmallSlots(void* memory, size_t /*bytes*/, size_t alignment) {
  if (alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
    ::operator delete(memory, std::align_val_t{alignment});
  else
    ::operator delete(memory);
}

}  // namespace vizu
