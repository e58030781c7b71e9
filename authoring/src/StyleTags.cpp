/*
 * Handles text box payloads: percent-encoded text in which tags of the form <n,n,...> set the
 * style of what follows. Caret functions step through a payload by whole characters and whole
 * tags, so that edits never split either. LayoutTextBox cuts a payload into tag and run pairs,
 * breaks each run into lines and hands every placed piece to a sink. Hit testing and the building
 * of sentence records are two such sinks over the same layout, so both see the same line breaks.
 * Page items are also converted to and from their stored records here.
 */
#include "authoring/StyleTags.h"

#include <algorithm>
#include <cstdio>

#include "rtl/Strings.h"

namespace vizu {

namespace {

// An escape cut short by the end of the text counts only what is left, so a step never passes the
// end. The caller keeps `at` inside the text.
size_t EncodedByteLength(std::string_view s, size_t at) {
  return s[at] == '%' ? std::min<size_t>(3, s.size() - at) : 1;
}

// The byte the encoded byte at `at` stands for; -1 for an escape that gives none.
int DecodedByte(std::string_view s, size_t at) {
  if (s[at] != '%') return static_cast<unsigned char>(s[at]);
  const std::string byte = rtl::PercentDecode(s.substr(at, 3));
  return byte.empty() ? -1 : static_cast<unsigned char>(byte[0]);
}

// Encoded length of the character at `at`: a byte above 128 takes the next one along.
size_t EncodedCharLength(std::string_view s, size_t at) {
  size_t n = EncodedByteLength(s, at);
  // An escape that decodes to nothing gives -1 and so stands alone, as does a byte of exactly 128.
  // A '<' is never taken as a second byte, or the tag it opens would be swallowed. %C4%E3 is one
  // character of length 6.
  if (DecodedByte(s, at) > 128 && at + n < s.size() && s[at + n] != '<') n += EncodedByteLength(s, at + n);
  return n;
}

// Character k covers the encoded bytes from the End of the one before up to its own: the run a%20b
// has the ends 1, 4 and 5.
struct TRunChar {
  std::string Text;  // decoded; empty for an escape that gives nothing
  size_t End = 0;    // encoded end within the run
};

std::vector<TRunChar> RunChars(std::string_view run) {
  std::vector<TRunChar> chars;
  for (size_t at = 0; at < run.size();) {
    size_t n = EncodedCharLength(run, at);
    chars.push_back({rtl::PercentDecode(run.substr(at, n)), at + n});
    at += n;
  }
  return chars;
}

}  // namespace

TTextStyle DefaultTextStyle() { return TTextStyle{}; }

TTextStyle ParseStyleTag(std::string_view tag) {
  static constexpr int32_t kDefaults[7] = {0, 0, 0, 16, 0, 0, 0};
  int32_t v[7];
  std::string_view rest = tag;
  for (int i = 0; i < 7; ++i) {
    // Only the first field has the bracket in front. A comma is looked for before '>', so the
    // caller passes the tag alone: a comma in text behind it would stretch the last field.
    if (!rest.empty() && rest.front() == '<') rest.remove_prefix(1);
    size_t sep = rest.find(',');
    if (sep == std::string_view::npos) sep = rest.find('>');
    std::string_view field = rest;
    if (sep == std::string_view::npos) {
      // The tag has run out: this field takes what is left, and later ones are empty and fall back
      // on their defaults. A tag of four numbers thus leaves the last three at 0.
      rest = {};
    } else {
      field = rest.substr(0, sep);
      rest.remove_prefix(sep + 1);
    }
    v[i] = rtl::StrToIntDef(field, kDefaults[i]);
  }
  return TTextStyle{v[0],
                    v[1],
                    v[2],
                    static_cast<int16_t>(v[3]),
                    static_cast<int16_t>(v[4]),
                    static_cast<int16_t>(v[5]),
                    static_cast<int16_t>(v[6])};
}

std::string FormatStyleTag(const TTextStyle& s) {
  // Seven ints of at most 11 characters, six commas, two brackets and the closing null make 86
  // bytes, so any tag fits.
  char buf[96];
  std::snprintf(buf, sizeof buf, "<%d,%d,%d,%d,%d,%d,%d>", s.AudioStart, s.AudioEnd, s.Spare, s.Size, s.Face, s.Style,
                s.Exercise);
  return buf;
}

// Takes the tag off the front of text and returns its style. Text that starts without one is left
// alone and gets the default style.
TTextStyle ReadLeadingTag(std::string& text) {
  if (text.empty() || text.front() != '<') return DefaultTextStyle();
  size_t end = text.find('>');
  if (end == std::string::npos) {
    // A tag that never closes takes the rest of the text with it; this also lets the loop in
    // LayoutTextBox end.
    text.clear();
    return DefaultTextStyle();
  }
  TTextStyle style = ParseStyleTag(std::string_view(text).substr(0, end + 1));
  text.erase(0, end + 1);
  return style;
}

std::string SplitTextRun(std::string& text) {
  size_t at = std::min(text.find('<'), text.size());
  std::string run = text.substr(0, at);
  text.erase(0, at);
  return run;
}

// A whole tag is one step, as is a whole character. The result lies beyond caret unless caret is
// at the end, which is what ends loops built on it. The caret must already be on a boundary.
size_t NextCaretPos(std::string_view payload, size_t caret) {
  if (caret >= payload.size()) return payload.size();
  if (payload[caret] == '<') {
    size_t end = payload.find('>', caret);
    return end == std::string_view::npos ? payload.size() : end + 1;
  }
  return caret + EncodedCharLength(payload, caret);
}

// Two-byte characters cannot be recognised backwards, so the text is walked forwards from the
// nearest position known to be a boundary: the end of an earlier tag, or the start.
size_t PrevCaretPos(std::string_view payload, size_t caret) {
  std::string_view before = payload.substr(0, std::min(caret, payload.size()));
  if (before.empty()) return 0;
  // Complete tags in front of the last one are of no interest.
  size_t base = 0;
  if (before.size() >= 2) {
    // The last byte is left out of the search, so a tag that ends right at the caret is not
    // skipped but stepped over below. With <0>ab<1> and caret 8, base is 3 and the result is 5.
    size_t close = before.rfind('>', before.size() - 2);
    if (close != std::string_view::npos) base = close + 1;
  }
  std::string_view rest = before.substr(base);
  if (rest.back() == '>') {
    size_t open = rest.rfind('<');
    return base + (open == std::string_view::npos ? 0 : open);
  }
  size_t last = 0;
  for (size_t at = 0; at < rest.size(); at += EncodedCharLength(rest, at)) last = at;
  return base + last;
}

// The start of the character or tag that `at` falls in, found by walking from the start of the
// payload. In %C4%E3b, 3 gives 0 and 6 stays 6.
size_t CaretBoundary(std::string_view payload, size_t at) {
  at = std::min(at, payload.size());
  size_t boundary = 0;
  for (size_t next = 0; next <= at && next < payload.size(); next = NextCaretPos(payload, next)) boundary = next;
  return at == payload.size() ? at : boundary;
}

// Puts the style's tag at a position and returns where that tag begins. Tags touching the position
// on either side are replaced by it, so that no stale tag remains next to the new one.
size_t WriteTagAt(std::string& payload, size_t at, const TTextStyle& style) {
  // A tag inside a character would cut it in two.
  at = CaretBoundary(payload, at);
  size_t from = at, to = at;
  if (at > 0 && payload[at - 1] == '>') {
    size_t open = payload.rfind('<', at - 1);
    if (open != std::string::npos) from = open;
  }
  if (to < payload.size() && payload[to] == '<') {
    size_t close = payload.find('>', to);
    to = close == std::string::npos ? payload.size() : close + 1;
  }
  payload.replace(from, to - from, FormatStyleTag(style));
  return from;
}

namespace {

// The field list of a page item's header, for both directions.
template <class Item, class Bytes>
void PageItemFields(Item& item, Bytes& b) {
  // One list serves writing and reading, so the offsets cannot drift apart. The bytes it leaves
  // out are not carried through a TPageItem.
  b.I16(0, item.Kind);
  b.I32(2, item.Top);
  b.I32(6, item.Left);
  b.I32(10, item.Height);
  b.I32(14, item.Width);
  b.I16(28, item.Spacing);
  b.I16(30, item.Unset30);
  b.I16(36, item.Kept36);
}

// Takes values, so that a const item can be written; TPeekFields takes references, so that the
// same calls assign.
struct TPokeFields {
  uint8_t* p;
  void I16(int at, int16_t v) { PokeI16(p, at, v); }
  void I32(int at, int32_t v) { PokeI32(p, at, v); }
};
struct TPeekFields {
  const uint8_t* p;
  void I16(int at, int16_t& v) { v = PeekI16(p, at); }
  void I32(int at, int32_t& v) { v = PeekI32(p, at); }
};

}  // namespace

TPictureItem TPageItem::ToRecord() const {
  TPictureItem r;
  TPokeFields poke{r.Header.data()};
  PageItemFields(*this, poke);
  // The payload's length stands outside the shared list: it is derived on writing, and FromRecord
  // relies on the record's own Payload instead of reading it back.
  PokeI32(r.Header.data(), 20, static_cast<int32_t>(Payload.size()));
  r.Payload = Payload;
  return r;
}

TPageItem TPageItem::FromRecord(const TPictureItem& record) {
  TPageItem item;
  TPeekFields peek{record.Header.data()};
  PageItemFields(item, peek);
  item.Payload = record.Payload;
  return item;
}

TPageItem NewPageItem(int32_t top) {
  TPageItem item;
  item.Kind = TPageItem::kText;
  item.Top = top;
  item.Left = 5;
  item.Width = 540;
  // Only a starting height; BuildTextBoxSentences replaces it with the measured one.
  item.Height = 500;
  item.Spacing = 4;
  item.Payload = kNewTextBoxPayload;
  return item;
}

// Must run before a run is measured, since widths and heights come from the canvas font. Of the
// style only Size counts here: Face and Style do not affect the layout.
void ApplyStyleFont(TPageCanvas& canvas, const TTextStyle& style) {
  canvas.Font.Color = kPageBlack;
  canvas.Font.Height = style.Size;
  canvas.Font.Style = 0;
}

namespace {

// Places runs one after another. X, Y and LineHeight carry over from run to run, so a new tag
// continues on the line where the last run stopped.
class TRunLayout {
 public:
  TRunLayout(TPageCanvas& canvas, int32_t left, int32_t right, int32_t spacing, const TTextPieceSink& sink)
      : canvas_(canvas), left_(left), right_(right), spacing_(spacing), sink_(sink) {}

