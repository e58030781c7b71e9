#pragma once
// The lesson page's zoom and geometry. A page is authored 550 units wide; a value v
// is shown as v * PageZoom div 4 pixels (4 = 100 %). Setting the zoom rescales the
// lesson's pictures and exercise records, refusing zooms whose coordinates would not
// fit their 16-bit fields; page y values become screen y on the page box with the
// page scroll and the folded sections taken out.
#include <cstdint>

#include "book/LessonData.h"
#include "book/BookFile.h"
#include "book/PageSurface.h"

namespace vizu {

// The largest scaled side a lesson picture may have; a zoom that needs more cannot
// be shown and is refused like one whose coordinates overflow.
constexpr int32_t kMaxScaledPictureSide = 32767;

// A page value at the current zoom, in pixels.
int32_t Zoomed(int32_t v);
// The page width from the file (its NPWD chunk) at the zoom, held within 32 bits:
// a damaged file may give any width.
int32_t ZoomedPageWidth(int32_t zoom);

// The operation panel's controls, remembered by AttachPageView (any may be absent).
struct TPageViewControls {
  TPagePane* PageBox = nullptr;
  TPageScrollBar* ScrollBar = nullptr;
  TTextControl* Edit = nullptr;
  TTextControl* Memo = nullptr;
};

// TextFontHeight := zoom * 19 div 4; with a lesson open the pictures and exercise
// records are rescaled, and while that fails the zoom steps down, never below 1.
void SetPageZoom(int32_t zoom);
bool RescalePage();

// The exercise records and lesson pictures as the page draws and hit-tests them: the
// item scales a copy for each drawing (DrawingZoom), elsewhere they are as they are.
TExerciseItem DrawnItem(const TExerciseItem& item);
TExerciseGroup DrawnGroup(const TExerciseGroup& group);
TExerciseMark DrawnMark(const TExerciseMark& mark);
TJpegPicture DrawnPicture(const TJpegPicture& picture);

int32_t PageToScreenY(int32_t v, int32_t scale);
int32_t PageToScreenYPlain(int32_t v, int32_t scale);

// A section of the lesson page (its 27-byte record).
struct TSectionBox {
  int16_t X, Y, Width, Height, Type;
  uint8_t Shown;
  // Type 2 sections whose shown flag is clear take no room on the page.
  bool Folded() const { return Type == 2 && Shown == 0; }
};
TSectionBox LessonSectionBox(int32_t section);  // section 0..2000
// The box where the page view shows it: while a section or a homework region is shown
// alone, the page's y values count from that part's top, the boxes' as well.
TSectionBox ShownSectionBox(int32_t section);
bool IsFoldedSection(int32_t section);
// How many sections the page view folds out of its y values (sections 1 to that). A
// part shown alone counts from its own top: a fold above it takes nothing from it, and
// a homework region was measured with the folds already out.
int32_t FoldingSections();

void AttachPageView(TPagePane* box, TPageScrollBar* scrollBar, TTextControl* edit, TTextControl* memo);
void UpdateExerciseScrollbar(TPagePane& box, TPageScrollBar& scrollBar);
void PaintPageBackground();

// Whether the page follows the e-book pane's rules where they differ from the
// program's (ProgramState().Rules).
bool PaneRules();
// Whether the page is the item pane's single exercise item (PaneRules() holds too).
bool ItemRules();

// The room the program's page and text panes keep below their content; the pane's
// scroll to the content's very end.
int32_t PageScrollMargin();
// The scroll bar for content of `extent` pixels in a box `boxHeight` high, with that
// margin (a position is 12 pixels).
struct TScrollRange {
  int32_t Max = 0, LargeChange = 1;
};
TScrollRange PageScrollRange(int32_t extent, int32_t boxHeight);

}  // namespace vizu
