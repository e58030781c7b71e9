#include "book/PageGeometry.h"

#include <algorithm>

#include "book/BokInfos.h"
#include "book/ItemContent.h"
#include "book/LessonData.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "book/PageViewState.h"
#include "foundation/AppGlobals.h"
#include "study/StudyState.h"

namespace vizu {

int32_t Zoomed(int32_t v) { return v * StudyState().PageZoom / 4; }

int32_t ZoomedPageWidth(int32_t zoom) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{LessonState().PageWidth.Size} * zoom / 4, INT32_MIN, INT32_MAX));
}

namespace {

bool Fits16(int32_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

bool FitsAtZoom(int16_t x, int16_t y) { return Zoomed(x) <= 32767 && Zoomed(y) <= 32767; }

// y scaled and moved into the region shown alone; a record below the region is
// pushed out of view. `reach` is what must also lie below the region's end.
int16_t ShiftedY(int16_t y, int32_t reach) {
  int64_t v = int64_t{Zoomed(y)} - Zoomed(LessonState().PageRangeTop);
  if (Zoomed(LessonState().PageRangeBottom) < v + reach) v += 5000;
  // Out of view it stays, whatever its distance from the region.
  return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

// Scales a 16-bit field in place; false, and the field left, when the scaled value
// would not fit it (the zoom is then too large for the record).
bool ScaleField(uint8_t* p, int at) {
  const int32_t v = Zoomed(PeekI16(p, at));
  if (!Fits16(v)) return false;
  PokeI16(p, at, static_cast<int16_t>(v));
  return true;
}

bool ScaleExerciseItem(TExerciseItem& work, const TExerciseItem& copy) {
  uint8_t* w = work.Bytes.data();
  using I = TExerciseItem;
  if (!FitsAtZoom(copy.X(), copy.Top())) return false;
  // Whether the item lies below the region shown alone counts its picture offset as
  // the record held it before this pass.
  const int16_t lastPictureDy = work.PictureY();
  work.Bytes = copy.Bytes;
  PokeI16(w, I::kY, ShiftedY(copy.Top(), lastPictureDy));
  bool fits = ScaleField(w, I::kX) && ScaleField(w, I::kFontHeight);
  // Of each piece its x, y, width and height; its first character and count stay.
  for (int piece = 1; piece <= I::kPieceCount; ++piece)
    for (int f = 4; f < 12; f += 2) fits = fits && ScaleField(w, I::PieceAt(piece) + f);
  for (int f : {I::kPictureX, I::kPictureY, I::kPictureWidth, I::kPictureHeight}) fits = fits && ScaleField(w, f);
  return fits;
}

// Answer items and mark records start with their x and y: the record is copied, x
// scaled and y moved into the region shown alone. False when they would not fit.
template <class TRecord>
bool ScaleOrigin(TRecord& work, const TRecord& copy) {
  const uint8_t* c = copy.Bytes.data();
  if (!FitsAtZoom(PeekI16(c, 0), PeekI16(c, 2))) return false;
  work.Bytes = copy.Bytes;
  PokeI16(work.Bytes.data(), 2, ShiftedY(PeekI16(c, 2), 0));
  return ScaleField(work.Bytes.data(), 0);
}

bool ScaleExerciseGroup(TExerciseGroup& work, const TExerciseGroup& copy) {
  if (!ScaleOrigin(work, copy)) return false;
  using G = TExerciseGroup;
  uint8_t* w = work.Bytes.data();
  bool fits = true;
  for (int f : {G::kFontHeight, G::kFieldX, G::kFieldY, G::kFieldWidth, G::kFieldHeight}) fits = fits && ScaleField(w, f);
  for (int choice = 1; choice <= G::kChoiceCount; ++choice)
    fits = fits && ScaleField(w, G::ChoiceAt(choice) + 2) && ScaleField(w, G::ChoiceAt(choice) + 4);
  return fits;
}

bool ScaleExerciseMark(TExerciseMark& work, const TExerciseMark& copy) { return ScaleOrigin(work, copy); }

// How many slots of a lesson table a record count covers.
size_t TableCount(int16_t n) { return static_cast<size_t>(std::clamp<int>(n, 0, kLessonTableSlots)); }

int32_t PictureHeightFromEnd(int back) {
  const TLessonRecord& rec = LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex);
  int k = rec.PictureCount - back;  // 1-based
  if (k < 1 || k > static_cast<int>(LessonState().LessonPictures.size())) return 0;
  return LessonState().LessonPictures[static_cast<size_t>(k - 1)].Height;
}

}  // namespace

void SetPageZoom(int32_t zoom) {
  StudyState().TextFontHeight = zoom * 19 / 4;
  StudyState().PageZoom = zoom;
  // Zoom 1 fits every 16-bit coordinate, so stepping down ends there at the latest.
  while (!RescalePage() && StudyState().CurLessonIndex > 0 && StudyState().PageZoom > 1) {
    --StudyState().PageZoom;
    StudyState().TextFontHeight = StudyState().PageZoom * 19 / 4;
  }
}

bool RescalePage() {
  if (!LessonIsOpen()) return false;
  // The item scales as it draws: only the page's height follows the zoom.
  if (ItemRules()) {
    ComputePageHeight();
    return true;
  }
  const TLessonRecord& rec = LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex);
  const int pictures = std::min<int>(
      rec.PictureCount,
      static_cast<int>(std::min(LessonState().LessonPictures.size(), LessonState().LessonPictureOriginals.size())));
  for (int k = 0; k < pictures; ++k) {
    const TJpegPicture& original = LessonState().LessonPictureOriginals[static_cast<size_t>(k)];
    int32_t w = Zoomed(original.Width), h = Zoomed(original.Height);
    if (w > kMaxScaledPictureSide || h > kMaxScaledPictureSide) return false;
    TJpegPicture scaled = original;
    scaled.Width = w;
    scaled.Height = h;
    LessonState().LessonPictures[static_cast<size_t>(k)] = std::move(scaled);
  }

