/*
 * Paints a lesson page on a canvas: section boxes, sentences and their pictures, and over the
 * page's own content the exercise layer with the learner's answers, marks and keys.
 * RefreshExercisePage is the full repaint and fixes the order in which these layers cover one
 * another. The exercise layer starts with PaintCommon, then draws each group by its kind and by
 * the state in the low two bits of its result word. The painters share global lesson, study and
 * view state and hand the canvas's brush, pen and font settings on to one another, so moving a
 * call can change what later ones draw. The edit and memo controls are placed during the group
 * loop but shown or hidden once, at its end.
 */
#include "book/ExercisePage.h"

#include <algorithm>
#include <cctype>

#include "ExerciseTables.h"
#include "book/HomeworkSheet.h"
#include "book/ItemContent.h"
#include "book/LessonData.h"
#include "book/LessonSections.h"
#include "book/LessonState.h"
#include "book/OperationPanel.h"
#include "book/OperationRecord.h"
#include "book/PageGeometry.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "book/SentenceText.h"
#include "book/StudyRecord.h"
#include "book/TextLayout.h"
#include "study/StudyState.h"

namespace vizu {

namespace {

// Colours keep red in the low byte, so 0x0000FF is pure red, not blue.
constexpr TPageColor kRed = 0x0000FF;
constexpr TPageColor kPointsBoxColor = 16247779;
// The system's inactive caption text colour, which the marker's boxes have always used.
constexpr TPageColor kInactiveCaptionText = 0xC8D0D4;
constexpr int32_t kParked = -400;  // x of an edit box with nothing to edit

// How an answer item is drawn (bits 0 and 1 of its state word).
enum TAnswerState { kWorked = 0, kMarked = 1, kKeysShown = 2, kNotStarted = 3 };

// How page y becomes box y: on the page box, on a text pane, or unchanged.
enum class TYMode { Folded, Plain, Page };

// Nothing is checked here, so a lesson must be open; the painters test LessonIsOpen before they
// get this far.
TLessonRecord& Lesson() { return LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex); }
using exercise::AnswerOf;
using exercise::Group;
using exercise::GroupCount;
using exercise::Item;
using exercise::ItemCount;
using exercise::Mark;
using exercise::MarkCount;
using exercise::Result;
using exercise::SentenceCount;

// The lesson's page furniture, counted from its last picture.
int32_t FurnitureNumber(int back) { return Lesson().PictureCount - back; }
// Gives the picture itself, for callers that need its width and height to place things. A number
// outside the loaded pictures gives an empty picture instead of a read past the vector.
TJpegPicture Furniture(int back) {
  const int32_t k = FurnitureNumber(back);
  if (k < 1 || k > static_cast<int32_t>(LessonState().LessonPictures.size())) return {};
  return DrawnPicture(LessonState().LessonPictures[static_cast<size_t>(k - 1)]);
}
// Distances back from the last picture: with a PictureCount of 20 the empty circle is picture 20,
// the chosen circle 19, the correct mark 18 and the pen mark 17.
constexpr int kEmptyCircle = 0, kChosenCircle = 1, kCorrectMark = 2, kPenMark = 3;
// Picture numbers are 1-based. One outside the loaded pictures draws nothing, and the rest of the
// page is still painted.
void DrawPicture(TPageCanvas& canvas, int32_t number, int32_t x, int32_t y) {
  if (number >= 1 && number <= static_cast<int32_t>(LessonState().LessonPictures.size()))
    canvas.DrawLessonPicture(number, x, y);
}
void DrawFurniture(TPageCanvas& canvas, int back, int32_t x, int32_t y) {
  DrawPicture(canvas, FurnitureNumber(back), x, y);
}

// The 4 is the zoom, which counts in quarters, so the exercise layer is drawn at full size
// whatever PageZoom says.
int32_t ToBox(int32_t v, TYMode mode) {
  switch (mode) {
    case TYMode::Folded: return PageToScreenY(v, 4);
    case TYMode::Plain: return PageToScreenYPlain(v, 4);
    default: return v;
  }
}

// A stored colour of 0 counts as not set: the first call writes the default into the lesson's
// counts, so this getter can change the lesson state and a fill of 0 cannot be kept.
TPageColor FillColor() {
  if (LessonState().ExerciseCounts.FillColor() == 0) LessonState().ExerciseCounts.SetFillColor(kDefaultAnswerFill);
  return LessonState().ExerciseCounts.FillColor();
}

std::string Normalized(const std::string& text) {
  std::string r;
  NormalizeSentenceText(text, r);
  return r;
}
// The key comes back normalized, so a typed answer has to go through Normalized too before the two
// are compared.
std::string KeyOf(const TExerciseGroup& g) { return Normalized(LessonString(g.KeyIndex())); }

// Only the three low style bits reach the font; whatever else the style byte holds is dropped.
void SetItemFont(TPageCanvas& canvas, uint8_t style, int32_t height, uint8_t fontCode, TPageColor color) {
  canvas.Font.Style = static_cast<uint8_t>(style & 7);
  canvas.Font.Height = height;
  canvas.Font.Name = PageFontFace(fontCode);
  canvas.Font.Color = color;
}

// From is 1-based and counts bytes. For "Good day" with From 6 and Len 10 the offset is 5 and the
// result "day", since substr stops at the end. A From below 1 reads as 1, a negative Len as 0, and
// a start past the end gives an empty string.
std::string PieceText(const std::string& text, const TWordBox& piece) {
  const size_t from = static_cast<size_t>(std::max<int16_t>(piece.From, 1) - 1);
  return from < text.size() ? text.substr(from, static_cast<size_t>(std::max<int16_t>(piece.Len, 0))) : std::string();
}

// The first piece with a length below 1 ends the list, so pieces after a gap are not drawn. The
// mode is applied to y + piece.Y; a caller whose y is already a box coordinate must pass Page, or
// it would be converted twice.
void DrawItemPieces(TPageCanvas& canvas, const TExerciseItem& it, int32_t x, int32_t y, TYMode mode) {
  const uint8_t* b = it.Bytes.data();
  SetItemFont(canvas, b[TExerciseItem::kStyleBits], it.FontHeight(), b[TExerciseItem::kFontCode],
              PeekI32(b, TExerciseItem::kTextColor));
  const std::string text = LessonString(PeekI16(b, TExerciseItem::kTextIndex));
  for (int k = 1; k <= TExerciseItem::kPieceCount && it.Piece(k).Len >= 1; ++k) {
    const TWordBox piece = it.Piece(k);
    canvas.TextOut(x + piece.X, ToBox(y + piece.Y, mode), PieceText(text, piece));
  }
}

// Takes a 1-based item number. Flagged items are left out of the common painting; a dragged one is
// painted by PaintDragItem at the place the learner gave it.
bool Hidden(int32_t item) { return LessonState().ExerciseItemInGroup[static_cast<size_t>(item - 1)] == 1; }

// The item pane hands the page the text it shows: each piece as it is painted.
void AddItemText(const std::string& text) { PageViewState().ItemText += text + " "; }

// What every painting of the exercise layer starts with: the pictures, texts and pen
// marks of the page text items. False when there is nothing to paint.
bool PaintCommon(TPageCanvas& canvas, int32_t boxWidth, int32_t boxHeight, int kind, TYMode mode,
                 bool gatherText = false) {
  if (!LessonIsOpen() || !IsFlagSet(Lesson().Flags, 1)) return false;
  if (ItemCount() == 0 && GroupCount() == 0) return false;
  // A current item or pen group beyond the open lesson's tables stops the whole layer, not just
  // the part that would use that number.
  if (OperationPanelState().CurAnswerItem > GroupCount() || OperationPanelState().CurPenGroup > MarkCount())
    return false;
  // Only kind 1 lays down a background, and a BackColor of 0 means the lesson has none.
  if (kind == 1 && Lesson().BackColor != 0) {
    canvas.BrushClear = false;
    canvas.BrushColor = Lesson().BackColor;
    canvas.FillRect(TPageRect{0, 0, boxWidth, boxHeight});
  }
  canvas.Font.Name = "Times New Roman";
  canvas.BrushClear = true;
  // Pictures get a pass of their own before the texts, so that no item's picture covers another
  // item's words.
  for (int32_t i = 1; i <= ItemCount(); ++i) {
    if (!Item(i)) break;
    const TExerciseItem drawn = DrawnItem(*Item(i));
    const TExerciseItem* it = &drawn;
    if (Hidden(i) || it->PictureNumber() == 0) continue;
    // A picture wholly above or below the box is skipped. A caller that passes INT32_MAX as the
    // height effectively drops the lower limit.
    const int32_t top = ToBox(it->Top() + it->PictureY(), mode);
    if (top < boxHeight && top + it->PictureHeight() > 0)
      DrawPicture(canvas, it->PictureNumber(), it->X() + PeekI16(it->Bytes.data(), TExerciseItem::kPictureX), top);
  }
  for (int32_t i = 1; i <= ItemCount(); ++i) {
    if (!Item(i)) break;
    const TExerciseItem drawn = DrawnItem(*Item(i));
    const TExerciseItem* it = &drawn;
    if (Hidden(i)) continue;
    DrawItemPieces(canvas, *it, it->X(), it->Top(), mode);
    if (gatherText) AddItemText(LessonString(PeekI16(it->Bytes.data(), TExerciseItem::kTextIndex)));
  }
  // Pen marks belong to study mode 10 only. Each mark record starts with its x and y as two 16-bit
  // values.
  if (StudyState().StudyMode == 10)
    for (int32_t m = 1; m <= MarkCount(); ++m)
      if (const TExerciseMark* mark = Mark(m)) {
        const TExerciseMark drawn = DrawnMark(*mark);
        DrawFurniture(canvas, kPenMark, PeekI16(drawn.Bytes.data(), 0), ToBox(PeekI16(drawn.Bytes.data(), 2), mode));
      }
  if (gatherText) PageViewState().ItemText += "\r\n";
  // The brush is left on the answer fill while BrushClear stays true; the fields painted next
  // start from that.
  canvas.BrushColor = FillColor();
  return true;
}

// The numbers are not the same on both sides: play state 1 becomes 0, 2 becomes 1 and 3 becomes 2,
// while 0 and anything else become 3. Casting the play state would give the wrong drawing.
TAnswerState StateFromPlay() {
  switch (StudyState().PlayState.load()) {
    case 1: return kWorked;
    case 2: return kMarked;
    case 3: return kKeysShown;
    default: return kNotStarted;
  }
}

// The answer items of the current pen group (a mark record: its first item and count).
bool InPenGroup(int32_t i, bool& groupCurrent) {
  // groupCurrent tells "no pen group chosen" apart from "a group is chosen, but the item is
  // outside it"; the caller draws these differently. A mark with first 11 and count 3 covers items
  // 11, 12 and 13.
  const TExerciseMark* mark = Mark(OperationPanelState().CurPenGroup);
  groupCurrent = mark != nullptr;
  if (!mark) return false;
  const int32_t first = PeekI32(mark->Bytes.data(), 4), count = PeekI32(mark->Bytes.data(), 8);
  return i >= first && i < first + count;
}

// Collects what the item painters decide about the two editors. PaintExercisePage applies it after
// all of them have run, so a later decision overrides an earlier one without the controls
// flickering in between.
struct TPagePlacement {
  bool EditShown = false, MemoShown = false;
};

// Does something only for the current answer item, whose kind has nothing to type into. The edit
// box moves off to the left at its old size: one spanning 100 to 160 goes to -400 to -340.
void HideAtItem(int32_t i, TTextControl* edit, TPagePlacement& place) {
  if (i != OperationPanelState().CurAnswerItem) return;
  place.EditShown = place.MemoShown = false;
  if (edit) {
    const TPageRect b = edit->Bounds();
    edit->SetBounds(TPageRect{kParked, b.Top, kParked + b.Right - b.Left, b.Bottom});
  }
}

// The answer is the point, in page coordinates, where the piece was dropped. Without a readable
// point nothing is painted, so an unplaced piece does not appear here.
void PaintDragItem(TPageCanvas& canvas, int32_t boxHeight, int32_t i, const TExerciseGroup& g, TAnswerState state) {
  const std::string answer = AnswerOf(i);
  TIntPair placed;
  if (!ParseIntPair(answer, placed)) return;
  const int16_t member = g.Member(1);
  PaintExerciseItem(canvas, boxHeight, member, placed.X, PageToScreenY(placed.Y, 4));
  if (state != kMarked || answer.empty()) return;
  // The field is where the member belongs; the key, when it reads as a point, is its
  // spot inside the field, else the field's centre.
  const int32_t left = g.X() + g.FieldX(), top = g.Top() + g.FieldY();
  TIntPair key;
  // A key that reads as a point is relative to the field, so the field's corner is added to bring
  // it into the same page coordinates as the drop.
  if (ParseIntPair(KeyOf(g), key)) {
    key.X += left;
    key.Y += top;
  } else {
    key = TIntPair{left + g.FieldWidth() / 2, top + g.FieldHeight() / 2};
  }
  // Any drop inside the field counts as right, with the right and bottom edges outside. The mark
  // is shifted by the distance between drop and key: with the key at x 120 and a drop at 125 it
  // stands 5 to the right of the group's x. After a miss the piece is painted a second time, at
  // the key.
  if (placed.X >= left && placed.X < left + g.FieldWidth() && placed.Y >= top && placed.Y < top + g.FieldHeight())
    DrawFurniture(canvas, kCorrectMark, g.X() + placed.X - key.X, PageToScreenY(g.Top() + placed.Y - key.Y, 4));
  else
    PaintExerciseItem(canvas, boxHeight, member, key.X, PageToScreenY(key.Y, 4));
}

// Each choice entry begins with two 16-bit values, its code and then its x offset from the group.
int32_t ChoiceCode(const TExerciseGroup& g, int c) { return PeekI16(g.Bytes.data(), TExerciseGroup::ChoiceAt(c)); }
int32_t ChoiceX(const TExerciseGroup& g, int c) { return PeekI16(g.Bytes.data(), TExerciseGroup::ChoiceAt(c) + 2); }

// Joins the group's anchor to the centre of the chosen circle. The sizes of the mark and circle
// pictures set both ends, so changing those pictures moves the lines.
void PaintConnectItem(TPageCanvas& canvas, int32_t i, const TExerciseGroup& g, TAnswerState state) {
  const TJpegPicture mark = Furniture(kCorrectMark), circle = Furniture(kEmptyCircle);
  const int32_t ax = g.X() + mark.Width + 5, ay = PageToScreenY(g.Top() + mark.Height / 2, 4);
  auto centre = [&](int c, int32_t& x, int32_t& y) {
    x = g.X() + ChoiceX(g, c) + circle.Width / 2;
    y = PageToScreenY(g.Top() + g.ChoiceY(c) + circle.Height / 2, 4);
  };
  auto choiceOf = [&](const std::string& text) {
    // Answer and key are a single digit from 1 to 5 naming a choice. Anything else, or a choice
    // whose code is 0, gives 0, which means no line.
    const int c = text.size() == 1 && text[0] >= '1' && text[0] <= '5' ? text[0] - '0' : 0;
    return c != 0 && ChoiceCode(g, c) != 0 ? c : 0;
  };
  canvas.PenNotXor = false;
  canvas.PenColor = kPageBlack;
  const std::string answer = AnswerOf(i), key = KeyOf(g);
  if (const int m = choiceOf(answer)) {
    int32_t cx, cy;
    centre(m, cx, cy);
    canvas.Line(ax, ay, cx, cy);
    // The mark sits halfway along the line: from x 40 to x 140 it is drawn at 90.
    if (state == kMarked && answer == key) DrawFurniture(canvas, kCorrectMark, (ax + cx) / 2, (ay + cy) / 2);
  }
  canvas.PenColor = kRed;
  // The red line to the key needs an answer; an item left blank is not given its solution here.
  if (state == kMarked && !answer.empty())
    if (const int k = choiceOf(key)) {
      int32_t cx, cy;
      centre(k, cx, cy);
      canvas.Line(ax, ay, cx, cy);
    }
  // The pen goes back to black so that the red does not reach whatever is drawn next.
  canvas.PenColor = kPageBlack;
}

// Kind -3 is the multi-line field and wraps its text inside the rectangle; other kinds get one
// clipped line.
void DrawInField(TPageCanvas& canvas, const TPageRect& r, int kind, const std::string& text, TPageColor color) {
  canvas.Font.Color = color;
  if (kind == -3) {
    int32_t x = r.Left, y = r.Top;
    DrawWrappedTextInRect(x, y, canvas, false, 0, text, r);
  } else {
    canvas.TextRect(r, r.Left, r.Top, text);
  }
}

// An editor shows only where its field lies wholly on the page box: one scrolled
// away would take the learner's keys out of sight.
bool WhollyOn(const TPageRect& r, const TPagePane& box) {
  return r.Left >= 0 && r.Top >= 0 && r.Right <= box.Width() && r.Bottom <= box.Height();
}

void PaintFieldItem(TPageCanvas& canvas, const TPagePane& box, int32_t i, const TExerciseGroup& g, TAnswerState state,
                    TTextControl* edit, TTextControl* memo, TPagePlacement& place) {
  // The correct mark comes first, then the field with its text and editor, and the choice circles
  // last, for kinds 1 to 5.
  const int kind = g.Kind();
  const std::string answer = AnswerOf(i), key = KeyOf(g);
  // An empty answer is never right, even when the key is empty too.
  const bool right = !answer.empty() && Normalized(answer) == key;
  if (state == kMarked && right) DrawFurniture(canvas, kCorrectMark, g.X(), PageToScreenY(g.Top(), 4));
  // These kinds have no field of their own: beyond the correct mark nothing is painted and no
  // editor is placed.
  if (kind <= -8 && kind >= -12) return;
  const bool item = ItemRules();
  // The key goes into the gathered text in every state, whether or not the field shows it.
  if (item) AddItemText(key);
  const int32_t top = PageToScreenY(g.Top() + g.FieldY(), 4);
  const TPageRect r{g.X() + g.FieldX(), top, g.X() + g.FieldX() + g.FieldWidth(), top + g.FieldHeight()};
  SetItemFont(canvas, g.Bytes[TExerciseGroup::kStyleBits], g.FontHeight(), g.Bytes[TExerciseGroup::kFontCode],
              kPageBlack);
  const TPageColor fill = FillColor();
  canvas.BrushColor = fill;
  if (item) {
    // The item's boxes take the brush as the fields before them left it: clear from
    // the page's start, solid after a dragged piece or once a field shows its key.
    if (state == kKeysShown) canvas.BrushClear = false;
    if (!canvas.BrushClear) canvas.FillRect(r);
  } else {
    canvas.BrushClear = false;
    canvas.FillRect(r);
    canvas.BrushClear = true;
  }
  // The item pane's editors are the page box's siblings.
  const TPageRect editorBox =
      item && PageViewState().PageControls.PageBox
          ? TPageRect{r.Left + PageViewState().PageControls.PageBox->Left(), r.Top,
                      r.Right + PageViewState().PageControls.PageBox->Left(), r.Bottom}
          : r;
  switch (state) {
    case kNotStarted: break;
    case kWorked:
      // The answer is painted for every worked item, since the one editor covers only the current
      // item; the others have just this drawing.
      DrawInField(canvas, r, kind, answer, kPageBlack);
      if (i != OperationPanelState().CurAnswerItem) break;
      if (kind == -3) {
        if (memo) {
          memo->SetBounds(editorBox);
          memo->SetFontHeight(canvas.Font.Height);
        }
        place.MemoShown = WhollyOn(r, box);
      } else if (edit) {
        // The font height was set from the group above, so the typed text matches the painted
        // answer in size.
        edit->SetBounds(editorBox);
        edit->SetColor(fill);
        edit->SetFontHeight(canvas.Font.Height);
        edit->SetMaxLength(AnswerEditMaxLength(g));
        place.EditShown = WhollyOn(r, box);
      }
      break;
    case kMarked: {
      bool groupCurrent = false;
      const bool inGroup = InPenGroup(i, groupCurrent);
      // While a pen group is current, items outside it show the plain answer with no key, as if
      // they were not being marked.
      if (groupCurrent && !inGroup) {
        DrawInField(canvas, r, kind, answer, kPageBlack);
      } else if (item) {
        // The item shows the key where the learner went wrong only while the mouse is
        // over the box, and the learner's own answer in red otherwise.
        DrawInField(canvas, r, kind, key, fill);
        if (answer.empty()) break;
        // Kind -1 is never shown as wrong: whatever the learner entered, the key appears in black.
        if (right || kind == -1) {
          DrawInField(canvas, r, kind, key, kPageBlack);
        } else {
          const TPageViewState& v = PageViewState();
          const bool over = v.MouseX >= r.Left && v.MouseX < r.Right && v.MouseY >= r.Top && v.MouseY < r.Bottom;
          DrawInField(canvas, r, kind, over ? key : answer, kRed);
        }
      } else if (answer.empty()) {
        // The program shows the key of an unanswered field of the pen group being
        // marked; the pane leaves any unanswered field blank.
        const bool showKey = groupCurrent && !PaneRules();
        // When the key is not to be shown, an empty string in the fill colour leaves the field
        // blank.
        DrawInField(canvas, r, kind, showKey ? key : std::string(), showKey ? kPageBlack : fill);
      } else {
        DrawInField(canvas, r, kind, answer, kPageBlack);
        if (!right && kind != -1) DrawInField(canvas, r, kind, key, kRed);
      }
      break;
    }
    case kKeysShown: DrawInField(canvas, r, kind, key, kPageBlue); break;
  }
  // For these kinds the number is also the count of circles, so kind 4 draws four.
  if (kind >= 1 && kind <= 5) {
    const char letter =
        answer.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(answer[0])));
    for (int c = 1; c <= kind; ++c) {
      // Codes count from the letter A: code 1 is 64 + 1, 'A', and code 3 is 'C', so an answer
      // starting with "c" fills the circle with code 3. An empty answer has become a space and
      // fills none.
      const bool chosen = StudyState().PlayState != 0 && letter == static_cast<char>(64 + ChoiceCode(g, c));
      DrawFurniture(canvas, chosen ? kChosenCircle : kEmptyCircle, g.X() + ChoiceX(g, c),
                    PageToScreenY(g.Top() + g.ChoiceY(c), 4));
    }
  }
}

