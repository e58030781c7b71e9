#pragma once
// Fixed-size little-endian records with short-string fields, as the system's files
// and wire formats lay them out.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "rtl/ReadResult.h"

namespace rtl {

// Builds a record byte by byte. Short strings take a whole field: a length byte,
// the characters, and zeros up to the field's width.
class TByteWriter {
 public:
  TByteWriter& U8(uint8_t v) { buf_.push_back(static_cast<char>(v)); return *this; }
  TByteWriter& I16(int16_t v) { return Le(static_cast<uint16_t>(v), 2); }
  TByteWriter& U16(uint16_t v) { return Le(v, 2); }
  TByteWriter& I32(int32_t v) { return Le(static_cast<uint32_t>(v), 4); }
  TByteWriter& U32(uint32_t v) { return Le(v, 4); }
  TByteWriter& I64(int64_t v) { return Le(static_cast<uint64_t>(v), 8); }
  TByteWriter& F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return Le(bits, 8);
  }
  TByteWriter& F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return Le(bits, 4);
  }
  TByteWriter& Bytes(std::string_view b) { buf_.append(b); return *this; }
  TByteWriter& Zeros(size_t n) { buf_.append(n, '\0'); return *this; }
  // fieldSize counts the length byte: a "short string of at most 50" is fieldSize 51.
  TByteWriter& ShortString(std::string_view s, size_t fieldSize);

  const std::string& Data() const { return buf_; }
  std::string& Data() { return buf_; }
  size_t Size() const { return buf_.size(); }

 private:
  TByteWriter& Le(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) buf_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
  }
  std::string buf_;
};

// Reads a record field by field. A read past the end yields zeros and clears Ok(),
// so callers can tell a short record from a whole one.
class TByteReader {
 public:
  explicit TByteReader(std::string_view data) : data_(data) {}

  bool Ok() const { return ok_; }
  // Truncated, naming the structure and where its first short field lies (base:
  // where the data starts in its file), once a read ran short; else nothing failed.
  TReadResult Result(std::string structure, int64_t base = 0) const {
    if (ok_) return {};
    return TReadResult::Failed(TReadFailure::Truncated, std::move(structure), base + static_cast<int64_t>(shortAt_));
  }
  size_t Pos() const { return pos_; }
  size_t Remaining() const { return pos_ < data_.size() ? data_.size() - pos_ : 0; }
  void Seek(size_t pos) { pos_ = pos; }
  void Skip(size_t n) { Take(n); }

  // n (1 to 8) bytes, least significant first.
  uint64_t Unsigned(size_t n) {
    if (n > 8 || Remaining() < n) return Le(static_cast<int>(n));
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(data_[pos_ + i])) << (8 * i);
    pos_ += n;
    return v;
  }
  // A field of T that Remaining() holds whole, as it lies: on a little-endian machine
  // that is one load where the bytes one at a time cost a check and a shift each, and
  // a book's directory reads a dozen such fields for every lesson.
  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
  T Whole() {
    if constexpr (std::endian::native == std::endian::little) {
      T v;
      std::memcpy(&v, data_.data() + pos_, sizeof v);
      pos_ += sizeof v;
      return v;
    } else {
      return static_cast<T>(Unsigned(sizeof(T)));
    }
  }
  // The n bytes left of a field cut short by the record's end, least significant first,
  // and Ok() cleared: out of line, so that the whole field's read stays small enough to
  // be inlined into a record's field list.
  uint64_t CutShort(size_t n);
  uint8_t U8() { return static_cast<uint8_t>(Le(1)); }
  int8_t I8() { return static_cast<int8_t>(Le(1)); }
  int16_t I16() { return static_cast<int16_t>(Le(2)); }
  uint16_t U16() { return static_cast<uint16_t>(Le(2)); }
  int32_t I32() { return static_cast<int32_t>(Le(4)); }
  uint32_t U32() { return static_cast<uint32_t>(Le(4)); }
  int64_t I64() { return static_cast<int64_t>(Le(8)); }
  double F64() {
    uint64_t bits = Le(8);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
  }
  float F32() {
    uint32_t bits = static_cast<uint32_t>(Le(4));
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  std::string Bytes(size_t n) {
    std::string_view v = Take(n);
    return std::string(v);
  }
  // A length byte beyond the field is clamped to the field, so a damaged record
  // never reads into its neighbour.
  std::string ShortString(size_t fieldSize);

 private:
  std::string_view Take(size_t n);
  uint64_t Le(int n);

  std::string_view data_;
  size_t pos_ = 0;
  size_t shortAt_ = 0;
  bool ok_ = true;
};

