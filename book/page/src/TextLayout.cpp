/*
 * Turns a lesson's sentences into positioned text items, one list per layer, and draws wrapped
 * text straight onto a canvas. The lesson layouts clear a layer, set the font for measuring, then
 * put each sentence and its text into PageViewState, where LayoutParagraph or PlacePageSentence
 * picks them up; these fields must be filled before either is called. Flowing text moves a cursor
 * per layer through AddTextItem, while page layout takes its places from the sentence record. Each
 * sentence's first item number goes into the study record, and the layer's item count and height
 * into the lesson record.
 */
#include "book/TextLayout.h"

#include <algorithm>

#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/OperationRecord.h"
#include "book/PageGeometry.h"
#include "book/PageViewState.h"
#include "book/StudyRecord.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"

namespace vizu {

namespace {

// The full-width marks that never begin a line: they move to the next line together
// with the character before them.
bool IsClosingMark(std::string_view twoBytes) {
  // Built once and converted to GBK, because lesson text is compared byte by byte and each mark
  // takes two bytes there.
  static const std::vector<std::string> kMarks = [] {
    std::vector<std::string> marks;
    for (const char* m : {"，", "。", "？", "！", "”", "—", "：", "；", "’"}) marks.push_back(rtl::Gbk(m));
    return marks;
  }();
  return std::find(kMarks.begin(), kMarks.end(), twoBytes) != kMarks.end();
}

// Bytes of the character starting at text[at]: two for a lead byte with a byte after it.
size_t CharLength(const std::string& text, size_t at, int leadFrom = 128) {
  // A lead byte that ends the text counts as one byte, so stepping by this length never runs past
  // the end.
  return static_cast<uint8_t>(text[at]) >= leadFrom && at + 1 < text.size() ? 2 : 1;
}

// A title keeps 40 pixels free on the right: with a limit of 600 and a start at 40, a title line
// may be 520 wide.
bool Fits(TPageCanvas& canvas, const std::string& c, int32_t x, int32_t limit, bool title) {
  return x + canvas.TextWidth(c) + (title ? 40 : 0) <= limit;
}

// The head of text that the line-fitting rules put on a line starting at x; empty
// when even the first word or character does not fit.
std::string FitLine(TPageCanvas& canvas, const std::string& text, int32_t x, int32_t limit, bool title) {
  std::string c = text;
  while (!c.empty() && !Fits(canvas, c, x, limit, title)) {
    if (rtl::IsGbkLeadByte(c.back())) {
      while (c.size() > 2 && IsClosingMark(std::string_view(c).substr(c.size() - 2))) c.resize(c.size() - 2);
      // One more character goes after the marks, so that they have company on the next line:
      // "ABC，" first loses the mark and then the C, leaving "AB".
      const size_t drop = title || rtl::IsGbkLeadByte(c.back()) ? 2 : 1;
      c.resize(c.size() > drop ? c.size() - drop : 0);
    } else {
      // Cuts back to the start of the last word and drops the space before it: "one two three"
      // becomes "one two". A two-byte character also ends the search, and a single word leaves
      // nothing, which tells the caller that it does not fit.
      size_t i = c.size();
      while (i > 0 && c[i - 1] != ' ' && !rtl::IsGbkLeadByte(c[i - 1])) --i;
      c.resize(i > 0 && c[i - 1] == ' ' ? i - 1 : i);
    }
  }
  return c;
}

// A word wider than the whole line: as many whole characters as fit, at least one.
std::string BreakWord(TPageCanvas& canvas, const std::string& text, int32_t x, int32_t limit, bool title) {
  // Starting with one whole character, whether it fits or not, means that LayoutParagraph always
  // uses up some text and its loop ends.
  size_t end = CharLength(text, 0);
  while (end < text.size()) {
    size_t next = end + CharLength(text, end);
    if (!Fits(canvas, text.substr(0, next), x, limit, title)) break;
    end = next;
  }
  return text.substr(0, end);
}

// LineBottom stays as it is, so a second call with no item in between gives the same line again.
void NewLine(TLayoutCursor& cur) {
  cur.X = 20;
  cur.Y = cur.LineBottom + 3;
}

// Runs after a sentence has been laid out and walks back from the last item while Start stays the
// same: starts 0, 500, 900, 900, 900 give item 3. A role label has Start 0 and so is not taken for
// the first item of a sentence that starts elsewhere. An empty layer stores 0, for which TextItem
// returns null.
void StoreFirstItem(int layer, int32_t sentence) {
  if (layer > 2 || sentence < 1 || sentence > kSentenceEntrySlots) return;
  const std::vector<TTextItem>& items = PageViewState().TextItems[static_cast<size_t>(layer - 1)];
  int32_t n = static_cast<int32_t>(items.size());
  while (n > 1 && items[static_cast<size_t>(n - 2)].Start == items[static_cast<size_t>(n - 1)].Start) --n;
  TSentenceEntry& e = StudyRecordState().SentenceEntries[static_cast<size_t>(sentence - 1)];
  (layer == 1 ? e.FirstItem1 : e.FirstItem2) = static_cast<int16_t>(n);
}

// Needs an open lesson, since the counts go into its record; callers check that first.
void StoreLayer(int layer, int32_t extent) {
  TLessonRecord& rec = LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex);
  rec.LayerItemCount[layer - 1] =
      static_cast<int16_t>(PageViewState().TextItems[static_cast<size_t>(layer - 1)].size());
  rec.LayerExtent[layer - 1] = std::max(extent, 0);
}

// Must come before any measuring, because line breaks depend on the widths this font gives.
void SetLayoutFont(TPageCanvas& canvas) {
  canvas.Font.Name = "Times New Roman";
  canvas.Font.Height = StudyState().TextFontHeight;
  canvas.Font.Charset = 134;
  canvas.Font.Style = 0;
}

// A title line made from the first sentence's record: no audio, no number.
void LayoutTitle(TPageCanvas& canvas, int layer, int16_t kind, const rtl::TStringList& titles) {
  const TSentenceRecord* first = LessonSentence(1);
  PageViewState().LayoutSentence = first ? *first : TSentenceRecord{};
  PageViewState().LayoutSentence.Kind = kind;
  PageViewState().LayoutSentence.Tag = 0;
  PageViewState().LayoutSentence.Start = 0;
  PageViewState().LayoutSentence.Length = 0;
  PageViewState().LayoutSentenceNumber = 0;
  // The title lists count from 0 and lessons from 1. A lesson beyond the list gets an empty title,
  // for which no item is added.
  PageViewState().LayoutText =
      StudyState().CurLessonIndex - 1 < titles.Count() ? titles[StudyState().CurLessonIndex - 1] : std::string();
  PageViewState().LayoutCursors[static_cast<size_t>(layer - 1)].SentenceTag = 0;
  LayoutParagraph(canvas, layer, 0, 0);
}

// The note and gap mark-up of the English layer: a note in braces or after a
// bracketed word, and the style the sentence is shown in.
struct TMarkup {
  int State = 0;  // 0 normal, 1 inside braces, 2 braces closed, 3 gap in a kind-3 sentence, 4 other gap

