// The board's input: the podium users' pens on the board, its buttons, the 300 ms
// send of the own strokes as room data and the 5 ms drawing of received ones; and the
// short chat bar's scrolling.
#include <QLineEdit>

#include "classframe/ChatFrame.h"
#include "classlogic/BoardRecords.h"
#include "classlogic/FrameMenus.h"
#include "classui/BlackBoard.h"
#include "vcl/Controls.h"

namespace vizu {

void TFrame_Chat_Client::UpdateBoardPen() {
  OwnPen = 0;
  if (Client && Client->OwnUser.GroupId > 0)
    for (int32_t slot = 1; slot <= 3; ++slot)
      if (Client->Video.IsSelfSpeaker(slot)) OwnPen = slot;
  BoardOperator = OwnPen == 1 && OwnLevel() > 7;
  BlackBoard->SetOwnPen(OwnPen);
}

void TFrame_Chat_Client::PaintBox_Book_BoardMouseDown(int32_t X, int32_t Y) { BlackBoard->PointerDown(X, Y); }

void TFrame_Chat_Client::PaintBox_Book_BoardMouseMove(int32_t X, int32_t Y) { BlackBoard->PointerMove(X, Y); }

void TFrame_Chat_Client::PaintBox_Book_BoardMouseUp(int32_t X, int32_t Y) { BlackBoard->PointerUp(X, Y); }

// Clearing, undoing and redoing the page are the operating teacher's.
void TFrame_Chat_Client::VekButton_Blackborad_ClearClick() {
  if (BoardOperator && OwnPen != 0) BlackBoard->AddCommand(0, 0, 0, kBoardClear);
}

void TFrame_Chat_Client::VekButton_BlackBoard_UnDoClick() {
  if (BoardOperator && OwnPen != 0) BlackBoard->AddCommand(0, 0, 0, kBoardUndo);
}

void TFrame_Chat_Client::VekButton_BlackBoard_ReDoClick() {
  if (BoardOperator && OwnPen != 0) BlackBoard->AddCommand(0, 0, 0, kBoardRedo);
}

void TFrame_Chat_Client::VekImageButton_TextClick() { BlackBoard->SetMode(BlackBoard->Mode() == 0 ? 1 : 0); }

void TFrame_Chat_Client::Timer_BlackBoradTimer() {
  // A packet the client cannot send is lost with this tick; the next goes on.
  for (const std::string& packet : BlackBoard->BuildPacket())
    if (Client) Client->SendRoomData(kBoardRoomDataType, packet.data(), static_cast<int32_t>(packet.size()));
}

void TFrame_Chat_Client::Timer_BlackBoardDrawerTimer() {
  // A slow draw must not pile up ticks.
  Timer_BlackBoardDrawer.SetEnabled(false);
  BlackBoard->ApplyQueues();
  Timer_BlackBoardDrawer.SetEnabled(true);
}

void TFrame_Chat_Client::TimerChatShortTimer() {
  TShortChatStep step;
  {
    std::lock_guard<std::mutex> hold(shortChatLock_);
    step = ShortChatStep(shortChat_.size(), shortChat_.empty() ? 0 : shortChat_[0].Offset,
                         shortChat_.size() > 1 ? shortChat_[1].Offset : 0, PaintBoxChatShort->height());
    if (step.GrowFirst) shortChat_[0].Offset += 2;
    if (step.GrowSecond) shortChat_[1].Offset += 2;
  }
  if (step.DropFirst) DropShortChatLine();
  if ((step.GrowFirst || step.GrowSecond) && PanelChatShort->isVisible()) PaintBoxChatShort->update();
}

}  // namespace vizu
