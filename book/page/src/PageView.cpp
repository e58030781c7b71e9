/*
 * Lays out, paints and scrolls the lesson's text layers, and maps a play position or a point to a
 * sentence. ArrangeTextPanes stores the panes and the scroll bar in PageViewState, where the
 * painters and scrollers find them. The locate and select functions put the sentence's start into
 * StudyState as CurSentencePos, and the painters highlight the items whose Start equals it. Scroll
 * offsets are kept per layer in StudyState and taken from the bar, in steps of 12 pixels, when a
 * layer's painting begins. The snapshot functions draw layer 1 on a given canvas at an offset of
 * their own.
 */
#include "book/PageView.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "book/BokInfos.h"
#include "book/ExercisePage.h"
#include "book/LessonData.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "book/OperationRecord.h"
#include "book/PageGeometry.h"
#include "book/PageViewState.h"
#include "book/SentenceText.h"
#include "book/StudyRecord.h"
#include "foundation/AppGlobals.h"
#include "study/StudyState.h"
#include "rtl/Strings.h"

namespace vizu {

// Created on the first call and shared from then on by whoever asks for the default.
TPageViewState& TPageViewState::Default() {
  static TPageViewState state;
  return state;
}

// Answers with an empty score and no lines, which is why PaintHomeworkLayer tests the line list
// for null before reading it.
IReadAlongScores& IReadAlongScores::Default() {
  class TNone : public IReadAlongScores {
   public:
    TReadAlongScore ReadAlongScoreOf(int32_t) override { return {}; }
    const rtl::TStringList* ReadAlongLines() override { return nullptr; }
  };
  static TNone none;
  return none;
}

namespace {

// Right and bottom edges lie outside, so of two items that share an edge one at most is hit. The
// point is in layout coordinates: the caller has to add the layer's scroll offset beforehand.
bool Contains(const TTextItem& it, int32_t x, int32_t y) {
  return x >= it.Left && x < it.Right && y >= it.Top && y < it.Bottom;
}

// Layers count from 1 while ShowLayers counts from 0. A layer out of range reads as hidden, so
// callers that test this first may index by layer afterwards.
bool LayerShown(int layer) {
  return layer >= 1 && layer <= kTextLayers && StudyState().ShowLayers[static_cast<size_t>(layer - 1)] != 0;
}

// Checks nothing itself: the lesson has to be open and the layer valid before the call.
int32_t LayerExtent(int layer) {
  return LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).LayerExtent[layer - 1];
}

// Layer 3, else 4, else 2: whichever of the Chinese pane's layers is shown first.
int32_t ChinesePaneExtent() {
  for (int layer : {3, 4, 2})
    if (LayerShown(layer)) return LayerExtent(layer);
  return 0;
}

// Switches off layers 3 and 4 when their layout yields no items. It has to run before
// ChinesePaneExtent, which would otherwise take the extent of an empty layer because it still
// counts as shown.
void LayOutEmptyLayers(TPagePane& chinesePane) {
  for (int layer : {3, 4}) {
    LayoutLessonText(chinesePane, layer);
    if (LayerItemCount(layer) == 0) StudyState().ShowLayers[static_cast<size_t>(layer - 1)] = 0;
  }
}

// The page pictures, the background colour and the sentences' pictures that meet
// the band [offY, offY + height), drawn with (offX, offY) at the canvas's origin.
void PaintBackgroundBand(TPageCanvas& canvas, int32_t width, int32_t height, int32_t offX, int32_t offY) {
  const TLessonRecord& rec = LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex);
  // Touching is not meeting: with offY 100 and height 50, a picture from 80 to 100 is skipped and
  // one that starts at 149 is drawn.
  auto meets = [&](int32_t top, int32_t h) { return top < offY + height && top + h > offY; };
  const std::vector<TPagePicturePiece> pieces = ShownPagePictures();
  for (const TPagePicturePiece& p : pieces)
    if (meets(p.Top, p.Height)) canvas.DrawLessonPicturePart(p.Number, -offX, p.Top - offY, p.SourceTop, p.Height);
  // The background colour is filled in when no page picture is shown. The brush is made solid for
  // the fill alone and set back to clear, the setting the text drawing uses.
  if (pieces.empty() && rec.BackColor != 0) {
    canvas.BrushClear = false;
    canvas.BrushColor = rec.BackColor;
    canvas.FillRect(TPageRect{0, 0, width, height});
    canvas.BrushClear = true;
  }
  const int count = std::min<int>(rec.SentenceCount, kLessonTableSlots);
  for (int i = 1; i <= count; ++i) {
    const TSentenceRecord* s = LessonSentence(i);
    // Picture numbers count from 1, so 0 or less means the sentence has none, and a number past
    // the loaded pictures is skipped.
    if (!s || s->PictureNumber <= 0 || s->PictureNumber > static_cast<int32_t>(LessonState().LessonPictures.size()))
      continue;
    // Each part is scaled and rounded on its own before the sum. At zoom 5, offsets 3 and 3 give 3
    // + 3 = 6, whereas scaling their sum would give 7.
    const int32_t x = Zoomed(s->PageX) + Zoomed(s->PictureLeft), y = Zoomed(s->PageY) + Zoomed(s->PictureTop);
    if (meets(y, DrawnPicture(LessonState().LessonPictures[static_cast<size_t>(s->PictureNumber - 1)]).Height))
      canvas.DrawLessonPicture(s->PictureNumber, x - offX, y - offY);
  }
}

// The common starting point for text. Callers run it before SetItemFont, since it overwrites the
// name, height and style.
void SetPaintFont(TPageCanvas& canvas) {
  canvas.Font.Name = "Times New Roman";
  canvas.Font.Height = StudyState().TextFontHeight;
  canvas.Font.Style = 0;
  canvas.BrushClear = true;
}

// The bytes of the first k bytes of text taken to whole double-byte characters.
size_t WholeCharacters(const std::string& text, int32_t k) {
  // Rounds up to the end of the character that k falls in: with two double-byte characters, k = 3
  // gives 4. The final minimum covers a text that ends in a lone lead byte.
  size_t i = 0;
  while (static_cast<int32_t>(i) < k && i < text.size()) i += static_cast<uint8_t>(text[i]) > 128 ? 2 : 1;
  return std::min(i, text.size());
}