  // Strips the mark-up from text and sets the style and the note number, 0 meaning no note. State
  // lives on between sentences because a brace may open in one and close in a later one. "{look
  // up}(to search)" leaves "look up" as text and adds the note "to search".
  void Apply(std::string& text, int16_t kind, int& style, int32_t& note) {
    note = 0;
    if (State == 0 && !text.empty() && text[0] == '{') {
      text.erase(0, 1);
      State = 1;
    }
    if (State == 1) {
      // Taken before the note is added: with 4 notes present, every sentence inside the open brace
      // gets number 5, the number the note receives when the brace closes.
      note = PageViewState().LessonNotes.Count() + 1;
      size_t close = text.find('}');
      if (close != std::string::npos) {
        std::string n = text.substr(close + 1);
        if (!n.empty() && n[0] == '(') n.erase(0, 1);
        size_t paren = n.rfind(')');
        if (paren != std::string::npos) n.resize(paren);
        PageViewState().LessonNotes.Add(n);
        text.resize(close);
        State = 2;
      }
    } else if (State == 0 && !text.empty() && text[0] == '[') {
      text.erase(0, 1);
      size_t close = text.find(']');
      if (close != std::string::npos) {
        std::string n = text.substr(close + 1);
        // Trims blanks and brackets at both ends: "[bank] (river side)" shows "bank" with the note
        // "river side". If nothing is left, no note is added and the number stays 0.
        size_t a = n.find_first_not_of(" (");
        n = a == std::string::npos ? std::string() : n.substr(a);
        size_t b = n.find_last_not_of(" )");
        n.resize(b == std::string::npos ? 0 : b + 1);
        if (!n.empty()) note = PageViewState().LessonNotes.Add(n) + 1;
        text.resize(close);
      }
      State = kind == 3 ? 3 : 4;
    }
    // LayoutParagraph turns style 1 into style bit 2 and style 2 into style bit 1. The sentence
    // that closes a brace still has style 1, as its State is 2 here.
    style = State == 3 ? 2 : (State == 0 ? 0 : 1);
  }
  // Only an open brace carries over to the next sentence; the other states end with their own.
  void EndSentence() {
    if (State != 1) State = 0;
  }
};

}  // namespace

