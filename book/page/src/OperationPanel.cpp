// The operation panel of a page lesson. Every count and item number read from the
// lesson's tables (sentence ranges, answer items, members) is bounded by the table
// it indexes: a damaged lesson gives a click that does nothing, never a read past
// a table.
#include "book/OperationPanel.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include "rtl/Gbk.h"

#include "book/ExercisePage.h"
#include "book/HomeworkSheet.h"
#include "book/LessonData.h"
#include "book/LessonSections.h"
#include "book/LessonState.h"
#include "book/OperationRecord.h"
#include "book/PageGeometry.h"
#include "book/PageTest.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "book/StudyRecord.h"
#include "book/TextLayout.h"
#include "ExerciseTables.h"
#include "study/StudyState.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

// The function-local static is built on the first call and lives until the program ends, so each
// caller of Default shares one object and may keep the reference.
TOperationPanelState& TOperationPanelState::Default() {
  static TOperationPanelState state;
  return state;
}

namespace {

using exercise::AnswerOf;
using exercise::GroupCount;
using exercise::ItemCount;
using exercise::Result;
using exercise::SentenceCount;
using exercise::SetAnswer;
// Marks a drag coordinate that could not be read. Callers must test both x and y against it before
// subtracting a member's own position, or the member would be looked for thousands of pixels away.
constexpr int32_t kUnplaced = -10000;

TOperationPanelState& Op() { return OperationPanelState(); }

// Operations and sentences share one numbering that starts at 1. The range is tested first, so
// LessonSentence is asked only for numbers inside the table.
bool IsSentence(int32_t n) { return n >= 1 && n <= SentenceCount() && LessonSentence(n) != nullptr; }

// Record n sits in slot n - 1 and the index is not checked here, so a caller must have passed
// IsSentence first, as SetOperationState does.
uint8_t* OperationBytes(int32_t n) {
  return LessonState().SentenceExtras.Records[static_cast<size_t>(n - 1)].Bytes.data();
}
// The state is a 32-bit value at byte 30 of the operation's record. A number outside the table
// writes nothing, which lets callers pass numbers taken from the lesson file.
void SetOperationState(int32_t n, int32_t state) {
  if (IsSentence(n)) PokeI32(OperationBytes(n), 30, state);
}
// The argument is a mask, not a bit index: 1 is the pressed flag and 2 the Chinese flag. The other
// bits survive, so state 3 with mask 1 switched off becomes 2.
void SetStateBit(int32_t n, int32_t bit, bool on) {
  const int32_t s = OperationOf(n).State();
  SetOperationState(n, on ? (s | bit) : (s & ~bit));
}

// Null stands both for a number outside 1 to GroupCount() and for an empty slot, so each caller
// has to test the result.
TExerciseGroup* Group(int32_t i) {
  return i >= 1 && i <= GroupCount() ? LessonState().ExerciseGroups[static_cast<size_t>(i - 1)].get() : nullptr;
}
TExerciseItem* Member(int32_t i) {
  return i >= 1 && i <= ItemCount() ? LessonState().ExerciseItems[static_cast<size_t>(i - 1)].get() : nullptr;
}

// The right and bottom edges are outside: left 10 with width 5 takes x from 10 to 14. Adjoining
// boxes therefore never both answer, and a box of zero width or height is never hit.
bool Inside(int32_t x, int32_t y, int32_t left, int32_t top, int32_t width, int32_t height) {
  return x >= left && x < left + width && y >= top && y < top + height;
}

// The lesson's page furniture: the last picture is the choice circle.
TJpegPicture FurniturePicture(int back) {
  if (!LessonIsOpen()) return {};
  // The parameter counts back from the last picture: with 7 pictures, 0 gives picture 7 and 2
  // gives picture 5, which is slot 4. The count comes from the book's lesson entry, so it is
  // checked against the loaded pictures below.
  const int k = LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).PictureCount - back;
  if (k < 1 || k > static_cast<int>(LessonState().LessonPictures.size())) return {};
  return DrawnPicture(LessonState().LessonPictures[static_cast<size_t>(k - 1)]);
}

// A choice entry starts with two 16-bit numbers, its code and then its x two bytes later. A code
// of 0 ends an item's choice list.
int32_t ChoiceCode(const TExerciseGroup& g, int c) { return PeekI16(g.Bytes.data(), TExerciseGroup::ChoiceAt(c)); }
int32_t ChoiceX(const TExerciseGroup& g, int c) { return PeekI16(g.Bytes.data(), TExerciseGroup::ChoiceAt(c) + 2); }

// How many choices an answer item of this kind looks at.
int ChoiceCountOf(int kind) {
  // Kinds -8 to -12 hold one to five choices: -8 gives 8 - 7 = 1 and -12 gives 5. An unknown kind
  // gives 0, so the choice loops skip it.
  if (kind <= -8 && kind >= -12) return -kind - 7;
  if (kind == -4) return 5;
  if (kind == -2) return 1;
  if (kind >= 1 && kind <= 5) return kind;
  return 0;
}
// Items of these kinds are answered by typing into their field. Hovering and clicking both ask
// here, so the I-beam cursor and the start of editing stay in step.
bool IsTextKind(int kind) { return kind == 0 || kind == -1 || kind == -3 || kind == -6; }

// A member's text pieces or its picture under the point, the member placed with its
// page origin moved by (dx, dy).
// A member as the page draws it; none when the lesson lacks it.
std::optional<TExerciseItem> DrawnMember(int32_t i) {
  const TExerciseItem* m = Member(i);
  return m ? std::optional<TExerciseItem>(DrawnItem(*m)) : std::nullopt;
}

// The shift is in page units and is added before PageToScreenY, so scrolling and folding apply to
// the moved place. Text pieces are tried first, then the picture.
bool MemberHit(int32_t item, int32_t dx, int32_t dy, int32_t x, int32_t y) {
  const std::optional<TExerciseItem> m = DrawnMember(item);
  if (!m) return false;
  const int32_t left = m->X() + dx, top = m->Top() + dy;
  // The first piece of zero length ends the list, even when fewer than kPieceCount pieces were
  // used.
  for (int k = 1; k <= TExerciseItem::kPieceCount && m->Piece(k).Len != 0; ++k) {
    const TWordBox b = m->Piece(k);
    if (Inside(x, y, left + b.X, PageToScreenY(top + b.Y, 4), b.Width, b.Height)) return true;
  }
  if (m->PictureNumber() == 0) return false;
  return Inside(x, y, left + PeekI16(m->Bytes.data(), TExerciseItem::kPictureX),
                PageToScreenY(top + m->PictureY(), 4), PeekI16(m->Bytes.data(), TExerciseItem::kPictureWidth),
                m->PictureHeight());
}

