/*
 * Packs and unpacks binary records made of integers and length-prefixed strings in fields of fixed
 * size. The reader's Le and ShortString go through Take, which notes a short read and moves on, so
 * a caller can read a whole record and check once at the end. The free functions work on raw
 * memory and leave its size to the caller.
 */
#include "rtl/ByteRecord.h"

#include <algorithm>

namespace rtl {

TByteWriter& TByteWriter::ShortString(std::string_view s, size_t fieldSize) {
  size_t at = buf_.size();
  buf_.append(fieldSize, '\0');
  PutShortString(buf_.data() + at, fieldSize, s);
  return *this;
}

std::string_view TByteReader::Take(size_t n) {
  if (pos_ >= data_.size() || data_.size() - pos_ < n) {
    // Only the first short read sets the offset. pos_ still moves past the end, so later reads
    // fail too instead of picking up misplaced bytes.
    if (ok_) shortAt_ = pos_;
    ok_ = false;
    std::string_view part = pos_ < data_.size() ? data_.substr(pos_) : std::string_view();
    pos_ += n;
    return part;
  }
  std::string_view part = data_.substr(pos_, n);
  pos_ += n;
  return part;
}

uint64_t TByteReader::Le(int n) {
  std::string_view b = Take(static_cast<size_t>(n));
  if (b.size() < static_cast<size_t>(n)) return 0;
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(b[i])) << (8 * i);
  return v;
}

// n is at most 8, as a shift by 64 bits or more is undefined.
uint64_t TByteReader::CutShort(size_t n) {
  uint64_t bits = 0;
  for (size_t i = 0; i < n; ++i) bits |= static_cast<uint64_t>(U8()) << (8 * i);
  return bits;
}

std::string TByteReader::ShortString(size_t fieldSize) {
  std::string_view field = Take(fieldSize);
  if (field.size() < fieldSize) return std::string();
  return GetShortString(field.data(), fieldSize);
}

void PutShortString(char* dst, size_t fieldSize, std::string_view s) {
  if (fieldSize == 0) return;
  std::memset(dst, 0, fieldSize);
  // The length byte takes one place of the field: "abcdef" in a field of 5 is stored as 4 and
  // "abcd".
  size_t n = std::min({s.size(), fieldSize - 1, size_t{255}});
  dst[0] = static_cast<char>(n);
  std::memcpy(dst + 1, s.data(), n);
}

std::string GetShortString(const char* src, size_t fieldSize) {
  if (fieldSize == 0) return std::string();
  // A length byte larger than the field is cut to it: 200 in a field of 5 gives 4 characters.
  size_t n = std::min(static_cast<size_t>(static_cast<unsigned char>(src[0])), fieldSize - 1);
  return std::string(src + 1, n);
}

void PutI32(char* dst, int32_t v) {
  auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) dst[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

int32_t GetI32(const char* src) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<unsigned char>(src[i])) << (8 * i);
  return static_cast<int32_t>(u);
}

void PutBigEndian(char* dst, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i, v >>= 8) dst[i] = static_cast<char>(v & 0xFF);
}

uint64_t GetBigEndian(const char* src, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(src[i]);
  return v;
}

}  // namespace rtl