// Items count from 1, and any number or layer out of range gives null. The pointer goes into the
// layer's vector, so adding or clearing items can leave it dangling.
TTextItem* TextItem(int layer, int n) {
  if (layer < 1 || layer > kTextLayers) return nullptr;
  std::vector<TTextItem>& items = PageViewState().TextItems[static_cast<size_t>(layer - 1)];
  return n >= 1 && n <= static_cast<int>(items.size()) ? &items[static_cast<size_t>(n - 1)] : nullptr;
}

int32_t LayerItemCount(int layer) {
  return layer >= 1 && layer <= kTextLayers
             ? static_cast<int32_t>(PageViewState().TextItems[static_cast<size_t>(layer - 1)].size())
             : 0;
}

// Resets the cursor's position but keeps its RightLimit, which the layout functions set
// afterwards.
void FreeLayerItems(int layer) {
  if (layer < 1 || layer > kTextLayers) return;
  PageViewState().TextItems[static_cast<size_t>(layer - 1)].clear();
  if (LessonIsOpen()) {
    TLessonRecord& rec = LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex);
    rec.LayerItemCount[layer - 1] = 0;
    rec.LayerExtent[layer - 1] = 0;
  }
  TLayoutCursor& cur = PageViewState().LayoutCursors[static_cast<size_t>(layer - 1)];
  cur.X = cur.Y = cur.LineBottom = 0;
}

// Places text at the layer's cursor and moves the cursor on. Returns null when the layer is full,
// in which case the cursor has not moved; the pointer is good only until the next item is added.
TTextItem* AddTextItem(TPageCanvas& canvas, int layer, const std::string& text, int32_t noteNumber) {
  std::vector<TTextItem>& items = PageViewState().TextItems[static_cast<size_t>(layer - 1)];
  if (items.size() >= kMaxLayerItems) return nullptr;
  TLayoutCursor& cur = PageViewState().LayoutCursors[static_cast<size_t>(layer - 1)];
  TTextItem it;
  it.Kind = static_cast<uint8_t>(PageViewState().LayoutSentence.Kind & 0xFF);
  it.Tag = static_cast<uint8_t>(cur.SentenceTag);
  it.Text = text.substr(0, kMaxItemText);
  it.Start = PageViewState().LayoutSentence.Start;
  it.Length = PageViewState().LayoutSentence.Length;
  // The Chinese layer plays the sentence's second audio range if it has one; otherwise both layers
  // share the first.
  if (layer == 2 && PageViewState().LayoutSentence.Length2 > 0 && PageViewState().LayoutSentence.Length > 0) {
    it.Start = PageViewState().LayoutSentence.Start2;
    it.Length = PageViewState().LayoutSentence.Length2;
  }
  const int32_t width = canvas.TextWidth(text), height = canvas.TextHeight(text);
  it.Left = cur.X;
  it.Top = cur.Y;
  it.Right = cur.X + width;
  // The line is as low as its tallest item so far, so the next line clears all of them.
  cur.LineBottom = std::max(cur.LineBottom, cur.Y + height);
  it.Bottom = cur.LineBottom;
  // Western text gets a gap of 7 pixels before the next sentence and Chinese text none: an item
  // ending at 120 puts the cursor at 127 or at 120.
  cur.X = !text.empty() && rtl::IsGbkLeadByte(text.back()) ? it.Right : it.Right + 7;
  if (cur.X > cur.RightLimit) NewLine(cur);
  it.FontHeight = StudyState().TextFontHeight;
  it.NoteNumber = static_cast<int16_t>(noteNumber);
  items.push_back(std::move(it));
  return &items.back();
}

