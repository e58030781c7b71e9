// The board's input: the podium users' pens on the board, its buttons, the text
// caret's keys, the 300 ms send of the own strokes as room data and the 5 ms drawing
// of received ones; the board's margins; and the short chat bar.
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include "classframe/ChatFrame.h"
#include "classlogic/BoardRecords.h"
#include "classlogic/BookSync.h"
#include "classlogic/FrameMenus.h"
#include "classui/BlackBoard.h"
#include "foundation/VekButton.h"
#include "vcl/Controls.h"

namespace vizu {

namespace {

constexpr vcl::TColor kShortChatLineColour = 15263200;
constexpr vcl::TColor kHideMessageColour = 16052717;

// The caret's keys and its leaving reach the frame before the board's own handling,
// so the tool bar's text button follows the text mode. A frame being destroyed takes
// no more keys: the focused edit loses its focus while the frame's children go.
class TBoardEditKeys : public QObject {
 public:
  TBoardEditKeys(QObject* Parent, std::shared_ptr<TFrame_Chat_Client*> Frame)
      : QObject(Parent), frame_(std::move(Frame)) {}
  bool eventFilter(QObject*, QEvent* Event) override {
    TFrame_Chat_Client* frame = *frame_;
    if (!frame) return false;
    if (Event->type() == QEvent::FocusOut) frame->Edit_BoardExit();
    else if (Event->type() == QEvent::KeyPress) return frame->Edit_BoardKeyDown(static_cast<QKeyEvent*>(Event)->key());
    return false;
  }

 private:
  std::shared_ptr<TFrame_Chat_Client*> frame_;
};

// The board panel's size sets the margins and the page width.
class TBoardPanelWatcher : public QObject {
 public:
  TBoardPanelWatcher(QObject* Parent, std::shared_ptr<TFrame_Chat_Client*> Frame)
      : QObject(Parent), frame_(std::move(Frame)) {}
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Resize && *frame_) (*frame_)->PaintBox_Book_Board_LeftPaint();
    return false;
  }

 private:
  std::shared_ptr<TFrame_Chat_Client*> frame_;
};

}  // namespace

void TFrame_Chat_Client::BuildBoardInput() {
  PaintBox_Book_Board_Left = new vcl::TPaintBox(Panel_Book_Board);
  PaintBox_Book_Board_Left->setObjectName("PaintBox_Book_Board_Left");
  PaintBox_Book_Board_Right = new vcl::TPaintBox(Panel_Book_Board);
  PaintBox_Book_Board_Right->setObjectName("PaintBox_Book_Board_Right");
  for (vcl::TPaintBox* margin : {PaintBox_Book_Board_Left, PaintBox_Book_Board_Right})
    margin->OnPaint = [this](QObject*) { PaintBox_Book_Board_LeftPaint(); };
  Panel_Book_Board->installEventFilter(new TBoardPanelWatcher(this, alive_));

  // The pens' icons stand where each pen last pointed; the teacher's lies over the
  // board and passes the pointer on.
  const char* names[] = {"ImageMouseIcon1", "ImageMouseIcon2", "ImageMouseIcon3"};
  std::array<vcl::TImage*, 3> icons{};
  for (int pen = 1; pen <= 3; ++pen) {
    auto* icon = new vcl::TImage(Panel_Book_Board);
    icon->setObjectName(names[pen - 1]);
    icon->SetAutoSize(true);
    icon->SetPicture(BoardCursorPicture(pen));
    icon->move(-100, 0);
    icons[pen - 1] = icon;
  }
  ImageMouseIcon1 = icons[0];
  ImageMouseIcon2 = icons[1];
  ImageMouseIcon3 = icons[2];
  BlackBoard->SetCursorPictures(ImageMouseIcon1, ImageMouseIcon2, ImageMouseIcon3);
  ImageMouseIcon1->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    ImageMouseIcon1MouseDown(x, y);
  };
  ImageMouseIcon1->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int y) { ImageMouseIcon1MouseMove(x, y); };
  ImageMouseIcon1->OnMouseUp = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    ImageMouseIcon1MouseUp(x, y);
  };
  PaintBox_Book_Board->OnPaint = [this](QObject*) { PaintBox_Book_BoardPaint(); };
  Edit_Board->installEventFilter(new TBoardEditKeys(this, alive_));

  VekImageButton_Text->OnClick = [this](QObject*) { VekImageButton_TextClick(); };
  VekImageButton_Clear->OnClick = [this](QObject*) { VekImageButton_ClearClick(); };
  VekButton_Blackborad_Clear->OnClick = [this](QObject*) { VekButton_Blackborad_ClearClick(); };
  VekButton_BlackBoard_UnDo->OnClick = [this](QObject*) { VekButton_BlackBoard_UnDoClick(); };
  VekButton_BlackBoard_ReDo->OnClick = [this](QObject*) { VekButton_BlackBoard_ReDoClick(); };

  PaintBoxChatShort->OnPaint = [this](QObject*) { PaintBoxChatShortPaint(); };
  VekImageButtonShowMessage = new TVekImageButton(PanelChatShort);
  VekImageButtonShowMessage->setObjectName("VekImageButtonShowMessage");
  VekImageButtonShowMessage->resize(24, 8);
  VekImageButtonShowMessage->hide();
}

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