// The edit box as a small box of its own: the points of a homework item or the
// marker's sub-score.
void PlaceNumberBox(TTextControl& edit, const TPagePane& box, const TPageRect& r, int32_t fontHeight,
                    TPageColor color, TPagePlacement& place) {
  // Takes over the same edit control that the answer fields use. It is called after the group
  // loop, so its position and size replace the ones set there.
  edit.SetBounds(r);
  edit.SetFontHeight(fontHeight);
  edit.SetColor(color);
  place.EditShown = WhollyOn(r, box);
}

// The sentence's shown language, true for the Chinese, and its text.
bool ShownChinese(int32_t n, const TSentenceRecord& s, std::string& text) {
  // The Chinese is shown when the first layer is off and the second on, or when the sentence's own
  // operation record asks for it. With both layers on, the record decides.
  const bool chineseOnly = StudyState().ShowLayers[0] == 0 && StudyState().ShowLayers[1] != 0;
  const bool chinese = chineseOnly || OperationOf(n).ShowsChinese();
  text = LessonString(chinese ? s.ChineseTextIndex : s.EnglishTextIndex);
  return chinese;
}

// Partial overlap is enough for drawing, unlike WhollyOn, which an editor must pass.
bool Meets(const TPageRect& r, const TPagePane& box) {
  return r.Right > 0 && r.Left < box.Width() && r.Bottom > 0 && r.Top < box.Height();
}