  for (size_t k = 0; k < TableCount(LessonState().ExerciseCounts.ItemCount()); ++k) {
    if (!LessonState().ExerciseItems[k] || !LessonState().ExerciseItemCopies[k]) continue;
    if (!ScaleExerciseItem(*LessonState().ExerciseItems[k], *LessonState().ExerciseItemCopies[k])) return false;
  }
  for (size_t k = 0; k < TableCount(LessonState().ExerciseCounts.GroupCount()); ++k) {
    if (!LessonState().ExerciseGroups[k] || !LessonState().ExerciseGroupCopies[k]) continue;
    if (!ScaleExerciseGroup(*LessonState().ExerciseGroups[k], *LessonState().ExerciseGroupCopies[k])) return false;
  }
  for (size_t k = 0; k < TableCount(LessonState().ExerciseCounts.MarkCount()); ++k) {
    if (!LessonState().ExerciseMarks[k] || !LessonState().ExerciseMarkCopies[k]) continue;
    if (!ScaleExerciseMark(*LessonState().ExerciseMarks[k], *LessonState().ExerciseMarkCopies[k])) return false;
  }
  ComputePageHeight();
  return true;
}

namespace {

// A copy of a record at the page zoom; the record as it is where the zoom rescaled it
// already. A record whose values would not fit their fields at the zoom is drawn at
// the page's own size.
template <class TRecord>
TRecord DrawnRecord(const TRecord& record, bool (*scale)(TRecord&, const TRecord&)) {
  if (DrawingZoom() == 4) return record;
  TRecord drawn = record;
  if (!scale(drawn, record)) drawn = record;
  return drawn;
}

}  // namespace

TExerciseItem DrawnItem(const TExerciseItem& item) { return DrawnRecord(item, &ScaleExerciseItem); }
TExerciseGroup DrawnGroup(const TExerciseGroup& group) { return DrawnRecord(group, &ScaleExerciseGroup); }
TExerciseMark DrawnMark(const TExerciseMark& mark) { return DrawnRecord(mark, &ScaleExerciseMark); }
TJpegPicture DrawnPicture(const TJpegPicture& picture) {
  TJpegPicture drawn = picture;
  drawn.Width = static_cast<int>(int64_t{picture.Width} * DrawingZoom() / 4);
  drawn.Height = static_cast<int>(int64_t{picture.Height} * DrawingZoom() / 4);
  return drawn;
}

TSectionBox LessonSectionBox(int32_t section) {
  TSectionBox box{};
  if (section < 0 || section > kLessonTableSlots) return box;
  const uint8_t* p = LessonState().LessonSections.Records[static_cast<size_t>(section)].Bytes.data();
  box.X = PeekI16(p, 0);
  box.Y = PeekI16(p, 2);
  box.Width = PeekI16(p, 4);
  box.Height = PeekI16(p, 6);
  box.Type = PeekI16(p, 8);
  box.Shown = p[25];
  return box;
}

TSectionBox ShownSectionBox(int32_t section) {
  TSectionBox box = LessonSectionBox(section);
  const TStudyState& s = StudyState();
  const int32_t top = s.ShownSection > 0        ? LessonSectionBox(s.ShownSection).Y
                      : s.ShownHomeworkItem > 0 ? LessonState().PageRangeTop
                                                : 0;
  box.Y = static_cast<int16_t>(std::clamp<int32_t>(box.Y - top, INT16_MIN, INT16_MAX));
  return box;
}

bool IsFoldedSection(int32_t section) { return LessonSectionBox(section).Folded(); }

int32_t FoldingSections() {
  const TStudyState& s = StudyState();
  if (s.ShownSection > 0 || s.ShownHomeworkItem > 0) return 0;
  return std::clamp<int32_t>(LessonState().LessonSections.Header.Count, 0, kLessonTableSlots);
}

