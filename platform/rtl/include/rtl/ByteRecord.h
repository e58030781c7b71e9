#pragma once
// Fixed-size little-endian records with short-string fields, as the system's files
// and wire formats lay them out.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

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
  size_t Pos() const { return pos_; }
  size_t Remaining() const { return pos_ < data_.size() ? data_.size() - pos_ : 0; }
  void Seek(size_t pos) { pos_ = pos; }
  void Skip(size_t n) { Take(n); }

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
  bool ok_ = true;
};

// Encodes s as a short string into a field of fieldSize bytes at dst (length byte
// first, cut to fieldSize - 1 characters, rest zero).
void PutShortString(char* dst, size_t fieldSize, std::string_view s);
std::string GetShortString(const char* src, size_t fieldSize);

void PutI32(char* dst, int32_t v);
int32_t GetI32(const char* src);

}  // namespace rtl