// Sentence n's word boxes in one language (the Chinese when chinese is set) drawn
// clipped to their rectangles; a box whose piece is empty ends the boxes and is cut
// from the record. `upTo` (1-based character) stops the text there; `rightPad`
// widens each clip.
void DrawSentencePieces(TPagePane& box, int32_t n, bool chinese, const std::string& text, int32_t upTo,
                        int32_t rightPad) {
  // The sentence is used without a null check, so callers make sure that n exists first.
  const TSentenceRecord& s = *LessonSentence(n);
  const TWordBox* boxes = chinese ? s.ChineseBoxes : s.EnglishBoxes;
  const int32_t zoom = StudyState().PageZoom;
  TPageCanvas& canvas = box.Canvas();
  for (int b = 0; b < 4; ++b) {
    std::string piece = PieceText(text, boxes[b]);
    if (boxes[b].Len <= 0 || piece.empty()) {
      // A box cut before is not written again: a sentence only painted stays where
      // the lesson's read put it.
      if (boxes[b].Len != 0) {
        TSentenceRecord& written = *LessonSentenceToWrite(n);
        (chinese ? written.ChineseBoxes : written.EnglishBoxes)[b].Len = 0;
      }
      return;
    }
    // Pieces are taken in text order: once one starts beyond upTo, the rest are not looked at.
    if (boxes[b].From > upTo) return;
    if (boxes[b].From + boxes[b].Len - 1 > upTo) {
      // Cut at character upTo, never inside a double-byte character.
      size_t keep = 0;
      // With From 11, Len 10 and upTo 14 this asks for 4 bytes. If the fourth is the first half of
      // a double-byte character, the loop keeps 5 so that the pair stays whole.
      const size_t want = static_cast<size_t>(upTo - boxes[b].From + 1);
      while (keep < piece.size() && keep < want) keep += static_cast<uint8_t>(piece[keep]) > 128 ? 2 : 1;
      piece = piece.substr(0, std::min(keep, piece.size()));
    }
    // Zoom counts in quarters: with X 10, PageX 30 and zoom 6 the left edge is 40 * 6 / 4 = 60.
    const int32_t left = (boxes[b].X + s.PageX) * zoom / 4;
    const int32_t top = PageToScreenY(boxes[b].Y + s.PageY, zoom);
    const TPageRect clip{left, top, left + boxes[b].Width * zoom / 4 + rightPad, top + boxes[b].Height * zoom / 4 + 5};
    if (Meets(clip, box)) canvas.TextRect(clip, left, top, piece);
  }
}

