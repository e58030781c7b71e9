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

// The line ends among the text's bytes [0, end) counted a vector at a time: every CR
// and LF, and the CR LF pairs. Each vector also looks at the byte behind it, so the
// caller keeps end at least one byte short of the text's size, and counts the bytes
// from the returned position on itself. A byte's counter takes at most 255 vectors
// before it is added up.
struct TLineEndCounts {
  size_t Ends = 0, Pairs = 0;
};

#if defined(__SSE2__)
size_t CountLineEndsSse2(const char* p, size_t end, TLineEndCounts& n) {
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
  const auto sum = [&](__m128i bytes) {
    const __m128i halves = _mm_sad_epu8(bytes, zero);
    return static_cast<size_t>(_mm_cvtsi128_si32(halves)) + static_cast<size_t>(_mm_extract_epi16(halves, 4));
  };
  size_t i = 0;
  while (i + 16 <= end) {
    __m128i ends = zero, pairs = zero;
    for (int k = 0; k < 255 && i + 16 <= end; ++k, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
      const __m128i isCr = _mm_cmpeq_epi8(v, cr);
      ends = _mm_sub_epi8(ends, _mm_or_si128(isCr, _mm_cmpeq_epi8(v, lf)));
      pairs = _mm_sub_epi8(pairs, _mm_and_si128(isCr, _mm_cmpeq_epi8(next, lf)));
    }
    n.Ends += sum(ends);
    n.Pairs += sum(pairs);
  }
  return i;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) size_t CountLineEndsAvx2(const char* p, size_t end, TLineEndCounts& n) {
  const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n'), zero = _mm256_setzero_si256();
  alignas(32) uint64_t sums[4];
  size_t i = 0;
  // Two vectors a step, the steps counted before they start: the loop then costs
  // one test for every 64 bytes. The rest, under 64 bytes, is the caller's.
  while (i + 64 <= end) {
    __m256i ends = zero, pairs = zero;
    const size_t steps = std::min<size_t>(127, (end - i) / 64);
    for (size_t k = 0; k < steps; ++k, i += 64) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
      const __m256i aNext = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 1));
      const __m256i bNext = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 33));
      const __m256i aCr = _mm256_cmpeq_epi8(a, cr), bCr = _mm256_cmpeq_epi8(b, cr);
      ends = _mm256_sub_epi8(ends, _mm256_or_si256(aCr, _mm256_cmpeq_epi8(a, lf)));
      ends = _mm256_sub_epi8(ends, _mm256_or_si256(bCr, _mm256_cmpeq_epi8(b, lf)));
      pairs = _mm256_sub_epi8(pairs, _mm256_and_si256(aCr, _mm256_cmpeq_epi8(aNext, lf)));
      pairs = _mm256_sub_epi8(pairs, _mm256_and_si256(bCr, _mm256_cmpeq_epi8(bNext, lf)));
    }
    // Each 64-bit quarter of the two sums is the sum of eight byte counts.
    _mm256_store_si256(reinterpret_cast<__m256i*>(sums),
                       _mm256_add_epi64(_mm256_sad_epu8(ends, zero), _mm256_slli_epi64(_mm256_sad_epu8(pairs, zero), 32)));
    for (const uint64_t sum : sums) {
      n.Ends += sum & 0xFFFFFFFFu;
      n.Pairs += sum >> 32;
    }
  }
  return i;
}
#endif

size_t CountLineEnds(const char* p, size_t end, TLineEndCounts& n) {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return CountLineEndsAvx2(p, end, n);
#endif
#if defined(__SSE2__)
  return CountLineEndsSse2(p, end, n);
#else
  (void)p, (void)end, (void)n;
  return 0;
#endif
}

}  // namespace

size_t SplitLinesTextLength(std::string_view text) {
  // Each line takes CR LF in place of its end: a CR LF end keeps the length, a lone
  // CR or LF adds one. The lone ends are all ends less the two of each CR LF, so the
  // bytes are counted, not walked end by end.
  const char* p = text.data();
  const size_t size = text.size();
  TLineEndCounts n;
  size_t i = size > 0 ? CountLineEnds(p, size - 1, n) : 0;
  for (; i < size; ++i) {
    n.Ends += p[i] == '\r' || p[i] == '\n';
    n.Pairs += p[i] == '\r' && i + 1 < size && p[i + 1] == '\n';
  }
  // A last line without an end gets one.
  const bool open = size > 0 && text.back() != '\r' && text.back() != '\n';
  return size + n.Ends - 2 * n.Pairs + (open ? 2 : 0);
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
