#include "rtl/StringList.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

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

static_assert(std::endian::native == std::endian::little, "the first byte of a word is its lowest");

// The first CR or LF in [p, end), else end; eight bytes at a time, as lines are short.
const char* LineEnd(const char* p, const char* end) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    const uint64_t lf = word ^ (kOnes * '\n'), cr = word ^ (kOnes * '\r');
    // A byte that is zero here sets its high bit; a false hit can only follow a true
    // one, so the lowest hit is the first line end.
    if (const uint64_t hit = (((lf - kOnes) & ~lf) | ((cr - kOnes) & ~cr)) & kHigh)
      return p + (std::countr_zero(hit) >> 3);
    p += 8;
  }
  while (p < end && *p != '\n' && *p != '\r') ++p;
  return p;
}

}  // namespace

void TStringList::SetText(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  // The lines already here lend their memory to the new ones: a list that takes texts
  // of the same kind again and again allocates only where a line outgrows its slot.
  if (lines_.empty()) lines_.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  size_t count = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* stop = LineEnd(p, end);
    const std::string_view line(p, static_cast<size_t>(stop - p));
    if (count < lines_.size())
      lines_[count].assign(line);
    else
      lines_.emplace_back(line);
    ++count;
    p = stop;
    if (p < end && *p == '\r') ++p;
    if (p < end && *p == '\n') ++p;
  }
  lines_.resize(count);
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
