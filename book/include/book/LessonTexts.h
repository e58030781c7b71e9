#pragma once
// The open lesson's texts. A lesson of many sentences has thousands of them, and a
// load that made a string of each would spend more on that than on reading the
// lesson: the lines stay where the lesson's read put them, and are only looked at
// where they lie. Lines added later are kept beside them.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rtl/StringList.h"

namespace vizu {

class TLessonTexts {
 public:
  TLessonTexts() = default;
  explicit TLessonTexts(const rtl::TStringList& list) { *this = list; }
  TLessonTexts& operator=(const rtl::TStringList& list);
  TLessonTexts(const TLessonTexts& o);
  TLessonTexts(TLessonTexts&& o) noexcept;
  TLessonTexts& operator=(const TLessonTexts& o);
  TLessonTexts& operator=(TLessonTexts&& o) noexcept;

  // The lines of text, which lies in bytes the texts keep alive with them. The text
  // is split into lines when they are first looked at: a load only needs its length.
  void Take(std::shared_ptr<const char[]> bytes, std::string_view text);
  // The same, with what the text's lines come to (rtl::SplitLinesTextLength) known:
  // TextLength then answers without looking at the text.
  void Take(std::shared_ptr<const char[]> bytes, std::string_view text, size_t linesLength);
  // The lines of a text of which the texts keep a copy.
  void SetText(std::string_view text);

  int Count() const { return static_cast<int>(Spans().size()); }
  bool Empty() const { return Spans().empty(); }
  // Line i, as long as the texts are neither changed nor replaced; an index outside
  // them throws std::out_of_range.
  std::string_view View(int i) const;
  std::string operator[](int i) const { return std::string(View(i)); }
  std::vector<std::string> Lines() const;
  rtl::TStringList List() const;

  int Add(std::string_view line);
  // No lines and no bytes are held any more; the room for them stays.
  void Clear();

  // Text().size(), without building the text: each line with CR LF.
  size_t TextLength() const;
  std::string Text() const;

  bool operator==(const TLessonTexts& o) const;
  bool operator==(const rtl::TStringList& o) const;

 private:
  // A line added or copied lies in own_; a line read lies in kept_.
  static constexpr size_t kOwn = size_t{1} << (sizeof(size_t) * 8 - 1);
  // The spans, the kept text split first if it is not yet. Texts are read from more
  // than one thread, so the first look splits under a lock.
  const std::vector<rtl::TLineSpan>& Spans() const {
    if (!split_.load(std::memory_order_acquire)) Split();
    return spans_;
  }
  std::vector<rtl::TLineSpan>& Spans() { return const_cast<std::vector<rtl::TLineSpan>&>(std::as_const(*this).Spans()); }
  void Split() const;

  std::shared_ptr<const char[]> kept_;
  const char* keptText_ = nullptr;
  size_t keptLength_ = 0;
  static constexpr size_t kNotCounted = SIZE_MAX;
  size_t keptLinesLength_ = kNotCounted;  // TextLength while the kept text waits, if known
  std::string own_;
  mutable std::vector<rtl::TLineSpan> spans_;
  mutable std::atomic<bool> split_{true};  // false while the kept text waits for its split
};

std::ostream& operator<<(std::ostream& out, const TLessonTexts& texts);

}  // namespace vizu