// The whole text must be a number: "12" is accepted, while "", " 12" and "12a" are refused. On
// "12a" the value has already become 12, so a caller must ignore it when the result is false.
bool ParseInt(const std::string& text, int32_t& value) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && p == end && !text.empty();
}

// A drag item's answer "x,y"; each part unreadable is kUnplaced.
void PlacedPosition(int32_t item, int32_t& x, int32_t& y) {
  // "120,45" gives 120 and 45, and "120," gives 120 with y unplaced. An empty answer has no comma,
  // so both parts are unplaced and the member counts as still lying at its own position.
  const std::string a = AnswerOf(item);
  const size_t comma = a.find(',');
  if (comma == std::string::npos || !ParseInt(a.substr(0, comma), x)) x = kUnplaced;
  if (comma == std::string::npos || !ParseInt(a.substr(comma + 1), y)) y = kUnplaced;
}

void Repaint() {
  if (TPagePane* box = PageViewState().PageControls.PageBox) box->Refresh();
}
TTextControl* Edit() { return PageViewState().PageControls.Edit; }

// The edit box's number; 0 when it is none.
int32_t EditNumber() {
  int32_t n = 0;
  if (!Edit() || !ParseInt(Edit()->Text(), n)) return 0;
  return n;
}

// The commit has to come first: it stores the editor's text under the old CurAnswerItem and then
// sets that to 0. Setting the new item before it would write the old text into the new answer.
void StartEditing(int32_t item) {
  CommitExerciseEdit();
  Op().CurAnswerItem = item;
  ClearGroupMarks(item);
  // The editor takes the field's length now: keys typed before the page is painted
  // again would meet the last field's length (one letter after a choice).
  if (const TExerciseGroup* g = Group(item); g && Edit()) Edit()->SetMaxLength(AnswerEditMaxLength(*g));
  // Both controls get the answer because the item's kind decides only at commit time which one is
  // read back: the memo for kind -3, the edit box for the other typed kinds.
  for (TTextControl* c : {PageViewState().PageControls.Edit, PageViewState().PageControls.Memo})
    if (c) c->SetText(AnswerOf(item));
  Repaint();
}

// Choice 0 stands for the item's own field, 1 and up for one of its choices. Pairs beyond
// kMaxPendingPairs are dropped, which keeps both arrays in bounds when many items overlap.
void RecordPair(int32_t item, int32_t choice, std::array<int32_t, kMaxPendingPairs>& items,
                std::array<int32_t, kMaxPendingPairs>& choices, int32_t& count) {
  if (count >= kMaxPendingPairs) return;
  items[static_cast<size_t>(count)] = item;
  choices[static_cast<size_t>(count)] = choice;
  ++count;
}

// CommitExerciseEdit clears Dragging, MarkLine and CurAnswerItem, so it must run before they are
// set here. PendingCount stays 0 after it, which keeps the drag from being taken for a half-made
// connection although PendingItems[0] is in use.
void StartDrag(int32_t item, int32_t gripX, int32_t gripY) {
  ClearGroupMarks(item);
  CommitExerciseEdit();
  Op().CurAnswerItem = item;
  Op().Dragging = true;
  Op().PendingItems[0] = item;
  // During a drag the first two MarkLine numbers hold the grip point. While connecting, the same
  // array holds the two ends of the preview line.
  Op().MarkLine[0] = gripX;
  Op().MarkLine[1] = gripY;
}

// Bit 1 of records first .. first + count (English when clear) and bit 0 of the
// clicked one; the others of the same range follow (same type: same bit 0).
void ToggleGroupLanguage(int32_t n, bool chineseWhenOff) {
  const TOperationRecord op = OperationOf(n);
  const bool on = (op.State() & 1) != 0;
  // Type 1 passes true, so switching it on shows Chinese and switching it off shows English. Type
  // 2 passes false and works the other way round.
  const bool chinese = on ? !chineseWhenOff : chineseWhenOff;
  const int32_t first = std::max<int32_t>(op.First(), 1);
  const int32_t last = std::min<int32_t>(op.First() + op.Count(), SentenceCount());
  for (int32_t k = first; k <= last; ++k) SetStateBit(k, 2, chinese);
  SetStateBit(n, 1, !on);
  const bool bit0 = !on;
  // Buttons over the same range must agree with the one clicked. One of the same type copies its
  // pressed bit, and the opposite one of types 1 and 2 gets the inverse: pressing a type 1 on
  // releases its type 2 partner.
  for (int32_t k = 1; k <= SentenceCount(); ++k) {
    const TOperationRecord o = OperationOf(k);
    if (k == n || o.First() != op.First() || o.Count() != op.Count()) continue;
    if (o.Type() == op.Type()) SetStateBit(k, 1, bit0);
    else if (o.Type() == 1 || o.Type() == 2) SetStateBit(k, 1, !bit0);
  }
  Repaint();
}

// Section 0 means that no shown section lies under the point. Plain lets FindOperationAt tell a
// section that swallows the mouse from one of type 1, which lets it through.
struct TSectionHit {
  int32_t Section = 0;
  bool Plain = false;
};
TSectionHit SectionAt(int32_t x, int32_t y) {
  const int32_t zoom = StudyState().PageZoom;
  const int32_t sections = std::clamp<int32_t>(LessonState().LessonSections.Header.Count, 0, kLessonTableSlots);
  // Sections are searched from the highest number down, so where two shown boxes overlap the later
  // one wins.
  for (int32_t k = sections; k >= 1; --k) {
    const TSectionBox b = ShownSectionBox(k);
    if (!b.Shown) continue;
    // Zoom is counted in quarters: at zoom 4 a box x of 100 stays 100, at zoom 2 it becomes 50.
    if (Inside(x, y, b.X * zoom / 4, PageToScreenY(b.Y, zoom), b.Width * zoom / 4, b.Height * zoom / 4))
      return TSectionHit{k, b.Type != 1};
  }
  return {};
}

// The text names what a click would do, so it depends on the pressed state. Null means there is
// nothing to show, and the caller then hides the hint.
const char* OperationHint(int32_t type, bool on) {
  switch (type) {
    case 1: return on ? "显示英文" : "显示中文";
    case 2: return on ? "显示英文" : "显示中文";
    case 3: return on ? nullptr : "播放";
    case 4: return on ? nullptr : "录音";
    case 5: return on ? nullptr : "全面学习";
    case 6: return on ? nullptr : "提交";
    case 7: return on ? nullptr : "答案";
    case 8: return on ? nullptr : "显示内容";
    default: return nullptr;
  }
}

