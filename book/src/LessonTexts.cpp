/*
 * Holds a list of text lines as offset and length spans over two buffers: shared bytes kept from
 * outside, and text of its own. Taking kept bytes only records where they lie; Split cuts them
 * into spans later, and split_ tells whether that is done. The kOwn bit in a span's From tells
 * View which buffer the span counts from, so kept and added lines can stand in one list.
 */
#include "book/LessonTexts.h"

#include <mutex>
#include <ostream>
#include <stdexcept>

namespace vizu {

TLessonTexts& TLessonTexts::operator=(const rtl::TStringList& list) {
  Clear();
  for (const std::string& line : list.Lines()) Add(line);
  return *this;
}

// Asking o for its spans splits it first, so keptLinesLength_ need not be copied. Spans are
// offsets, so they hold good over the copied own_ as well.
TLessonTexts::TLessonTexts(const TLessonTexts& o)
    : kept_(o.kept_), keptText_(o.keptText_), keptLength_(o.keptLength_), own_(o.own_), spans_(o.Spans()) {}

TLessonTexts::TLessonTexts(TLessonTexts&& o) noexcept
    : kept_(std::move(o.kept_)),
      keptText_(o.keptText_),
      keptLength_(o.keptLength_),
      keptLinesLength_(o.keptLinesLength_),
      own_(std::move(o.own_)),
      spans_(std::move(o.spans_)),
      split_(o.split_.load(std::memory_order_acquire)) {
  // The pointer and lengths were only copied; without this o would still point at bytes it no
  // longer holds.
  o.Clear();
}

TLessonTexts& TLessonTexts::operator=(const TLessonTexts& o) {
  if (this != &o) {
    const std::vector<rtl::TLineSpan>& spans = o.Spans();
    kept_ = o.kept_;
    keptText_ = o.keptText_;
    keptLength_ = o.keptLength_;
    own_ = o.own_;
    spans_ = spans;
    split_.store(true, std::memory_order_release);
  }
  return *this;
}

TLessonTexts& TLessonTexts::operator=(TLessonTexts&& o) noexcept {
  if (this != &o) {
    kept_ = std::move(o.kept_);
    keptText_ = o.keptText_;
    keptLength_ = o.keptLength_;
    keptLinesLength_ = o.keptLinesLength_;
    own_ = std::move(o.own_);
    // The room for spans stays with whichever side is used again.
    std::swap(spans_, o.spans_);
    split_.store(o.split_.load(std::memory_order_acquire), std::memory_order_release);
    o.Clear();
  }
  return *this;
}

void TLessonTexts::Take(std::shared_ptr<const char[]> bytes, std::string_view text) {
  Clear();
  kept_ = std::move(bytes);
  keptText_ = text.data();
  keptLength_ = text.size();
  // An empty text has no lines, so it counts as split at once.
  split_.store(text.empty(), std::memory_order_release);
}

void TLessonTexts::Take(std::shared_ptr<const char[]> bytes, std::string_view text, size_t linesLength) {
  Take(std::move(bytes), text);
  // Set after the call, because Clear inside it resets the length.
  keptLinesLength_ = linesLength;
}

void TLessonTexts::Split() const {
  static std::mutex splitting;
  const std::lock_guard lock(splitting);
  // Another thread may have split while this one waited for the lock. The release store below
  // publishes the filled spans_ to readers that load split_ with acquire.
  if (split_.load(std::memory_order_relaxed)) return;
  rtl::SplitLines(std::string_view(keptText_, keptLength_), spans_);
  split_.store(true, std::memory_order_release);
}

void TLessonTexts::SetText(std::string_view text) {
  Clear();
  own_.assign(text);
  rtl::SplitLines(own_, spans_);
  for (rtl::TLineSpan& span : spans_) span.From |= kOwn;
}

std::string_view TLessonTexts::View(int i) const {
  const std::vector<rtl::TLineSpan>& spans = Spans();
  if (i < 0 || static_cast<size_t>(i) >= spans.size()) throw std::out_of_range("lesson text " + std::to_string(i));
  const rtl::TLineSpan& span = spans[static_cast<size_t>(i)];
  const char* base = (span.From & kOwn) ? own_.data() : keptText_;
  return std::string_view(base + (span.From & ~kOwn), span.Length);
}

std::vector<std::string> TLessonTexts::Lines() const {
  std::vector<std::string> lines;
  lines.reserve(Spans().size());
  for (int i = 0; i < Count(); ++i) lines.emplace_back(View(i));
  return lines;
}

rtl::TStringList TLessonTexts::List() const {
  rtl::TStringList list;
  for (int i = 0; i < Count(); ++i) list.Add(std::string(View(i)));
  return list;
}

int TLessonTexts::Add(std::string_view line) {
  // The start is taken before the append: adding "ab" and then "cde" to an empty list gives starts
  // 0 and 2, each with kOwn set.
  Spans().push_back({own_.size() | kOwn, line.size()});
  own_.append(line);
  return Count() - 1;
}

void TLessonTexts::Clear() {
  kept_.reset();
  keptText_ = nullptr;
  keptLength_ = 0;
  keptLinesLength_ = kNotCounted;
  own_.clear();
  spans_.clear();
  split_.store(true, std::memory_order_release);
}

size_t TLessonTexts::TextLength() const {
  // Answers without splitting, from the length given to Take or by counting over the kept text.
  if (!split_.load(std::memory_order_acquire))
    return keptLinesLength_ != kNotCounted ? keptLinesLength_
                                           : rtl::SplitLinesTextLength(std::string_view(keptText_, keptLength_));
  size_t n = 0;
  // Two more for the "\r\n" that Text puts after each line: "ab" and "c" give 7.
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
