#include "book/LessonTexts.h"

#include <ostream>
#include <stdexcept>

namespace vizu {

TLessonTexts& TLessonTexts::operator=(const rtl::TStringList& list) {
  Clear();
  for (const std::string& line : list.Lines()) Add(line);
  return *this;
}

void TLessonTexts::Take(std::shared_ptr<const char[]> bytes, std::string_view text) {
  Clear();
  kept_ = std::move(bytes);
  keptText_ = text.data();
  rtl::SplitLines(text, spans_);
}

void TLessonTexts::SetText(std::string_view text) {
  Clear();
  own_.assign(text);
  rtl::SplitLines(own_, spans_);
  for (rtl::TLineSpan& span : spans_) span.From |= kOwn;
}

std::string_view TLessonTexts::View(int i) const {
  if (i < 0 || i >= Count()) throw std::out_of_range("lesson text " + std::to_string(i));
  const rtl::TLineSpan& span = spans_[static_cast<size_t>(i)];
  const char* base = (span.From & kOwn) ? own_.data() : keptText_;
  return std::string_view(base + (span.From & ~kOwn), span.Length);
}

std::vector<std::string> TLessonTexts::Lines() const {
  std::vector<std::string> lines;
  lines.reserve(spans_.size());
  for (int i = 0; i < Count(); ++i) lines.emplace_back(View(i));
  return lines;
}

rtl::TStringList TLessonTexts::List() const {
  rtl::TStringList list;
  for (int i = 0; i < Count(); ++i) list.Add(std::string(View(i)));
  return list;
}

int TLessonTexts::Add(std::string_view line) {
  spans_.push_back({own_.size() | kOwn, line.size()});
  own_.append(line);
  return Count() - 1;
}

void TLessonTexts::Clear() {
  kept_.reset();
  keptText_ = nullptr;
  own_.clear();
  spans_.clear();
}

size_t TLessonTexts::TextLength() const {
  size_t n = 0;
  for (const rtl::TLineSpan& span : spans_) n += span.Length + 2;
  return n;
}

std::string TLessonTexts::Text() const {
  std::string text;
  text.reserve(TextLength());
  for (int i = 0; i < Count(); ++i) text.append(View(i)).append("\r\n");
  return text;
}

bool TLessonTexts::operator==(const TLessonTexts& o) const {
  if (Count() != o.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (View(i) != o.View(i)) return false;
  return true;
}

bool TLessonTexts::operator==(const rtl::TStringList& o) const {
  if (Count() != o.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (View(i) != o[i]) return false;
  return true;
}

std::ostream& operator<<(std::ostream& out, const TLessonTexts& texts) {
  out << '{';
  for (int i = 0; i < texts.Count(); ++i) out << (i ? ", \"" : "\"") << texts.View(i) << '"';
  return out << '}';
}

}  // namespace vizu