// A question whose ListId is 0 counts as none. The pointer leads into HomeworkQuestions itself, so
// writes through it are kept, but it must not be held across a change in that vector's size.
THomeworkQuestion* CurrentQuestion() {
  auto& h = HomeworkState();
  const int32_t k = h.CurrentHomeworkQuestion;
  if (k < 1 || k > static_cast<int32_t>(h.HomeworkQuestions.size())) return nullptr;
  THomeworkQuestion& q = h.HomeworkQuestions[static_cast<size_t>(k - 1)];
  return q.ListId != 0 ? &q : nullptr;
}

// The homework column stands right of the page; what it draws reaches 190 pixels
// past its left edge, which must stay within 32 bits however wide the file's page.
int32_t HomeworkColumn() {
  constexpr int32_t kColumnReach = 190;
  return std::min(ZoomedPageWidth(StudyState().PageZoom), INT32_MAX - kColumnReach);
}

}  // namespace

// Code 1 gives "A" (64 + 1 = 65) and code 5 gives "E". This letter is the form in which choice
// answers are stored and compared.
std::string ChoiceLetter(int32_t code) { return std::string(1, static_cast<char>(64 + code)); }

// A hint needs two calls with the same text: the first stores it and hides the hint, the second
// shows it. Passing the mouse quickly over different buttons therefore shows nothing.
void SetHintText(const std::string& text) {
  if (Op().Hint != text) {
    Op().ShowHint = false;
    Op().Hint = text;
  } else {
    Op().ShowHint = true;
  }
}

// Releases the play and record buttons, types 3 and 4, except the one to keep. Numbers start at 1,
// so passing 0 releases all of them.
void ClearItemSelections(int32_t keep) {
  for (int32_t k = 1; k <= SentenceCount(); ++k) {
    const int32_t type = OperationOf(k).Type();
    if (k != keep && (type == 3 || type == 4)) SetStateBit(k, 1, false);
  }
}

void ClearPlayRangeSelections() {
  for (int32_t k = 1; k <= SentenceCount(); ++k)
    if (OperationOf(k).Type() == 3) SetStateBit(k, 1, false);
}

// Emptying the answer sends the member back to its own place, because PlacedPosition then finds no
// coordinates. The result tells the caller whether a drag was under way.
bool CancelPageDrag() {
  auto& op = OperationPanelState();
  if (!op.Dragging) return false;
  op.Dragging = false;
  const int32_t item = op.PendingItems[0];
  if (item >= 1 && item <= kLessonTableSlots)
    if (auto& r = StudyRecordState().ExerciseResults[static_cast<size_t>(item - 1)]) r->SetAnswerText("");
  op.MarkLine[0] = op.MarkLine[1] = -1;
  return true;
}

// Changing one answer withdraws the marking of its whole group. Each type 6 operation whose range
// holds the item is released, and bit 0 of the first word of each result in that range is cleared:
// First 4 with Count 3 clears items 4, 5 and 6.
void ClearGroupMarks(int32_t item) {
  for (int32_t k = 1; k <= SentenceCount(); ++k) {
    const TOperationRecord op = OperationOf(k);
    if (op.Type() != 6 || item < op.First() || item >= op.First() + op.Count()) continue;
    SetStateBit(k, 1, false);
    for (int32_t i = std::max<int32_t>(op.First(), 1); i < op.First() + op.Count() && i <= GroupCount(); ++i)
      if (TExerciseResult* r = Result(i)) PokeI16(r->Bytes.data(), 0, static_cast<int16_t>(PeekI16(r->Bytes.data(), 0) & ~1));
  }
}

namespace {

// Where operation n answers a click, in the page box's pixels: its word boxes in the
// language it shows, and its picture.
std::vector<TPageRect> OperationBoxes(int32_t n) {
  const int32_t zoom = StudyState().PageZoom;
  // With the first layer off and the second on, only Chinese is on the page, so the Chinese boxes
  // answer whatever the operation's own language bit says.
  const bool chineseOnly = StudyState().ShowLayers[0] == 0 && StudyState().ShowLayers[1] != 0;
  const TSentenceRecord& s = *LessonSentence(n);
  const TWordBox* boxes = chineseOnly || OperationOf(n).ShowsChinese() ? s.ChineseBoxes : s.EnglishBoxes;
  std::vector<TPageRect> rects;
  auto add = [&](int32_t left, int32_t top, int32_t width, int32_t height) {
    rects.push_back(TPageRect{left, top, left + width, top + height});
  };
  // A sentence has up to four boxes per language, and the first one of zero length ends them.
  for (int b = 0; b < 4 && boxes[b].Len != 0; ++b)
    add((s.PageX + boxes[b].X) * zoom / 4, PageToScreenY(s.PageY + boxes[b].Y, zoom), boxes[b].Width * zoom / 4,
        boxes[b].Height * zoom / 4);
  if (s.PictureNumber != 0)
    add((s.PageX + s.PictureLeft) * zoom / 4, PageToScreenY(s.PageY + s.PictureTop, zoom), s.PictureWidth,
        s.PictureHeight);
  return rects;
}

}  // namespace

// Returns the operation's number, -1 for a plain section with no operation at the point, or 0 for
// open page. An operation answers only if it belongs to the section found there, so buttons under
// another section's box stay out of reach. The lowest matching number wins.
int32_t FindOperationAt(int32_t x, int32_t y) {
  const TSectionHit section = SectionAt(x, y);
  int32_t found = 0;
  for (int32_t n = 1; n <= SentenceCount() && found < 1; ++n) {
    const TOperationRecord op = OperationOf(n);
    if (op.Hidden() || op.Section() != section.Section) continue;
    for (const TPageRect& r : OperationBoxes(n))
      if (Inside(x, y, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top)) found = n;
  }
  if (found >= 1) return found;
  return section.Section > 0 && section.Plain ? -1 : 0;
}

