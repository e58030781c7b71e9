#pragma once
// Replaceable code has one shape: a small interface I whose implementation the
// program installs at start and a test installs for its own scope. Install returns
// the one it replaced, so whoever installs can put it back; TInstallScope does that
// for a test. Readers on any thread get the installed implementation, else I's
// default: I declares `static I& Default()` when it has one (Get needs it; an
// interface without a default is asked through Current).
#include <atomic>

namespace rtl {

template <typename I>
class TInstalled {
 public:
  // The installed implementation, else the default.
  static I& Get() {
    I* installed = Current();
    return installed ? *installed : I::Default();
  }
  // The installed implementation; nullptr while none is.
  static I* Current() { return Slot().load(std::memory_order_acquire); }
  // Installs impl (nullptr: none) and returns the one it replaces. The installer
  // keeps impl alive until it is replaced.
  static I* Install(I* impl) { return Slot().exchange(impl, std::memory_order_acq_rel); }

 private:
  static std::atomic<I*>& Slot() {
    static std::atomic<I*> slot{nullptr};
    return slot;
  }
};

// Installs impl for the guard's lifetime and then puts back what was there.
template <typename I>
class TInstallScope {
 public:
  explicit TInstallScope(I& impl) : previous_(TInstalled<I>::Install(&impl)) {}
  ~TInstallScope() { TInstalled<I>::Install(previous_); }
  TInstallScope(const TInstallScope&) = delete;
  TInstallScope& operator=(const TInstallScope&) = delete;

 private:
  I* previous_;
};

// An instance of its own, installed while it lives: what a test or a pane that owns
// its state holds instead of an object and a guard side by side.
template <typename T>
class TInstalledCopy : public T {
 public:
  using T::T;
  TInstalledCopy(const TInstalledCopy&) = delete;
  TInstalledCopy& operator=(const TInstalledCopy&) = delete;

 private:
  TInstallScope<T> scope_{*this};
};

}  // namespace rtl