  int32_t X = 0, Y = 0, LineHeight = 0;

  // False when the sink stopped the layout.
  bool Run(const std::vector<TRunChar>& chars, size_t payloadBase, int tagIndex, const TTextStyle& style) {
    base_ = payloadBase;
    tag_ = tagIndex;
    style_ = style;
    size_t i = 0;
    for (;;) {
      const size_t start = i;
      std::string piece;
      size_t breakAt = 0;  // characters up to here may end the line
      size_t j = start;
      bool restarted = false;
      for (; j < chars.size(); ++j) {
        const std::string& c = chars[j].Text;
        // A carriage return ends the line even with nothing on it: the empty piece still goes to
        // the sink, which lets a click on a blank line be found.
        if (c == "\r") {
          if (!Emit(chars, start, j, true)) return false;
          X = left_;
          LineHeight = std::max(LineHeight, canvas_.TextHeight("A"));
          Y += LineHeight + spacing_;
          i = j + 1;
          restarted = true;
          break;
        }
        std::string candidate = piece + c;
        if (X + canvas_.TextWidth(candidate) > right_) {
          // Three ways to wrap: after the last possible break; inside the word, if it began at the
          // left edge; or, further along a line, before the whole piece. With 10 columns and X at
          // 8, "word" overflows at its third letter and moves down whole. A single character too
          // wide for an empty line is still taken, or the loop would never advance.
          size_t end = start;
          if (breakAt > start)
            end = breakAt;
          else if (X == left_)
            end = j > start ? j : j + 1;
          int32_t height = canvas_.TextHeight(end > start ? Joined(chars, start, end) : candidate);
          // Emit reads X and Y, so it has to come before they move to the next line.
          if (end > start && !Emit(chars, start, end, false)) return false;
          X = left_;
          Y += std::max(LineHeight, height) + spacing_;
          LineHeight = height;
          i = end;
          restarted = true;
          break;
        }
        piece = std::move(candidate);
        // A line may break after a space, which stays on the line it ends, and after any two-byte
        // character.
        if (c == " " || c.size() == 2) breakAt = j + 1;
      }
      if (restarted) continue;
      // What is left is emitted even when empty, so a tag without text still yields a piece.
      if (!Emit(chars, start, chars.size(), false)) return false;
      X += canvas_.TextWidth(piece);
      return true;
    }
  }

