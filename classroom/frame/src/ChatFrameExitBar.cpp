// The room's exit bar under the podium tiles: the own hand, the exit, and how many
// users are in the room and how many hands are up.
#include <QPainter>

#include "classframe/ChatFrame.h"
#include "classlogic/FrameRules.h"
#include "classui/ChatPaint.h"
#include "classui/FormUserList.h"
#include "foundation/UiText.h"
#include "foundation/VekButton.h"
#include "rtl/Gbk.h"
#include "vcl/Controls.h"
#include "vcl/WindowColor.h"

namespace vizu {

namespace {

constexpr int32_t kExitBarHeight = 40;

vcl::TPicture Face(const std::string& Text, int Width) {
  vcl::TPicture face;
  DrawButtonFace(Text, Width, 30, 0x00F2F2F2, 255, "Microsoft YaHei UI", 10, 0x00A0A0A0, 28, face, false, true);
  return face;
}

// A count followed by " 人", the number alone in the bar's green, on a box wiped to
// the bar's grey: the box keeps what it last showed.
void PaintCount(vcl::TPaintBox& Box, int32_t Count) {
  QPainter& p = vcl::ClearedCanvas(Box).Painter();
  QFont f(vcl::SubstituteFaceName("Microsoft YaHei UI"));
  f.setPointSize(8);
  p.setFont(f);
  const QString number = QString::number(Count);
  p.setPen(Qt::black);
  p.drawText(0, 2, Box.width(), Box.height() - 2, Qt::AlignLeft | Qt::AlignTop, number + QString::fromUtf8(" 人"));
  p.setPen(QColor(0x07, 0xAA, 0x83));
  p.drawText(0, 2, Box.width(), Box.height() - 2, Qt::AlignLeft | Qt::AlignTop, number);
}

}  // namespace

void TFrame_Chat_Client::BuildExitBar() {
  Panel_ExitButton = new QWidget(Panel_Right);
  Panel_ExitButton->setObjectName("Panel_ExitButton");
  vcl::SetWindowColor(Panel_ExitButton, 0x00F2F2F2);
  Panel_ExitButton->hide();
  auto box = [this](const char* Name, int Left, int Width) {
    auto* b = new vcl::TPaintBox(Panel_ExitButton);
    b->setObjectName(Name);
    b->setGeometry(Left, 12, Width, 20);
    b->Color = 0x00F2F2F2;
    return b;
  };
  ImageUsers = box("ImageUsers", 8, 20);
  PaintBoxUsers = box("PaintBoxUsers", 30, 40);
  ImageHandup = box("ImageHandup", 70, 20);
  PaintBoxHandup = box("PaintBoxHandup", 90, 40);
  // The two icons: a user's head and shoulders, a raised hand.
  ImageUsers->OnPaint = [this](QObject*) {
    QPainter& p = ImageUsers->Canvas().Painter();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(160, 160, 160));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(6, 2, 7, 7));
    p.drawChord(QRectF(3, 10, 13, 14), 0, 180 * 16);
  };
  // The hand in the same grey as the user: four fingers apart, the thumb aside, crisp
  // at this size, where smoothed fingers would run together into a bar.
  ImageHandup->OnPaint = [this](QObject*) {
    QPainter& p = ImageHandup->Canvas().Painter();
    const QColor grey(160, 160, 160);
    for (int finger = 0; finger < 4; ++finger) p.fillRect(5 + finger * 3, finger == 0 || finger == 3 ? 4 : 2, 2, 8, grey);
    p.fillRect(5, 10, 11, 6, grey);
    p.fillRect(6, 16, 9, 2, grey);
    for (int step = 0; step < 3; ++step) p.fillRect(2 + step, 9 + step, 2, 2, grey);
  };
  PaintBoxUsers->OnPaint = [this](QObject*) { PaintBoxUsersPaint(); };
  PaintBoxHandup->OnPaint = [this](QObject*) { PaintBoxHandupPaint(); };
  for (vcl::TPaintBox* b : {ImageUsers, PaintBoxUsers}) b->OnClick = [this](QObject*) { ImageUsersClick(); };
  for (vcl::TPaintBox* b : {ImageHandup, PaintBoxHandup}) b->OnClick = [this](QObject*) { ImageHandupClick(); };

  VekImageButtonHandup = new TVekImageButton(Panel_ExitButton);
  VekImageButtonHandup->setObjectName("VekImageButtonHandup");
  VekImageButtonHandup->SetPictureDefault(Face(GetUiText(121, rtl::Gbk("举手")), 50));
  VekImageButtonHandup->SetPictureOver(Face(GetUiText(121, rtl::Gbk("举手")), 50));
  VekImageButtonHandup->SetPictureDefault1(Face(GetUiText(122, rtl::Gbk("放手")), 50));
  VekImageButtonHandup->SetPictureOver1(Face(GetUiText(122, rtl::Gbk("放手")), 50));
  VekImageButtonHandup->setToolTip(QString::fromStdString(rtl::GbkToUtf8(GetUiText(41, rtl::Gbk("举手")))));
  VekImageButtonHandup->setGeometry(132, 5, 50, 30);
  VekImageButtonHandup->OnClick = [this](QObject*) { VekImageButtonHandupClick(); };
  VekImageButton_Exit = new TVekImageButton(Panel_ExitButton);
  VekImageButton_Exit->setObjectName("VekImageButton_Exit");
  VekImageButton_Exit->SetPictureDefault(Face(GetUiText(40, rtl::Gbk("退出教室")), 75));
  VekImageButton_Exit->SetPictureOver(Face(GetUiText(40, rtl::Gbk("退出教室")), 75));
  VekImageButton_Exit->setGeometry(204, 5, 75, 30);
  VekImageButton_Exit->OnClick = [this](QObject*) { VekButton_ExitClick(); };
}

