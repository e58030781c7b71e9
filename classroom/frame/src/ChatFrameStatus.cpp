// The strip over the transcripts: who may enter the room and chat in it (a teacher's
// icons open the menus that change it), which transcript shows, the own hand; and
// leaving a room for the room list.
#include <QGridLayout>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "classframe/ChatFrame.h"
#include "classui/ClassDialogs.h"
#include "classui/FormUserList.h"
#include "classui/RichEditLinks.h"
#include "classui/Teachplan.h"
#include "book/ClientSettings.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "rtl/Gbk.h"
#include "vcl/Controls.h"
#include "vcl/Graphics.h"

namespace vizu {

namespace {

// Builds the status strip and the user's own menu and keeps them in step with the room.
// BuildStatusStrip must run first, since painting and the menu use the widgets it makes. Each
// paint goes through PaintBox_SerderPaint, which has UpdateRoomStatusIcons pick the pictures to
// show and then places them from the strip's width. The room's state comes from Client, while
// ShowTeacherTranscript alone decides which transcript is visible. Clicks change that flag and
// repaint, or send a value to the room.
constexpr int kIcon = 18;
// The strip is 25 pixels high; its buttons stand one pixel below its top.
constexpr int kStripButtonHeight = 22;

// The strip's pictures are drawn here: a round sign in the state's colour, with a
// small arrow under it where a click opens a menu. Glyph 0 is a door, 1 a bubble.
vcl::TPicture StatusPicture(QColor Colour, int Glyph, bool Menu) {
  QImage image(kIcon, kIcon, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so it is cleared before anything is drawn.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Colour);
  // The circle keeps one pixel free on each side, from 1 to 17 of 18, so its smoothed edge is not
  // cut off.
  p.drawEllipse(QRectF(1, 1, kIcon - 2, kIcon - 2));
  p.setBrush(Qt::white);
  if (Glyph == 0) {
    p.drawRect(QRectF(6, 4, 6, 9));
  } else {
    p.drawRoundedRect(QRectF(4, 5, 10, 6), 2, 2);
    p.drawPolygon(QPolygonF({QPointF(6, 11), QPointF(9, 11), QPointF(6, 14)}));
  }
  if (Menu) {
    p.setBrush(QColor(60, 60, 60));
    p.drawPolygon(QPolygonF({QPointF(12, 14), QPointF(17, 14), QPointF(14.5, 17)}));
  }
  vcl::TPicture picture;
  picture.Assign(image);
  return picture;
}

vcl::TImage* StatusImage(QWidget* Parent, const char* Name, const vcl::TPicture& Picture, const char* Hint) {
  auto* image = new vcl::TImage(Parent);
  image->setObjectName(Name);
  image->SetPicture(Picture);
  image->SetBounds(0, 3, kIcon, kIcon);
  image->setToolTip(QString::fromUtf8(Hint));
  // Pictures start hidden; UpdateRoomStatusIcons shows the ones that apply.
  image->hide();
  return image;
}

// The caption faces are drawn for taller buttons: a button takes its face's size, so
// each face is brought down to the strip's button height, its top and bottom rows kept.
TVekButton* StripButton(QWidget* Parent, const char* Name, const char* Caption, int Width) {
  auto* b = new TVekButton(Parent);
  b->setObjectName(Name);
  b->SetBounds(0, 1, Width, kStripButtonHeight);
  // The faces have to be given before they are fitted below, as the fitting reads them back from
  // the button.
  GiveCaptionFaces(*b, "button_white", rtl::Gbk(Caption));
  // An empty face, or one already 22 pixels high, is handed back unchanged; any other height is
  // stretched into a new picture.
  const auto fit = [](const vcl::TPicture& Face) {
    vcl::TPicture out;
    if (Face.Empty() || Face.Height() == kStripButtonHeight) return Face;
    StretchSkinPicture(out, Face, true, kStripButtonHeight);
    return out;
  };
  b->SetPictureUp(fit(b->PictureUp()));
  b->SetPictureDn(fit(b->PictureDn()));
  b->SetPictureOn(fit(b->PictureOn()));
  b->SetPictureOff(fit(b->PictureOff()));
  b->SetPictureOff2(fit(b->PictureOff2()));
  return b;
}

}  // namespace

void TFrame_Chat_Client::BuildStatusStrip() {
  PaintBox_Serder = new vcl::TPaintBox(Panel_Rec);
  PaintBox_Serder->setObjectName("PaintBox_Serder");
  PaintBox_Serder->setFixedHeight(25);
  PaintBox_Serder->OnPaint = [this](QObject*) {
    vcl::TCanvas& c = PaintBox_Serder->Canvas();
    // The number is 0xEDEDED, a light grey with three equal parts, so the byte order of the colour
    // does not matter.
    c.Brush = vcl::TBrush{static_cast<vcl::TColor>(15592941), vcl::bsSolid};
    c.FillRect({0, 0, PaintBox_Serder->width(), PaintBox_Serder->height()});
    PaintBox_SerderPaint();
  };
  QWidget* strip = PaintBox_Serder;
  const QColor open(76, 175, 80), member(255, 152, 0), closed(229, 57, 53);
  const char* roomNames[] = {"Image_RoomState_Open", "Image_RoomState_Member", "Image_RoomState_Close",
                             "Image_RoomOperation_Open", "Image_RoomOperation_Member", "Image_RoomOperation_Close"};
  const char* roomHints[] = {"教室开放", "仅本班成员可进入", "教室关闭"};
  // The order here is all, none, member, while the room's names run open, member, close. The
  // position is the value GetAllowSpeak returns, so names, hints and colours must keep the same
  // order.
  const char* msgNames[] = {"Image_MsgAllow_All", "Image_MsgAllow_None", "Image_MsgAllow_Member",
                            "Image_MsgOperation_All", "Image_MsgOperation_None", "Image_MsgOperation_Member"};
  const char* msgHints[] = {"所有人可以发言", "只有老师可以发言", "本班成员可以发言"};
  const QColor roomColours[] = {open, member, closed};
  const QColor msgColours[] = {open, closed, member};
  // k % 3 is the state, and k from 3 up is the teacher's set with the arrow. For k = 4 that gives
  // Image_RoomOperation_Member in the member colour, with the hint of state 1.
  for (int k = 0; k < 6; ++k) {
    RoomStateImages[k] = StatusImage(strip, roomNames[k], StatusPicture(roomColours[k % 3], 0, k >= 3), roomHints[k % 3]);
    MsgAllowImages[k] = StatusImage(strip, msgNames[k], StatusPicture(msgColours[k % 3], 1, k >= 3), msgHints[k % 3]);
  }
  // A teacher's icons open the menus that change what they show.
  for (int k = 3; k < 6; ++k) {
    // k is captured by value because the handler runs long after the loop has ended. The menu
    // opens at the icon's top left corner.
    RoomStateImages[k]->OnClick = [this, k](QObject*) {
      PopupMenu_Room_State->popup(RoomStateImages[k]->mapToGlobal(QPoint(0, 0)));
    };
    MsgAllowImages[k]->OnClick = [this, k](QObject*) {
      PopupMenu_Msg_Allow->popup(MsgAllowImages[k]->mapToGlobal(QPoint(0, 0)));
    };
  }
  const QColor all(33, 150, 243), teacher(126, 87, 194);
  Image_ShowMessage_All = StatusImage(strip, "Image_ShowMessage_All", StatusPicture(all, 1, false), "显示所有消息");
  Image_ShowMessage_Teacher =
      StatusImage(strip, "Image_ShowMessage_Teacher", StatusPicture(teacher, 1, false), "只显示老师的消息");
  Image_ShowMessage_All->OnClick = [this](QObject*) { Image_ShowMessage_AllClick(); };
  Image_ShowMessage_Teacher->OnClick = [this](QObject*) { Image_ShowMessage_TeacherClick(); };
  VekButton_Handup = StripButton(strip, "VekButton_Handup", "举手", 44);
  VekButton_Handup->OnClick = [this](QObject*) { VekButton_HandupClick(); };
  VekButton_TeacherRce = StripButton(strip, "VekButton_TeacherRce", "老师消息", 64);
  VekButton_TeacherRce->OnClick = [this](QObject*) { VekButton_TeacherRceClick(); };
  VekButton_All_Rec = StripButton(strip, "VekButton_All_Rec", "所有消息", 64);
  VekButton_All_Rec->OnClick = [this](QObject*) { VekButton_All_RecClick(); };

  PopupMenu_UserInfo = new QMenu(this);
  PopupMenu_UserInfo->setObjectName("PopupMenu_UserInfo");
  // The menu is the context of each connection, so the stored Click goes away together with the
  // menu.
  auto item = [this](const char* Name, const char* Caption, std::function<void()> Click) {
    QAction* a = PopupMenu_UserInfo->addAction(QString::fromUtf8(Caption));
    a->setObjectName(Name);
    QObject::connect(a, &QAction::triggered, PopupMenu_UserInfo, [Click = std::move(Click)] { Click(); });
    return a;
  };
  Edit_Personal_Info = item("Edit_Personal_Info", "修改个人资料", [this] { Edit_Personal_InfoClick(); });
  Enter_My_Space = item("Enter_My_Space", "我的空间", [this] { Enter_My_SpaceClick(); });
  Edit_SelfContent_Info = item("Edit_SelfContent_Info", "设置心情状态", [this] { Edit_SelfContent_InfoClick(); });
  Popmenu_Auto_Reply = item("Popmenu_Auto_Reply", "设置自动回复", [this] { Popmenu_Auto_ReplyClick(); });
  Popmenu_AcceptChat = item("Popmenu_AcceptChat", "接受私聊", [this] { Popmenu_AcceptChatClick(); });
  Popmenu_AcceptPub = item("Popmenu_AcceptPub", "接受公聊", [this] { Popmenu_AcceptPubClick(); });
  Popmenu_OffLine = item("Popmenu_OffLine", "离线", [this] { Popmenu_OffLineClick(); });
  UptoParentRoom1 = item("UptoParentRoom1", "退出教室", [this] { UptoParentRoom1Click(); });
  CreateNewRoom2 = item("CreateNewRoom2", "创建聊天室", [this] { CreateNewRoom1Click(); });
  // The check marks are not the source of the two settings: PopupMenu_UserInfoPopup sets them from
  // the frame's flags each time the menu opens.
  for (QAction* a : {Popmenu_AcceptChat, Popmenu_AcceptPub}) a->setCheckable(true);
  QObject::connect(PopupMenu_UserInfo, &QMenu::aboutToShow, PopupMenu_UserInfo, [this] { PopupMenu_UserInfoPopup(); });
  SpeedButton_UserInfo = new QToolButton(this);
  SpeedButton_UserInfo->setObjectName("SpeedButton_UserInfo");
  SpeedButton_UserInfo->setText(QString::fromUtf8("\xE2\x98\xBA"));
  SpeedButton_UserInfo->setAutoRaise(true);
  SpeedButton_UserInfo->resize(18, 18);
  QObject::connect(SpeedButton_UserInfo, &QToolButton::clicked, this, [this] { SpeedButton_UserInfoClick(); });

  // Panel_Rec must already have a grid layout here; the cast does not check it.
  auto* grid = static_cast<QGridLayout*>(Panel_Rec->layout());
  grid->addWidget(PaintBox_Serder, 0, 0);

  Timer2.SetInterval(1000);
  Timer2.SetOnTimer([this](rtl::TTimer*) { Timer2Timer(); });
  Timer2.SetEnabled(true);
}

// May be called before the strip is built and then does nothing. Otherwise all twelve state
// pictures are hidden first, so that at most one of each group shows afterwards, and none outside
// a room.
void TFrame_Chat_Client::UpdateRoomStatusIcons() {
  if (!PaintBox_Serder) return;
  const bool known = Client && Client->OwnUser.GroupId > 0;
  for (auto* images : {&RoomStateImages, &MsgAllowImages})
    for (vcl::TImage* image : *images) image->hide();
  if (known) {
    const int32_t level = OwnLevel();
    // A level-8 user alone in her own room replays a recording there.
    const bool replaying = OwnRoomReplaysRecord() && level == 8;
    int32_t entry = Client->GetRoomState();
    // An unknown state counts as closed, and levels above 7 get the set with menus. A state of 7
    // becomes 2 for a student and 5 for a teacher.
    if (entry < 0 || entry > 2) entry = 2;
    if (level > 7) entry += 3;
    // The override comes after the shift by 3 on purpose: a replaying teacher gets the plain
    // closed picture, which has no menu.
    if (replaying) entry = 2;
    int32_t chat = Client->GetAllowSpeak();
    // An unknown chat permission falls back to 2, the members' picture, and not to the one for
    // nobody.
    if (chat < 0 || chat > 2) chat = 2;
    if (level > 7) chat += 3;
    // While replaying, the picture is the plain one for teachers only, again without a menu.
    if (replaying) chat = 1;
    RoomStateImages[static_cast<size_t>(entry)]->show();
    MsgAllowImages[static_cast<size_t>(chat)]->show();
  }
  Image_ShowMessage_All->setVisible(!ShowTeacherTranscript);
  Image_ShowMessage_Teacher->setVisible(ShowTeacherTranscript);
  const bool handUp = Client && Client->IsOwnHandUp();
  // The light is more than decoration: VekButton_HandupClick reads it to decide between raising
  // and lowering the hand.
  VekButton_Handup->SetActiveLight(handUp);
  if (VekImageButtonHandup) VekImageButtonHandup->SetState(handUp);
  if (PaintBox_HandupUsers) {
    // The list of raised hands is for levels above 7 and needs at least one hand. The next line
    // depends on this one: the own raised-hand sign shows only while the list is hidden. isHidden
    // is used because it reports the widget's own setting even when a parent is not on screen.
    PaintBox_HandupUsers->setVisible(known && OwnLevel() > 7 && Client->GetHandUpCount() > 0);
    VekImageButton_HandUped->setVisible(handUp && PaintBox_HandupUsers->isHidden());
  }
  if (ClientSettings().EnglishInterface)
    VekButton_Handup->setToolTip(handUp ? QStringLiteral("Give up to spoken.") : QStringLiteral("Send a spoken request."));
}

// Runs from the paint event and also directly from the click handlers, so it must not rely on a
// paint being in progress.
void TFrame_Chat_Client::PaintBox_SerderPaint() {
  UpdateRoomStatusIcons();
  const int w = PaintBox_Serder->width();
  Image_ShowMessage_All->move(10, 3);
  Image_ShowMessage_Teacher->move(10, 3);
  // The hand button stands right of the transcript picture: 10 + 18 + 10 = 38.
  VekButton_Handup->move(10 + kIcon + 10, 1);
  VekButton_Handup->setVisible(Client && Client->OwnUser.GroupId > 0);
  // The permissions stand at the right end, before the transcript switches.
  VekButton_All_Rec->move(w - VekButton_All_Rec->width() - 30, 1);
  // With a strip 500 wide and both buttons 64 wide, the all button stands at 406, this one at 322,
  // the chat picture at 294 and the room picture at 266. The pictures hang on this button's
  // position, so it has to be moved before they are placed.
  VekButton_TeacherRce->move(w - VekButton_All_Rec->width() - VekButton_TeacherRce->width() - 50, 1);
  const int chatLeft = VekButton_TeacherRce->x() - 10 - kIcon;
  // All six pictures of a group share one spot, since no more than one of them is visible.
  for (vcl::TImage* image : MsgAllowImages) image->move(chatLeft, 3);
  for (vcl::TImage* image : RoomStateImages) image->move(chatLeft - 10 - kIcon, 3);
  TranscriptAll->setVisible(!ShowTeacherTranscript);
  TranscriptTeacher->setVisible(ShowTeacherTranscript);
  VekButton_TeacherRce->SetActiveLight(!ShowTeacherTranscript);
  VekButton_All_Rec->SetActiveLight(ShowTeacherTranscript);
}

void TFrame_Chat_Client::VekButton_TeacherRceClick() {
  ShowTeacherTranscript = true;
  // update() only queues a paint; the direct call after it switches the transcripts at once.
  PaintBox_Serder->update();
  PaintBox_SerderPaint();
}

void TFrame_Chat_Client::VekButton_All_RecClick() {
  ShowTeacherTranscript = false;
  PaintBox_Serder->update();
  PaintBox_SerderPaint();
}

// The picture tells which transcript shows now, so a click on it goes to the other one. That is
// why the two handlers are crossed.
void TFrame_Chat_Client::Image_ShowMessage_AllClick() { VekButton_TeacherRceClick(); }

void TFrame_Chat_Client::Image_ShowMessage_TeacherClick() { VekButton_All_RecClick(); }

// Only sends the request. The light changes when UpdateRoomStatusIcons next finds the own hand
// changed in Client.
void TFrame_Chat_Client::VekButton_HandupClick() {
  if (!Client) return;
  Client->SendRoomValue(VekButton_Handup->ActiveLight() ? "HandDown" : "HandUp", "UID",
                        std::to_string(Client->OwnUser.UserId));
}

void TFrame_Chat_Client::SpeedButton_UserInfoClick() {
  PopupMenu_UserInfo->popup(SpeedButton_UserInfo->mapToGlobal(QPoint(0, SpeedButton_UserInfo->height())));
}

// Runs just before the menu appears, so entries follow the current login and room. Profile and
// space need a registered user, and are hidden when a school id is set; leaving needs a room.
void TFrame_Chat_Client::PopupMenu_UserInfoPopup() {
  const bool registered = Client && Client->OwnUser.UserId > 0;
  const bool school = !ClientSettings().SchoolId.empty();
  Edit_Personal_Info->setVisible(registered && !school);
  Enter_My_Space->setVisible(registered && !school);
  for (QAction* a : {Edit_SelfContent_Info, Popmenu_Auto_Reply, CreateNewRoom2}) a->setVisible(registered);
  UptoParentRoom1->setVisible(Client && Client->OwnUser.GroupId > 0);
  Popmenu_AcceptChat->setChecked(AcceptChatChecked);
  Popmenu_AcceptPub->setChecked(AcceptPubChecked);
}

void TFrame_Chat_Client::Popmenu_Auto_ReplyClick() {
  // The dialog is made once and kept, so it holds its earlier entries when opened again.
  if (!AutoReplyDialog) {
    AutoReplyDialog = new TForm_Auto_Reply(this);
    AutoReplyDialog->FormCreate();
  }
  std::string ignored;
  AutoReplyDialog->ShowAutoReplyDialog(ignored);
  // Private messages are answered by what the dialog now holds.
  AutoReplyOn = AutoReplyDialog->AutoReplyEnabled;
  AutoReplyText = AutoReplyDialog->AutoReplyText;
}

// Leaves in two steps: first the frame's own state is cleared, then the client is sent to group 0
// of the room list. Without a known room list address only the clearing happens.
void TFrame_Chat_Client::UptoParentRoom1Click() {
  ClearTranscripts();
  ResetShortChat();
  if (UserListPanel) UserListPanel->SetWanted(false);
  if (TeachPlanPanel) TeachPlanPanel->SetWanted(false);
  SyncedTeacherId = 0;
  LessonSyncOn = false;
  // Comes after the lesson fields are reset, so the panel is worked out from the cleared state.
  UpdateBookPanel();
  if (Client && !RoomListBase.empty()) Client->EnterRoomUrl(RoomListBase + "?GroupID=0");
}

void TFrame_Chat_Client::Timer2Timer() {
  // Once the client is closing, a late tick must not lay out the frame any more.
  if (ClientClosing) return;
  FrameResize();
  // The counter runs from 0 to 50000 and then starts again at 0, so it cannot overflow.
  Timer2.Tag = Timer2.Tag >= 50000 ? 0 : Timer2.Tag + 1;
}

}  // namespace vizu
