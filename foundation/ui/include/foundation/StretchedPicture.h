#pragma once
// Skinned borders and bars: a picture laid along a box with its two ends kept at
// their own size and its middle stretched to fill the rest, so that corners and
// end decorations look the same at any length. The skinned scroll bars' tracks are
// rebuilt the same way whenever a bar changes length. The main window's frames and
// the classroom's panels both draw with it.
#include <QWidget>

#include "vcl/Controls.h"
#include "vcl/Graphics.h"

namespace vizu {

class TVekScrollbar;

// Draws Picture on Canvas along Control: down a column when Vertical, else along a
// row. The first EndB rows (columns when horizontal) go unscaled to the start, the
// last EndA unscaled to the end (Control's height or width minus EndA), the middle
// stretched between them; with both ends 0 the whole picture is stretched. A column
// must be as wide as the picture (a row as high): a Control that is not is given the
// picture's thickness and nothing is drawn, the next paint draws.
void PaintStretchedPicture(vcl::TCanvas& Canvas, QWidget& Control, const vcl::TPicture& Picture, int EndA,
                           int EndB, bool Vertical);

// The same drawing with its ends named as the classroom's painting names them: the
// first StartSize columns (rows) and the last EndSize.
inline void DrawThreeSlice(vcl::TCanvas& Canvas, QWidget& Control, const vcl::TPicture& Picture, bool Vertical,
                           int StartSize, int EndSize) {
  PaintStretchedPicture(Canvas, Control, Picture, EndSize, StartSize, Vertical);
}

// The ends of a scroll bar's track that keep their size.
constexpr int kScrollTrackEnd = 20;

// Makes Scrollbar Length long along its axis (arrows included): builds its track
// picture from Template's picture, its ends kScrollTrackEnd kept, as long as Length
// minus the two arrow pictures, and repaints the bar. Template takes the track's
// size. Nothing happens, and false is returned, when the bar already has that length
// or the arrows leave no room for a track.
bool SetScrollTrackLength(TVekScrollbar& Scrollbar, vcl::TImage& Template, int Length, bool Vertical);

}  // namespace vizu
