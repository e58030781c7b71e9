#include "rtl/StringList.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "rtl/Streams.h"
#include "rtl/Strings.h"

namespace rtl {

int TStringList::IndexOf(std::string_view s) const {
  for (size_t i = 0; i < lines_.size(); ++i)
    if (SameText(lines_[i], s)) return static_cast<int>(i);
  return -1;
}

bool TStringList::Find(std::string_view s, int& index) const {
  int lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = CompareText(lines_[static_cast<size_t>(mid)], s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) found = true;
    }
  }
  index = lo;
  return found;
}

std::string TStringList::Text() const {
  std::string out;
  for (const auto& l : lines_) {
    out += l;
    out += "\r\n";
  }
  return out;
}

size_t TStringList::TextLength() const {
  size_t n = 0;
  for (const auto& l : lines_) n += l.size() + 2;
  return n;
}

namespace {

// The CRs and the LFs among 64 bytes, each as a set bit, the first byte's the lowest.
struct TLineEndBits {
  uint64_t Cr = 0, Lf = 0;
};

TLineEndBits LineEndBits(const char* p) {
  TLineEndBits bits;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    bits.Cr |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)))} << (16 * k);
    bits.Lf |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))} << (16 * k);
  }
#else
  for (int k = 0; k < 64; ++k) {
    bits.Cr |= uint64_t{p[k] == '\r'} << k;
    bits.Lf |= uint64_t{p[k] == '\n'} << k;
  }
#endif
  return bits;
}

}  // namespace

// One pass over the text finds every line end, 64 bytes at a time: a lesson's texts
// are thousands of short lines, where a search started anew for each line costs as
// much as the lines' bytes.
void SplitLines(std::string_view text, std::vector<TLineSpan>& spans) {
  const size_t size = text.size();
  // The last block is looked at in a copy padded with zero bytes, which end no line.
  auto bitsAt = [&](size_t block) {
    if (block + 64 <= size) return LineEndBits(text.data() + block);
    char tail[64] = {};
    if (block < size) std::memcpy(tail, text.data() + block, size - block);
    return LineEndBits(tail);
  };
  size_t from = 0;
  uint64_t crBefore = 0;  // the last byte of the block before is a CR
  TLineEndBits bits = bitsAt(0);
  for (size_t block = 0; block < size; block += 64) {
    const TLineEndBits after = block + 64 < size ? bitsAt(block + 64) : TLineEndBits{};
    // The LF of a CR LF ends no line; the next line starts behind it.
    const uint64_t crLf = bits.Lf & ((bits.Cr << 1) | crBefore);
    const uint64_t lfBehind = (crLf >> 1) | ((after.Lf & (bits.Cr >> 63)) << 63);
    for (uint64_t ends = (bits.Cr | bits.Lf) & ~crLf; ends != 0; ends &= ends - 1) {
      const int bit = std::countr_zero(ends);
      const size_t at = block + static_cast<size_t>(bit);
      spans.push_back({from, at - from});
      from = at + 1 + ((lfBehind >> bit) & 1);
    }
    crBefore = bits.Cr >> 63;
    bits = after;
  }
  if (from < size) spans.push_back({from, size - from});
}

namespace {

// A text's lines, each given CR LF, come to its length and one byte for each lone CR
// or LF. Byte j is a CR alone, or byte j + 1 an LF alone, exactly when one of "byte j
// is a CR" and "byte j + 1 is an LF" holds, so the lone ends are that XOR summed over
// the bytes, with an LF at the very start and a CR at the very end added: one compare
// pair a byte instead of counting ends and pairs apart.
//
// The kernels sum the XOR over j in [0, i) for the i they return (byte j + 1 is read,
// so end, the most i can be, is kept below the bytes' size); the caller takes the
// bytes from i on. With kStopAtZero they stop before the first 64 bytes that hold a
// zero, so that a zero-ended text is measured as its end is found. A byte's counter
// takes at most 254 before it is added up.

#if defined(__SSE2__)
template <bool kStopAtZero>
size_t CountLoneEndsSse2(const char* p, size_t end, size_t& lone) {
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
  size_t i = 0;
  bool stopped = false;
  while (!stopped && i + 64 <= end) {
    __m128i sum = zero;
    const size_t steps = std::min<size_t>(63, (end - i) / 64);
    for (size_t k = 0; k < steps; ++k, i += 64) {
      __m128i v[4];
      for (int q = 0; q < 4; ++q) v[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * q));
      if constexpr (kStopAtZero) {
        const __m128i least = _mm_min_epu8(_mm_min_epu8(v[0], v[1]), _mm_min_epu8(v[2], v[3]));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(least, zero)) != 0) {
          stopped = true;
          break;
        }
      }
      for (int q = 0; q < 4; ++q) {
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * q + 1));
        sum = _mm_sub_epi8(sum, _mm_xor_si128(_mm_cmpeq_epi8(v[q], cr), _mm_cmpeq_epi8(next, lf)));
      }
    }
    const __m128i halves = _mm_sad_epu8(sum, zero);
    lone += static_cast<size_t>(_mm_cvtsi128_si32(halves)) + static_cast<size_t>(_mm_extract_epi16(halves, 4));
  }
  return i;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
