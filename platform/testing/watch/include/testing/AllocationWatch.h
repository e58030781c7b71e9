#pragma once
// What the calling thread allocates while a watch lives: how many blocks, and the
// largest. The address sanitizer's allocator reports every allocation of every thread
// to a hook; other builds report nothing, and Available() says so.
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace standin {

class TAllocationWatch {
 public:
  TAllocationWatch() : previous_(Current()) {
    Available();
    Current() = this;
  }
  ~TAllocationWatch() { Current() = previous_; }
  TAllocationWatch(const TAllocationWatch&) = delete;
  TAllocationWatch& operator=(const TAllocationWatch&) = delete;

  static bool Available() {
#if defined(__SANITIZE_ADDRESS__)
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(Seen, Freed) != 0;
    return installed;
#else
    return false;
#endif
  }
  int Count() const { return count_; }
  size_t Largest() const { return largest_; }

 private:
  // The hook runs inside the allocator: it touches nothing that allocates.
  static TAllocationWatch*& Current() {
    thread_local TAllocationWatch* watch = nullptr;
    return watch;
  }
  static void Seen(const volatile void*, size_t Size) {
    if (TAllocationWatch* w = Current()) {
      ++w->count_;
      if (Size > w->largest_) w->largest_ = Size;
    }
  }
  static void Freed(const volatile void*) {}

  TAllocationWatch* previous_;
  int count_ = 0;
  size_t largest_ = 0;
};

}  // namespace standin