// Section 0 is the page itself and always counts as shown; only numbers from 1 up have a box to
// ask.
bool SectionShown(int32_t section) { return section < 1 || LessonSectionBox(section).Shown != 0; }

// A type-5 item asks for its sentences from memory: each word keeps its first letter.
std::string MaskedSentence(const std::string& text) {
  std::string masked = text;
  for (size_t k = 1; k < masked.size(); ++k)
    if (masked[k] != ' ') masked[k] = '_';
  return masked;
}

}  // namespace

// Here x and y are already box coordinates, hence the Page mode below. The item is painted even if
// it is flagged as hidden, and the brush is left solid for the caller.
void PaintExerciseItem(TPageCanvas& canvas, int32_t boxHeight, int32_t item, int32_t x, int32_t y) {
  if (!Item(item)) return;
  const TExerciseItem drawn = DrawnItem(*Item(item));
  const TExerciseItem* it = &drawn;
  if (it->PictureNumber() != 0 && y < boxHeight && y + it->PictureHeight() > 0)
    DrawPicture(canvas, it->PictureNumber(), x + PeekI16(it->Bytes.data(), TExerciseItem::kPictureX),
                y + it->PictureY());
  DrawItemPieces(canvas, *it, x, y, TYMode::Page);
  canvas.BrushClear = false;
}