// The apostrophe counts, so "don't" stays one word. The cast matters because isalpha is undefined
// for negative char values.
bool IsWordChar(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '\''; }

// What every painting of a layer starts with: the layer's scroll offset from the
// scroll bar, the canvas font, the page pictures and the exercise items that lie on
// the text page. nullptr when there is nothing to paint.
TPagePane* BeginLayerPaint(int layer) {
  if (!LessonIsOpen() || LayerItemCount(layer) == 0 || !PageViewState().TextPanes[static_cast<size_t>(layer - 1)])
    return nullptr;
  TPagePane& pane = *PageViewState().TextPanes[static_cast<size_t>(layer - 1)];
  // The bar moves in steps of 12 pixels, so position 5 means an offset of 60. A hidden bar means
  // the text fits, and the offset returns to 0.
  StudyState().LayerScrollY[static_cast<size_t>(layer - 1)] =
      PageViewState().TextScrollBar && PageViewState().TextScrollBar->Visible()
          ? PageViewState().TextScrollBar->Position() * 12
          : 0;
  SetPaintFont(pane.Canvas());
  // Layers 2 to 4 share a pane; painting the pictures again for 3 or 4 could cover text already
  // drawn there.
  if (StudyState().PageLayoutMode && layer <= 2) PaintPagePictures(layer);
  if (IsFlagSet(LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).PageFlags, 1) &&
      StudyState().ShownSection == 0)
    PaintExerciseItemsOnBox(pane);
  return &pane;
}

// A sentence's end from the file's start and length, held within the play position's range.
int32_t AudioEnd(int32_t start, int32_t length) {
  // The sum is formed in 64 bits, so a start near the top of the range ends at INT32_MAX and does
  // not wrap to a negative value.
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{start} + length, INT32_MIN, INT32_MAX));
}

}  // namespace

// Chooses one of three arrangements from the layers shown, lays the text out, then sizes the
// scroll bar from the resulting extent. Layout comes first because it decides which layers remain
// shown and how tall they are.
void ArrangeTextPanes(TPagePane& chinesePane, TPagePane& englishPane, TPageScrollBar& scrollBar) {
  const int32_t z = StudyState().PageZoom;
  const bool english = LayerShown(1);
  const bool chinese = LayerShown(2) || LayerShown(3) || LayerShown(4);
  const bool open = LessonIsOpen();
  int32_t extent = 0;
  if (english && chinese) {
    // At zoom 4 the English pane spans 0 to 300 and the Chinese one 330 to 550, a gap of 30; at
    // zoom 8 these figures double.
    englishPane.SetLeftWidth(0, z * 300 / 4);
    chinesePane.SetLeftWidth(z * 330 / 4, z * 220 / 4);
    const TSentenceRecord* first = open ? LessonSentence(1) : nullptr;
    // The first sentence stands for the lesson: without a Chinese text there, the English is laid
    // out alone and not in parallel.
    if (!first || first->ChineseTextIndex <= 0) {
      LayoutLessonText(englishPane, 1);
    } else {
      LayoutParallelText(englishPane, chinesePane);
    }
    LayOutEmptyLayers(chinesePane);
    if (open) extent = std::max(LayerExtent(1), ChinesePaneExtent());
  } else if (english) {
    englishPane.SetLeftWidth(0, ZoomedPageWidth(z));
    LayoutLessonText(englishPane, 1);
    LayoutLessonText(englishPane, 2);
    if (open) extent = LayerExtent(1);
  } else if (chinese) {
    chinesePane.SetLeftWidth(0, ZoomedPageWidth(z));
    LayoutLessonText(chinesePane, 2);
    // Layer 1 is hidden in this arrangement but still laid out, because the functions that find
    // the sentence being played read its items.
    LayoutLessonText(chinesePane, 1);
    LayOutEmptyLayers(chinesePane);
    if (open) extent = ChinesePaneExtent();
  }
  // One entry per layer, with layers 2 to 4 on the same pane. Plain addresses are stored, so the
  // panes and the bar must outlive their use here.
  PageViewState().TextPanes = {&englishPane, &chinesePane, &chinesePane, &chinesePane};
  PageViewState().TextScrollBar = &scrollBar;
  // In page layout mode the pictures may reach further down than the text, so the range covers the
  // page height as well.
  if (StudyState().PageLayoutMode) extent = std::max(extent, LessonState().PageHeight);
  // With a margin of 60, an extent of 1000 and a pane 600 high, 540 < 1000 shows the bar, with
  // maximum 460 / 12 + 1 = 39 and large change 540 / 20 + 1 = 28.
  if (englishPane.Height() - PageScrollMargin() < extent) {
    const TScrollRange range = PageScrollRange(extent, englishPane.Height());
    scrollBar.SetMax(range.Max);
    scrollBar.SetLargeChange(range.LargeChange);
    scrollBar.SetSmallChange(1);
    scrollBar.SetVisible(true);
  } else {
    scrollBar.SetVisible(false);
  }
  englishPane.SetVisible(english);
  chinesePane.SetVisible(chinese);
  chinesePane.Refresh();
}

// Sizes the bar for a single layer, without the margin that ArrangeTextPanes allows for. An
// invalid or hidden layer hides the bar.
void UpdateTextScrollbar(int layer) {
  if (!PageViewState().TextScrollBar) return;
  TPagePane* pane =
      layer >= 1 && layer <= kTextLayers ? PageViewState().TextPanes[static_cast<size_t>(layer - 1)] : nullptr;
  const int32_t extent = LessonIsOpen() && pane ? LayerExtent(layer) : 0;
  if (LayerShown(layer) && pane && extent > pane->Height()) {
    // The added 12 makes room for a last partial step: 400 pixels of overflow give 412 / 12 = 34
    // steps, or 408 pixels, enough to reach the end.
    PageViewState().TextScrollBar->SetMax((extent - pane->Height() + 12) / 12);
    PageViewState().TextScrollBar->SetLargeChange(pane->Height() / 20 + 1);
    PageViewState().TextScrollBar->SetVisible(true);
  } else {
    PageViewState().TextScrollBar->SetVisible(false);
  }
}