// Breaks LayoutText into items from the cursor on. The kind, taken modulo 16, picks the start: 1
// goes on where the last sentence ended, 2 is a centred title, 3 and 5 begin an indented line, and
// 4 begins a line with a role label. The canvas style is back at 0 when text has been laid out.
void LayoutParagraph(TPageCanvas& canvas, int layer, int style, int32_t noteNumber) {
  if (PageViewState().LayoutText == " ") return;
  TLayoutCursor& cur = PageViewState().LayoutCursors[static_cast<size_t>(layer - 1)];
  const int kind = PageViewState().LayoutSentence.Kind % 16;  // a negative kind leaves a negative remainder: not shown
  if (kind < 1 || kind > 5) return;
  const bool title = kind == 2;
  const uint8_t styleBits = style == 1 ? 2 : (style == 2 ? 1 : 0);
  if (title) {
    cur.SentenceTag = 0;
  } else if (kind == 3 || kind == 5) {
    cur.X = 50;
    cur.Y = cur.LineBottom + 5;
  } else if (kind == 4) {
    canvas.Font.Style = 1;
    cur.X = 5;
    cur.Y = cur.LineBottom + 5;
    const int32_t role = PageViewState().LayoutSentence.Tag;
    // Role 1 gives "A:" and role 2 gives "B:". The label has no audio range, and its tag is the
    // negated role in a byte, 255 for role 1, which keeps it apart from the spoken text that
    // follows on the same line.
    if (TTextItem* label = AddTextItem(canvas, layer, std::string(1, static_cast<char>(64 + role)) + ":", 0)) {
      label->Kind = 6;
      label->Tag = static_cast<uint8_t>(-role);
      label->Start = 0;
      label->Length = 0;
      label->StyleBits = 1;
    }
    cur.SentenceTag = role;
    canvas.Font.Style = 0;
  }

  canvas.Font.Style = static_cast<uint8_t>((title ? 1 : 0) | styleBits);
  const int32_t limit = cur.RightLimit;
  std::string rest = PageViewState().LayoutText;
  bool retried = false;
  while (!rest.empty()) {
    // Each pass places a title line anew at 40, so the left edge that NewLine sets does not apply
    // to titles.
    if (title) {
      cur.X = 40;
      cur.Y = cur.LineBottom + 5;
    }
    std::string line = FitLine(canvas, rest, cur.X, limit, title);
    if (line.empty()) {
      // Nothing fits where the cursor stands: try a fresh line once, and when the
      // word is wider than the whole line, break it there.
      if (!retried) {
        retried = true;
        NewLine(cur);
        continue;
      }
      line = BreakWord(canvas, rest, cur.X, limit, title);
    }
    retried = false;
    // Centres the line between 40 and the limit: with a limit of 600 and a width of 200 it moves
    // by (600 - 200 - 40) / 2 = 180 to 220.
    if (title) cur.X += (limit - canvas.TextWidth(line) - 40) / 2;
    if (TTextItem* it = AddTextItem(canvas, layer, line, noteNumber))
      it->StyleBits = static_cast<uint8_t>((title ? 1 : 0) | styleBits);
    rest.erase(0, line.size());
    // Blanks at the break are dropped so that the next line starts with a word. If only blanks are
    // left the loop ends without a new line, and the next sentence can follow on this one.
    rest.erase(0, rest.find_first_not_of(' ') == std::string::npos ? rest.size() : rest.find_first_not_of(' '));
    if (!rest.empty()) NewLine(cur);
  }
  canvas.Font.Style = 0;
}

