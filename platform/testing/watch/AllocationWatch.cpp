#include "testing/AllocationWatch.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace standin {

namespace {

#if defined(__SANITIZE_ADDRESS__)
void Allocated(const volatile void*, size_t size) { TAllocationWatch::Seen(size); }
void Freed(const volatile void*) {}
#endif

}  // namespace

TAllocationWatch::TAllocationWatch() : previous_(Current()) {
#if defined(__SANITIZE_ADDRESS__)
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(Allocated, Freed) != 0;
  if (!installed) std::abort();
#endif
  Current() = this;
}

TAllocationWatch::~TAllocationWatch() { Current() = previous_; }

TAllocationWatch*& TAllocationWatch::Current() {
  thread_local TAllocationWatch* watch = nullptr;
  return watch;
}

void TAllocationWatch::Seen(size_t Size) {
  if (TAllocationWatch* w = Current()) {
    ++w->count_;
    if (Size > w->largest_) w->largest_ = Size;
  }
}

}  // namespace standin

#if !defined(__SANITIZE_ADDRESS__)
// The program's operator new, as the library's allocates (with malloc, so the library's
// operator delete frees it), telling the watch first. The array and nothrow forms call
// this one. A test program that uses a watch links this file, and with it this form.
void* operator new(std::size_t size) {
  standin::TAllocationWatch::Seen(size);
  if (size == 0) size = 1;
  for (;;) {
    if (void* p = std::malloc(size)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}
#endif