template <bool kStopAtZero>
__attribute__((target("avx2"))) size_t CountLoneEndsAvx2(const char* p, size_t end, size_t& lone) {
  const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n'), zero = _mm256_setzero_si256();
  alignas(32) uint64_t sums[4];
  size_t i = 0;
  bool stopped = false;
  // Two vectors a step, the steps counted before they start: the loop then costs
  // one test for every 64 bytes.
  while (!stopped && i + 64 <= end) {
    __m256i sum = zero;
    const size_t steps = std::min<size_t>(127, (end - i) / 64);
    for (size_t k = 0; k < steps; ++k, i += 64) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
      if constexpr (kStopAtZero) {
        if (!_mm256_testz_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(a, b), zero), _mm256_set1_epi8(-1))) {
          stopped = true;
          break;
        }
      }
      const __m256i aNext = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 1));
      const __m256i bNext = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 33));
      sum = _mm256_sub_epi8(sum, _mm256_xor_si256(_mm256_cmpeq_epi8(a, cr), _mm256_cmpeq_epi8(aNext, lf)));
      sum = _mm256_sub_epi8(sum, _mm256_xor_si256(_mm256_cmpeq_epi8(b, cr), _mm256_cmpeq_epi8(bNext, lf)));
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(sums), _mm256_sad_epu8(sum, zero));
    for (const uint64_t part : sums) lone += part;
  }
  return i;
}
#endif

template <bool kStopAtZero>
size_t CountLoneEnds(const char* p, size_t end, size_t& lone) {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return CountLoneEndsAvx2<kStopAtZero>(p, end, lone);
#endif
#if defined(__SSE2__)
  return CountLoneEndsSse2<kStopAtZero>(p, end, lone);
#else
  (void)p, (void)end, (void)lone;
  return 0;
#endif
}

bool LoneAt(const char* p, size_t j) { return (p[j] == '\r') != (p[j + 1] == '\n'); }

size_t LinesLength(const char* p, size_t size, size_t lone) {
  // A last line without an end gets one.
  const bool open = p[size - 1] != '\r' && p[size - 1] != '\n';
  return size + lone + (p[0] == '\n') + (open ? 2 : 0);
}

}  // namespace

size_t SplitLinesTextLength(std::string_view text) {
  const char* p = text.data();
  const size_t size = text.size();
  if (size == 0) return 0;
  size_t lone = 0;
  size_t j = CountLoneEnds<false>(p, size - 1, lone);
  for (; j + 1 < size; ++j) lone += LoneAt(p, j);
  return LinesLength(p, size, lone + (p[size - 1] == '\r'));
}

bool TextBeforeZero(std::string_view bytes, std::string_view& text, size_t& linesLength) {
  const char* p = bytes.data();
  if (bytes.empty()) return false;
  size_t lone = 0;
  size_t j = CountLoneEnds<true>(p, bytes.size() - 1, lone);
  const void* zero = std::memchr(p + j, 0, bytes.size() - j);
  if (!zero) return false;
  const size_t size = static_cast<size_t>(static_cast<const char*>(zero) - p);
  text = bytes.substr(0, size);
  if (size == 0) {
    linesLength = 0;
    return true;
  }
  // The zero behind the text ends the last XOR: a CR as the text's last byte counts as alone.
  for (; j < size; ++j) lone += LoneAt(p, j);
  linesLength = LinesLength(p, size, lone);
  return true;
}

void TStringList::SetText(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::vector<TLineSpan> spans;
  SplitLines(text, spans);
  // The lines already here lend their memory to the new ones: a list that takes texts
  // of the same kind again and again allocates only where a line outgrows its slot.
  if (spans.size() > lines_.size()) lines_.reserve(spans.size());
  for (size_t k = 0; k < spans.size(); ++k) {
    const std::string_view line = text.substr(spans[k].From, spans[k].Length);
    if (k < lines_.size())
      lines_[k].assign(line);
    else
      lines_.emplace_back(line);
  }
  lines_.resize(spans.size());
}

int TStringList::IndexOfName(std::string_view name) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    size_t eq = lines_[i].find('=');
    if (eq != std::string::npos && SameText(std::string_view(lines_[i]).substr(0, eq), name))
      return static_cast<int>(i);
  }
  return -1;
}

std::string TStringList::Values(std::string_view name) const {
  int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValue(std::string_view name, std::string_view value) {
  int i = IndexOfName(name);
  std::string line = std::string(name) + "=" + std::string(value);
  if (i < 0) {
    if (!value.empty()) Add(line);
  } else if (value.empty()) {
    Delete(i);
  } else {
    lines_[static_cast<size_t>(i)] = line;
  }
}

std::string TStringList::Names(int index) const {
  const std::string& l = (*this)[index];
  size_t eq = l.find('=');
  return eq == std::string::npos ? std::string() : l.substr(0, eq);
}

std::string TStringList::ValueFromIndex(int index) const {
  const std::string& l = (*this)[index];
  size_t eq = l.find('=');
  return eq == std::string::npos ? std::string() : l.substr(eq + 1);
}

bool TStringList::LoadFromFile(const std::string& path) {
  std::string data;
  if (!ReadFileBytes(path, data)) return false;
  SetText(data);
  return true;
}

bool TStringList::SaveToFile(const std::string& path) const { return WriteFileBytes(path, Text()); }

void TStringList::LoadFromStream(TStream& stream) { SetText(stream.ReadRest()); }

void TStringList::SaveToStream(TStream& stream) const { stream.Write(Text()); }

}  // namespace rtl