// Reads the layer's stored scroll offset, so BeginLayerPaint updates that offset before it calls
// this.
void PaintPagePictures(int layer) {
  if (!LessonIsOpen() || layer < 1 || layer > kTextLayers || !PageViewState().TextPanes[static_cast<size_t>(layer - 1)])
    return;
  TPagePane& pane = *PageViewState().TextPanes[static_cast<size_t>(layer - 1)];
  PaintBackgroundBand(pane.Canvas(), pane.Width(), pane.Height(), 0,
                      StudyState().LayerScrollY[static_cast<size_t>(layer - 1)]);
}

// Uses page positions as they are, with no scrolling or clipping, so the canvas origin has to be
// the page's top left corner.
void DrawShownPagePictures(TPageCanvas& canvas) {
  if (!LessonIsOpen()) return;
  for (const TPagePicturePiece& p : ShownPagePictures()) canvas.DrawLessonPicturePart(p.Number, 0, p.Top, p.SourceTop, p.Height);
}

// The point (x, y) of the page lands on the bitmap's origin.
void DrawPageBackground(TPageCanvas& bitmap, int32_t width, int32_t height, int32_t x, int32_t y) {
  if (LessonIsOpen()) PaintBackgroundBand(bitmap, width, height, x, y);
}

void PaintTextLayer(int layer) {
  TPagePane* shown = BeginLayerPaint(layer);
  if (!shown) return;
  TPagePane& pane = *shown;
  const int32_t scroll = StudyState().LayerScrollY[static_cast<size_t>(layer - 1)];
  TPageCanvas& canvas = pane.Canvas();
  const int32_t count = LayerItemCount(layer);
  for (int n = 1; n <= count; ++n) {
    const TTextItem& it = *TextItem(layer, n);
    // Set again for each item, so that a height left over from the item before does not carry on.
    canvas.Font.Height = StudyState().TextFontHeight;
    SetItemFont(canvas, layer, n);
    // Comes after SetItemFont so that the highlight wins over the item's own colour. Between
    // sentences the key is -1.
    if (it.Start == StudyState().CurSentencePos) canvas.Font.Color = kHighlightColor;
    if (!it.Text.empty() && it.Bottom - scroll >= 0 && it.Top - scroll < pane.Height())
      canvas.TextOut(it.Left, it.Top - scroll, it.Text);
  }
}

// Draws over what the pane already shows, at the stored scroll offset, without a repaint. Key -1
// means no current sentence, and colour 0 keeps the item's own colour.
void HighlightSentenceText(int32_t sentenceKey, TPageColor color, int layer) {
  if (sentenceKey == -1 || !LayerShown(layer) || !PageViewState().TextPanes[static_cast<size_t>(layer - 1)]) return;
  TPagePane& pane = *PageViewState().TextPanes[static_cast<size_t>(layer - 1)];
  TPageCanvas& canvas = pane.Canvas();
  const int32_t scroll = StudyState().LayerScrollY[static_cast<size_t>(layer - 1)];
  canvas.BrushClear = true;
  canvas.PenNotXor = true;
  canvas.PenColor = kHighlightColor;
  const int32_t count = LayerItemCount(layer);
  for (int n = 1; n <= count; ++n) {
    const TTextItem& it = *TextItem(layer, n);
    if (it.Start != sentenceKey) continue;
    SetItemFont(canvas, layer, n);
    if (color != 0) canvas.Font.Color = color;
    // While a recitation plays the sentence is underlined; drawing it again removes the line.
    if (StudyState().StudyMode == 8 && StudyState().PlayState == 1 && !it.Text.empty())
      canvas.Line(it.Left, it.Bottom - scroll, it.Right, it.Bottom - scroll);
    canvas.TextOut(it.Left, it.Top - scroll, it.Text);
  }
  canvas.PenNotXor = false;
}

namespace {

// The first word of a text: up to and including the first space, "!", ",", ".", ":"
// or "?", or its first double-byte character.
std::string FirstWordOf(const std::string& text) {
  // "Well, then" gives "Well,"; a text with none of these characters comes back whole.
  for (size_t k = 0; k < text.size(); ++k) {
    const auto c = static_cast<uint8_t>(text[k]);
    // Letters before the double-byte character are returned with it. The minimum guards against a
    // lead byte at the very end of the text.
    if (c >= 0x80) return text.substr(0, std::min(k + 2, text.size()));
    if (std::string_view(" !,.:?").find(static_cast<char>(c)) != std::string_view::npos) return text.substr(0, k + 1);
  }
  return text;
}

// The pane draws an item of the current sentence in the highlight as soon as it finds
// it in view. While a recitation plays, layer 1 shows only the sentence's first word
// and underlines each of its items (in not-xor: a second line takes the first away).
void DrawCurrentItem(TPagePane& pane, int layer, int n, int32_t scroll) {
  const TTextItem& it = *TextItem(layer, n);
  TPageCanvas& canvas = pane.Canvas();
  SetItemFont(canvas, layer, n);
  canvas.Font.Color = kHighlightColor;
  canvas.BrushClear = true;
  // Items of kind 6 are drawn whole even while a recitation plays.
  const bool wordWise = layer == 1 && StudyState().StudyMode == 8 && StudyState().PlayState == 1 && it.Kind != 6;
  if (!wordWise) {
    canvas.TextOut(it.Left, it.Top - scroll, it.Text);
    return;
  }
  // The first item of the sentence is the one that matches, since ScrollToCurrentSentence sets
  // CurItemIndex just before it calls here.
  if (n == StudyState().CurItemIndex) canvas.TextOut(it.Left, it.Top - scroll, FirstWordOf(it.Text));
  if (it.Text.empty()) return;
  canvas.PenNotXor = true;
  canvas.PenColor = kHighlightColor;
  canvas.Line(it.Left, it.Bottom - scroll, it.Right, it.Bottom - scroll);
  canvas.PenNotXor = false;
}

}  // namespace