void TFrame_Chat_Client::PaintBox_ExitButtomPaint() {
  const bool inRoom = Client && Client->OwnUser.GroupId > 0;
  Panel_ExitButton->setGeometry(0, std::max(0, Panel_Right->height() - kExitBarHeight), kTileWidth, kExitBarHeight);
  Panel_ExitButton->setVisible(inRoom);
  if (inRoom) Panel_ExitButton->raise();
  PaintBoxUsers->show();
  PaintBoxUsers->raise();
}

void TFrame_Chat_Client::VekImageButtonHandupClick() {
  if (!Client) return;
  // The button's own state says whether the hand is up.
  Client->SendRoomValue(VekImageButtonHandup->State() ? "HandDown" : "HandUp", "UID",
                        std::to_string(Client->OwnUser.UserId));
}

void TFrame_Chat_Client::UpdateHandupCount() {
  PaintBoxUsers->update();
  const int32_t hands = Client ? Client->GetHandUpCount() : 0;
  ImageHandup->setVisible(hands > 0);
  PaintBoxHandup->setVisible(hands > 0);
  if (hands > 0) PaintBoxHandup->update();
  VekImageButtonHandup->SetState(Client && Client->IsOwnHandUp());
}

void TFrame_Chat_Client::PaintBoxUsersPaint() {
  PaintCount(*PaintBoxUsers, Client ? Client->RoomUsers.Count() : 0);
}

void TFrame_Chat_Client::PaintBoxHandupPaint() { PaintCount(*PaintBoxHandup, Client ? Client->GetHandUpCount() : 0); }

void TFrame_Chat_Client::ImageUsersClick() {
  if (!UserListPanel) return;
  UserListPanel->SelectTab(1);
  UserListPanel->SetWanted(!UserListPanel->Wanted);
}

void TFrame_Chat_Client::ImageHandupClick() {
  if (!UserListPanel) return;
  UserListPanel->SelectTab(2);
  UserListPanel->SetWanted(!UserListPanel->Wanted);
}

}  // namespace vizu