// Places the sentence where its record says, scaled by Zoomed, and neither reads nor moves the
// layout cursor. Once the layer is full, further items are dropped.
void PlacePageSentence(TPagePane& pane, int layer, int32_t noteNumber) {
  (void)pane;
  if (layer < 1 || layer > 2) return;
  std::vector<TTextItem>& items = PageViewState().TextItems[static_cast<size_t>(layer - 1)];
  const TSentenceRecord& s = PageViewState().LayoutSentence;
  TTextItem base;
  base.Kind = static_cast<uint8_t>(s.Kind & 0xFF);
  base.Tag = static_cast<uint8_t>(s.Tag);
  base.Start = s.Start;
  base.Length = s.Length;
  if (layer == 2 && s.Length2 > 0 && s.Length > 0) {
    base.Start = s.Start2;
    base.Length = s.Length2;
  }
  base.FontHeight = Zoomed(s.PageFontHeight);
  base.StyleBits = s.StyleBits;
  base.FontCode = s.FontCode;
  base.Color = SentenceTextColor(PageViewState().LayoutSentenceNumber);
  auto add = [&](TTextItem it) {
    if (items.size() < kMaxLayerItems) items.push_back(std::move(it));
  };

  const TWordBox* boxes = layer == 1 ? s.EnglishBoxes : s.ChineseBoxes;
  // A length of 0 ends the list before the fourth box.
  for (int b = 0; b < 4 && boxes[b].Len != 0; ++b) {
    TTextItem it = base;
    // From counts bytes from 1: From 5 with Len 3 takes the bytes at offsets 4 to 6. A From of 0
    // is treated as 1.
    const size_t from = static_cast<size_t>(std::max<int>(boxes[b].From - 1, 0));
    if (boxes[b].Len > 0 && from < PageViewState().LayoutText.size())
      it.Text = PageViewState().LayoutText.substr(from, static_cast<size_t>(boxes[b].Len)).substr(0, kMaxItemText);
    it.Left = Zoomed(boxes[b].X) + Zoomed(s.PageX);
    it.Top = Zoomed(boxes[b].Y) + Zoomed(s.PageY);
    it.Right = it.Left + Zoomed(boxes[b].Width);
    it.Bottom = it.Top + Zoomed(boxes[b].Height);
    it.NoteNumber = static_cast<int16_t>(noteNumber);
    add(std::move(it));
  }

  // It is added even for a sentence without boxes, so that StoreFirstItem finds an item with this
  // sentence's Start as long as the layer has room.
  TTextItem marker = base;  // never drawn; gives the sentence's height for scrolling
  marker.Kind = 0;
  marker.Left = -10;
  marker.Right = -5;
  marker.Top = Zoomed(s.LineTop) + Zoomed(s.PageY);
  marker.Bottom = marker.Top + Zoomed(s.LineHeight);
  add(std::move(marker));

  if (s.PictureNumber != 0) {
    TTextItem picture = base;
    picture.Kind = 255;
    // For kind 255 this field carries the picture's number and not a height.
    picture.FontHeight = s.PictureNumber;
    picture.Left = Zoomed(s.PictureLeft) + Zoomed(s.PageX);
    picture.Top = Zoomed(s.PictureTop) + Zoomed(s.PageY);
    picture.Right = picture.Left + Zoomed(s.PictureWidth);
    picture.Bottom = picture.Top + Zoomed(s.PictureHeight);
    add(std::move(picture));
  }
}

