#pragma once
// What the calling thread allocates while a watch lives: how many blocks, and the
// largest. In the address sanitizer's builds its allocator reports every allocation to
// a hook, malloc's too; in other builds the program's operator new does (the test
// program's own, AllocationWatch.cpp beside this folder), which is how the C++ code allocates.
#include <cstddef>

namespace standin {

class TAllocationWatch {
 public:
  TAllocationWatch();
  ~TAllocationWatch();
  TAllocationWatch(const TAllocationWatch&) = delete;
  TAllocationWatch& operator=(const TAllocationWatch&) = delete;

  int Count() const { return count_; }
  size_t Largest() const { return largest_; }

  // An allocation of Size bytes by this thread, told to its watch; it runs inside the
  // allocator, so it touches nothing that allocates.
  static void Seen(size_t Size);

 private:
  static TAllocationWatch*& Current();

  TAllocationWatch* previous_;
  int count_ = 0;
  size_t largest_ = 0;
};

}  // namespace standin
