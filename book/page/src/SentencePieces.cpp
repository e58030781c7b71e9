/*
 * Draws a sentence with an input box in its gap, and lays out, hit-tests and reorders the pieces a
 * sentence is cut into. The state shared through StudyState() is the sentence text, the gap and
 * the piece list, where each piece is a byte range of that text plus the rectangle it was last
 * drawn in. Layout must run first, because the two find functions read the rectangles it stores. A
 * move changes byte ranges only, so the pieces need laying out again before rectangles and words
 * match.
 */
#include "book/SentencePieces.h"

#include <algorithm>
#include <string>

#include "book/PageGeometry.h"
#include "study/StudyState.h"

namespace vizu {

namespace {

// The cast matters: where char is signed, bytes above 127 are negative and the test would never
// hold.
bool IsLead(char c) { return static_cast<unsigned char>(c) > 128; }

// k counts from 1 and isn't checked here; callers stay within 1..Pieces().
TSentencePiece& Piece(int32_t k) { return StudyState().SentencePieces[static_cast<size_t>(k - 1)]; }
int32_t Pieces() { return std::clamp<int32_t>(StudyState().PieceCount, 0, kMaxSentencePieces); }

// First is a byte position counted from 1. The range check keeps substr from throwing when a piece
// starts past the end of the text.
std::string PieceText(const TSentencePiece& p) {
  const std::string& text = StudyState().CurSentenceTexts[0];
  const size_t from = static_cast<size_t>(std::max<int16_t>(p.First, 1) - 1);
  return from < text.size() ? text.substr(from, p.Length) : std::string();
}

// The piece's words without the blanks after them: equal words compare equal
// wherever they stand in the sentence.
std::string Words(const TSentencePiece& p) {
  std::string t = PieceText(p);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

bool Inside(const TSentencePiece& p, int32_t x, int32_t y) {
  return x >= p.Left && x < p.Right && y >= p.Top && y < p.Bottom;
}

}  // namespace

// x and y are relative to box and are updated for the caller: on return x is back at its starting
// value and y is one row further down.
void DrawDictationInput(TPageCanvas& canvas, int32_t& x, int32_t& y, const TPageRect& box, TTextControl* edit) {
  const std::string& text = StudyState().CurSentenceTexts[0];
  const std::string& gap = StudyState().GapWord;
  // The pane keeps the gap as a byte offset from 0, the program counts it from 1.
  const int32_t gapPos = PaneRules() ? StudyState().GapPos + 1 : StudyState().GapPos;
  // npos never equals i in the loop below, so without a gap the whole text is drawn.
  const size_t gapAt = gapPos >= 1 && !gap.empty() ? static_cast<size_t>(gapPos - 1) : std::string::npos;
  const int32_t startX = x, width = box.Right - box.Left;
  const int32_t height = canvas.TextHeight("Hg");
  canvas.BrushClear = true;
  std::string line;
  auto drawLine = [&] {
    canvas.TextOut(box.Left + x, box.Top + y, line);
    x += canvas.TextWidth(line);
    line.clear();
  };
  // Text gathers in line and is drawn only when the next word won't fit or the gap is reached.
  auto wrapFor = [&](const std::string& more) {
    if (x + canvas.TextWidth(line + more) <= width) return;
    canvas.TextOut(box.Left + x, box.Top + y, line);
    line.clear();
    x = startX;
    y += height + 5;
  };
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  while (i < text.size()) {
    if (i == gapAt) {
      wrapFor(gap);
      drawLine();
      if (edit) {
        const int32_t w = canvas.TextWidth(gap);
        const TPageRect old = edit->Bounds();
        const int32_t h = old.Bottom > old.Top ? old.Bottom - old.Top : height;
        edit->SetBounds(TPageRect{box.Left + x, box.Top + y, box.Left + x + w, box.Top + y + h});
        edit->SetMaxLength(static_cast<int32_t>(gap.size()));
        edit->SetColor(kPageWhite);
        edit->SetVisible(true);
        edit->Focus();
        const TPageRect placed = edit->Bounds();  // an edit may need more room than its word
        x += std::max(w, placed.Right - placed.Left);
      }
      // The gap's own bytes are skipped, so the answer is not drawn.
      i += gap.size();
      continue;
    }
    // A word with the blank after it, never reaching into the gap; a double-byte
    // character is a word of its own.
    size_t end = i;
    if (IsLead(text[i]) && i + 1 < text.size()) {
      end = i + 2;
    } else {
      while (end < text.size() && end != gapAt && text[end] != ' ' && !IsLead(text[end])) ++end;
      if (end < text.size() && end != gapAt && text[end] == ' ') ++end;
      // Guarantees progress: a lone lead byte as the last byte would otherwise leave end at i and
      // loop forever.
      end = std::max(end, i + 1);
    }
    const std::string word = text.substr(i, end - i);
    wrapFor(word);
    line += word;
    i = end;
  }
  if (!line.empty()) {
    wrapFor("");
    canvas.TextOut(box.Left + x, box.Top + y, line);
  }
  x = startX;
  y += height + 5;
}

void LayoutSentencePieces(TPageCanvas& canvas, int32_t& x, int32_t& y, const TPageRect& box) {
  canvas.BrushClear = true;
  const int32_t width = box.Right - box.Left;
  for (int32_t k = 1; k <= Pieces(); ++k) {
    TSentencePiece& p = Piece(k);
    const std::string t = PieceText(p);
    const int32_t w = canvas.TextWidth(t);
    if (x + w > width) {
      x = 5;
      y += canvas.Font.Height + 4;
    }
    canvas.TextOut(box.Left + x, box.Top + y, t);
    // Stored with the box offset included, so the points passed to the find functions must use the
    // same coordinates.
    p.Left = static_cast<int16_t>(box.Left + x);
    p.Top = static_cast<int16_t>(box.Top + y);
    p.Right = static_cast<int16_t>(box.Left + x + w);
    p.Bottom = static_cast<int16_t>(box.Top + y + canvas.TextHeight(t));
    x += w + 2;
  }
}

bool FindSentencePieceAt(int32_t& index, int32_t x, int32_t y) {
  for (int32_t k = 1; k <= Pieces(); ++k)
    if (Inside(Piece(k), x, y)) {
      index = k;
      return true;
    }
  return false;
}

// Gives the piece to insert before, or Pieces() + 1 for the end. With Left 10 and Right 50, x = 29
// means before that piece and x = 30 moves on to the next.
bool FindPieceDropIndex(int32_t& index, int32_t x, int32_t y) {
  if (Pieces() == 0 || y < Piece(1).Top - 2) return false;
  for (int32_t k = 1; k <= Pieces(); ++k) {
    const TSentencePiece& p = Piece(k);
    // The first test catches a point right of the last piece in a row: the next row's first piece
    // lies lower, so its index is taken.
    if (y < p.Top - 2 || (y < p.Bottom + 2 && x < (p.Left + p.Right) / 2)) {
      index = k;
      return true;
    }
  }
  if (y >= Piece(Pieces()).Bottom + 2) return false;
  index = Pieces() + 1;
  return true;
}

void MoveSentencePiece() {
  const int32_t from = StudyState().GapPos;
  int32_t to = StudyState().PieceDropIndex;
  if (from < 1 || from > Pieces() || to < 1 || to > Pieces() + 1) return;
  // Taking the piece out shifts later ones down by one: moving 2 to drop index 5 ends at 4, while
  // index 3 leaves it in place.
  if (to > from) --to;
  if (to == from) return;
  const TSentencePiece moved = Piece(from);
  if (to < from)
    for (int32_t k = from; k > to; --k) {
      Piece(k).First = Piece(k - 1).First;
      Piece(k).Length = Piece(k - 1).Length;
    }
  else
    for (int32_t k = from; k < to; ++k) {
      Piece(k).First = Piece(k + 1).First;
      Piece(k).Length = Piece(k + 1).Length;
    }
  Piece(to).First = moved.First;
  Piece(to).Length = moved.Length;
  // The program puts equal words back in text order, so that neither counts as
  // misplaced; the pane judges every word by where it stands in the sentence.
  if (PaneRules()) return;
  // If "the" from byte 9 stands before "the" from byte 1, their ranges are swapped. Length goes
  // along because the trailing blanks may differ.
  for (int32_t a = 1; a <= Pieces(); ++a)
    for (int32_t b = a + 1; b <= Pieces(); ++b)
      if (Piece(a).First > Piece(b).First && Words(Piece(a)) == Words(Piece(b))) {
        std::swap(Piece(a).First, Piece(b).First);
        std::swap(Piece(a).Length, Piece(b).Length);
      }
}

}  // namespace vizu