// Brings the current sentence into view in layers 1 and 2, each with its own offset, then moves
// the one scroll bar to suit. A layer whose items are already in view keeps its offset apart from
// the rounding at the end.
void ScrollToCurrentSentence() {
  const int32_t key = StudyState().CurSentencePos;
  std::array<bool, 2> shown{};
  for (int layer = 1; layer <= 2; ++layer) {
    TPagePane* pane = PageViewState().TextPanes[static_cast<size_t>(layer - 1)];
    if (!LayerShown(layer) || !pane) continue;
    shown[static_cast<size_t>(layer - 1)] = true;
    // A reference, so the value assigned below goes straight into the layer's stored offset.
    int32_t& scroll = StudyState().LayerScrollY[static_cast<size_t>(layer - 1)];
    const int32_t h = pane->Height();
    const int32_t count = LayerItemCount(layer);
    bool first = true;
    for (int n = 1; n <= count; ++n) {
      const TTextItem& it = *TextItem(layer, n);
      if (it.Start != key) continue;
      // Layer 1 alone sets the item index, and does so whether or not the view has to move.
      if (layer == 1 && first) StudyState().CurItemIndex = n;
      first = false;
      if (it.Top >= scroll && it.Bottom < scroll + h) {
        // The program leaves the highlight to the repaint that follows.
        if (PaneRules()) DrawCurrentItem(*pane, layer, n, scroll);
        continue;
      }
      // The first item outside the view moves it so that the whole sentence shows.
      int32_t a = 0, b = 1000000000, c = 1000000000;
      // Over the whole sentence, a becomes the smallest offset that shows its bottom with 12
      // pixels to spare, and b the largest that leaves 12 above its top.
      for (int m = 1; m <= count; ++m) {
        const TTextItem& s = *TextItem(layer, m);
        if (s.Start != key) continue;
        if ((s.Kind == 0 || s.Kind >= 128) && s.Bottom - s.Top > h) {
          // An item of these kinds that is taller than the pane cannot fit, so its middle is
          // placed at the pane's middle: 900 to 1500 in a pane of 400 gives offset 1000.
          c = (s.Bottom + s.Top - h) / 2;
        } else {
          a = std::max(a, s.Bottom - h + 12);
          b = std::min(b, s.Top - 12);
        }
      }
      // A sentence within 12 pixels of the top would otherwise ask for a negative offset.
      b = std::max(b, 0);
      // Without a tall item c stays huge and b wins: a sentence from 900 to 960 in a pane of 400
      // has a = 572 and b = 888, and scrolls to 888, near the top. With a tall item c is used,
      // held between a and b.
      scroll = a <= c && c <= b ? c : (c > b ? b : a);
      break;
    }
  }
  int32_t& s1 = StudyState().LayerScrollY[0];
  int32_t& s2 = StudyState().LayerScrollY[1];
  // Rounded to the nearest step of the bar, 100 becoming 96, because painting rebuilds the offset
  // as position times 12.
  s1 = (s1 + 6) / 12 * 12;
  s2 = (s2 + 6) / 12 * 12;
  if (!PageViewState().TextScrollBar) return;
  if (shown[0] && shown[1]) {
    // One bar serves both panes, so it takes their average: offsets 120 and 240 give position 15,
    // which stands for 180.
    PageViewState().TextScrollBar->SetPosition((s1 + s2) / 24);
  } else if (shown[0]) {
    PageViewState().TextScrollBar->SetPosition(s1 / 12);
  } else if (shown[1]) {
    PageViewState().TextScrollBar->SetPosition(s2 / 12);
  }
}

// Finds the layer-1 item being played and the position at which that next changes. The search
// stops at the first item that starts later, so the items have to be in order of Start.
void LocateTextItemAtPosition(int32_t position) {
  const int32_t count = LayerItemCount(1);
  int32_t n = 1;
  while (n <= count && position >= TextItem(1, n)->Start) ++n;
  // The last item that has begun; it is 0 when the position lies before the first one, hence the
  // test of c further down.
  int32_t candidate = n - 1;
  if (candidate >= 1 && TextItem(1, candidate)->Start == 0) --candidate;  // a title
  const TTextItem* c = TextItem(1, candidate);
  const int32_t end = c ? AudioEnd(c->Start, c->Length) : 0;
  // With items at 5000 for 2000 and at 8000, position 6000 gives key 5000 and boundary 7000.
  // Position 7500 falls in the gap and gives key -1 and boundary 8000.
  if (c && position < end) {
    StudyState().CurSentencePos = c->Start;
    StudyState().NextBoundaryPos = end;
  } else {
    StudyState().CurSentencePos = -1;
    if (n <= count) {
      StudyState().NextBoundaryPos = TextItem(1, n)->Start;
    } else if (LessonIsOpen()) {
      const TLessonRecord& rec = LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex);
      // Past the last item the next change is the end of the lesson's audio.
      StudyState().NextBoundaryPos = rec.AudioStart + rec.AudioLength;
    }
  }
  StudyState().CurItemIndex = n > count ? n - 1 : n;
}

