/*
 * Scales the open lesson's page to the current zoom and places it on the screen. SetPageZoom sets
 * the zoom and has RescalePage rebuild the working pictures and exercise records from their
 * unscaled copies, so rounding does not add up over repeated zooming. The drawing and scroll bar
 * code then works on those scaled values, with PageToScreenY taking off the scroll position and
 * the folded sections.
 */
#include "book/PageGeometry.h"

#include <algorithm>

#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonExtras.h"
#include "mainwindow/StudyState.h"

namespace vizu {

int32_t PageScrollPos = 0;
TPageViewControls PageControls;

// Zoom is in quarters and the division drops the fraction: 10 at zoom 5 gives 12.
int32_t Zoomed(int32_t v) { return v * PageZoom / 4; }

namespace {

// The scaled value of a 16-bit field; coordinates were checked to fit before.
int16_t Scaled16(int16_t v) { return static_cast<int16_t>(Zoomed(v)); }

// At zoom 8 a coordinate of 16383 still fits as 32766, while 16384 would give 32768 and is
// refused.
bool FitsAtZoom(int16_t x, int16_t y) { return Zoomed(x) <= 32767 && Zoomed(y) <= 32767; }

// y scaled and moved into the region shown alone; a record below the region is
// pushed out of view. `reach` is what must also lie below the region's end.
int16_t ShiftedY(int16_t y, int32_t reach) {
  int32_t v = Zoomed(y) - Zoomed(PageRangeTop);
  if (Zoomed(PageRangeBottom) < v + reach) v += 5000;
  return static_cast<int16_t>(v);
}

void ScaleField(uint8_t* p, int at) { PokeI16(p, at, Scaled16(PeekI16(p, at))); }

// Returns false before work is changed when the item's origin does not fit at this zoom.
bool ScaleExerciseItem(TExerciseItem& work, const TExerciseItem& copy) {
  uint8_t* w = work.Bytes.data();
  const uint8_t* c = copy.Bytes.data();
  if (!FitsAtZoom(PeekI16(c, 2), PeekI16(c, 4))) return false;
  // Whether the item lies below the region shown alone counts its picture offset as
  // the record held it before this pass.
  const int16_t lastPictureDy = PeekI16(w, 16);
  // Overwrites the picture offset at byte 16 too, which is why it is read before this line.
  work.Bytes = copy.Bytes;
  PokeI16(w, 4, ShiftedY(PeekI16(c, 4), lastPictureDy));
  ScaleField(w, 2);
  ScaleField(w, 6);
  // Four pieces of 12 bytes each start at byte 26. Only the fields at 4 to 10 within a piece are
  // scaled; the one at 2 is no measure but tells whether the piece is used.
  for (int piece = 0; piece < 4; ++piece)
    for (int f = 4; f < 12; f += 2) ScaleField(w, 26 + 12 * piece + f);
  for (int f = 14; f <= 20; f += 2) ScaleField(w, f);
  return true;
}

// Answer items and mark records start with their x and y: the record is copied, x
// scaled and y moved into the region shown alone. False when they would not fit.
template <class TRecord>
bool ScaleOrigin(TRecord& work, const TRecord& copy) {
  const uint8_t* c = copy.Bytes.data();
  if (!FitsAtZoom(PeekI16(c, 0), PeekI16(c, 2))) return false;
  work.Bytes = copy.Bytes;
  ScaleField(work.Bytes.data(), 0);
  PokeI16(work.Bytes.data(), 2, ShiftedY(PeekI16(c, 2), 0));
  return true;
}

bool ScaleExerciseGroup(TExerciseGroup& work, const TExerciseGroup& copy) {
  if (!ScaleOrigin(work, copy)) return false;
  uint8_t* w = work.Bytes.data();
  for (int f : {6, 12, 14, 16, 18}) ScaleField(w, f);
  // Five choices of 8 bytes each start at byte 20, with measures at 2 and 4 within each.
  for (int choice = 0; choice < 5; ++choice) {
    ScaleField(w, 20 + 8 * choice + 2);
    ScaleField(w, 20 + 8 * choice + 4);
  }
  return true;
}

bool ScaleExerciseMark(TExerciseMark& work, const TExerciseMark& copy) { return ScaleOrigin(work, copy); }

// How many slots of a lesson table a record count covers.
size_t TableCount(int16_t n) { return static_cast<size_t>(std::clamp<int>(n, 0, kLessonTableSlots)); }

// Counts back from the last picture: with 6 pictures, back 1 is the fifth, at index 4. A picture
// that does not exist has height 0.
int32_t PictureHeightFromEnd(int back) {
  const TLessonRecord& rec = BokInfos->GetLesson(CurLessonIndex);
  int k = rec.PictureCount - back;  // 1-based
  if (k < 1 || k > static_cast<int>(LessonPictures.size())) return 0;
  return LessonPictures[static_cast<size_t>(k - 1)].Height;
}

}  // namespace

void SetPageZoom(int32_t zoom) {
  // Follows the zoom in the same quarters: 19 at zoom 4, 23 at zoom 5.
  TextFontHeight = zoom * 19 / 4;
  PageZoom = zoom;
  // Zoom 1 fits every 16-bit coordinate, so stepping down ends there at the latest.
  while (!RescalePage() && CurLessonIndex > 0 && PageZoom > 1) {
    --PageZoom;
    TextFontHeight = PageZoom * 19 / 4;
  }
}

// False means no open lesson or a value too large for this zoom. Pictures and records handled
// before that point are already rescaled, so the caller has to run it again at a lower zoom, as
// SetPageZoom does.
bool RescalePage() {
  if (!LessonIsOpen()) return false;
  const TLessonRecord& rec = BokInfos->GetLesson(CurLessonIndex);
  const int pictures = std::min<int>(rec.PictureCount, static_cast<int>(std::min(LessonPictures.size(), LessonPictureOriginals.size())));
  for (int k = 0; k < pictures; ++k) {
    const TJpegPicture& original = LessonPictureOriginals[static_cast<size_t>(k)];
    int32_t w = Zoomed(original.Width), h = Zoomed(original.Height);
    if (w > kMaxScaledPictureSide || h > kMaxScaledPictureSide) return false;
    TJpegPicture scaled = original;
    scaled.Width = w;
    scaled.Height = h;
    LessonPictures[static_cast<size_t>(k)] = std::move(scaled);
  }

  for (size_t k = 0; k < TableCount(ExerciseCounts.ItemCount()); ++k) {
    if (!ExerciseItems[k] || !ExerciseItemCopies[k]) continue;
    if (!ScaleExerciseItem(*ExerciseItems[k], *ExerciseItemCopies[k])) return false;
  }
  for (size_t k = 0; k < TableCount(ExerciseCounts.GroupCount()); ++k) {
    if (!ExerciseGroups[k] || !ExerciseGroupCopies[k]) continue;
    if (!ScaleExerciseGroup(*ExerciseGroups[k], *ExerciseGroupCopies[k])) return false;
  }
  for (size_t k = 0; k < TableCount(ExerciseCounts.MarkCount()); ++k) {
    if (!ExerciseMarks[k] || !ExerciseMarkCopies[k]) continue;
    if (!ScaleExerciseMark(*ExerciseMarks[k], *ExerciseMarkCopies[k])) return false;
  }
  // Runs last, once pictures and records have their new sizes.
  ComputePageHeight();
  return true;
}

// Sections count from 1, so kLessonTableSlots itself is a valid index. Outside the table the box
// is all zero.
TSectionBox LessonSectionBox(int32_t section) {
  TSectionBox box{};
  if (section < 0 || section > kLessonTableSlots) return box;
  const uint8_t* p = LessonSections.Records[static_cast<size_t>(section)].Bytes.data();
  box.X = PeekI16(p, 0);
  box.Y = PeekI16(p, 2);
  box.Width = PeekI16(p, 4);
  box.Height = PeekI16(p, 6);
  box.Type = PeekI16(p, 8);
  box.Shown = p[25];
  return box;
}

bool IsFoldedSection(int32_t section) { return LessonSectionBox(section).Folded(); }

// Folded sections above v take up no room, so their heights are taken off. Here scale is the one v
// still needs: 4 for a value already zoomed, PageZoom for a stored one.
int32_t PageToScreenY(int32_t v, int32_t scale) {
  int32_t r = PageToScreenYPlain(v, scale);
  const int32_t sections = std::clamp<int32_t>(LessonSections.Header.Count, 0, kLessonTableSlots);
  for (int32_t k = 1; k <= sections; ++k) {
    const TSectionBox box = LessonSectionBox(k);
    // Brings the section's stored top into the units of v: at zoom 8 and scale 4, a top of 100 is
    // compared as 200.
    if (box.Folded() && v > box.Y * PageZoom / std::max(scale, 1)) r -= Zoomed(box.Height);
  }
  return r;
}

int32_t PageToScreenYPlain(int32_t v, int32_t scale) { return v * scale / 4 - PageScrollPos; }

// An extent of 1260 in a box 660 high gives a maximum of 56 and a large change of 31.
TScrollRange PageScrollRange(int32_t extent, int32_t boxHeight) {
  return TScrollRange{(extent - boxHeight + 60) / 12 + 1, (boxHeight - 60) / 20 + 1};
}

void AttachPageView(TPagePane* box, TPageScrollBar* scrollBar, TTextControl* edit, TTextControl* memo) {
  // The pointers are kept for later painting, so the controls must stay alive until others are
  // attached.
  PageControls = TPageViewControls{box, scrollBar, edit, memo};
  if (!box || !scrollBar) return;
  // Whether to scroll is decided on the whole page; how far, on what the folded
  // sections leave of it.
  if (box->Height() - 60 < PageHeight) {
    // PageToScreenY subtracts the scroll position; adding it back leaves the height without folded
    // sections, wherever the page is scrolled.
    const TScrollRange range = PageScrollRange(PageToScreenY(PageHeight, 4) + PageScrollPos, box->Height());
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

// Finds the lowest edge of all exercise records and sizes the scroll bar to reach it. It reads the
// scaled records, so it belongs after RescalePage.
void UpdateExerciseScrollbar(TPagePane& box, TPageScrollBar& scrollBar) {
  if (!LessonIsOpen()) return;
  if (!IsFlagSet(BokInfos->GetLesson(CurLessonIndex).Flags, 1)) return;
  int32_t b = 0;
  for (size_t k = 0; k < TableCount(ExerciseCounts.ItemCount()); ++k) {
    if (!ExerciseItems[k]) continue;
    const uint8_t* p = ExerciseItems[k]->Bytes.data();
    const int32_t y = PeekI16(p, 4);
    if (PeekI32(p, 10) != 0) b = std::max(b, PeekI16(p, 20) + y + PeekI16(p, 16));
    // The first piece with a zero at byte 2 ends the item's pieces.
    for (int piece = 0; piece < 4 && PeekI16(p, 26 + 12 * piece + 2) != 0; ++piece)
      b = std::max(b, y + PeekI16(p, 6) + PeekI16(p, 26 + 12 * piece + 6));
  }
  for (size_t k = 0; k < TableCount(ExerciseCounts.MarkCount()); ++k)
    if (ExerciseMarks[k]) b = std::max(b, PictureHeightFromEnd(3) + PeekI16(ExerciseMarks[k]->Bytes.data(), 2));
  for (size_t k = 0; k < TableCount(ExerciseCounts.GroupCount()); ++k) {
    if (!ExerciseGroups[k]) continue;
    const uint8_t* p = ExerciseGroups[k]->Bytes.data();
    const int32_t y = PeekI16(p, 2);
    b = std::max(b, PictureHeightFromEnd(2) + y);
    b = std::max(b, y + PeekI16(p, 14) + PeekI16(p, 18));
    // The count byte is read as signed, so a negative one gives no choices, and more than five are
    // cut to the five the record holds.
    const int choices = std::min<int>(static_cast<int8_t>(p[4]), 5);
    for (int c = 0; c < choices; ++c) b = std::max(b, PictureHeightFromEnd(1) + PeekI16(p, 20 + 8 * c + 4) + y);
  }
  scrollBar.SetMax((b - box.Height() + 60) / 12 + 3);
  scrollBar.SetVisible(true);
  scrollBar.SetLargeChange((box.Height() - 60) / 20 + 1);
  scrollBar.SetSmallChange(1);
}

void PaintPageBackground() {
  if (!LessonIsOpen() || !PageControls.PageBox) return;
  TPagePane& box = *PageControls.PageBox;
  TPageCanvas& canvas = box.Canvas();
  const TLessonRecord& rec = BokInfos->GetLesson(CurLessonIndex);
  const int pages = std::min<int>(rec.PageFlag, static_cast<int>(LessonPictures.size()));
  int32_t stack = 0;
  for (int k = 0; k < pages; ++k) {
    // The picture heights are already zoomed, hence scale 4.
    const int32_t top = PageToScreenY(stack, 4);
    const int32_t height = LessonPictures[static_cast<size_t>(k)].Height;
    if (top <= box.Height() && top + height >= 0) canvas.DrawLessonPicture(k + 1, 0, top);
    // Grows for pictures out of view as well, since those below are placed by it.
    stack += height;
  }
  // Without page pictures the lesson's colour fills the box; a colour of 0 means nothing is
  // painted.
  if (pages == 0 && rec.BackColor != 0) {
    canvas.BrushClear = false;
    canvas.BrushColor = rec.BackColor;
    canvas.FillRect(TPageRect{0, 0, box.Width(), box.Height()});
    canvas.BrushClear = true;
  }
}

}  // namespace vizu
