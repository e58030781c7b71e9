#pragma once
// The main window's owner-drawn grids (the book table, my books): a table widget
// whose every cell the form draws through a canvas, and whose presses, double
// clicks and wheel steps go to the form's handlers instead of the widget's own
// selection.
#include <QTableWidget>
#include <functional>

#include "vcl/Graphics.h"

namespace vizu {

using TDrawCellEvent = std::function<void(int col, int row, const QRect& rect, vcl::TCanvas& canvas)>;

struct TCellMouseEvents {
  // A press on a body row (row > 0) makes it the current row first; col and row are
  // -1 outside the cells.
  std::function<void(Qt::MouseButton, int col, int row)> OnPress;
  std::function<void()> OnDoubleClick;
  std::function<void(int steps)> OnWheel;  // 1 a step down, -1 up
};

// No headers, scroll bars, editing or selection painting of the widget's own.
void PrepareOwnerDrawnTable(QTableWidget* table, TDrawCellEvent draw, TCellMouseEvents mouse);

}  // namespace vizu
