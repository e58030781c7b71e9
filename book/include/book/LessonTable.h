#pragma once
// A lesson's fixed table of slots, reading as a value-initialised std::array. Its
// memory is taken when something first takes a slot to write, and even then the
// system gives a page of it only where a slot is stored: a lesson uses the first
// slots of its tables, so a table costs what the lesson puts in it (a harness makes
// a fresh lesson state per input; a first load pays for no slot it leaves empty).
// The table also knows how far it may have been written: slots from WrittenEnd() on
// were never handed out for writing since they last took Tail() (at first the
// value-initialised value) as a whole. Taking a new tail stores nothing: the slots
// take it when they are next read as a whole or handed out.
// A table told how many slots a lesson is about to use (Expect) keeps a few in a
// small block of the heap, beside the lesson's other small records, instead of a
// page of its own: a small lesson writes a dozen tables, and a page each cost it
// more than its own bytes. The block too is taken only when a slot is first needed
// in memory: a table whose slots still read records where they lie takes none. The
// first slot needed behind the block moves the slots into the table's own memory;
// references to slots stay good until then.
#include <algorithm>
#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace vizu {

// Memory that reads as zero bytes, its pages given by the system as they are first
// touched. It is given back with how far from its start it may have been written.
void* AllocateZeroedSlots(size_t bytes);
void FreeZeroedSlots(void* memory, size_t bytes, size_t written);
// A small block of zero bytes among the process's other small allocations.
void* AllocateSmallSlots(size_t bytes, size_t alignment);
void FreeSmallSlots(void* memory, size_t bytes, size_t alignment);

template <class T, size_t N>
class TLessonTable {
 public:
  using value_type = T;
  using iterator = typename std::array<T, N>::iterator;
  using const_iterator = typename std::array<T, N>::const_iterator;

