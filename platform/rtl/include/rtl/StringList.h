#pragma once
// A list of text lines with the behaviour the system's files rely on: Text puts CR LF
// after every line; loading splits at CR, LF or CR LF and stops at a zero byte;
// "name=value" lines are looked up by name; IndexOf ignores ASCII letter case.
#include <string>
#include <string_view>
#include <vector>

namespace rtl {

class TStream;

// Where one line of a text lies in it.
struct TLineSpan {
  size_t From = 0, Length = 0;
  bool operator==(const TLineSpan&) const = default;
};

// Appends to spans where the lines of text lie, as a list loading the text splits it:
// a line ends at CR, LF or CR LF, a last line without an end still counts, and
// nothing follows a final line end. The text is taken whole, zero bytes included.
void SplitLines(std::string_view text, std::vector<TLineSpan>& spans);
// What the lines SplitLines finds come to, each with CR LF (TStringList::TextLength
// of a list loaded from text), without the spans.
size_t SplitLinesTextLength(std::string_view text);
// The text of bytes up to their first zero byte, and SplitLinesTextLength of it, in
// one pass over the bytes. False when no zero byte is among them.
bool TextBeforeZero(std::string_view bytes, std::string_view& text, size_t& linesLength);

class TStringList {
 public:
  TStringList() = default;
  TStringList(std::initializer_list<std::string> lines) : lines_(lines) {}

  int Count() const { return static_cast<int>(lines_.size()); }
  bool Empty() const { return lines_.empty(); }
  const std::string& operator[](int i) const { return lines_.at(static_cast<size_t>(i)); }
  std::string& operator[](int i) { return lines_.at(static_cast<size_t>(i)); }
  const std::vector<std::string>& Lines() const { return lines_; }

  int Add(std::string s) {
    lines_.push_back(std::move(s));
    return Count() - 1;
  }
  void Insert(int index, std::string s) { lines_.insert(lines_.begin() + index, std::move(s)); }
  void Delete(int index) { lines_.erase(lines_.begin() + index); }
  void Clear() { lines_.clear(); }

  int IndexOf(std::string_view s) const;
  // Binary search of a list kept in ascending order, ignoring letter case.
  bool Find(std::string_view s, int& index) const;

  std::string Text() const;
  // Text().size(), without building the text.
  size_t TextLength() const;
  void SetText(std::string_view text);

  // The part after "Name=" of the first line whose name matches (letter case ignored).
  std::string Values(std::string_view name) const;
  void SetValue(std::string_view name, std::string_view value);
  std::string Names(int index) const;
  std::string ValueFromIndex(int index) const;
  int IndexOfName(std::string_view name) const;

  bool LoadFromFile(const std::string& path);
  bool SaveToFile(const std::string& path) const;
  void LoadFromStream(TStream& stream);  // from the stream's current position
  void SaveToStream(TStream& stream) const;

  bool operator==(const TStringList& o) const { return lines_ == o.lines_; }

 private:
  std::vector<std::string> lines_;
};

}  // namespace rtl