int32_t PageToScreenY(int32_t v, int32_t scale) {
  int32_t r = PageToScreenYPlain(v, scale);
  const int32_t sections = FoldingSections();
  for (int32_t k = 1; k <= sections; ++k) {
    const TSectionBox box = LessonSectionBox(k);
    if (box.Folded() && v > box.Y * StudyState().PageZoom / std::max(scale, 1)) r -= Zoomed(box.Height);
  }
  return r;
}

int32_t PageToScreenYPlain(int32_t v, int32_t scale) { return v * scale / 4 - PageViewState().PageScrollPos; }

bool PaneRules() { return ProgramState().Rules == TContentRules::BookPane; }
bool ItemRules() { return PaneRules() && ItemContentState().ItemPane; }

int32_t PageScrollMargin() { return PaneRules() ? 0 : 60; }

TScrollRange PageScrollRange(int32_t extent, int32_t boxHeight) {
  const int32_t margin = PageScrollMargin();
  return TScrollRange{(extent - boxHeight + margin) / 12 + 1, (boxHeight - margin) / 20 + 1};
}

void AttachPageView(TPagePane* box, TPageScrollBar* scrollBar, TTextControl* edit, TTextControl* memo) {
  PageViewState().PageControls = TPageViewControls{box, scrollBar, edit, memo};
  if (!box || !scrollBar) return;
  // Whether to scroll is decided on the whole page; how far, on what the folded
  // sections leave of it. An item's page never scrolls: its page gives it its room.
  if (!ItemRules() && box->Height() - PageScrollMargin() < LessonState().PageHeight) {
    const TScrollRange range =
        PageScrollRange(PageToScreenY(LessonState().PageHeight, 4) + PageViewState().PageScrollPos, box->Height());
    scrollBar->SetMax(range.Max);
    scrollBar->SetVisible(true);
    scrollBar->SetLargeChange(range.LargeChange);
    scrollBar->SetSmallChange(1);
  } else {
    scrollBar->SetPosition(0);
    scrollBar->SetMax(0);
    scrollBar->SetVisible(false);
  }
}

void UpdateExerciseScrollbar(TPagePane& box, TPageScrollBar& scrollBar) {
  if (!LessonIsOpen()) return;
  if (!IsFlagSet(LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).Flags, 1)) return;
  int32_t b = 0;
  for (size_t k = 0; k < TableCount(LessonState().ExerciseCounts.ItemCount()); ++k) {
    if (!LessonState().ExerciseItems[k]) continue;
    const TExerciseItem& it = *LessonState().ExerciseItems[k];
    const int32_t y = it.Top();
    if (it.PictureNumber() != 0) b = std::max(b, it.PictureHeight() + y + it.PictureY());
    for (int piece = 1; piece <= TExerciseItem::kPieceCount && it.Piece(piece).Len != 0; ++piece)
      b = std::max(b, y + it.FontHeight() + it.Piece(piece).Y);
  }
  for (size_t k = 0; k < TableCount(LessonState().ExerciseCounts.MarkCount()); ++k)
    if (LessonState().ExerciseMarks[k])
      b = std::max(b, PictureHeightFromEnd(3) + PeekI16(LessonState().ExerciseMarks[k]->Bytes.data(), 2));
  for (size_t k = 0; k < TableCount(LessonState().ExerciseCounts.GroupCount()); ++k) {
    if (!LessonState().ExerciseGroups[k]) continue;
    const TExerciseGroup& g = *LessonState().ExerciseGroups[k];
    const int32_t y = g.Top();
    b = std::max(b, PictureHeightFromEnd(2) + y);
    b = std::max(b, y + g.FieldY() + g.FieldHeight());
    const int choices = std::min<int>(g.Kind(), TExerciseGroup::kChoiceCount);
    for (int c = 1; c <= choices; ++c) b = std::max(b, PictureHeightFromEnd(1) + g.ChoiceY(c) + y);
  }
  scrollBar.SetMax((b - box.Height() + 60) / 12 + 3);
  scrollBar.SetVisible(true);
  scrollBar.SetLargeChange((box.Height() - 60) / 20 + 1);
  scrollBar.SetSmallChange(1);
}

void PaintPageBackground() {
  if (!LessonIsOpen() || !PageViewState().PageControls.PageBox) return;
  TPagePane& box = *PageViewState().PageControls.PageBox;
  TPageCanvas& canvas = box.Canvas();
  const TLessonRecord& rec = LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex);
  const std::vector<TPagePicturePiece> pieces = ShownPagePictures();
  for (const TPagePicturePiece& p : pieces) {
    const int32_t top = PageToScreenY(p.Top, 4);
    if (top <= box.Height() && top + p.Height >= 0) canvas.DrawLessonPicturePart(p.Number, 0, top, p.SourceTop, p.Height);
  }
  if (pieces.empty() && rec.BackColor != 0) {
    canvas.BrushClear = false;
    canvas.BrushColor = rec.BackColor;
    canvas.FillRect(TPageRect{0, 0, box.Width(), box.Height()});
    canvas.BrushClear = true;
  }
}

}  // namespace vizu
