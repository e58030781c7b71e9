/*
 * Paints a grid of four rows and four columns, with a heading row and three kinds of recording,
 * and finds the cell under a point. Both work from the shape passed in and keep nothing between
 * calls, so the caller must give the same shape to each for clicks to match the picture.
 */
#include "book/UploadGrid.h"

#include "rtl/Gbk.h"
#include "vcl/Graphics.h"

namespace vizu {

namespace {

constexpr vcl::TColor kFixedColor = vcl::clBtnFace;
const char* const kHeads[4] = {"声音类型", "录音状态", "试听", "上传"};

}  // namespace

const char* UploadKindText(int Row, bool Song) {
  switch (Row) {
    case 1: return Song ? "" : "角色扮演";
    case 2: return Song ? "全曲跟唱" : "全文跟读";
    case 3: return Song ? "卡拉OK" : "全文背诵";
    default: return "";
  }
}

void PaintUploadGrid(vcl::TCanvas& Canvas, const TUploadGridShape& Shape, bool Song,
                     const std::function<bool(int Row)>& Ready, const vcl::TPicture& Listen,
                     const vcl::TPicture& Upload) {
  Canvas.Font.Name = "SimSun";
  Canvas.Font.Charset = 134;
  Canvas.Font.SetSize(8);
  Canvas.Font.Color = vcl::clBlack;
  Canvas.Pen.Color = vcl::clBlack;
  Canvas.Pen.Width = 1;
  for (int row = 0; row < 4; ++row) {
    // A song has no role play: its row stays as the grid leaves it.
    if (row == 1 && Song) continue;
    // Asked once for a row and not for the heading row.
    const bool ready = row > 0 && Ready(row);
    int left = 0;
    // left grows by the width of the column just painted, so it must be added before col moves on.
    for (int col = 0; col < 4; left += Shape.ColWidths[static_cast<size_t>(col)], ++col) {
      const vcl::TRect cell = vcl::Rect(left, row * Shape.RowHeight, left + Shape.ColWidths[static_cast<size_t>(col)],
                                        (row + 1) * Shape.RowHeight);
      // The frame shares its left and top line with the cell before it and reaches
      // one pixel past the cell.
      Canvas.Brush = vcl::TBrush{row == 0 || col == 0 ? kFixedColor : vcl::clWhite, vcl::bsSolid};
      // A second column that starts at 60 is framed from 59, over the line of the first.
      Canvas.Rectangle(cell.Left - (col != 0 ? 1 : 0), cell.Top - (row != 0 ? 1 : 0), cell.Right + 1,
                       cell.Bottom + 1);
      Canvas.Brush.Style = vcl::bsClear;
      if (row == 0) {
        Canvas.TextOut(cell.Left + (col < 2 ? 5 : 15), cell.Top + 5, rtl::Gbk(kHeads[col]));
      } else if (col == 0) {
        Canvas.TextOut(cell.Left + 2, cell.Top + 2, rtl::Gbk(UploadKindText(row, Song)));
      } else if (col == 1) {
        Canvas.TextOut(cell.Left + 2, cell.Top + 2, rtl::Gbk(ready ? "已完成录音" : "未完成录音"));
      } else if (ready) {
        const vcl::TPicture& face = col == 2 ? Listen : Upload;
        if (!face.Empty())
          Canvas.Draw(cell.Left + 20, cell.Top + 2, face);
        else
          Canvas.TextOut(cell.Left + 15, cell.Top + 5, rtl::Gbk(kHeads[col]));
      }
    }
  }
}

// Tells only where the point lies: whether the row is ready or left out for a song is for the
// caller to check. Col and Row may be changed even when the answer is false; past the last column
// Col ends as 4.
bool UploadGridCellAt(const TUploadGridShape& Shape, int X, int Y, int& Col, int& Row) {
  if (X < 0 || Y < 0 || Y >= Shape.Height()) return false;
  Row = Y / Shape.RowHeight;
  int right = 0;
  for (Col = 0; Col < 4; ++Col) {
    right += Shape.ColWidths[static_cast<size_t>(Col)];
    // With widths of 60 and 80, X 59 is in column 0 and X 60 in column 1.
    if (X < right) return true;
  }
  return false;
}

}  // namespace vizu