// Does the same from the sentence records, then scrolls the page box if the sentence is out of
// view.
void LocateSentenceAtPosition(int32_t position) {
  if (!LessonIsOpen()) return;
  const TLessonRecord& rec = LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex);
  const int32_t count = std::min<int32_t>(rec.SentenceCount, kLessonTableSlots);
  auto sentence = [](int32_t k) { return LessonSentence(k); };
  // The scan stops at the first sentence with audio that starts after the position; sentences of
  // zero length do not stop it.
  int32_t n = 1;
  while (n <= count && sentence(n) && !(position < sentence(n)->Start && sentence(n)->Length != 0)) ++n;
  int32_t i = 0;
  // Steps back over sentences without a start or a length to the last one with audio. i stays 0 if
  // there is none.
  for (int32_t k = n - 1; k >= 1; --k)
    if (sentence(k) && sentence(k)->Start != 0 && sentence(k)->Length != 0) {
      i = k;
      break;
    }
  const TSentenceRecord* s = i >= 1 ? sentence(i) : nullptr;
  if (s && position < AudioEnd(s->Start, s->Length)) {
    StudyState().CurSentencePos = s->Start;
    StudyState().NextBoundaryPos = AudioEnd(s->Start, s->Length);
  } else {
    StudyState().CurSentencePos = -1;
    StudyState().NextBoundaryPos = n <= count && sentence(n) ? sentence(n)->Start : rec.AudioStart + rec.AudioLength;
  }
  // Here the index is a sentence number, not the number of a text item.
  StudyState().CurItemIndex = std::min(i, count);
  // In a gap after a sentence s is still set, so the page goes on following the sentence last
  // heard.
  if (!s) return;
  const int16_t section = OperationOf(i).Section();
  // A sentence in a folded section is not on display, so there is nothing to scroll to.
  if (section >= 1 && IsFoldedSection(section)) return;
  if (!PageViewState().PageControls.PageBox || !PageViewState().PageControls.ScrollBar) return;
  // Already has the page's scroll offset taken off, so top and bottom can be compared with the box
  // directly.
  const int32_t e = PageToScreenY(s->PageY, StudyState().PageZoom);
  int32_t least = 0, most = 0;
  PageSentenceExtent(i, least, most);
  const int32_t top = e + Zoomed(least);
  const int32_t bottom = e + Zoomed(most);
  // The move is relative to the present position: top 600 at position 10 gives 50 + 10 - 1 = 59,
  // one step short so that some room stays above the sentence.
  if (top < 0 || bottom > PageViewState().PageControls.PageBox->Height())
    PageViewState().PageControls.ScrollBar->SetPosition(top / 12 + PageViewState().PageControls.ScrollBar->Position() -
                                                        1);
}

// Gives the extent relative to the sentence's PageY and before zooming; the caller scales it. A
// missing sentence yields 0 and 0.
void PageSentenceExtent(int32_t sentence, int32_t& top, int32_t& bottom) {
  top = bottom = 0;
  const TSentenceRecord* s = LessonSentence(sentence);
  if (!s) return;
  const TWordBox* boxes = OperationOf(sentence).ShowsChinese() ? s->ChineseBoxes : s->EnglishBoxes;
  top = std::min<int32_t>(0, s->LineTop);
  // The boxes in use come first, four at most, and one with Len 0 ends them.
  for (int b = 0; b < 4 && boxes[b].Len != 0; ++b) top = std::min<int32_t>(top, boxes[b].Y);
  bottom = std::max<int32_t>(top, s->LineTop + s->LineHeight);
  // The pane keeps the word boxes in view down to their bottoms as well.
  if (PaneRules())
    for (int b = 0; b < 4 && boxes[b].Len != 0; ++b) bottom = std::max<int32_t>(bottom, boxes[b].Y + boxes[b].Height);
}

// Makes what lies under the point the play range. Nothing in the study state changes unless a span
// of audio was found.
bool SelectSentenceAtPoint(int32_t x, int32_t y, int layer) {
  bool hit = false;
  int32_t start = 0, end = 0, boundary = 0;
  const int32_t count = LayerItemCount(layer);
  for (int n = 1; n <= count; ++n) {
    const TTextItem& it = *TextItem(layer, n);
    if (!Contains(it, x, y)) continue;
    const int32_t itemEnd = AudioEnd(it.Start, it.Length);
    if (!hit) {
      start = it.Start;
      end = boundary = itemEnd;
      hit = true;
    } else {
      // Items that overlap at the point are merged: 1000 to 1500 and 1200 to 2000 give the range
      // 1000 to 2000, with the earlier end, 1500, as the next boundary.
      start = std::min(start, it.Start);
      end = std::max(end, itemEnd);
      boundary = std::min(boundary, itemEnd);
    }
  }
  if (!hit || end <= start) return false;
  StudyState().PlayRangeStart = start;
  StudyState().PlayRangeEnd = end;
  StudyState().NextBoundaryPos = boundary;
  StudyState().CurSentencePos = start;
  // Has to follow the assignment of CurSentencePos, by which the function looks up the sentence.
  StudyState().CharTimeUnit = GetCurrentSentenceCharTime();
  StudyState().PlayingFlag = true;
  return true;
}

// The first item that holds the point decides. 0 is returned when no item does.
int32_t GetTextItemLinkAtPoint(int32_t x, int32_t y, int layer) {
  const int32_t count = LayerItemCount(layer);
  for (int n = 1; n <= count; ++n)
    if (Contains(*TextItem(layer, n), x, y)) return TextItem(layer, n)->NoteNumber;
  return 0;
}

void GetWordAtPoint(int32_t x, int32_t y, std::string& word) {
  word.clear();
  const int32_t count = LayerItemCount(1);
  for (int n = 1; n <= count; ++n) {
    const TTextItem& it = *TextItem(1, n);
    if (!Contains(it, x, y)) continue;
    if (it.Tag >= 128 || !PageViewState().TextPanes[0]) return;  // a role label
    TPageCanvas& canvas = PageViewState().TextPanes[0]->Canvas();
    // The font must be the one the item is painted in, or the widths measured below would not
    // match the screen.
    SetPaintFont(canvas);
    SetItemFont(canvas, 1, n);
    const std::string& text = it.Text;
    size_t under = text.size();
    // Lengthens the prefix until its right edge passes x; the last character added is the one
    // under the point.
    for (size_t i = 1; i <= text.size(); ++i)
      if (it.Left + canvas.TextWidth(std::string_view(text).substr(0, i)) > x) {
        under = i - 1;
        break;
      }
    // On a space, a digit or a point past the text, the word stays empty.
    if (under >= text.size() || !IsWordChar(text[under])) return;
    size_t from = under, to = under + 1;
    while (from > 0 && IsWordChar(text[from - 1])) --from;
    while (to < text.size() && IsWordChar(text[to])) ++to;
    word = text.substr(from, to - from);
    return;
  }
}

