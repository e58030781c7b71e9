#pragma once
// The table of the whole-lesson recordings to upload, as vizu's upload panel and the
// e-book pane's draw it: a head row and a kind column in the fixed colour, each of
// the three rows with its kind, its state and, once ready, a listen and an upload cell.
#include <array>
#include <functional>

#include "vcl/Graphics.h"

namespace vizu {

struct TUploadGridShape {
  std::array<int, 4> ColWidths{};
  int RowHeight = 26;
  int Width() const { return ColWidths[0] + ColWidths[1] + ColWidths[2] + ColWidths[3]; }
  int Height() const { return 4 * RowHeight; }
};

// A row's name (UTF-8): empty for a song's role play and for rows outside 1..3.
const char* UploadKindText(int Row, bool Song);

// Paints the table; ready(row) says whether a row's recording can be listened to and
// sent. A missing cell picture is written as its head's word.
void PaintUploadGrid(vcl::TCanvas& Canvas, const TUploadGridShape& Shape, bool Song,
                     const std::function<bool(int Row)>& Ready, const vcl::TPicture& Listen,
                     const vcl::TPicture& Upload);
// The cell under (X, Y); false outside the table.
bool UploadGridCellAt(const TUploadGridShape& Shape, int X, int Y, int& Col, int& Row);

}  // namespace vizu