// Paints the page items alone: kind 0 lays no background, and no answers, marks or editors are
// drawn.
void PaintExerciseItemsOnBox(TPagePane& box) {
  PaintCommon(box.Canvas(), box.Width(), box.Height(), 0, TYMode::Plain);
}

// For a canvas that holds the whole page: y is used as it stands, and the huge box size keeps the
// lower limit from cutting pictures off.
void PaintExerciseItems(TPageCanvas& canvas) {
  PaintCommon(canvas, INT32_MAX, INT32_MAX, 0, TYMode::Page);
}

// Kind 2 is the repaint that may start the test. Either control may be null; each use is guarded.
void PaintExercisePage(TPagePane& pageBox, TTextControl* edit, TTextControl* memo, int kind,
                       TPageScrollBar* scrollBar) {
  // One step of the scroll bar is 12 units of page position. It is stored before anything is
  // painted.
  if (scrollBar) PageViewState().PageScrollPos = scrollBar->Position() * 12;
  TPageCanvas& canvas = pageBox.Canvas();
  const bool item = ItemRules();
  if (!PaintCommon(canvas, pageBox.Width(), pageBox.Height(), kind, TYMode::Folded, item)) return;
  TOperationPanelState& op = OperationPanelState();
  TStudyState& s = StudyState();
  const TPageColor fill = FillColor();
  if (memo) memo->SetColor(fill);
  const int mode = s.StudyMode;
  // The program's first repaint starts the test only in the page modes; the pane's
  // page is its own panel and starts it whatever mode the panels are in.
  if (kind == 2 && s.PlayState == 0 && (PaneRules() || mode == 10 || mode == 11 || mode == 12 || mode == 14))
    SetPlayState(1);
  TPagePlacement place;
  // With the page flag clear, every repaint sets the items' states from the play state. With it
  // set, the states already in the result records are drawn and left alone.
  const bool onOwnPage = !IsFlagSet(Lesson().PageFlags, 1);
  for (int32_t i = 1; i <= GroupCount(); ++i) {
    const TExerciseGroup* g = Group(i);
    TExerciseResult* r = Result(i);
    // Group i and result i belong together, and the first missing one of either ends the loop.
    if (!g || !r) break;
    if (onOwnPage) {
      // Only the low two bits are the state. A word of 14 with kMarked becomes 12 | 1 = 13,
      // keeping the upper bits; under the item's rules it becomes just 1.
      const int16_t word = PeekI16(r->Bytes.data(), 0);
      // The item keeps no other bits in the word.
      PokeI16(r->Bytes.data(), 0, static_cast<int16_t>(item ? StateFromPlay() : (word & ~3) | StateFromPlay()));
    }
    const auto state = static_cast<TAnswerState>(PeekI16(r->Bytes.data(), 0) & 3);
    // Drawing uses this adjusted copy, while the kind is still read from the lesson's own record.
    const TExerciseGroup drawn = DrawnGroup(*g);
    switch (g->Kind()) {
      case -7: HideAtItem(i, edit, place); break;
      case -2:
        PaintDragItem(canvas, pageBox.Height(), i, drawn, state);
        HideAtItem(i, edit, place);
        // Set here as well because PaintDragItem returns early for an unplaced piece, and the
        // fields that follow depend on a solid brush either way.
        canvas.BrushClear = false;
        break;
      case -4:
        PaintConnectItem(canvas, i, drawn, state);
        HideAtItem(i, edit, place);
        break;
      default: PaintFieldItem(canvas, pageBox, i, drawn, state, edit, memo, place); break;
    }
  }
  if (!item) canvas.BrushClear = true;
  // The line of a pending operation lies over all the items, so it is drawn after the loop.
  if (op.PendingCount > 0) {
    canvas.PenColor = kPageBlack;
    canvas.Line(op.MarkLine[0], PageToScreenY(op.MarkLine[1], 4), op.MarkLine[2], PageToScreenY(op.MarkLine[3], 4));
  }
  auto& items = HomeworkState().HomeworkItems;
  // CurScoreItem is 1-based and is checked against the list before it is used; an item not taken
  // into the homework gets no points box.
  if (edit && op.ComposingHomework && op.CurScoreItem >= 1 && op.CurScoreItem <= static_cast<int32_t>(items.size()) &&
      items[static_cast<size_t>(op.CurScoreItem - 1)].InHomework == 1) {
    const THomeworkItem& it = items[static_cast<size_t>(op.CurScoreItem - 1)];
    // The row's top follows the zoom, but its offset within the list is added afterwards in plain
    // pixels.
    const int32_t top = PageToScreenY(it.RowTop, s.PageZoom) + it.RowOffset;
    // The box stands in the list to the right of the page: a width of 600 at zoom 4 puts it at 600
    // + 125 = 725.
    const int32_t left = LessonState().PageWidth.Size * s.PageZoom / 4 + 125;
    PlaceNumberBox(*edit, pageBox, TPageRect{left, top, left + 35, top + 12}, 12, kPointsBoxColor, place);
  }
  // In this mode the box goes to the group's top left corner. Coming last, it wins over any place
  // chosen before it.
  if (edit && HomeworkState().HomeworkMode == 3 && op.CurScoreItem >= 1)
    if (const TExerciseGroup* g = Group(op.CurScoreItem)) {
      const int32_t top = PageToScreenY(g->Top(), 4);
      PlaceNumberBox(*edit, pageBox, TPageRect{g->X(), top, g->X() + 15, top + 15}, 14, kInactiveCaptionText, place);
    }
  // Focus is given only when a control goes from hidden to shown; doing it on every repaint would
  // keep pulling the focus back.
  for (auto [control, shown] : {std::pair{edit, place.EditShown}, std::pair{memo, place.MemoShown}}) {
    if (!control) continue;
    const bool wasShown = control->Visible();
    control->SetVisible(shown);
    if (shown && !wasShown) control->Focus();
  }
  // With no current item and nothing to edit, the box is also parked off the page, not just
  // hidden.
  if (edit && !place.EditShown && op.CurAnswerItem == 0) {
    const TPageRect b = edit->Bounds();
    edit->SetBounds(TPageRect{kParked, b.Top, kParked + b.Right - b.Left, b.Bottom});
  }
}