 private:
  static std::string Joined(const std::vector<TRunChar>& chars, size_t from, size_t to) {
    std::string s;
    for (size_t k = from; k < to; ++k) s += chars[k].Text;
    return s;
  }

  bool Emit(const std::vector<TRunChar>& chars, size_t from, size_t to, bool endsLine) {
    TTextPiece p;
    p.Text = Joined(chars, from, to);
    p.X = X;
    p.Y = Y;
    p.Width = canvas_.TextWidth(p.Text);
    p.Height = canvas_.TextHeight(p.Text);
    p.EndsLine = endsLine;
    p.AtLeftEdge = X == left_;
    // Offsets are into the encoded payload, while Text is decoded. With base 20 and the run a%20b,
    // the piece of characters 1 and 2 starts at 21 and has the ends 24 and 25.
    p.PayloadStart = base_ + (from == 0 ? 0 : chars[from - 1].End);
    for (size_t k = from; k < to; ++k) p.CharEnds.push_back(base_ + chars[k].End);
    p.TagIndex = tag_;
    p.Style = style_;
    return sink_(p);
  }

  TPageCanvas& canvas_;
  int32_t left_, right_, spacing_;
  const TTextPieceSink& sink_;
  size_t base_ = 0;
  int tag_ = 0;
  TTextStyle style_;
};

}  // namespace

// Returns the height used from top, with spacing below the last line: one line of 20 with spacing
// 4 gives 24. If the sink stops early, the height covers only what was laid out so far.
int32_t LayoutTextBox(TPageCanvas& canvas, const std::string& payload, int32_t left, int32_t top, int32_t width,
                      int32_t spacing, const TTextPieceSink& sink) {
  TRunLayout layout(canvas, left, left + width, spacing, sink);
  layout.X = left;
  layout.Y = top;
  std::string rest = payload;
  int tagIndex = 0;
  while (!rest.empty()) {
    // Text in front of the first tag has index 0, the first tag's text 1.
    if (rest.front() == '<') ++tagIndex;
    TTextStyle style = ReadLeadingTag(rest);
    // The rest is only ever cut at its front, so the difference in size is the offset of the run.
    // It must be taken after the tag is removed and before the run is.
    const size_t base = payload.size() - rest.size();
    std::string run = SplitTextRun(rest);
    ApplyStyleFont(canvas, style);
    std::vector<TRunChar> chars = RunChars(run);
    const int32_t height = canvas.TextHeight(rtl::PercentDecode(run));
    layout.LineHeight = std::max(layout.LineHeight, height);
    const int32_t y0 = layout.Y;
    if (!layout.Run(chars, base, tagIndex, style)) break;
    // Once the run has moved to a new line, only its own text stands there, so taller text on the
    // earlier line no longer counts.
    if (layout.Y != y0) layout.LineHeight = height;
  }
  return spacing + layout.LineHeight + layout.Y - top;
}

// Returns the payload offset for a caret at the point, or npos where no piece is hit. The sink
// returns true to go on to the next piece and false to stop.
size_t HitTextBox(TPageCanvas& canvas, const TPageItem& item, int32_t x, int32_t y) {
  const int32_t px = x - 4, limit = item.Left + item.Width;
  size_t hit = std::string::npos;
  LayoutTextBox(canvas, item.Payload, item.Left, item.Top, item.Width, item.Spacing, [&](const TTextPiece& p) {
    // A line's first piece also catches points up to 5 left of it, and one ended by a carriage
    // return reaches to the box's right edge.
    int32_t l = p.AtLeftEdge ? p.X - 5 : p.X;
    int32_t r = p.EndsLine ? limit : p.X + p.Width;
    int32_t b = p.Y + canvas.TextHeight("A") + item.Spacing;
    if (px < l || px >= r || y < p.Y || y >= b) return true;
    hit = p.CharEnds.empty() ? p.PayloadStart : p.CharEnds.back();
    if (px < p.X) {
      hit = p.PayloadStart;
      return false;
    }
    std::string prefix;
    size_t k = 0;
    for (size_t at = 0; at < p.Text.size() && k < p.CharEnds.size(); ++k) {
      // Characters are one byte, or two for a lead byte above 128.
      size_t n = static_cast<unsigned char>(p.Text[at]) > 128 && at + 1 < p.Text.size() ? 2 : 1;
      prefix.append(p.Text, at, n);
      at += n;
      // The caret goes behind the character under the point: with characters 10 wide and a point
      // 12 in, the second prefix, 20, is the first to pass it.
      if (canvas.TextWidth(prefix) > px - p.X) {
        hit = p.CharEnds[k];
        break;
      }
    }
    return false;
  });
  return hit;
}

void BuildTextBoxSentences(TPageCanvas& canvas, TPageItem& item, std::vector<TSentenceRecord>& sentences,
                           rtl::TStringList& strings) {
  int lastTag = -1;
  int slot = 4;  // the next piece starts a record
  TSentenceRecord* current = nullptr;
  const int32_t height = LayoutTextBox(
      canvas, item.Payload, item.Left, item.Top, item.Width, item.Spacing, [&](const TTextPiece& p) {
        // A record holds one style and one audio range, so a new tag starts a new record even if
        // the last has free boxes.
        if (p.TagIndex != lastTag) {
          lastTag = p.TagIndex;
          slot = 4;
        }
        if (p.Text.empty()) return true;
        if (slot == 4) {
          TSentenceRecord r{};
          r.Start = p.Style.AudioStart;
          r.Length = std::max(p.Style.AudioEnd - p.Style.AudioStart, 0);
          r.EnglishTextIndex = static_cast<int16_t>(strings.Add(""));
          r.PageX = static_cast<int16_t>(p.X);
          r.PageY = static_cast<int16_t>(p.Y);
          r.PageFontHeight = p.Style.Size;
          r.StyleBits = static_cast<uint8_t>(p.Style.Style);
          r.FontCode = static_cast<uint8_t>(p.Style.Face);
          r.PictureHeight = 50;
          r.LineHeight = 50;
          sentences.push_back(r);
          // Adding to the vector may move its records, so the pointer is taken anew after each
          // push.
          current = &sentences.back();
          slot = 0;
        }
        std::string& line = strings[current->EnglishTextIndex];
        TWordBox& box = current->EnglishBoxes[slot];
        // From counts from 1: behind a line of 2 bytes the next box starts at 3. The box's X and Y
        // are relative to the record's first piece.
        box.From = static_cast<int16_t>(line.size() + 1);
        box.Len = static_cast<int16_t>(p.Text.size());
        box.X = static_cast<int16_t>(p.X - current->PageX);
        box.Y = static_cast<int16_t>(p.Y - current->PageY);
        box.Width = static_cast<int16_t>(p.Width);
        box.Height = static_cast<int16_t>(p.Height);
        line += p.Text;
        ++slot;
        // A record with fewer than four pieces ends in a box whose From and Len are 0.
        if (slot < 4) current->EnglishBoxes[slot].From = current->EnglishBoxes[slot].Len = 0;
        return true;
      });
  item.Height = height;
}

}  // namespace vizu