// Rebuilds one layer from the open lesson. Layers above 2 hold no sentences and are stored empty;
// without an open lesson the layer is only cleared.
void LayoutLessonText(TPagePane& pane, int layer) {
  if (layer < 1 || layer > kTextLayers) return;
  FreeLayerItems(layer);
  TLayoutCursor& cur = PageViewState().LayoutCursors[static_cast<size_t>(layer - 1)];
  // A pane narrower than nothing holds nothing, as one of no width does.
  cur.RightLimit = std::max(pane.Width(), 0) - 5;
  TPageCanvas& canvas = pane.Canvas();
  SetLayoutFont(canvas);
  if (!LessonIsOpen()) return;
  if (layer > 2) {
    StoreLayer(layer, cur.LineBottom);
    return;
  }
  const TLessonRecord& rec = LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex);
  const TSentenceRecord* first = LessonSentence(1);
  if (layer == 1) {
    PageViewState().LessonNotes.Clear();
    // Kind 18 is laid out like kind 2, since 18 % 16 = 2, but it stays 18 in the item, and
    // ChooseReviewSentence turns down kinds from 16 up.
    if (!StudyState().PageLayoutMode && !(first && first->Kind % 16 == 2))
      LayoutTitle(canvas, 1, 18, LessonState().LessonTitles);
  } else if (!StudyState().PageLayoutMode && !(first && first->Kind == 2)) {
    LayoutTitle(canvas, 2, 2, LessonState().LessonTitles2);
  }

  TMarkup markup;
  const int count = std::min<int>(rec.SentenceCount, kLessonTableSlots);
  for (int i = 1; i <= count; ++i) {
    const TSentenceRecord* s = LessonSentence(i);
    if (!s) continue;
    PageViewState().LayoutSentence = *s;
    PageViewState().LayoutSentenceNumber = i;
    std::string text = LessonString(layer == 1 ? s->EnglishTextIndex : s->ChineseTextIndex);
    cur.SentenceTag = s->Tag;
    if (!text.empty()) {
      int style = 0;
      int32_t note = 0;
      // On a page the text must stay whole, because the word boxes count bytes from its beginning
      // and stripped mark-up would shift them.
      if (layer == 1 && !StudyState().PageLayoutMode) markup.Apply(text, s->Kind, style, note);
      PageViewState().LayoutText = text;
      if (StudyState().PageLayoutMode) {
        PlacePageSentence(pane, layer, note);
      } else {
        LayoutParagraph(canvas, layer, style, note);
      }
      markup.EndSentence();
    }
    // Also runs for a sentence without text, so that its study entry does not keep a number from
    // an earlier layout.
    StoreFirstItem(layer, i);
  }
  int32_t extent = cur.LineBottom;
  // PlacePageSentence leaves the cursor alone, so on a page LineBottom is still 0 and the height
  // has to come from PageHeight.
  if (StudyState().PageLayoutMode && (layer == 2 || LessonState().PageHeight > 0)) extent = LessonState().PageHeight;
  StoreLayer(layer, extent);
}

// Lays out both languages in one pass over the sentences, as each column has to know how far down
// the other has come.
void LayoutParallelText(TPagePane& englishPane, TPagePane& chinesePane) {
  FreeLayerItems(1);
  FreeLayerItems(2);
  TPageCanvas& en = englishPane.Canvas();
  TPageCanvas& zh = chinesePane.Canvas();
  SetLayoutFont(en);
  SetLayoutFont(zh);
  TLayoutCursor& c1 = PageViewState().LayoutCursors[0];
  TLayoutCursor& c2 = PageViewState().LayoutCursors[1];
  c1.RightLimit = englishPane.Width() - 5;
  c2.RightLimit = chinesePane.Width() - 5;
  if (!LessonIsOpen()) return;
  const TLessonRecord& rec = LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex);
  const TSentenceRecord* first = LessonSentence(1);
  if (!(first && first->Kind == 2)) {
    LayoutTitle(en, 1, 2, LessonState().LessonTitles);
    LayoutTitle(zh, 2, 2, LessonState().LessonTitles2);
  }
  const int count = std::min<int>(rec.SentenceCount, kLessonTableSlots);
  for (int i = 1; i <= count; ++i) {
    const TSentenceRecord* s = LessonSentence(i);
    if (!s) continue;
    // Kinds 2 to 5 begin a new line, so both columns are first brought level: bottoms of 180 and
    // 240 both become 240, and the two paragraphs start at the same height. Kind 1 runs on in its
    // line and is not aligned.
    if (s->Kind >= 2 && s->Kind <= 5) c1.LineBottom = c2.LineBottom = std::max(c1.LineBottom, c2.LineBottom);
    for (int layer = 1; layer <= 2; ++layer) {
      PageViewState().LayoutSentence = *s;
      PageViewState().LayoutSentenceNumber = i;
      PageViewState().LayoutText = LessonString(layer == 1 ? s->EnglishTextIndex : s->ChineseTextIndex);
      PageViewState().LayoutCursors[static_cast<size_t>(layer - 1)].SentenceTag = s->Tag;
      if (!PageViewState().LayoutText.empty()) LayoutParagraph(layer == 1 ? en : zh, layer, 0, 0);
      StoreFirstItem(layer, i);
    }
  }
  StoreLayer(1, c1.LineBottom);
  StoreLayer(2, c2.LineBottom);
}