// Draws the section's box, then its sentences' pictures, then the texts, so the words stay on top.
// A section that is switched off paints nothing.
void PaintSectionContent(int32_t section) {
  TPagePane* box = PageViewState().PageControls.PageBox;
  if (!box || !LessonIsOpen() || !SectionShown(section)) return;
  if (section > kLessonTableSlots) return;
  TPageCanvas& canvas = box->Canvas();
  const int32_t zoom = StudyState().PageZoom;
  const TSectionStyle style = LessonSectionStyle(section);
  // A set PictureFlag leaves out the fill, the frame and the section's picture; the sentences are
  // still painted.
  if (!style.PictureFlag) {
    const TSectionBox b = ShownSectionBox(section);
    const int32_t top = PageToScreenY(b.Y, zoom);
    const TPageRect r{b.X * zoom / 4, top, b.X * zoom / 4 + b.Width * zoom / 4, top + b.Height * zoom / 4};
    if (Meets(r, *box)) {
      canvas.BrushClear = false;
      canvas.BrushColor = style.FillColor;
      canvas.FillRect(r);
      canvas.PenColor = style.PenColor;
      canvas.PenNotXor = false;
      for (auto [x1, y1, x2, y2] : {std::array<int32_t, 4>{r.Left, r.Top, r.Right, r.Top}, {r.Right, r.Top, r.Right, r.Bottom},
                                    {r.Right, r.Bottom, r.Left, r.Bottom}, {r.Left, r.Bottom, r.Left, r.Top}})
        if (style.PenWidth > 0) canvas.Line(x1, y1, x2, y2);
      if (style.Picture > 0) DrawPicture(canvas, style.Picture, r.Left, r.Top);
    }
  }
  for (int32_t n = 1; n <= SentenceCount(); ++n) {
    const TSentenceRecord* s = LessonSentence(n);
    const TOperationRecord op = OperationOf(n);
    if (!s || op.Section() != section || s->PictureNumber == 0) continue;
    // The item's last pictures are the page's furniture, not the sentences'.
    if (ItemRules() && s->PictureNumber > Lesson().PictureCount) continue;
    // The alternate picture is used only if there is one and the lowest state bit is set.
    const int32_t alternate = op.AlternatePicture();
    const int32_t picture = alternate > 0 && (op.State() & 1) ? alternate : s->PictureNumber;
    DrawPicture(canvas, picture, (s->PageX + s->PictureLeft) * zoom / 4, PageToScreenY(s->PageY + s->PictureTop, zoom));
  }
  canvas.BrushClear = true;
  for (int32_t n = 1; n <= SentenceCount(); ++n) {
    const TSentenceRecord* s = LessonSentence(n);
    const TOperationRecord op = OperationOf(n);
    // Hidden suppresses just the text: the picture loop above does not test it, so a hidden
    // sentence keeps its picture.
    if (!s || op.Section() != section || op.Hidden()) continue;
    SetPageSentenceFont(canvas, n);
    // The current sentence is recognised by its start position, and its colour must be set after
    // the font, which would otherwise replace it.
    if (s->Start == StudyState().CurSentencePos) canvas.Font.Color = kHighlightColor;
    std::string text;
    const bool chinese = ShownChinese(n, *s, text);
    if (ItemRules()) {
      if (ItemContentState().ItemType == 5) text = MaskedSentence(text);
      AddItemText(text);
    }
    DrawSentencePieces(*box, n, chinese, text, INT32_MAX, zoom);
  }
}