// A stroke whose release finds text entry on (its button pressed meanwhile) ends
// nothing: the tools follow the text mode instead.
void TFrame_Chat_Client::PaintBox_Book_BoardMouseUp(int32_t X, int32_t Y) {
  if (BlackBoard->PointerUp(X, Y)) UpdateBookTools();
}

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

// The tool bar's clear also ends the text entry.
void TFrame_Chat_Client::VekImageButton_ClearClick() {
  if (!BoardOperator || OwnPen == 0) return;
  BlackBoard->AddCommand(0, 0, 0, kBoardClear);
  BlackBoard->SetMode(0);
  UpdateBookTools();
}

void TFrame_Chat_Client::VekImageButton_TextClick() {
  BlackBoard->SetMode(BlackBoard->Mode() == 0 ? 1 : 0);
  UpdateBookTools();
}

bool TFrame_Chat_Client::Edit_BoardKeyDown(int Key) {
  switch (Key) {
    case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Escape:
      BlackBoard->SetMode(0);
      UpdateBookTools();
      return true;
    case Qt::Key_Backspace:
      // Deletes the last pending character on every board: the edit itself stays empty.
      BlackBoard->AddCommand(0, 0, 1, kBoardText);
      return true;
    default:
      return false;
  }
}

void TFrame_Chat_Client::Edit_BoardExit() {
  BlackBoard->SetMode(0);
  UpdateBookTools();
}

// The icon's point in the board's own pixels.
void TFrame_Chat_Client::ImageMouseIcon1MouseDown(int32_t X, int32_t Y) {
  PaintBox_Book_BoardMouseDown(ImageMouseIcon1->x() + X - PaintBox_Book_Board->x(),
                               ImageMouseIcon1->y() + Y - PaintBox_Book_Board->y());
}

void TFrame_Chat_Client::ImageMouseIcon1MouseMove(int32_t X, int32_t Y) {
  PaintBox_Book_BoardMouseMove(ImageMouseIcon1->x() + X - PaintBox_Book_Board->x(),
                               ImageMouseIcon1->y() + Y - PaintBox_Book_Board->y());
}

void TFrame_Chat_Client::ImageMouseIcon1MouseUp(int32_t X, int32_t Y) {
  PaintBox_Book_BoardMouseUp(ImageMouseIcon1->x() + X - PaintBox_Book_Board->x(),
                             ImageMouseIcon1->y() + Y - PaintBox_Book_Board->y());
}

void TFrame_Chat_Client::PaintBox_Book_BoardPaint() {
  ImageMouseIcon3->show();
  BlackBoard->Paint();
  ImageMouseIcon3->raise();
}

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

// The bar draws its top line only: the replay strip stands on it.
void TFrame_Chat_Client::PaintBoxChatShortPaint() {
  FitBookBrowser();
  vcl::TCanvas& c = PaintBoxChatShort->Canvas();
  c.Brush = vcl::TBrush{kShortChatLineColour, vcl::bsSolid};
  c.FillRect({0, 0, PaintBoxChatShort->width(), 1});
  VekImageButtonShowMessage->move((PanelChatShort->width() - VekImageButtonShowMessage->width()) / 2, 1);
  VekImageButtonShowMessage->hide();
  PaintBoxChatShort->setCursor(Qt::ArrowCursor);
}

}  // namespace vizu