// A record's field list, written once for both directions: the record names its
// fields in order in
//   template <class Self, class P> static void Fields(Self& r, P& p) {
//     p.process(r.Id, rtl::Short(r.Name, 51), r.Size);
//   }
// and PackRecord / UnpackRecord walk that one list with a writer or a reader.
template <class S>
struct TShortField {
  S& Text;
  size_t FieldSize;  // counts the length byte
};
template <class S>
TShortField<S> Short(S& text, size_t fieldSize) {
  return {text, fieldSize};
}

class TRecordWriter {
 public:
  template <class... T>
  void process(const T&... fields) {
    (Put(fields), ...);
  }
  const std::string& Data() const { return w_.Data(); }

 private:
  template <class T>
    requires std::is_arithmetic_v<T>
  void Put(const T& v) {
    if constexpr (std::is_floating_point_v<T>) {
      if constexpr (sizeof(T) == 8) w_.F64(v);
      else w_.F32(v);
    } else {
      for (size_t i = 0; i < sizeof(T); ++i) w_.U8(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
    }
  }
  template <size_t N>
  void Put(const std::array<uint8_t, N>& bytes) {
    w_.Bytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), N));
  }
  template <class S>
  void Put(const TShortField<S>& f) {
    w_.ShortString(f.Text, f.FieldSize);
  }
  TByteWriter w_;
};

class TRecordReader {
 public:
  explicit TRecordReader(std::string_view data) : r_(data) {}
  template <class... T>
  void process(T&&... fields) {
    (Get(fields), ...);
  }
  bool Ok() const { return r_.Ok(); }

 private:
  template <class T>
    requires std::is_arithmetic_v<T>
  void Get(T& v) {
    if constexpr (std::is_floating_point_v<T>) {
      if constexpr (sizeof(T) == 8) v = r_.F64();
      else v = r_.F32();
    } else if (r_.Remaining() < sizeof(T)) {
      // A field cut short keeps the bytes that are there.
      v = static_cast<T>(r_.CutShort(sizeof(T)));
    } else if constexpr (std::is_same_v<T, bool>) {
      v = r_.U8() != 0;
    } else {
      v = r_.Whole<T>();
    }
  }
  template <size_t N>
  void Get(std::array<uint8_t, N>& bytes) {
    for (auto& b : bytes) b = r_.U8();
  }
  template <class S>
  void Get(const TShortField<S>& f) {
    f.Text = r_.ShortString(f.FieldSize);
  }
  TByteReader r_;
};

template <class R>
std::string PackRecord(const R& record) {
  TRecordWriter w;
  R::Fields(record, w);
  return w.Data();
}

template <class R>
R UnpackRecord(std::string_view bytes) {
  R record;
  TRecordReader r(bytes);
  R::Fields(record, r);
  return record;
}

// Encodes s as a short string into a field of fieldSize bytes at dst (length byte
// first, cut to fieldSize - 1 characters, rest zero).
void PutShortString(char* dst, size_t fieldSize, std::string_view s);
std::string GetShortString(const char* src, size_t fieldSize);

void PutI32(char* dst, int32_t v);
int32_t GetI32(const char* src);

// The stream formats' fields: the low `bytes` bytes of v, most significant first.
void PutBigEndian(char* dst, uint64_t v, int bytes);
uint64_t GetBigEndian(const char* src, int bytes);

}  // namespace rtl