// Draws the words again in the given colour over what is there, without clearing. Every visible
// sentence that starts at this position is drawn, and -1 stands for no sentence.
void HighlightPageSentence(int32_t sentenceStart, TPageColor color) {
  TPagePane* box = PageViewState().PageControls.PageBox;
  if (sentenceStart == -1 || !box || !LessonIsOpen()) return;
  TPageCanvas& canvas = box->Canvas();
  canvas.BrushClear = true;
  canvas.PenNotXor = true;
  canvas.PenColor = kHighlightColor;
  for (int32_t n = 1; n <= SentenceCount(); ++n) {
    const TSentenceRecord* s = LessonSentence(n);
    const TOperationRecord op = OperationOf(n);
    if (!s || s->Start != sentenceStart || op.Hidden() || !SectionShown(op.Section())) continue;
    SetPageSentenceFont(canvas, n);
    canvas.Font.Color = color;
    std::string text;
    const bool chinese = ShownChinese(n, *s, text);
    DrawSentencePieces(*box, n, chinese, text, INT32_MAX, StudyState().PageZoom);
  }
  canvas.PenNotXor = false;
}

void PaintPageSentenceProgress(int32_t position) {
  TPagePane* box = PageViewState().PageControls.PageBox;
  const int32_t n = PageViewState().CurPageSentence;
  const TSentenceRecord* s = box && LessonIsOpen() ? LessonSentence(n) : nullptr;
  // A sentence shorter than 100 bytes has no measurable progress.
  if (!s || s->Length / 100 == 0) return;
  const TOperationRecord op = OperationOf(n);
  const bool chineseOnly = StudyState().ShowLayers[0] == 0 && StudyState().ShowLayers[1] != 0;
  // Progress is drawn on English text only; a sentence shown in Chinese is left as it is.
  if (op.Hidden() || !SectionShown(op.Section()) || chineseOnly || op.ShowsChinese()) return;
  TPageCanvas& canvas = box->Canvas();
  SetPageSentenceFont(canvas, n);
  canvas.Font.Color = kPageBlue;
  canvas.BrushClear = true;
  const std::string text = LessonString(s->EnglishTextIndex);
  // Share of the sentence played, as a 1-based character: 40 characters, a length of 1000 and a
  // position 500 past the start give 40 * 5 / 10 + 1 = 21. Dividing by 100 first keeps the product
  // small, and the check above keeps the divisor from being 0.
  const int32_t k = static_cast<int32_t>(text.size()) * ((position - s->Start) / 100) / (s->Length / 100) + 1;
  DrawSentencePieces(*box, n, false, text, k, 5);
}