// Lists the clickable boxes as the mouse would find them. An operation with several text boxes or
// a picture gives several entries under the same number.
std::vector<TOperationPlace> OperationPlaces() {
  std::vector<TOperationPlace> places;
  if (!LessonIsOpen()) return places;
  for (int32_t n = 1; n <= SentenceCount(); ++n) {
    if (OperationOf(n).Hidden()) continue;
    // A box counts only if a click at its centre reaches this same operation: a box from 10 to 30
    // across and 40 to 60 down is tried at (20, 50). This leaves out boxes covered by a section or
    // by an earlier operation.
    for (const TPageRect& r : OperationBoxes(n))
      if (r.Right > r.Left && r.Bottom > r.Top && FindOperationAt((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2) == n)
        places.push_back(TOperationPlace{n, OperationOf(n).Type(), r});
  }
  return places;
}

// Returns 1 over a place to type, 2 over something to click or drag, and 0 elsewhere. It is more
// than a query: while a connection is half made it also moves the preview line and repaints.
int32_t FindAnswerItemAt(int32_t x, int32_t y) {
  const TJpegPicture circle = FurniturePicture(0);
  int32_t result = 0;
  std::array<int32_t, kMaxPendingPairs> items{}, choices{};
  int32_t count = 0;
  for (int32_t i = 1; i <= GroupCount() && result == 0; ++i) {
    if (!Group(i)) continue;
    const TExerciseGroup drawn = DrawnGroup(*Group(i));
    const TExerciseGroup* g = &drawn;
    const int kind = g->Kind();
    if (Inside(x, y, g->X() + g->FieldX(), PageToScreenY(g->Top() + g->FieldY(), 4), g->FieldWidth(),
               g->FieldHeight())) {
      if (IsTextKind(kind) || (kind >= 1 && kind <= 5)) return 1;
      if (kind == -4) {
        // The loop goes on through this item's choices after the field is hit, so a point where
        // field and choices overlap records them all. Later items are not looked at once the
        // result is set.
        RecordPair(i, 0, items, choices, count);
        result = 2;
      }
    }
    for (int c = 1; c <= ChoiceCountOf(kind) && ChoiceCode(*g, c) != 0; ++c) {
      if (kind >= 1 && kind <= 5 &&
          Inside(x, y, g->X() + ChoiceX(*g, c), PageToScreenY(g->Top() + g->ChoiceY(c), 4), circle.Width,
                 circle.Height))
        return 2;
      // A dragged member is tested where it was dropped: with its own x at 100 and an answer of
      // "160,80", dx is 60. The other kinds keep a shift of 0.
      int32_t dx = 0, dy = 0;
      if (kind == -2) {
        int32_t px, py;
        PlacedPosition(i, px, py);
        if (const std::optional<TExerciseItem> m = DrawnMember(g->Member(c)); m && px != kUnplaced && py != kUnplaced) {
          dx = px - m->X();
          dy = py - m->Top();
        }
      }
      if (MemberHit(g->Member(c), dx, dy, x, y)) {
        if (kind == -4) RecordPair(i, c, items, choices, count);
        result = 2;
      }
    }
  }
  // The connect preview: from the pending item's anchor to the choice hovered, or back.
  if (Op().PendingCount > 0 && count > 0) {
    const int32_t item = Op().PendingItems[0], choice = Op().PendingChoices[0];
    for (int32_t k = 0; k < count; ++k) {
      // A connection joins the field, choice 0, with a real choice of the same item. Two equal
      // ends or two real choices make no line.
      if (items[static_cast<size_t>(k)] != item || choices[static_cast<size_t>(k)] == choice) continue;
      if (choices[static_cast<size_t>(k)] != 0 && choice != 0) continue;
      const TExerciseGroup* g = Group(item);
      if (!g) break;
      // One of the two ends is 0 at this point, so the larger number is the real choice.
      const int c = std::max(choice, choices[static_cast<size_t>(k)]);
      const TJpegPicture anchor = FurniturePicture(2);
      const int32_t ax = anchor.Width + g->X() + 5, ay = anchor.Height / 2 + g->Top();
      const int32_t cx = circle.Width / 2 + g->X() + ChoiceX(*g, c), cy = circle.Height / 2 + g->Top() + g->ChoiceY(c);
      // The line starts from whichever end was clicked first, the anchor or the choice circle.
      Op().MarkLine = choice == 0 ? std::array<int32_t, 4>{ax, ay, cx, cy} : std::array<int32_t, 4>{cx, cy, ax, ay};
      Repaint();
      break;
    }
  }
  return result;
}

// The inverse of PageToScreenY for the current zoom, scroll position and folds.
// HandlePageMouseMove needs it to store a dropped member's place in page units.
int32_t PageYForScreenY(int32_t screenY) {
  // Screen y is page y less the scroll and the folded sections above it. Adding the
  // folds above the guess only ever moves it down, so the guess settles after at most
  // one round per section; a screen y that a fold skips lands just below the fold.
  const int32_t zoom = StudyState().PageZoom;
  const int32_t sections = FoldingSections();
  const int32_t plain = screenY + PageViewState().PageScrollPos;
  int32_t v = plain;
  for (int32_t round = 0; round <= sections; ++round) {
    // Each round starts again from the unfolded value, so a fold is never added twice. With no
    // scroll, a fold at 100 and a zoomed height of 50, screen y 120 becomes 170, and the next
    // round gives 170 again and stops.
    int32_t next = plain;
    for (int32_t k = 1; k <= sections; ++k) {
      const TSectionBox box = LessonSectionBox(k);
      if (box.Folded() && v > box.Y * zoom / 4) next += Zoomed(box.Height);
    }
    if (next == v) break;
    v = next;
  }
  return v;
}

void HandlePageMouseMove(int32_t x, int32_t y) {
  if (!PageViewState().PageControls.PageBox || !LessonIsOpen()) return;
  TOperationPanelState& op = Op();
  if (ItemRules()) {
    PageViewState().MouseX = x;
    PageViewState().MouseY = y;
  }
  // While dragging, each move only repositions the member; operations, hints and answer items are
  // not looked up until the drag ends.
  if (op.Dragging) {
    const TExerciseGroup* g = Group(op.PendingItems[0]);
    const std::optional<TExerciseItem> m = g ? DrawnMember(g->Member(1)) : std::nullopt;
    if (!m) return;
    // The distance between mouse and member stays as it was at the grip. For a member with own x
    // 100 that was placed at 160 and gripped at 170, the stored grip is 170 + 100 - 160 = 110, so
    // a move to 175 gives 175 + 100 - 110 = 165.
    const int32_t newX = x + m->X() - op.MarkLine[0];
    // The sum is worked out in screen pixels and then turned back into page units. The added
    // scroll position offsets the one that PageToScreenY takes away, so the member stays with the
    // mouse when the page scrolls during the drag.
    const int32_t newY =
        PageYForScreenY(y + PageViewState().PageScrollPos + PageToScreenY(m->Top(), 4) - op.MarkLine[1]);
    // The answer is rewritten on each move, in the "x,y" form that PlacedPosition reads. Dropping
    // the member therefore has nothing left to store, and only CancelPageDrag has to undo
    // anything.
    SetAnswer(op.PendingItems[0], std::to_string(newX) + "," + std::to_string(newY));
    op.Cursor = TPageCursor::Arrow;
    Repaint();
    return;
  }
  const int32_t n = FindOperationAt(x, y);
  // A plain section covers the answer items beneath it, so they are not searched and the arrow is
  // shown.
  if (n < 0) {
    op.Cursor = TPageCursor::Arrow;
    op.ShowHint = false;
    return;
  }
  if (n == 0) {
    op.ShowHint = false;
    int32_t r = FindAnswerItemAt(x, y);
    if (r == 0 && op.ComposingHomework) r = HomeworkListHover(x, y);
    const TPageCursor cursor = r == 1 ? TPageCursor::IBeam : r == 2 ? TPageCursor::HandPoint : TPageCursor::Arrow;
    // The item's marked answers show their key under the mouse: entering or leaving
    // an answer box paints the page anew.
    if (ItemRules() && cursor != op.Cursor) Repaint();
    op.Cursor = cursor;
    return;
  }
  op.Cursor = TPageCursor::HandPoint;
  const TOperationRecord rec = OperationOf(n);
  if (const char* hint = OperationHint(rec.Type(), (rec.State() & 1) != 0)) SetHintText(hint);
  else op.ShowHint = false;
}

// Carries out what the page can do itself and returns a code for what the caller has to follow up,
// such as playing or recording. Operations come first, then the homework column, then the answer
// items.
int32_t HandlePageClick(int32_t x, int32_t y) {
  TOperationPanelState& op = Op();
  TStudyState& s = StudyState();
  // A click during a drag drops the member where the last move put it. The click is used up here,
  // so it cannot press a button or grip the member again.
  if (op.Dragging) {
    op.Dragging = false;
    op.MarkLine[0] = op.MarkLine[1] = -1;
    Repaint();
    return kPageClickNone;
  }
  const int32_t n = FindOperationAt(x, y);
  // While timed steps run, operation buttons do not respond, but the click still goes on to the
  // answer items below them.
  const bool timedRunning = op.TimedStep >= 1 && op.TimedStep <= op.TimedStepCount;
  if (n >= 1 && !timedRunning) {
    const TOperationRecord rec = OperationOf(n);
    const bool on = (rec.State() & 1) != 0;
    switch (rec.Type()) {
      case 0: {
        const TSentenceRecord& sr = *LessonSentence(n);
        if (sr.Length == 0) return kPageClickNone;
        // The sentence's range, position and next boundary are set before PlayingFlag. Keep the
        // flag after them, or whatever acts on it could still find the former range.
        s.PlayRangeStart = sr.Start;
        s.PlayRangeEnd = sr.Start + sr.Length;
        s.CurSentencePos = sr.Start;
        s.NextBoundaryPos = s.PlayRangeEnd.load();
        s.CharTimeUnit = GetPageSentenceCharTime();
        s.PlayingFlag = true;
        ClearItemSelections(0);
        return kPageClickPlayRange;
      }
      case 1:
        ToggleGroupLanguage(n, true);
        return kPageClickNone;
      case 2:
        ToggleGroupLanguage(n, false);
        return kPageClickNone;
      case 3: {
        // A second click on a pressed play button stops it and sets the base position back to the
        // start of the lesson's audio.
        if (on) {
          s.CurSentencePos = -1;
          s.PlayBasePos = LessonState().BokInfos->GetLesson(s.CurLessonIndex).AudioStart;
          ClearItemSelections(0);
          return kPageClickStopPlaying;
        }
        // First 4 with Count 3 plays sentences 4 to 6. Both ends are checked, and an empty or
        // backward range is turned away before PlayingFlag is set.
        const int32_t last = rec.First() + rec.Count() - 1;
        if (!IsSentence(rec.First()) || !IsSentence(last)) return kPageClickNone;
        s.PlayRangeStart = LessonSentence(rec.First())->Start;
        s.PlayRangeEnd = LessonSentence(last)->Start + LessonSentence(last)->Length;
        if (s.PlayRangeEnd <= s.PlayRangeStart) return kPageClickNone;
        s.CharTimeUnit = GetPageSentenceCharTime();
        s.CurSentencePos = -1;
        s.NextBoundaryPos = s.PlayRangeStart.load();
        s.PlayingFlag = true;
        // The other play and record buttons are released first, so one at most is pressed, and the
        // pressed bit then marks this one for the next click to stop.
        ClearItemSelections(n);
        SetStateBit(n, 1, true);
        return kPageClickPlayRange;
      }
      case 4: {
        if (on) {
          ClearItemSelections(0);
          return kPageClickStopRecording;
        }
        op.RecordAnswerItem = rec.First();
        // Recording needs an answer item of kind -7, whose answer is the number of its sound
        // segment.
        const TExerciseGroup* g = Group(rec.First());
        if (!g || g->Kind() != -7) return kPageClickNone;
        int32_t segment = 0;
        // A positive number already in the answer is used again, so recording once more goes to
        // the same segment. An empty, unreadable or non-positive answer gets a new segment.
        if (!ParseInt(AnswerOf(rec.First()), segment) || segment <= 0) segment = AddRecordSegment();
        op.RecordSegment = segment;
        SetAnswer(rec.First(), std::to_string(segment));
        ClearItemSelections(n);
        op.RecordOperation = n;
        SetStateBit(n, 1, true);
        return kPageClickStartRecording;
      }
      case 5: {
        ClearItemSelections(0);
        const int32_t target = rec.Target();
        if (target <= 0) return kPageClickNone;
        // An item has no section view: the page stays as it is.
        if (!ItemRules()) ShowLessonSection(target);
        return kPageClickSectionShown;
      }
      case 6:
        return SubmitPageOperation(n);
      case 7:
        // Text still being typed is stored before the play state changes. This case leaves the
        // switch without returning, so the same click goes on to the homework and answer handling
        // below.
        CommitExerciseEdit();
        SetPlayState(3);
        Repaint();
        break;
      case 8: {
        const int32_t target = rec.Target();
        if (target < 1 || target > kLessonTableSlots) return kPageClickNone;
        // Section records are indexed by the target number itself, unlike the sentence tables,
        // which use the number less 1. Byte 25 says whether the section's content is shown.
        uint8_t& shown = LessonState().LessonSections.Records[static_cast<size_t>(target)].Bytes[25];
        shown = shown ? 0 : 1;
        // Several buttons may show and hide the same section, so each one with this target takes
        // the new state.
        for (int32_t k = 1; k <= SentenceCount(); ++k)
          if (OperationOf(k).Type() == 8 && OperationOf(k).Target() == target) SetStateBit(k, 1, shown != 0);
        const TPageViewControls c = PageViewState().PageControls;
        AttachPageView(c.PageBox, c.ScrollBar, c.Edit, c.Memo);
        Repaint();
        return kPageClickNone;
      }
      default:
        return kPageClickNone;
    }
  }
  if (n < 0) return kPageClickNone;
  // An item has no homework column and is never marked by a teacher here.
  if (ItemRules()) {
    HandleAnswerClick(x, y);
    return kPageClickNone;
  }
  // When one section is shown alone, the homework column takes no clicks.
  const bool sectionAlone = s.ShownSection > 0;
  if (op.ComposingHomework) {
    if (!sectionAlone && HomeworkListClick(x, y) != 0) return kPageClickNone;
  } else if (!sectionAlone && HomeworkItemPick(x, y)) {
    return kPageClickHomeworkPicked;
  }
  // In mode 3 a click picks a sub-score to edit. In modes 3 and 4 the answers themselves cannot be
  // changed by clicking.
  const int32_t mode = HomeworkState().HomeworkMode;
  if (mode == 3) HomeworkSubScoreClick(x, y);
  if (mode != 3 && mode != 4) HandleAnswerClick(x, y);
  return kPageClickNone;
}

// The first item that takes the click ends the search, except for kind -4: its hits are gathered
// over all items and then matched with the pending click. A click that hits nothing leaves the
// open editor and the pending end as they were.
void HandleAnswerClick(int32_t x, int32_t y) {
  if (!LessonIsOpen()) return;
  TOperationPanelState& op = Op();
  const TJpegPicture circle = FurniturePicture(0);
  std::array<int32_t, kMaxPendingPairs> items{}, choices{};
  int32_t count = 0;
  for (int32_t i = 1; i <= GroupCount(); ++i) {
    if (!Group(i)) continue;
    const TExerciseGroup drawn = DrawnGroup(*Group(i));
    const TExerciseGroup* g = &drawn;
    const int kind = g->Kind();
    if (Inside(x, y, g->X() + g->FieldX(), PageToScreenY(g->Top() + g->FieldY(), 4), g->FieldWidth(),
               g->FieldHeight())) {
      if (IsTextKind(kind) || (kind >= 1 && kind <= 5)) {
        StartEditing(i);
        return;
      }
      if (kind == -4) {
        ClearGroupMarks(i);
        RecordPair(i, 0, items, choices, count);
      }
    }
    // Choices may overlap, so one click can hit several. The array has one extra place because
    // choices are counted from 1.
    std::array<bool, TExerciseGroup::kChoiceCount + 1> hit{};
    int lastHit = 0, firstHit = 0;
    for (int c = 1; c <= ChoiceCountOf(kind) && ChoiceCode(*g, c) != 0; ++c) {
      if (kind >= 1 && kind <= 5 &&
          Inside(x, y, g->X() + ChoiceX(*g, c), PageToScreenY(g->Top() + g->ChoiceY(c), 4), circle.Width,
                 circle.Height)) {
        // StartEditing loads the old answer into the editor, so the new letter is set after it and
        // the editor is then refreshed. Without that refresh the next commit would write the old
        // text back over the choice.
        StartEditing(i);
        SetAnswer(i, ChoiceLetter(ChoiceCode(*g, c)));
        if (Edit()) Edit()->SetText(AnswerOf(i));
        Repaint();
        return;
      }
      // A drag item's member may lie away from its own place, so it is tested further down with
      // its shift.
      if (kind == -2) continue;
      if (MemberHit(g->Member(c), 0, 0, x, y)) {
        ClearGroupMarks(i);
        if (kind >= 1 && kind <= 5) {
          StartEditing(i);
          SetAnswer(i, ChoiceLetter(ChoiceCode(*g, c)));
          if (Edit()) Edit()->SetText(AnswerOf(i));
          Repaint();
          return;
        }
        hit[static_cast<size_t>(c)] = true;
        if (!firstHit) firstHit = c;
        lastHit = c;
      }
    }
    if (kind == -2) {
      int32_t px, py;
      PlacedPosition(i, px, py);
      const std::optional<TExerciseItem> m = DrawnMember(g->Member(1));
      if (m && px != kUnplaced && py != kUnplaced) {
        if (MemberHit(g->Member(1), px - m->X(), py - m->Top(), x, y)) {
          // The grip is the click moved back by as much as the member has been moved, as if it
          // still lay at its own place. The first mouse move then continues from the present
          // position without a jump.
          StartDrag(i, x + m->X() - px,
                    y + PageViewState().PageScrollPos + PageToScreenY(m->Top(), 4) - PageToScreenY(py, 4));
          return;
        }
      } else if (m && MemberHit(g->Member(1), 0, 0, x, y)) {
        StartDrag(i, x, y + PageViewState().PageScrollPos);
        return;
      }
    }
    if (firstHit && kind <= -8 && kind >= -12) {
      // Repeated clicks step through the overlapping choices under the mouse. With choices B and D
      // hit, the answer goes from anything else to B, then D, then "0", and then B again. A single
      // choice simply switches on and off.
      const std::string answer = AnswerOf(i);
      auto letter = [&](int c) { return ChoiceLetter(ChoiceCode(*g, c)); };
      int shown = 0;
      for (int c = 1; c <= ChoiceCountOf(kind); ++c)
        if (hit[static_cast<size_t>(c)] && !answer.empty() && answer == letter(c)) shown = c;
      if (shown == 0) {
        SetAnswer(i, letter(firstHit));
      } else {
        int next = 0;
        for (int c = shown + 1; c <= ChoiceCountOf(kind) && !next; ++c)
          if (hit[static_cast<size_t>(c)]) next = c;
        SetAnswer(i, next ? letter(next) : "0");
      }
      Repaint();
      return;
    }
    // Where several choices of a connect item overlap, the last one hit is taken.
    if (kind == -4 && lastHit) RecordPair(i, lastHit, items, choices, count);
  }
  if (count == 0) return;
  // The second click completes a connection when one of its hits and one pending end belong to the
  // same item and exactly one of them is the field.
  for (int32_t k = 0; k < count; ++k)
    for (int32_t p = 0; p < op.PendingCount; ++p) {
      const int32_t item = items[static_cast<size_t>(k)], a = choices[static_cast<size_t>(k)];
      const int32_t b = op.PendingChoices[static_cast<size_t>(p)];
      if (op.PendingItems[static_cast<size_t>(p)] != item || a == b || (a != 0 && b != 0)) continue;
      // The answer is the number of the choice: the field and choice 3, clicked in either order,
      // give "3". The commit after it cannot overwrite this, because the current item is of kind
      // -4 and takes nothing from the editor; it only clears the pending state.
      SetAnswer(item, std::to_string(std::max(a, b)));
      CommitExerciseEdit();
      op.CurAnswerItem = 0;
      Repaint();
      return;
    }
  // The commit sets PendingCount to 0, so the new pending ends are stored after it. All hits are
  // kept, since only the second click shows which one was meant.
  CommitExerciseEdit();
  op.CurAnswerItem = items[0];
  op.PendingItems = items;
  op.PendingChoices = choices;
  op.PendingCount = count;
}

// Ends whatever is in progress: stores the typed answer, drops a drag or half-made connection, and
// stores an edited score. Callers that start something new must call it first and set their own
// state afterwards, because it resets all of these fields.
void CommitExerciseEdit() {
  TOperationPanelState& op = Op();
  if (const TExerciseGroup* g = Group(op.CurAnswerItem)) {
    const TPageViewControls c = PageViewState().PageControls;
    std::string text;
    if (g->Kind() == -3) {
      if (c.Memo) GetEditText(c.Memo, text);
      SetAnswer(op.CurAnswerItem, text);
    } else if ((g->Kind() >= -1 || g->Kind() == -6) && c.Edit) {
      SetAnswer(op.CurAnswerItem, c.Edit->Text());
    }
  }
  op.MarkLine = {-1, -1, -1, -1};
  op.PendingCount = 0;
  op.Dragging = false;
  op.CurAnswerItem = 0;
  auto& items = HomeworkState().HomeworkItems;
  // While homework is composed, CurScoreItem is a row of HomeworkItems counted from 1; in mode 3
  // it is an answer item's number instead. Points outside 0 to 100, or text that is no number, are
  // stored as 0.
  if (op.ComposingHomework && op.CurScoreItem >= 1 && op.CurScoreItem <= static_cast<int32_t>(items.size())) {
    const int32_t n = EditNumber();
    items[static_cast<size_t>(op.CurScoreItem - 1)].Points = static_cast<uint8_t>(n < 0 || n > 100 ? 0 : n);
  }
  if (THomeworkQuestion* q = CurrentQuestion(); q && HomeworkState().HomeworkMode == 3) {
    // The answer item's number becomes an index into the question's sub-items: with First 10, item
    // 12 is sub-item 2. When no score is being edited CurScoreItem is 0, which falls below the
    // range for a First of 1 or more.
    const int32_t sub = op.CurScoreItem - q->First;
    if (sub >= 0 && sub < std::clamp(q->Count, 0, kMaxHomeworkSubItems)) {
      THomeworkSubItem& it = q->SubItems[static_cast<size_t>(sub)];
      const int32_t n = EditNumber();
      // A score above the sub-item's points is refused, not lowered: with 5 points, an entry of 7
      // is stored as 0.
      it.Score = static_cast<uint8_t>(n >= 0 && n <= it.Points ? n : 0);
      if (q->Kind == 2) {
        // For a question of kind 2 the total is added up again after each edit, and capped at 255
        // so that the cast to a byte cannot wrap.
        int32_t sum = 0;
        for (int k = 0; k < std::clamp(q->Count, 0, kMaxHomeworkSubItems); ++k) sum += q->SubItems[static_cast<size_t>(k)].Score;
        q->Score = static_cast<uint8_t>(std::min(sum, 255));
      }
    }
  }
  // Cleared last, so a further commit does not store the editor's number as a score again.
  op.CurScoreItem = 0;
}

namespace {

// The homework column's rows: each item but kind 32, at its mark row.
template <class F>
int32_t ForHomeworkRows(F&& f) {
  // The callback gets the row's place in HomeworkItems counted from 1, with skipped rows still
  // counted, so k - 1 stays a valid index. A non-zero result ends the walk and is passed on.
  auto& items = HomeworkState().HomeworkItems;
  for (size_t k = 0; k < items.size(); ++k) {
    if (items[k].Kind == 32) continue;
    const int32_t y = PageToScreenY(items[k].RowTop, StudyState().PageZoom);
    if (int32_t r = f(static_cast<int32_t>(k + 1), items[k], y)) return r;
  }
  return 0;
}

}  // namespace

// Uses the same codes as FindAnswerItemAt: 2 over the check box and name, 1 over the points field.
// The points field answers only for rows that are in the homework.
int32_t HomeworkListHover(int32_t x, int32_t y) {
  const int32_t x0 = HomeworkColumn();
  return ForHomeworkRows([&](int32_t, const THomeworkItem& it, int32_t top) -> int32_t {
    if (Inside(x, y, x0 + 15, top + it.RowOffset, 71, 14)) return 2;
    if (it.InHomework == 1 && Inside(x, y, x0 + 125, top + it.RowOffset, 36, 14)) return 1;
    return 0;
  });
}

// Asking the hover test first means a miss changes and repaints nothing. The boxes below must stay
// the same as in HomeworkListHover, or the result would not match what was done.
int32_t HomeworkListClick(int32_t x, int32_t y) {
  const int32_t r = HomeworkListHover(x, y);
  if (r == 0) return 0;
  const int32_t x0 = HomeworkColumn();
  ForHomeworkRows([&](int32_t k, THomeworkItem& it, int32_t top) -> int32_t {
    if (Inside(x, y, x0 + 15, top + it.RowOffset, 71, 14)) {
      it.InHomework = it.InHomework ? 0 : 1;
      CommitExerciseEdit();
      return 2;
    }
    if (it.InHomework == 1 && Inside(x, y, x0 + 125, top + it.RowOffset, 36, 14)) {
      // The commit stores the former row's points and clears CurScoreItem, so the new row is set
      // only after it.
      CommitExerciseEdit();
      Op().CurScoreItem = k;
      if (Edit()) Edit()->SetText(std::to_string(it.Points));
      return 1;
    }
    return 0;
  });
  Repaint();
  return r;
}

bool HomeworkItemPick(int32_t x, int32_t y) {
  const int32_t x0 = HomeworkColumn();
  int32_t picked = 0;
  // A row for a type 5 operation is 75 pixels high, the others 25. A hit on such a tall row ends
  // the search, while a hit on a low row lets a later overlapping row replace it.
  ForHomeworkRows([&](int32_t k, const THomeworkItem& it, int32_t top) -> int32_t {
    const bool section = OperationOf(it.ItemNumber).Type() == 5;
    if (!Inside(x, y, x0, top, 121, 25 + (section ? 50 : 0))) return 0;
    picked = k;
    return section ? 1 : 0;
  });
  if (picked == 0) return false;
  Op().PickedHomeworkItem = picked;
  return true;
}

// The check box at x0 + 15 and the points field at x0 + 125 are the places HomeworkListHover and
// HomeworkListClick test, so moving one here means moving it there as well.
void PaintHomeworkList(TPageCanvas& canvas) {
  constexpr TPageColor kPointsFill = 16247779;
  constexpr TPageColor kGreen = 0x008000;
  const int32_t x0 = HomeworkColumn();
  const int32_t bottom = PageViewState().PageControls.PageBox ? PageViewState().PageControls.PageBox->Height() : 0;
  canvas.PenColor = kPageBlack;
  canvas.PenNotXor = false;
  canvas.Line(x0 + 9, 0, x0 + 9, bottom);
  canvas.Line(x0 + 120, 0, x0 + 120, bottom);
  ForHomeworkRows([&](int32_t, const THomeworkItem& it, int32_t y) -> int32_t {
    canvas.PenColor = kPageBlack;
    canvas.Line(x0 + 10, y, x0 + 190, y);
    canvas.Font = TPageFont{};
    canvas.Font.Height = 12;
    canvas.BrushClear = true;
    canvas.TextOut(x0 + 90, y - 13, rtl::Gbk("选择"));
    canvas.TextOut(x0 + 170, y - 13, rtl::Gbk("分数"));
    const int32_t top = y + it.RowOffset;
    canvas.BrushColor = kPageWhite;
    canvas.FillRect(TPageRect{x0 + 15, top, x0 + 27, top + 12});
    for (auto [x1, y1, x2, y2] : {std::array<int32_t, 4>{x0 + 15, top, x0 + 27, top}, {x0 + 27, top, x0 + 27, top + 12},
                                  {x0 + 27, top + 12, x0 + 15, top + 12}, {x0 + 15, top + 12, x0 + 15, top}})
      canvas.Line(x1, y1, x2, y2);
    const bool in = it.InHomework == 1;
    if (in) {
      canvas.PenColor = kGreen;
      canvas.Line(x0 + 17, top + 7, x0 + 19, top + 9);
      canvas.Line(x0 + 19, top + 9, x0 + 25, top + 3);
    }
    // The points field is tinted and filled with its number only for rows in the homework, which
    // are also the only ones where it can be clicked.
    canvas.BrushColor = in ? kPointsFill : kPageWhite;
    canvas.FillRect(TPageRect{x0 + 125, top, x0 + 160, top + 14});
    if (in) canvas.TextOut(x0 + 127, top, std::to_string(it.Points));
    const char* name = it.Kind == 1 ? "录音题目" : it.Kind == 2 ? "练习" : it.Kind == 4 ? "全文跟读"
                       : it.Kind == 8 ? "全文背诵" : it.Kind == 16 ? "听写" : "";
    canvas.TextOut(x0 + 32, top, rtl::Gbk(name));
    return 0;
  });
}

namespace {

// The current question's answer items with their sub-items, while it is an exercise
// question; f returns true to stop.
template <class F>
void ForSubItems(THomeworkQuestion& q, F&& f) {
  // Sub-item k belongs to answer item First + k: First 10 with Count 3 covers items 10 to 12. The
  // count is clamped to the array's size, and items the lesson lacks are passed over.
  for (int32_t k = 0; k < std::clamp(q.Count, 0, kMaxHomeworkSubItems); ++k) {
    const int32_t item = q.First + k;
    const TExerciseGroup* g = Group(item);
    if (g && f(item, *g, q.SubItems[static_cast<size_t>(k)])) return;
  }
}

}  // namespace

// The clickable square is at the top left of the answer item, where PaintSubScoreBoxes draws the
// score. Sub-items whose Objective is 0 do not respond.
bool HomeworkSubScoreClick(int32_t x, int32_t y) {
  THomeworkQuestion* q = CurrentQuestion();
  if (!q) return false;
  bool hit = false;
  ForSubItems(*q, [&](int32_t item, const TExerciseGroup& g, const THomeworkSubItem& sub) {
    if (sub.Objective == 0 || !Inside(x, y, g.X(), PageToScreenY(g.Top(), 4), 16, 16)) return false;
    // The commit stores the score edited before under its own item, so it must run before
    // CurScoreItem changes.
    CommitExerciseEdit();
    Op().CurScoreItem = item;
    if (Edit()) Edit()->SetText(std::to_string(sub.Score));
    Repaint();
    hit = true;
    return true;
  });
  return hit;
}

void PaintSubScoreBoxes(TPageCanvas& canvas) {
  // The system's inactive caption text colour, which the marker's boxes have always used.
  constexpr TPageColor kInactiveCaptionText = 0xC8D0D4;
  const int32_t mode = HomeworkState().HomeworkMode;
  THomeworkQuestion* q = CurrentQuestion();
  // Scores are drawn only in modes 3 and 4, and only for a question of kind 2.
  if ((mode != 3 && mode != 4) || !q || q->Kind != 2) return;
  // The pane keeps a score inside its box and stops at the first field its lesson
  // lacks; the program draws the scores whole and passes over a missing field.
  const bool pane = PaneRules();
  for (int32_t k = 0; k < std::clamp(q->Count, 0, kMaxHomeworkSubItems); ++k) {
    const TExerciseGroup* g = Group(q->First + k);
    if (!g) {
      if (pane) return;
      continue;
    }
    const int32_t top = PageToScreenY(g->Top(), 4);
    const TPageRect box{g->X(), top, g->X() + 15, top + 15};
    canvas.BrushColor = kInactiveCaptionText;
    canvas.FillRect(box);
    canvas.Font = TPageFont{};
    canvas.Font.Height = 14;
    canvas.BrushClear = true;
    const std::string score = std::to_string(q->SubItems[static_cast<size_t>(k)].Score);
    if (pane)
      canvas.TextRect(box, g->X(), top, score);
    else
      canvas.TextOut(g->X(), top, score);
  }
}

}  // namespace vizu
