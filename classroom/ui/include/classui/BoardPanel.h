#pragma once
// One podium's board panel: the paint box the board draws in, the hidden edit that
// takes typing, the scroll bar on a panel of its own at the right edge and the three
// pens' cursor pictures. The pointer on the paint box and its paints go to the board.
#include <QLineEdit>
#include <QScrollBar>
#include <QWidget>
#include <array>
#include <memory>
#include <string>

#include "classui/BlackBoard.h"
#include "vcl/Controls.h"

namespace vizu {

class TBoardPanel {
 public:
  TBoardPanel(int Pen, const std::string& LogFileName);
  // The classroom's layout for a panel of that size: the drawing area keeps to 4:3
  // with equal margins, or fills the panel less a pixel each side when it is narrower.
  void Layout(int Width, int Height);

  std::unique_ptr<QWidget> Panel;
  vcl::TPaintBox* Box;
  QLineEdit* Edit;
  QWidget* ScrollPanel;
  QScrollBar* Scroll;
  std::array<vcl::TImage*, 3> Cursors{};
  TBlackBoard_Class Board;
};

}  // namespace vizu
