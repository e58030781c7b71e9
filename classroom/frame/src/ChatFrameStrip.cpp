// The frame's controls around the podiums: the strip that steers a recording played
// in the room, the podium tiles' buttons, the big video, the podium pictures' hints
// and the own avatar that the main window shows.
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

#include "classcore/RoomTrsClient.h"
#include "classframe/ChatFrame.h"
#include "classlogic/Avatars.h"
#include "classlogic/FrameMenus.h"
#include "classui/AvatarImages.h"
#include "classui/ChatUsers.h"
#include "classui/FrameVideoTool.h"
#include "foundation/VekButton.h"
#include "rtl/Gbk.h"
#include "vcl/Controls.h"
#include "vcl/WindowColor.h"

namespace vizu {

namespace {

// Builds the playback strip under the book and handles the podium tiles, their hints and the own
// avatar. BuildRoomStrip creates the strip hidden; UpdateRecordControls shows it when the room's
// recording and the own level call for it, and copies the pause state and position from Client.
// The buttons only send to Client, so their effect appears at a later UpdateRecordControls.
// PlayProgressTag, set while the slider is held, keeps that update from moving it. StripButton
// appends to the strip's layout, which must exist before the first button.
QPushButton* StripButton(QWidget* Strip, const char* Name, const char* Caption, std::function<void()> Click) {
  auto* b = new QPushButton(QString::fromUtf8(Caption), Strip);
  b->setObjectName(Name);
  b->setFocusPolicy(Qt::NoFocus);
  QObject::connect(b, &QPushButton::clicked, b, [Click = std::move(Click)] { Click(); });
  Strip->layout()->addWidget(b);
  return b;
}

}  // namespace

void TFrame_Chat_Client::BuildRoomStrip() {
  PanelChatShort = new QWidget(Panel_Client_Book);
  PanelChatShort->setObjectName("PanelChatShort");
  PanelChatShort->hide();
  PaintBoxChatShort = new vcl::TPaintBox(PanelChatShort);
  PaintBoxChatShort->setObjectName("PaintBoxChatShort");
  PaintBoxChatShort->setGeometry(0, 0, 460, 44);
  PanelRecordControl = new QWidget(PanelChatShort);
  PanelRecordControl->setObjectName("PanelRecordControl");
  PanelRecordControl->setGeometry(2, 2, 460, 36);
  vcl::SetWindowColor(PanelRecordControl, 0x00F4F1ED);
  auto* row = new QHBoxLayout(PanelRecordControl);
  row->setContentsMargins(0, 0, 0, 0);
  // Buttons stand in the order of these calls. The slider is added last, with a stretch of 1, and
  // takes the width they leave.
  StripButton(PanelRecordControl, "VekImageButton2", "<<", [this] { VekImageButton2Click(); });
  StripButton(PanelRecordControl, "VekImageButtonPlay", "\xE2\x96\xB6", [this] { VekImageButtonPlayClick(); });
  StripButton(PanelRecordControl, "VekImageButtonPause", "II", [this] { VekImageButtonPauseClick(); });
  StripButton(PanelRecordControl, "VekImageButton3", ">>", [this] { VekImageButton3Click(); });
  auto* bar = new QSlider(Qt::Horizontal, PanelRecordControl);
  bar->setObjectName("VekScrollbarPlayProgress");
  // ReplayPosition is put into the bar unscaled; a value outside 0 to 1000 would be held at the
  // nearer end by the slider.
  bar->setRange(0, 1000);
  // Only press and release are handled, so a drag sends one new position at its end and none on
  // the way.
  QObject::connect(bar, &QSlider::sliderPressed, bar, [this] { VekScrollbarPlayProgressMouseDown(); });
  QObject::connect(bar, &QSlider::sliderReleased, bar, [this, bar] { VekScrollbarPlayProgressMouseUp(bar->value()); });
  row->addWidget(bar, 1);
  // The podium pictures of the teacher and the speaking student tell a staff user
  // who is there and how the connection goes.
  for (int32_t slot : {1, 2}) {
    // Slots count from 1 and the tiles from 0. The tiles must exist before the strip is built.
    vcl::TPaintBox* picture = VideoTiles[slot - 1]->PaintBox1;
    auto hint = [this, slot, picture] { picture->setToolTip(QString::fromStdString(rtl::GbkToUtf8(PodiumHint(slot)))); };
    // The tile's own move handler is copied into the new one before the assignment replaces it,
    // and is called first, so the tile goes on reacting to the mouse.
    picture->OnMouseMove = [hint, tileMove = picture->OnMouseMove](QObject* Sender, Qt::KeyboardModifiers Shift, int X,
                                                                    int Y) {
      if (tileMove) tileMove(Sender, Shift, X, Y);
      hint();
    };
    picture->OnMouseDown = [hint](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { hint(); };
  }
}

// ---- a recording played in the room

void TFrame_Chat_Client::UpdateRecordControls() {
  if (!Client) return;
  const TRoomRecord& room = Client->CurrentRoom();
  // The room's recording ids and the own level decide together; when the strip is not due, the
  // rest is skipped.
  const bool strip = ShowsRecordStrip(room.ReplayRecordId, room.RequestedRecordId, OwnLevel());
  PanelRecordControl->setVisible(strip);
  PanelChatShort->setVisible(strip);
  if (!strip) return;
  const bool paused = Client->ReplayPaused != 0;
  // The children are found by the names given in BuildRoomStrip. A name changed in one place only
  // gives a null pointer here. Exactly one of play and pause is set visible.
  PanelRecordControl->findChild<QPushButton*>("VekImageButtonPlay")->setVisible(paused);
  PanelRecordControl->findChild<QPushButton*>("VekImageButtonPause")->setVisible(!paused);
  auto* bar = PanelRecordControl->findChild<QSlider*>("VekScrollbarPlayProgress");
  // A bar being dragged keeps the user's position.
  if (PlayProgressTag == 0) bar->setValue(Client->ReplayPosition);
  // The strip sits on the panel's bottom 44 pixels: a height of 600 puts it at 556, and a panel
  // lower than 44 puts it at 0. It is raised so that the book's other widgets do not cover it.
  PanelChatShort->setGeometry(0, std::max(0, Panel_Client_Book->height() - 44), Panel_Client_Book->width(), 44);
  PanelChatShort->raise();
}

// One button for both directions: it sends "0" to go on when paused and "1" to pause when playing.
void TFrame_Chat_Client::VekButton_PauseClick() {
  if (Client) Client->SendRoomValue("Scroll_Pause", "Scroll_Step", Client->ReplayPaused != 0 ? "0" : "1");
}

void TFrame_Chat_Client::VekImageButtonPlayClick() {
  if (Client) Client->SendRoomValue("Scroll_Pause", "Scroll_Step", "0");
}

void TFrame_Chat_Client::VekImageButtonPauseClick() {
  if (Client) Client->SendRoomValue("Scroll_Pause", "Scroll_Step", "1");
}

// Steps count from the client's position and not from the bar, in the same units the bar uses: 300
// becomes 290.
void TFrame_Chat_Client::VekImageButton2Click() {
  if (Client) Client->SetReplayPosition(Client->ReplayPosition - 10);
}

void TFrame_Chat_Client::VekImageButton3Click() {
  if (Client) Client->SetReplayPosition(Client->ReplayPosition + 10);
}

void TFrame_Chat_Client::VekScrollbarPlayProgressMouseDown() { PlayProgressTag = 1; }

void TFrame_Chat_Client::VekScrollbarPlayProgressMouseUp(int32_t Position) {
  // The hold is lifted first, so later updates may move the bar again, even without a client.
  PlayProgressTag = 0;
  if (Client) Client->SetReplayPosition(Position);
}

// ---- the podiums

void TFrame_Chat_Client::UpdatePodiumButtons() {
  // The tile buttons are there only while the room has users.
  const bool room = Client && Client->RoomUsers.Count() > 0;
  for (TFrameVideoTool* t : VideoTiles)
    for (QWidget* b : {static_cast<QWidget*>(t->VekImageButtonStep), static_cast<QWidget*>(t->VekImageButtonLock),
                       static_cast<QWidget*>(t->VekImageButtonAudio), static_cast<QWidget*>(t->VekImageButtonVideo)})
      b->setVisible(room);
}

void TFrame_Chat_Client::SpeedButton_BigVideoClick(int32_t Slot) {
  // Slots outside 1 to 3 are ignored. The loop sets every tile, so enlarging one takes the others
  // back.
  if (Slot < 1 || Slot > 3) return;
  BigVideoSlot = Slot;
  for (int32_t s = 1; s <= 3; ++s) VideoTiles[s - 1]->SetFull(s == Slot);
  LayoutVideoTiles();
}

void TFrame_Chat_Client::VekImageButtonCloseBigClick() {
  for (TFrameVideoTool* t : VideoTiles) t->SetFull(false);
  LayoutVideoTiles();
}

std::string TFrame_Chat_Client::PodiumHint(int32_t Slot) {
  // Below level 16 or outside a room the hint is empty, and setting an empty tooltip also removes
  // one left from before.
  if (!Client || Client->OwnUser.GroupId <= 0 || OwnLevel() <= 15) return {};
  return Client->Video.GetPodiumInfo(Slot);
}

// ---- the own avatar

bool TFrame_Chat_Client::DrawOwnUserIcon(QPainter& Canvas, int32_t X, int32_t Y) {
  // False means that nothing was drawn because there is no registered user, no icon or no usable
  // picture.
  if (!Client || Client->OwnUser.UserId <= 0 || Client->OwnUser.IconId == 0) return false;
  // Without ChatUsers blink is 0, so the next line never reaches through a null pointer.
  const int32_t blink = ChatUsers ? ChatUsers->FlashChatUserState : 0;
  const int32_t icon = blink != 0 ? ChatUsers->FlashChatUser.IconId : Client->OwnUser.IconId;
  const int32_t index = AvatarIndex(icon);
  if (index < 0 || index >= AvatarImages().Count() || AvatarImages().Picture(index).isNull()) return false;
  // The waiting partner blinks: drawn in the "on" phase, nothing in the other.
  if (blink == 0 || blink == 1) AvatarImages().Draw(Canvas, X, Y, index);
  // True is returned in the blank phase as well, so the caller does not take a blink for a missing
  // avatar.
  return true;
}

}  // namespace vizu