void RefreshExercisePage() {
  const TPageViewControls c = PageViewState().PageControls;
  if (!c.PageBox || !c.ScrollBar) return;
  PageViewState().PageScrollPos = c.ScrollBar->Position() * 12;
  const bool item = ItemRules();
  // The painters below only append to the item's text, so without this each repaint would add the
  // page's words again.
  if (item) PageViewState().ItemText.clear();
  PaintPageBackground();
  // The page's own content goes under the exercise layer, while the numbered sections are painted
  // after it and cover what they overlap.
  PaintSectionContent(0);
  if (item) PageViewState().ItemText += "\r\n";
  PaintExercisePage(*c.PageBox, c.Edit, c.Memo, 2, c.ScrollBar);
  if (LessonIsOpen())
    for (int32_t k = 1; k <= std::clamp<int32_t>(LessonState().LessonSections.Header.Count, 0, kLessonTableSlots); ++k)
      PaintSectionContent(k);
  // Copied only now, when every painter has added its part.
  if (item) {
    // The item has no homework and no score boxes.
    PageViewState().SubText = PageViewState().ItemText;
    return;
  }
  // The homework list appears only with the page itself shown, not a single section.
  if (OperationPanelState().ComposingHomework && StudyState().ShownSection == 0) PaintHomeworkList(c.PageBox->Canvas());
  PaintSubScoreBoxes(c.PageBox->Canvas());
}

// Counts bytes of the normalized key, so a double-byte character takes two. A key of 1 to 3 bytes
// gives its own length; an empty or longer one gives 0.
int32_t AnswerEditMaxLength(const TExerciseGroup& g) {
  const int32_t length = static_cast<int32_t>(KeyOf(g).size());
  return length >= 1 && length <= 3 ? length : 0;
}

}  // namespace vizu