std::string PageFontFace(uint8_t fontCode) {
  switch (fontCode) {
    case 1: return "LiSu";
    case 2: return "YouYuan";
    case 3: return "SimHei";
    case 4: return "KaiTi_GB2312";
    case 5: return "FangSong_GB2312";
    default: return "SimSun";
  }
}

TPageColor SentenceTextColor(int32_t sentence) { return OperationOf(sentence).Color(); }

// For a missing item only the style is reset and the rest of the font stays. On a page the height
// is the one stored when the item was placed; otherwise the current text height is used.
void SetItemFont(TPageCanvas& canvas, int layer, int itemNumber) {
  canvas.Font.Style = 0;
  const TTextItem* it = TextItem(layer, itemNumber);
  if (!it) return;
  canvas.Font.Style = static_cast<uint8_t>(it->StyleBits & 7);
  canvas.Font.Charset = 134;
  canvas.Font.Color = it->Color;
  if (it->Kind == 2) canvas.Font.Style |= 1;
  if (StudyState().PageLayoutMode) {
    canvas.Font.Height = it->FontHeight;
    canvas.Font.Name = PageFontFace(it->FontCode);
  } else {
    canvas.Font.Height = StudyState().TextFontHeight;
    canvas.Font.Name = "Times New Roman";
  }
}

// Works from the sentence record and not from a laid-out item, so the zoom is applied here at each
// call. An unknown sentence leaves the font as it was.
void SetPageSentenceFont(TPageCanvas& canvas, int32_t sentence) {
  const TSentenceRecord* s = LessonSentence(sentence);
  if (!s) return;
  canvas.Font.Style = static_cast<uint8_t>(s->StyleBits & 7);
  canvas.Font.Charset = 134;
  canvas.Font.Color = SentenceTextColor(sentence);
  // The item pane draws its page sentences in their own fonts whatever the lesson's
  // mode, and stays a page from then on: its text layers follow.
  if (ItemRules()) StudyState().PageLayoutMode = 1;
  if (StudyState().PageLayoutMode) {
    canvas.Font.Height = Zoomed(s->PageFontHeight);
    canvas.Font.Name = PageFontFace(s->FontCode);
  } else {
    canvas.Font.Height = StudyState().TextFontHeight;
    canvas.Font.Name = "Times New Roman";
  }
  // The program draws the page's sentences a pixel smaller at any zoom but 100 %; the
  // pane keeps the height the zoom gives.
  if (StudyState().PageZoom != 4 && !PaneRules()) --canvas.Font.Height;
}

void SetPageSentenceFont(int32_t sentence) {
  if (PageViewState().PageControls.PageBox)
    SetPageSentenceFont(PageViewState().PageControls.PageBox->Canvas(), sentence);
}

// In a multi-line control every line gets a line break, the last one too: "a" and "b" give
// "a\r\nb\r\n". Single-line text comes back without one, and a null control gives an empty string.
void GetEditText(const TTextControl* edit, std::string& text) {
  text.clear();
  if (!edit) return;
  if (!edit->MultiLine()) {
    text = edit->Text();
    return;
  }
  for (const std::string& line : edit->Lines()) text += line + "\r\n";
}