// Joins the run of items that share the first one's Start. A title, with Start 0, gives an empty
// text.
void GetSentenceItemsText(int32_t firstItem, int layer, std::string& text) {
  text.clear();
  const TTextItem* first = TextItem(layer, firstItem);
  if (!first || first->Start == 0) return;
  std::string joined;
  for (int32_t n = firstItem; const TTextItem* it = TextItem(layer, n); ++n) {
    if (it->Start != first->Start) break;
    // English lines break between words, so a space goes in front of each item; the other layers
    // are joined without one.
    if (layer == 1) joined += ' ';
    joined += it->Text;
  }
  NormalizeSentenceText(joined, text);
}

// Estimates the time per character of the current sentence and, on the way, records its first item
// and its sentence number in PageViewState. DrawReadingProgress depends on that first item.
int32_t GetCurrentSentenceCharTime() {
  PageViewState().CurPageSentence = 0;
  PageViewState().CurSentenceFirstItem = 0;
  const int32_t key = StudyState().CurSentencePos;
  int32_t duration = 0, total = 0;
  const int32_t count = LayerItemCount(1);
  for (int n = 1; n <= count; ++n) {
    const TTextItem& it = *TextItem(1, n);
    if (it.Start != key) continue;
    if (PageViewState().CurSentenceFirstItem == 0) {
      PageViewState().CurSentenceFirstItem = n;
      // Taken from the first item and not summed, while the characters are counted over all the
      // sentence's items.
      duration = it.Length;
    }
    // The extra 1 stands for the break after each item and keeps the divisor above 0. Length 3000
    // with items of 19 and 9 characters gives 3000 / 30 = 100.
    total += static_cast<int32_t>(it.Text.size()) + 1;
  }
  if (LessonIsOpen()) {
    const int32_t sentences = std::min<int32_t>(
        LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).SentenceCount, kLessonTableSlots);
    for (int32_t k = 1; k <= sentences; ++k) {
      const TSentenceRecord* s = LessonSentence(k);
      if (s && s->Start == key) {
        // The first record with this start settles the search; without a length it leaves the
        // number at 0.
        if (s->Length > 0) PageViewState().CurPageSentence = k;
        break;
      }
    }
  }
  return PageViewState().CurSentenceFirstItem == 0 ? 20 : duration / total;
}

// The counterpart for the page view: it divides by the length of the sentence's English text and
// leaves CurSentenceFirstItem alone.
int32_t GetPageSentenceCharTime() {
  PageViewState().CurPageSentence = 0;
  if (!LessonIsOpen()) return 20;
  const int32_t sentences = std::min<int32_t>(
      LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).SentenceCount, kLessonTableSlots);
  for (int32_t k = 1; k <= sentences; ++k) {
    const TSentenceRecord* s = LessonSentence(k);
    if (!s || s->Start != StudyState().CurSentencePos || s->Length <= 0) continue;
    PageViewState().CurPageSentence = k;
    const int16_t index = s->EnglishTextIndex;
    const size_t letters = LessonString(index).size();
    // A sentence with audio but no English text keeps the default.
    return letters == 0 ? 20 : s->Length / static_cast<int32_t>(letters);
  }
  return 20;
}

namespace {

// The read part of the current sentence in blue, layer 1 scrolled by `scroll` on a
// box `height` high.
void DrawReadingProgress(TPageCanvas& canvas, int32_t height, int32_t scroll, int32_t position) {
  // Null when no first item has been recorded, in which case nothing is drawn.
  const TTextItem* first = TextItem(1, PageViewState().CurSentenceFirstItem);
  if (!first || first->Length <= 0) return;
  const int32_t start = first->Start, length = first->Length;
  int32_t c = 0;
  for (int32_t n = PageViewState().CurSentenceFirstItem; const TTextItem* it = TextItem(1, n); ++n) {
    if (it->Start != start) break;
    c += static_cast<int32_t>(it->Text.size()) + 1;
  }
  // The characters read so far. With c = 30, length 3000 and 1500 elapsed, k = 30 * 16 / 31 = 15.
  // The added 1 avoids a zero divisor for lengths under 100 and lets k reach c at the end.
  int32_t k = c * ((position - start) / 100 + 1) / (length / 100 + 1);
  SetPaintFont(canvas);
  SetItemFont(canvas, 1, PageViewState().CurSentenceFirstItem);
  canvas.Font.Color = kPageBlue;
  for (int32_t n = PageViewState().CurSentenceFirstItem; const TTextItem* it = TextItem(1, n); ++n) {
    if (it->Text.empty() || it->Start != start) return;
    const bool visible = it->Bottom - scroll >= 0 && it->Top - scroll < height;
    // The read part ends within this item, so it is drawn in part, up to a whole character, and
    // the rest is left as it was.
    if (static_cast<int32_t>(it->Text.size()) >= k) {
      if (visible) canvas.TextOut(it->Left, it->Top - scroll, it->Text.substr(0, WholeCharacters(it->Text, k)));
      return;
    }
    if (visible) canvas.TextOut(it->Left, it->Top - scroll, it->Text);
    k -= static_cast<int32_t>(it->Text.size());
  }
}

}  // namespace

void PaintReadingProgress(TPagePane& pane, int32_t position) {
  DrawReadingProgress(pane.Canvas(), pane.Height(), StudyState().LayerScrollY[0], position);
}

// A limit belongs to the better band: 96 and up, 81 to 95, 61 to 80, and below 61.
void SetScoreFontColor(TPageCanvas& canvas, int32_t score) {
  if (score >= 96) {
    canvas.Font.Color = 6080015;
  } else if (score >= 81) {
    canvas.Font.Color = 16493059;
  } else if (score >= 61) {
    canvas.Font.Color = 98046;
  } else {
    canvas.Font.Color = 254;
  }
}

