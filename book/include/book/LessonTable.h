#pragma once
// A lesson's fixed table of slots, reading as a value-initialised std::array until
// something takes a slot to write: only then is its memory allocated. A fresh lesson
// state then costs nothing for tables nobody writes (a harness makes one per input).
// The table also knows how far it may have been written: slots from WrittenEnd() on
// were never handed out for writing since they last took Tail() (at first the
// value-initialised value) as a whole.
#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>

namespace vizu {

template <class T, size_t N>
class TLessonTable {
 public:
  using value_type = T;
  using iterator = typename std::array<T, N>::iterator;
  using const_iterator = typename std::array<T, N>::const_iterator;

  TLessonTable() = default;
  TLessonTable(TLessonTable&& other) noexcept { *this = std::move(other); }
  TLessonTable& operator=(TLessonTable&& other) noexcept {
    if (this != &other) {
      slots_ = std::move(other.slots_);
      written_ = std::exchange(other.written_, 0);
      tail_ = std::exchange(other.tail_, T{});
    }
    return *this;
  }
  TLessonTable(const TLessonTable& other)
    requires std::copyable<T>
  {
    *this = other;
  }
  TLessonTable& operator=(const TLessonTable& other)
    requires std::copyable<T>
  {
    if (this != &other) {
      slots_ = other.slots_ ? std::make_unique<std::array<T, N>>(*other.slots_) : nullptr;
      written_ = other.written_;
      tail_ = other.tail_;
    }
    return *this;
  }
  TLessonTable& operator=(const std::array<T, N>& values) {
    Written(N) = values;
    return *this;
  }
  operator const std::array<T, N>&() const { return View(); }

  static constexpr size_t size() { return N; }
  T& operator[](size_t i) {
    written_ = std::max(written_, i + 1);
    return Slots()[i];
  }
  const T& operator[](size_t i) const { return View()[i]; }
  iterator begin() { return Written(N).begin(); }
  iterator end() { return Written(N).end(); }
  const_iterator begin() const { return View().begin(); }
  const_iterator end() const { return View().end(); }
  T* data() { return Written(N).data(); }
  const T* data() const { return View().data(); }
  void fill(const T& value) { Fill(0, N, value); }

  // Slots [from, to) take value, the others are left as they are.
  void Fill(size_t from, size_t to, const T& value) {
    // Slots never written since hold the tail value already.
    if (IsTail(value)) to = std::min(to, WrittenEnd());
    if (from >= to) return;
    std::fill(Written(to).begin() + from, Slots().begin() + to, value);
    if constexpr (kPlain)
      if (to == N && from <= written_) {
        written_ = from;
        tail_ = value;
      }
  }
  // Slots from at on take [first, last).
  template <class It>
  void CopyIn(size_t at, It first, It last) {
    const size_t count = static_cast<size_t>(std::distance(first, last));
    if (count > 0) std::copy(first, last, Written(at + count).begin() + at);
  }
  // Every slot takes the value-initialised value again, at the cost of the slots
  // written since.
  void Clear() {
    if constexpr (kPlain) {
      Fill(0, N, T{});
    } else if (slots_) {
      std::fill_n(slots_->begin(), written_, T{});  // the others hold T{}: tail_ only moves for plain T
      written_ = 0;
    }
  }
  // The first n slots, to write.
  std::span<T> First(size_t n) { return n == 0 ? std::span<T>() : std::span<T>(Written(n).data(), n); }
  // Where the slots that were never handed out for writing since they took Tail()
  // begin.
  size_t WrittenEnd() const { return slots_ ? written_ : 0; }
  const T& Tail() const { return tail_; }

 private:
  std::array<T, N>& Slots() {
    if (!slots_) slots_ = std::make_unique<std::array<T, N>>();
    return *slots_;
  }
  std::array<T, N>& Written(size_t end) {
    written_ = std::max(written_, end);
    return Slots();
  }
  static constexpr bool kPlain = std::is_trivially_copyable_v<T> && std::has_unique_object_representations_v<T>;
  bool IsTail(const T& value) const {
    if constexpr (kPlain)
      return std::memcmp(&tail_, &value, sizeof(T)) == 0;
    else
      return false;
  }
  const std::array<T, N>& View() const {
    if (slots_) return *slots_;
    static const std::array<T, N> empty{};
    return empty;
  }

  std::unique_ptr<std::array<T, N>> slots_;
  size_t written_ = 0;
  T tail_{};  // what the slots from written_ on hold
};

// A lesson table with a length, read as a vector of that length: the picture lists
// have none until a lesson with pictures was read, and the page reads the length.
// Slots from size() on hold the value-initialised value, so taking a length again
// costs only the slots written since.
template <class T, size_t N>
class TLessonList {
 public:
  TLessonList() = default;
  TLessonList(TLessonList&& other) noexcept { *this = std::move(other); }
  TLessonList& operator=(TLessonList&& other) noexcept {
    if (this != &other) {
      slots_ = std::move(other.slots_);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  TLessonList(const TLessonList&) = default;
  TLessonList& operator=(const TLessonList&) = default;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return slots_[i]; }
  const T& operator[](size_t i) const { return slots_[i]; }
  T* begin() { return slots_.First(size_).data(); }
  T* end() { return begin() + size_; }
  const T* begin() const { return slots_.data(); }
  const T* end() const { return slots_.data() + size_; }

  // n value-initialised slots, whatever was there before.
  void Clear(size_t n) {
    slots_.Clear();
    size_ = std::min(n, N);
  }
  void clear() { Clear(0); }
  void assign(size_t n, const T& value) {
    Clear(n);
    for (T& slot : slots_.First(size_)) slot = value;
  }

 private:
  TLessonTable<T, N> slots_;
  size_t size_ = 0;
};

}  // namespace vizu