// Moves x and y on, so that calls can be chained to set differently styled pieces in one run of
// text. Wrapped lines begin at 0, whatever x was at first.
void DrawWrappedText(int32_t& x, int32_t& y, TPageCanvas& canvas, bool endLine, int32_t lineGap,
                     const std::string& text, TPagePane& pane) {
  if (text.empty()) return;
  const int32_t width = pane.Width();
  std::string rest = text;
  while (!rest.empty() && x + canvas.TextWidth(rest) > width) {
    std::string line = rest;
    while (!line.empty() && x + canvas.TextWidth(line) > width) {
      if (static_cast<uint8_t>(line.back()) < 129) {
        // Looks for a space before the last byte and keeps it on the line: "one two three" shrinks
        // to "one two " and then to "one ". Without such a space the line loses one byte at a
        // time.
        size_t space = line.size() >= 2 ? line.rfind(' ', line.size() - 2) : std::string::npos;
        line.resize(space != std::string::npos ? space + 1 : line.size() - 1);
      } else {
        line.resize(line.size() >= 2 ? line.size() - 2 : 0);
      }
    }
    // At an x above 0 an empty line is fine, as the next pass has the full width. At 0 one
    // character is forced, or rest would never get shorter.
    if (line.empty() && x <= 0) line = rest.substr(0, CharLength(rest, 0, 129));  // wider than the box
    canvas.TextOut(x, y, line);
    x = 0;
    y += canvas.TextHeight(line) + lineGap;
    rest.erase(0, line.size());
  }
  // The loop has already moved y below the last line, so it must not move down again.
  if (rest.empty()) {
    if (endLine) x = 0;
    return;
  }
  canvas.TextOut(x, y, rest);
  if (endLine) {
    x = 0;
    y += canvas.TextHeight(rest) + lineGap;
  } else {
    x += canvas.TextWidth(rest);
  }
}

void DrawWrappedTextInRect(int32_t& x, int32_t& y, TPageCanvas& canvas, bool endLine, int32_t lineGap,
                           const std::string& text, const TPageRect& rect) {
  if (text.empty()) return;
  const size_t n = text.size();
  size_t lineStart = 0, i = 0;
  // False when an earlier call left x inside a line. A first word that does not fit then moves to
  // the next line instead of being cut.
  bool atStart = x == rect.Left;
  auto piece = [&](size_t from, size_t to) {
    std::string p = text.substr(from, to - from);
    while (!p.empty() && (p.back() == '\n' || p.back() == '\r')) p.pop_back();
    return p;
  };
  // Ends the line [lineStart, end), moving down; false when the next line would not fit.
  auto endLineAt = [&](size_t end, size_t next) {
    const std::string line = piece(lineStart, end);
    canvas.TextRect(rect, x, y, line);
    const int32_t h = canvas.TextHeight(line);
    x = rect.Left;
    y += h + lineGap;
    lineStart = i = next;
    atStart = true;
    return y + h <= rect.Bottom;
  };
  while (i < n) {
    // The next piece is one two-byte character or a run of single bytes up to and including a
    // blank or line break, so lines can break after any Chinese character but not inside a Western
    // word.
    size_t j = i + CharLength(text, i, 129);
    if (static_cast<uint8_t>(text[i]) < 129) {
      j = i;
      while (j < n && static_cast<uint8_t>(text[j]) < 129) {
        ++j;
        if (text[j - 1] == ' ' || text[j - 1] == '\n') break;
      }
    }
    if (x + canvas.TextWidth(piece(lineStart, j)) <= rect.Right) {
      if (text[j - 1] == '\n') {
        if (!endLineAt(j, j)) return;
        continue;
      }
      atStart = false;
      i = j;
      continue;
    }
    if (atStart) {
      // A word wider than the line is cut where it stops fitting (one character at least).
      size_t end = lineStart + CharLength(text, lineStart, 129);
      while (end < j) {
        size_t next = end + CharLength(text, end, 129);
        if (x + canvas.TextWidth(piece(lineStart, next)) > rect.Right) break;
        end = next;
      }
      if (!endLineAt(end, end)) return;
    } else if ((text[j - 1] == ' ' || text[j - 1] == '\n') &&
               x + canvas.TextWidth(piece(lineStart, j - 1)) <= rect.Right) {
      if (!endLineAt(j - 1, j)) return;  // only the blank after the word overflows
    } else {
      // The piece goes whole to the next line. There atStart is true, so if it is still too wide
      // it is cut, and the loop cannot stall.
      if (!endLineAt(i, i)) return;
    }
  }
  // The text ended exactly with a finished line; x and y already stand at the start of the next.
  if (lineStart >= n) return;
  const std::string last = piece(lineStart, n);
  canvas.TextRect(rect, x, y, last);
  if (endLine) {
    x = rect.Left;
    y += canvas.TextHeight(last) + lineGap;
  } else {
    x += canvas.TextWidth(last);
  }
}

}  // namespace vizu