namespace {

// The pane's recitation display: the current sentence in the highlight; while the
// learner recites (play state 1), layer 1 shows from the current sentence on only
// each sentence's first word, and underlines the current sentence.
void PaintRecitationLayer(TPagePane& pane, int layer, int32_t scroll) {
  TPageCanvas& canvas = pane.Canvas();
  const int32_t key = StudyState().CurSentencePos;
  const bool reciting = StudyState().PlayState == 1;
  // Once set it stays set, so the sentences after the current one are cut to their first word as
  // well.
  bool reached = false;
  int32_t lastStart = 0;
  const int32_t count = LayerItemCount(layer);
  for (int n = 1; n <= count; ++n) {
    const TTextItem& it = *TextItem(layer, n);
    canvas.Font.Name = "Times New Roman";
    canvas.BrushClear = true;
    SetItemFont(canvas, layer, n);
    if (it.Kind == 2) canvas.Font.Style |= 1;
    const bool sentenceStarts = n == 1 || it.Start != lastStart;
    // Updated, like reached, before the items out of view are skipped; otherwise the first visible
    // item of a sentence could pass for its beginning.
    lastStart = it.Start;
    if (it.Start == key) {
      canvas.Font.Color = kHighlightColor;
      reached = true;
      if (layer == 1 && reciting && !it.Text.empty()) {
        canvas.PenNotXor = true;
        canvas.PenColor = kHighlightColor;
        canvas.Line(it.Left, it.Bottom - scroll, it.Right, it.Bottom - scroll);
        canvas.PenNotXor = false;
      }
    }
    if (it.Bottom - scroll < 0 || it.Top - scroll > pane.Height()) continue;
    if (layer == 1 && reached && reciting && it.Kind != 6) {
      if (sentenceStarts) canvas.TextOut(it.Left, it.Top - scroll, FirstWordOf(it.Text));
    } else {
      canvas.TextOut(it.Left, it.Top - scroll, it.Text);
    }
  }
}

}  // namespace

void PaintHomeworkLayer(int layer) {
  TPagePane* shown = BeginLayerPaint(layer);
  if (!shown) return;
  TPagePane& pane = *shown;
  const int32_t scroll = StudyState().LayerScrollY[static_cast<size_t>(layer - 1)];
  // Pane rules have a recitation display of their own and use none of the scores below.
  if (PaneRules()) {
    PaintRecitationLayer(pane, layer, scroll);
    return;
  }
  TPageCanvas& canvas = pane.Canvas();

  IReadAlongScores& readAlong = rtl::TInstalled<IReadAlongScores>::Get();
  const rtl::TStringList* lines = readAlong.ReadAlongLines();
  const int32_t sentences = std::min<int32_t>(
      LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).SentenceCount, kLessonTableSlots);
  int32_t lastStart = -1, searchFrom = 1, found = 0, nextLine = 0;
  TReadAlongScore score;
  const int32_t count = LayerItemCount(layer);
  for (int n = 1; n <= count; ++n) {
    const TTextItem& it = *TextItem(layer, n);
    if (it.Bottom - scroll < 0 || it.Top - scroll > pane.Height()) continue;
    // The lookup runs when a new sentence begins; its further items reuse the score. searchFrom
    // keeps the search from going back, so records are expected in the same order as the items.
    if (it.Start != lastStart && it.Start >= 0 && it.Length > 0) {
      lastStart = it.Start;
      found = 0;
      for (int32_t k = searchFrom; k <= sentences; ++k) {
        const TSentenceRecord* s = LessonSentence(k);
        if (s && s->Start == it.Start) {
          found = k;
          searchFrom = k;
          break;
        }
      }
      score = found ? readAlong.ReadAlongScoreOf(found) : TReadAlongScore{};
      nextLine = score.FirstLine;
    }
    canvas.Font.Height = StudyState().TextFontHeight;
    SetItemFont(canvas, layer, n);
    const TSentenceRecord* s = found ? LessonSentence(found) : nullptr;
    const int32_t x = it.Left, y = it.Top - scroll;
    // Without a score, a matching sentence or a length, the text is drawn plain.
    if (score.SentenceId == 0 || it.Text.empty() || !s || s->Start != it.Start || it.Length == 0) {
      canvas.TextOut(x, y, it.Text);
    } else if (score.BestSum > 0) {
      // The words coloured by their online scores, matched in order to the alignment lines.
      std::string rest = it.Text;
      int32_t at = x;
      while (!rest.empty() && lines && nextLine < lines->Count()) {
        // A line holds a score, a comma and a word: "85,hello" colours hello for 85.
        const std::string& line = (*lines)[nextLine];
        const size_t comma = line.find(',');
        const std::string word = comma == std::string::npos ? line : line.substr(comma + 1);
        // The text is lowered before the search, so the words in the lines have to be lower case
        // to match. An empty word ends the matching.
        const size_t pos = word.empty() ? std::string::npos : rtl::LowerCase(rest).find(word);
        if (pos == std::string::npos) break;
        // Takes whatever precedes the word and one character after it: from "Hello, world" the
        // word hello takes "Hello,".
        const std::string piece = rest.substr(0, std::min(rest.size(), pos + word.size() + 1));
        TPageColor own = canvas.Font.Color;
        SetScoreFontColor(canvas, rtl::StrToIntDef(line.substr(0, comma), 0));
        canvas.TextOut(at, y, piece);
        canvas.Font.Color = own;
        at += canvas.TextWidth(piece);
        rest.erase(0, piece.size());
        // Kept across items, so a sentence's second item goes on with the line where its first one
        // stopped.
        ++nextLine;
      }
      // What the lines did not cover follows in the item's own colour.
      if (!rest.empty()) canvas.TextOut(at, y, rest);
    } else {
      // A scored sentence whose best sum is not above 0 is covered by a bar in place of its text.
      canvas.DrawCoverBar(TPageRect{it.Left, it.Top - scroll + 1, it.Right, it.Bottom - scroll - 1}, it.Left, it.Top + 1);
    }
  }
}

// Walks the learner's study order to the first lesson that still needs work.
int32_t NextLessonToStudy() {
  const std::vector<uint16_t> order = ReadStudyOrder(ProgramState().UserFilePrefix + ".EHR");
  const int32_t lessons = LessonState().BokInfos ? LessonState().BokInfos->Count : 0;
  for (int32_t p = 1; p <= lessons && p <= static_cast<int32_t>(order.size()); ++p) {
    const int32_t lesson = order[static_cast<size_t>(p - 1)];
    // A 0 stands for no entry at this place, and the place number itself serves as the lesson.
    if (lesson == 0) return p;
    // A number the directory does not hold has no block to ask.
    if (lesson > lessons) continue;
    const TStudyBlock& b = LessonState().BokInfos->GetLesson(lesson).Study;
    // Half is rounded down: with 9 entries, 4 points still select the lesson and 5 do not.
    if (b.Points <= b.EntryCount / 2) return lesson;
  }
  // With no lesson left to pick the order starts over; an empty order gives 0.
  return order.empty() ? 0 : order.front();
}

