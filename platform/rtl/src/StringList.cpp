#include "rtl/StringList.h"

#include <algorithm>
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

void TStringList::SetText(std::string_view text) {
  if (const void* nul = std::memchr(text.data(), 0, text.size()))
    text = text.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - text.data()));
  // The lines already here lend their memory to the new ones: a list that takes texts
  // of the same kind again and again allocates only where a line outgrows its slot.
  size_t count = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* stop = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!stop) stop = end;
    if (const void* cr = std::memchr(p, '\r', static_cast<size_t>(stop - p))) stop = static_cast<const char*>(cr);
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
