#pragma once
// A std::atomic that can be copied: an owner of process-wide state keeps the
// members that device threads read as atomics and still resets itself by
// assigning a fresh instance. Copying loads and stores each value on its own; it
// is not one transaction over the whole owner.
#include <atomic>

namespace rtl {

template <typename T>
struct TAtomic : std::atomic<T> {
  constexpr TAtomic() noexcept : std::atomic<T>(T{}) {}
  constexpr TAtomic(T value) noexcept : std::atomic<T>(value) {}  // NOLINT: implicit as std::atomic's
  TAtomic(const TAtomic& other) noexcept : std::atomic<T>(other.load()) {}
  TAtomic& operator=(const TAtomic& other) noexcept {
    this->store(other.load());
    return *this;
  }
  using std::atomic<T>::operator=;
};

}  // namespace rtl