namespace {

// Start and Length are in audio time; Top and Bottom are layer-1 layout coordinates.
struct TSnapshotBlock {
  int32_t Start = 0, Length = 0, Top = 0, Bottom = 0;
};

// Runs of layer-1 items that share one sentence, none taller than the snapshot
// leaves room for: a run that outgrows it gives up the excess at the ends that grew,
// each in proportion to how far it moved.
std::vector<TSnapshotBlock> SnapshotBlocks() {
  constexpr int32_t kMostHeight = kPageSnapshotHeight - 10;
  std::vector<TSnapshotBlock> blocks;
  bool running = false;
  for (int32_t n = 1; const TTextItem* it = TextItem(1, n); ++n) {
    // A title or an item without a start breaks the run, so what follows opens a new block.
    if (it->Start <= 0) {
      running = false;
      continue;
    }
    if (!running || blocks.back().Start != it->Start) {
      blocks.push_back({it->Start, it->Length, it->Top, it->Bottom});
      running = true;
      continue;
    }
    TSnapshotBlock& b = blocks.back();
    const int32_t top = std::min(b.Top, it->Top), bottom = std::max(b.Bottom, it->Bottom);
    const int32_t excess = bottom - top - kMostHeight;
    const int32_t up = b.Top - top, down = bottom - b.Bottom;
    // With a limit of 400, a block from 100 to 400 joined by an item reaching 560 has an excess of
    // 60; just the bottom moved, so it ends at 500. If neither end moved, the sum would be a zero
    // divisor.
    if (excess > 0 && up + down > 0) {
      const int32_t fromTop = static_cast<int32_t>(static_cast<int64_t>(excess) * up / (up + down));
      b.Top = top + fromTop;
      b.Bottom = bottom - (excess - fromTop);
    } else {
      b.Top = top;
      b.Bottom = bottom;
    }
  }
  return blocks;
}

}  // namespace

// Replays the scrolling from the beginning in steps of 200, so the same position and layout give
// the same offset whatever was drawn before.
int32_t PageSnapshotOffset(int32_t position) {
  const std::vector<TSnapshotBlock> blocks = SnapshotBlocks();
  const int32_t d = static_cast<int32_t>(blocks.size());
  auto T = [&](int32_t e) { return blocks[static_cast<size_t>(e - 1)].Top; };
  auto B = [&](int32_t e) { return blocks[static_cast<size_t>(e - 1)].Bottom; };
  const int32_t h = kPageSnapshotHeight;
  int32_t p = 0, e = 1, c = 0;
  // The reader moves the page a pixel at a time: at once to bring the sentence being
  // read into view, slowly towards the middle of what comes next.
  auto hits = [&c](int32_t n) { return ++c % n == 0; };
  // True while the view's middle is above the block's: with h = 400 and p = 0, a block from 200 to
  // 300 qualifies, as 400 < 500.
  auto aboveMiddle = [&](int32_t k) { return h + 2 * p < T(k) + B(k); };
  for (int32_t t = 0; t < position && e <= d; t += 200) {
    // The current block comes first and moves the page on each step. The next two are considered
    // once it is in view, and may not push it closer than 10 pixels to the edge.
    if (T(e) < p) {
      --p;
    } else if (p + h < B(e)) {
      ++p;
    } else if (e + 1 <= d) {
      if (T(e + 1) < p) {
        if (hits(4) && B(e) + 10 < p + h) --p;
      } else if (p + h < B(e + 1)) {
        if (hits(4) && p < T(e) - 10) ++p;
      } else if (e + 2 <= d) {
        if (T(e + 2) < p) {
          if (hits(10) && B(e) + 10 < p + h && B(e + 1) + 10 < p + h) --p;
        } else if (p + h < B(e + 2)) {
          if (hits(10) && p < T(e) - 10 && p < T(e + 1) - 10) ++p;
        } else if (aboveMiddle(e) && aboveMiddle(e + 1) && aboveMiddle(e + 2)) {
          if (hits(20)) ++p;
        }
      } else if (aboveMiddle(e) && aboveMiddle(e + 1)) {
        if (hits(10)) ++p;
      }
    } else if (aboveMiddle(e)) {
      if (hits(10)) ++p;
    }
    const TSnapshotBlock& now = blocks[static_cast<size_t>(e - 1)];
    // Moves on at the first step past the block's end: one that ends at 1500 is left at 1600.
    if (now.Start + now.Length < t) ++e;
  }
  const int32_t extent = LessonIsOpen() ? LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).LayerExtent[0] : 0;
  // A layer shorter than the snapshot makes the upper limit negative, so the lower limit of 0 is
  // applied last.
  return std::max(std::min(p, extent - h), 0);
}

int32_t DrawPageSnapshot(TPageCanvas& canvas, int32_t width, int32_t position) {
  const int32_t offset = PageSnapshotOffset(position);
  if (!LessonIsOpen()) return offset;
  if (StudyState().PageLayoutMode) PaintBackgroundBand(canvas, width, kPageSnapshotHeight, 0, offset);
  for (int32_t n = 1; const TTextItem* it = TextItem(1, n); ++n) {
    if (it->Text.empty() || it->Bottom - offset < 0 || it->Top - offset >= kPageSnapshotHeight) continue;
    SetPaintFont(canvas);
    SetItemFont(canvas, 1, n);
    if (it->Start == StudyState().CurSentencePos) canvas.Font.Color = kHighlightColor;
    canvas.TextOut(it->Left, it->Top - offset, it->Text);
  }
  // Drawn last, over the highlighted text. It relies on the caller having set the current sentence
  // and its first item for this position.
  if (StudyState().CurSentencePos >= 0) DrawReadingProgress(canvas, kPageSnapshotHeight, offset, position);
  return offset;
}

}  // namespace vizu
