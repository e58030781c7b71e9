// Two of the book area's panes. The board pane: the teacher's scroll bar stands at the
// pane's right edge; the board itself decides when the bar shows (a page taller than
// the pane, on the teacher's board only) and sends where it is moved. The shared
// screen's pane: the room session draws the teacher's screen into it whenever a
// picture arrives.
#include <QPainter>
#include <QScrollBar>

#include "classframe/ChatFrame.h"
#include "classcore/ClientClass.h"
#include "classui/BlackBoard.h"
#include "foundation/ResizeHook.h"
#include "vcl/Controls.h"

namespace vizu {

namespace {

constexpr int kBoardScrollWidth = 16;

}  // namespace

void TFrame_Chat_Client::BuildBoardScroll() {
  Panel_VekScrollbar_BlackBoard = new QWidget(Panel_Book_Board);
  Panel_VekScrollbar_BlackBoard->setObjectName("Panel_VekScrollbar_BlackBoard");
  VekScrollbar_BlackBoard = new QScrollBar(Qt::Vertical, Panel_VekScrollbar_BlackBoard);
  VekScrollbar_BlackBoard->setObjectName("VekScrollbar_BlackBoard");
  new TResizeHook(Panel_Book_Board, [this] { LayoutBoardPane(); });
  new TResizeHook(Panel_VekScrollbar_BlackBoard, [this] { Panel_VekScrollbar_BlackBoardResize(); });
}

void TFrame_Chat_Client::LayoutBoardPane() {
  const int w = Panel_Book_Board->width(), h = Panel_Book_Board->height();
  Panel_VekScrollbar_BlackBoard->setGeometry(w - kBoardScrollWidth, 0, kBoardScrollWidth, h);
  Panel_VekScrollbar_BlackBoard->raise();
}

void TFrame_Chat_Client::Panel_VekScrollbar_BlackBoardResize() {
  VekScrollbar_BlackBoard->setGeometry(0, 0, Panel_VekScrollbar_BlackBoard->width(),
                                       Panel_VekScrollbar_BlackBoard->height());
}

// ---- the shared screen

void TFrame_Chat_Client::BuildShareScreenPane() {
  PaintBox_Book_ShareScreen1 = new vcl::TPaintBox(Panel_Book_ShareScreen);
  PaintBox_Book_ShareScreen1->setObjectName("PaintBox_Book_ShareScreen1");
  PaintBox_Book_ShareScreen1->OnPaint = [this](QObject*) { PaintBox_Book_ShareScreen1Paint(); };
  new TResizeHook(Panel_Book_ShareScreen, [this] { Panel_Book_ShareScreenResize(); });
}

void TFrame_Chat_Client::Panel_Book_ShareScreenResize() {
  PaintBox_Book_ShareScreen1->setGeometry(Panel_Book_ShareScreen->rect());
  // The session fits the pictures to the pane as it was when it was given.
  if (Client) Client->SetSharePanel(1, Panel_Book_ShareScreen);
}

void TFrame_Chat_Client::PaintBox_Book_ShareScreen1Paint() {
  if (Client) Client->Video.DrawScreenOn(PaintBox_Book_ShareScreen1->Canvas().Painter(), PaintBox_Book_ShareScreen1->rect());
}

}  // namespace vizu
