/*
 * Draws the current sentence into a box, wrapped to its width: the English text as far as the
 * audio has come, with words coloured by alignment scores, or the Chinese text whole.
 * DrawDictationText picks the text from the study state and, for English, turns the play position
 * into a byte count with SpokenTextLength. x and y are offsets within the box and end at the start
 * of the line below the text.
 */
#include "book/DictationText.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "book/PageView.h"
#include "book/PageViewState.h"
#include "study/StudyState.h"

namespace vizu {

namespace {

bool IsLead(char c) { return static_cast<unsigned char>(c) > 128; }

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Gives 0 without a current sentence; SpokenTextLength then divides by 1 and the whole text shows.
int32_t CurrentSentenceDuration() {
  const auto& pv = PageViewState();
  const int32_t item = pv.CurSentenceFirstItem;
  const auto& items = pv.TextItems[0];
  if (item < 1 || item > static_cast<int32_t>(items.size())) return 0;
  return items[static_cast<size_t>(item - 1)].Length;
}

// Walks the alignment lines in order: a word that contains the next line's word
// takes that line's score colour.
class TScoreColours {
 public:
  explicit TScoreColours(const rtl::TStringList* lines) : lines_(lines) {}
  // A word that does not match leaves the line waiting, so calls must follow text order. With
  // "85,cat" next, "Cats " takes score 85 and the following line becomes next.
  void Apply(TPageCanvas& canvas, const std::string& word) {
    if (!lines_ || next_ >= lines_->Count()) return;
    const std::string& line = (*lines_)[next_];
    const size_t comma = line.find(',');
    if (comma == std::string::npos) return;
    const std::string target = Lower(line.substr(comma + 1));
    if (target.empty() || Lower(word).find(target) == std::string::npos) return;
    SetScoreFontColor(canvas, std::atoi(line.substr(0, comma).c_str()));
    ++next_;
  }

 private:
  const rtl::TStringList* lines_;
  int next_ = 0;
};

void DrawEnglish(TPageCanvas& canvas, int32_t& x, int32_t& y, const TPageRect& box, const std::string& text,
                 const rtl::TStringList* alignment, int32_t shown) {
  const int32_t startX = x;
  const int32_t width = box.Right - box.Left;
  const int32_t height = canvas.TextHeight("Hg");
  TScoreColours colours(alignment);
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  while (i < text.size() && static_cast<int32_t>(i) < shown) {
    // A word with the spaces after it; a double-byte character is a unit of its own.
    size_t end = i;
    std::string unit;
    if (IsLead(text[i]) && i + 1 < text.size()) {
      end = i + 2;
      unit = text.substr(i, 2);
    } else {
      while (end < text.size() && text[end] != ' ' && !(IsLead(text[end]) && end + 1 < text.size())) ++end;
      while (end < text.size() && text[end] == ' ') ++end;
      unit = text.substr(i, end - i);
    }
    const bool wide = IsLead(unit[0]);
    // The whole unit is measured even when only part of it is drawn, so line breaks stay put while
    // a word is being revealed.
    const int32_t w = canvas.TextWidth(wide ? unit + "   " : unit);
    // A unit wider than the box stays at the start of its line, with no empty line before it.
    if (x > startX && x + w > width) {
      x = startX;
      y += height + 8;
    }
    colours.Apply(canvas, unit);
    // The word being spoken shows only as far as the voice came.
    const size_t visible = std::min(unit.size(), static_cast<size_t>(shown) - i);
    canvas.TextOut(box.Left + x, box.Top + y, std::string_view(unit).substr(0, visible));
    x += w;
    i = end;
  }
  x = startX;
  y += height + 8;
}

void DrawChinese(TPageCanvas& canvas, int32_t& x, int32_t& y, const TPageRect& box, const std::string& text) {
  const int32_t startX = x;
  const int32_t width = box.Right - box.Left;
  const int32_t height = canvas.TextHeight("Hg");
  for (size_t i = 0; i < text.size();) {
    // A lead byte that ends the text has no second byte and is taken alone.
    const size_t n = IsLead(text[i]) && i + 1 < text.size() ? 2 : 1;
    const std::string_view ch = std::string_view(text).substr(i, n);
    const int32_t w = canvas.TextWidth(ch);
    if (x > startX && x + w > width) {
      x = startX;
      y += height + 4;
    }
    canvas.TextOut(box.Left + x, box.Top + y, ch);
    x += w;
    i += n;
  }
  x = startX;
  y += height + 8;
}

}  // namespace

// Counting steps of 100 plus one keeps the divisor above 0: length 40 at 950 of 1900 gives 40 * 10
// / 20 = 20. Past the duration the result exceeds length, which DrawEnglish tolerates because it
// also stops at the text's end.
int32_t SpokenTextLength(int32_t length, int32_t position, int32_t duration) {
  if (position < 0) return length;
  return static_cast<int32_t>(int64_t{length} * (position / 100 + 1) / (std::max(duration, 0) / 100 + 1));
}

void DrawDictationText(TPageCanvas& canvas, int32_t& x, int32_t& y, const TPageRect& box,
                       const rtl::TStringList* alignment, int32_t position, int language) {
  if (language != 1 && language != 2) return;
  const std::string& text = StudyState().CurSentenceTexts[static_cast<size_t>(language - 1)];
  if (text.empty()) return;
  const TPageColor colour = canvas.Font.Color;
  if (language == 1) {
    y += 8;
    const int32_t shown = SpokenTextLength(static_cast<int32_t>(text.size()), position, CurrentSentenceDuration());
    DrawEnglish(canvas, x, y, box, text, alignment, shown);
  } else {
    DrawChinese(canvas, x, y, box, text);
  }
  // A score colour would otherwise stay in the canvas font after the last word.
  canvas.Font.Color = colour;
}

}  // namespace vizu