  TLessonTable() = default;
  ~TLessonTable() { Release(); }
  TLessonTable(TLessonTable&& other) noexcept { *this = std::move(other); }
  TLessonTable& operator=(TLessonTable&& other) noexcept {
    if (this != &other) {
      Release();
      slots_ = std::exchange(other.slots_, nullptr);
      capacity_ = std::exchange(other.capacity_, N);
      expected_ = std::exchange(other.expected_, 0);
      written_ = std::exchange(other.written_, 0);
      stored_ = std::exchange(other.stored_, 0);
      clean_ = std::exchange(other.clean_, 0);
      tail_ = std::exchange(other.tail_, T{});
      later_ = std::exchange(other.later_, nullptr);
      laterCount_ = std::exchange(other.laterCount_, 0);
      laterKept_ = std::move(other.laterKept_);
      laterTaken_ = std::exchange(other.laterTaken_, nullptr);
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
      other.Settle();
      Release();
      if (other.slots_) {
        Allocate(other.capacity_);
        std::uninitialized_copy_n(other.slots_, other.stored_, slots_);
        stored_ = clean_ = other.stored_;
      }
      expected_ = other.expected_;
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
    if (i < laterCount_) Settle();
    Store(i + 1);
    written_ = std::max(written_, i + 1);
    return slots_[i];
  }
  const T& operator[](size_t i) const {
    if (i < laterCount_) return later_[i];
    return i < stored_ ? slots_[i] : tail_;
  }
  iterator begin() { return Written(N).begin(); }
  iterator end() { return Written(N).end(); }
  const_iterator begin() const { return View().begin(); }
  const_iterator end() const { return View().end(); }
  T* data() { return Written(N).data(); }
  const T* data() const { return View().data(); }
  void fill(const T& value) { Fill(0, N, value); }

  // The lesson about to be written uses the first n slots. A table without memory yet
  // takes them, when it needs them, in a block of their size when that is small; one
  // holding a smaller block takes a block of n.
  void Expect(size_t n) {
    if (!slots_) {
      if (n > expected_ && n < N && n * sizeof(T) <= kSmallBytes) expected_ = n;
      return;
    }
    if (capacity_ < n && n < N && n * sizeof(T) <= kSmallBytes) MoveTo(n);
  }
  // Slots [from, to) take value, the others are left as they are.
  void Fill(size_t from, size_t to, const T& value) {
    // Records given to copy in later that the fill reaches are taken in first, or
    // dropped when it covers every slot.
    if (laterCount_ > from) {
      if (kPlain && from == 0 && to == N)
        DropLater();
      else
        Settle();
    }
    // Slots never written since hold the tail value already: a fill of it that reaches
    // them is one to the end, which only moves where the written slots end.
    if (IsTail(value)) to = to >= WrittenEnd() && from < WrittenEnd() ? N : std::min(to, WrittenEnd());
    if (from >= to) return;
    if constexpr (kPlain)
      if (to == N) {
        // The slots from `from` on take a new tail, stored when next needed.
        Store(from);
        stored_ = slots_ ? from : 0;  // without memory, the slots below are records waiting
        written_ = from;
        tail_ = value;
        return;
      }
    T* block = WrittenSlots(to);  // taken first: handing them out may move the slots
    std::fill(block + from, block + to, value);
  }
  // Slots from at on take [first, last).
  template <class It>
  void CopyIn(size_t at, It first, It last) {
    const size_t count = static_cast<size_t>(std::distance(first, last));
    // Records waiting for these slots are taken in first, or dropped when the new
    // ones cover them all.
    if (laterCount_ > at && count > 0) {
      if (at == 0 && count >= laterCount_)
        DropLater();
      else
        Settle();
    }
    if (count > 0) std::copy(first, last, WrittenSlots(at + count) + at);
  }
  // Slots from 0 read [records, records + n) where they lie, as CopyIn would have
  // given them now; keep holds the records meanwhile. They are copied in (and then
  // given to taken, when there is one) only when a slot among them is handed out for
  // writing or the table is read whole: a const look at a slot or at the leading
  // slots reads them where they lie, so a lesson its learner only reads pays no copy.
  void CopyInLater(std::shared_ptr<const void> keep, const T* records, size_t n,
                   void (*taken)(std::span<T> slots) = nullptr)
    requires std::is_trivially_copyable_v<T>
  {
    if (n == 0) return;
    // Slots behind n keep what records given before would have left there.
    if (laterCount_ > n) Settle();
    later_ = records;
    laterCount_ = n;
    laterKept_ = std::move(keep);
    laterTaken_ = taken;
  }
  // Slots [0, Waiting()) still read the records given to CopyInLater where they lie.
  size_t Waiting() const { return laterCount_; }
  // Every slot takes the value-initialised value again, at the cost of the slots
  // written since.
  void Clear() {
    DropLater();
    if constexpr (kPlain) {
      Fill(0, N, T{});
    } else if (slots_) {
      std::fill_n(slots_, written_, T{});  // the others hold T{}: tail_ only moves for plain T
      written_ = 0;
    }
  }
  // The first n slots, to write.
  std::span<T> First(size_t n) {
    if (n == 0) return std::span<T>();
    Settle();
    return std::span<T>(WrittenSlots(n), n);
  }
  // Where the slots that were never handed out for writing since they took Tail()
  // begin.
  size_t WrittenEnd() const { return std::max(slots_ ? written_ : 0, laterCount_); }
  const T& Tail() const { return tail_; }
  // The first n slots as they read, without storing the ones behind them.
  const T* Leading(size_t n) const {
    if (n == 0) return nullptr;
    if (n <= laterCount_) return later_;
    Settle();
    Store(n);
    return slots_;
  }

 private:
  static constexpr bool kPlain = std::is_trivially_copyable_v<T> && std::has_unique_object_representations_v<T>;
  static constexpr size_t kBytes = sizeof(std::array<T, N>);
  static constexpr size_t kSmallBytes = 4096;  // a block beyond a page saves no page

  // Plain records whose value-initialised value is all zero bytes are there already
  // in zeroed memory: such types begin their lifetime in it.
  static bool ZeroIsEmpty() {
    if constexpr (kPlain) {
      static const bool zero = [] {
        const auto bytes = std::bit_cast<std::array<unsigned char, sizeof(T)>>(T{});
        return std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == 0; });
      }();
      return zero;
    } else {
      return false;
    }
  }
  void Allocate(size_t capacity) {
    capacity_ = capacity;
    expected_ = 0;
    void* memory = capacity < N ? AllocateSmallSlots(capacity * sizeof(T), alignof(T)) : AllocateZeroedSlots(kBytes);
    slots_ = std::launder(reinterpret_cast<T*>(memory));
    stored_ = clean_ = 0;
  }
  void Free(T* block, size_t capacity, size_t stored, size_t clean) {
    std::destroy_n(block, stored);
    if (capacity < N)
      FreeSmallSlots(block, capacity * sizeof(T), alignof(T));
    else
      FreeZeroedSlots(block, kBytes, clean * sizeof(T));
  }
  void Release() {
    DropLater();
    if (!slots_) return;
    Free(slots_, capacity_, stored_, clean_);
    slots_ = nullptr;
    capacity_ = N;
    expected_ = 0;
    stored_ = clean_ = written_ = 0;
  }
  // The stored slots move to memory of capacity slots (the table's own at N); memory
  // behind them there was never touched.
  void MoveTo(size_t capacity) {
    T* from = slots_;
    const size_t was = capacity_, stored = stored_, clean = clean_;
    Allocate(capacity);
    std::uninitialized_move_n(from, stored, slots_);
    stored_ = clean_ = stored;
    Free(from, was, stored, clean);
  }
  // Slots [0, end) hold their values in memory: the ones behind stored_ take the
  // tail there. Zeroed memory never touched holds a zero tail already. Plain slots
  // under records still waiting to be copied in are left as they are: they count as
  // written (every caller writes end into written_), and whatever takes the records'
  // place writes every one of them (Settle, or the caller of DropLater).
  void Store(size_t end) const {
    if (!slots_) {
      // Slots under records still waiting need no memory until the records are copied in.
      if (kPlain && end > 0 && end <= laterCount_) return;
      const_cast<TLessonTable*>(this)->Allocate(expected_ && end <= expected_ ? expected_ : N);
    }
    if (end <= stored_) return;
    if (end > capacity_) const_cast<TLessonTable*>(this)->MoveTo(N);
    if constexpr (kPlain) {
      stored_ = std::max(stored_, std::min(end, laterCount_));
      const bool zeroTail = clean_ < end && ZeroIsEmpty() && IsZero(tail_);
      const size_t upTo = zeroTail ? std::max(stored_, clean_) : end;
      std::uninitialized_fill(slots_ + stored_, slots_ + upTo, tail_);
    } else {
      std::uninitialized_value_construct(slots_ + stored_, slots_ + end);
    }
    stored_ = end;
    clean_ = std::max(clean_, end);
  }
  // Records given to copy in later are copied in before a slot among them is written
  // or the table is read whole.
  void Settle() const {
    if constexpr (std::is_trivially_copyable_v<T>) {
      if (laterCount_ == 0) return;
      const T* records = std::exchange(later_, nullptr);
      const size_t n = std::exchange(laterCount_, 0);
      auto* self = const_cast<TLessonTable*>(this);
      self->CopyIn(0, records, records + n);
      if (laterTaken_) laterTaken_(std::span<T>(slots_, n));
      self->DropLater();
    }
  }
  // Records waiting to be copied in are forgotten, by a caller that writes every
  // written slot anew.
  void DropLater() const {
    later_ = nullptr;
    laterCount_ = 0;
    laterTaken_ = nullptr;
    const_cast<TLessonTable*>(this)->laterKept_.reset();
  }
  static bool IsZero(const T& value) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    return std::all_of(bytes, bytes + sizeof(T), [](unsigned char b) { return b == 0; });
  }
  std::array<T, N>& Array() const { return *std::launder(reinterpret_cast<std::array<T, N>*>(slots_)); }
  T* WrittenSlots(size_t end) {
    Store(end);
    written_ = std::max(written_, end);
    return slots_;
  }
  std::array<T, N>& Written(size_t end) {
    Settle();
    WrittenSlots(end);
    if (capacity_ < N) MoveTo(N);
    return Array();
  }
  bool IsTail(const T& value) const {
    if constexpr (kPlain)
      return std::memcmp(&tail_, &value, sizeof(T)) == 0;
    else
      return false;
  }
  const std::array<T, N>& View() const {
    Settle();
    // A table without memory holds its tail in every slot: only a new one needs them.
    if (!slots_ && (!kPlain || IsTail(T{}))) {
      static const std::array<T, N> empty{};
      return empty;
    }
    Store(N);
    return Array();
  }

  // The slots, constructed (or, for plain records, holding their value) up to stored_;
  // from there on every slot reads as tail_. Memory from clean_ on was never touched.
  mutable T* slots_ = nullptr;
  mutable size_t capacity_ = N;  // the slots slots_ has room for
  mutable size_t expected_ = 0;  // the slots a lesson said it uses, while there is no memory
  size_t written_ = 0;
  mutable size_t stored_ = 0, clean_ = 0;
  T tail_{};  // what the slots from written_ on hold
  // Records slots [0, laterCount_) take before they are next looked at.
  mutable const T* later_ = nullptr;
  mutable size_t laterCount_ = 0;
  std::shared_ptr<const void> laterKept_;
  mutable void (*laterTaken_)(std::span<T>) = nullptr;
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
  const T* begin() const { return slots_.Leading(size_); }
  const T* end() const { return begin() + size_; }

  // n value-initialised slots, whatever was there before.
  void Clear(size_t n) {
    slots_.Clear();
    size_ = std::min(n, N);
  }
  void clear() { Clear(0); }
  // The lesson about to be written uses the first n slots (TLessonTable::Expect).
  void Expect(size_t n) { slots_.Expect(n); }
  void assign(size_t n, const T& value) {
    Clear(n);
    for (T& slot : slots_.First(size_)) slot = value;
  }

 private:
  TLessonTable<T, N> slots_;
  size_t size_ = 0;
};

}  // namespace vizu
