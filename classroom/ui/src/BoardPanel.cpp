/*
 * Builds a whiteboard widget out of a paint box, a text edit and a scroll strip, and forwards the
 * paint box's paint and mouse events to the Board object, which does the drawing.
 */
#include "classui/BoardPanel.h"

namespace vizu {

namespace {
constexpr int kScrollWidth = 20;
}

TBoardPanel::TBoardPanel(int Pen, const std::string& LogFileName)
    : Panel(std::make_unique<QWidget>()),
      Box(new vcl::TPaintBox(Panel.get())),
      Edit(new QLineEdit(Panel.get())),
      ScrollPanel(new QWidget(Panel.get())),
      Scroll(new QScrollBar(Qt::Vertical, ScrollPanel)),
      Board(Box, LogFileName, Edit, Scroll) {
  for (int pen = 1; pen <= 3; ++pen) {
    Cursors[pen - 1] = new vcl::TImage(Panel.get());
    Cursors[pen - 1]->SetAutoSize(true);
    Cursors[pen - 1]->SetPicture(BoardCursorPicture(pen));
  }
  Board.SetCursorPictures(Cursors[0], Cursors[1], Cursors[2]);
  Box->OnPaint = [this](QObject*) { Board.Paint(); };
  Box->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) { Board.PointerDown(x, y); };
  Box->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int y) { Board.PointerMove(x, y); };
  Box->OnMouseUp = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) { Board.PointerUp(x, y); };
  Board.SetOwnPen(Pen);
}

void TBoardPanel::Layout(int Width, int Height) {
  Panel->resize(Width, Height);
  ScrollPanel->setGeometry(Width - kScrollWidth, 0, kScrollWidth, Height);
  Scroll->setGeometry(0, 0, kScrollWidth, Height);
  // The width that a 4:3 board of this height leaves over is split in three, and the display takes
  // one share. With 1100 x 600 the margin is (1100 - 800) / 3 = 100 and the display is 900 wide. A
  // negative result, as in a square panel, falls back to margins of one pixel.
  int margin = (Width - Height * 4 / 3) / 3, display = Width - 2 * margin;
  if (margin < 2) {
    margin = 1;
    display = Width - 2;
  }
  Board.ViewportHeight = Height;
  Board.SetDisplayWidth(display);
  Board.LeftMargin = margin;
  Box->setGeometry(margin, 0, display, Height);
}

}  // namespace vizu
